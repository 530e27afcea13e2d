/*
 * Edits one picture slot of the current page through the document's picture work copy. fill()
 * writes the work copy into the control texts, and read() parses those texts back into it. The
 * shown kind and comment text are remembered, so read() replaces them only when the user changed
 * them. The button handlers check the texts, read them and then store, reload, hand the copy over
 * to a mouse job, or close. asking_ links press() to reply() while the store question is open.
 */
#include "runtime/picture_editor_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "screen/cp932.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

using enum ControlKind;

constexpr std::size_t kNumberBytes = 2;
constexpr std::size_t kKindBytes = 7;
constexpr std::size_t kCoordBytes = 8;

constexpr std::array<std::string_view, 2> kAreas{"", ""};

constexpr EditorControlInfo kControls[] = {
    {kIdTagNo, kEdit, "ＴＡＧ番号", 0, 0, 0},
    {kIdPrev, kButton, "前", 0, 0, 2},
    {kIdNext, kButton, "次", 0, 0, 3},
    {kIdType, kCombo, "Type", 0, 1, 0, 3},
    {kIdX, kEdit, "X座標", 0, 2, 0},
    {kIdY, kEdit, "Y座標", 0, 2, 2, 2},
    {kIdX2, kEdit, "X座標", 0, 3, 0},
    {kIdY2, kEdit, "Y座標", 0, 3, 2, 2},
    {kIdPictureText, kMultiLineEdit, "コメント", 0, 4, 0, 4},
    {kIdMove, kButton, "絵画", 1, 0, 0},
    {kIdRegister, kButton, "登録", 1, 1, 0},
    {kIdCancel, kButton, "取消", 1, 1, 1},
    {kIdClose, kButton, "閉じる", 1, 1, 2},
    {kIdHelp, kButton, "ﾍﾙﾌﾟ", 1, 1, 3},
};

// The decimal value, which read_decimal returns as 64 bits, is clamped to the int32 range, so an
// overlong entry gives the nearest int32 limit instead of wrapping.
int32_t read_coord(const std::string& text) {
    return static_cast<int32_t>(std::clamp<int64_t>(read_decimal(text, kCoordBytes),
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The delta is applied before clamping, so stepping back from slot 0 gives -1, which is clamped to
// 0, and stepping forward from the last slot stays on the last slot.
int read_number(const std::string& text, int delta) {
    return static_cast<int>(
        std::clamp<int64_t>(read_decimal(text, kNumberBytes) + delta, 0, kSlotsPerPage - 1));
}

}  // namespace

PictureEditorModel::PictureEditorModel(ScreenDocument& doc) : doc_(doc) {
    // Entries follow picture_kinds() order, and read() stores an entry's index in that list as
    // pic_kind.
    std::vector<std::string> kinds;
    for (const PictureKindInfo& k : picture_kinds())
        kinds.push_back(padded_entry(k.name, kKindBytes));
    texts_.set_items(kIdType, std::move(kinds));
}

std::string_view PictureEditorModel::title() const {
    return "絵画設定 ";
}

HelpTopic PictureEditorModel::help_topic() const {
    return kHelpPicture;
}

std::span<const EditorControlInfo> PictureEditorModel::controls() const {
    return kControls;
}

std::span<const std::string_view> PictureEditorModel::areas() const {
    return kAreas;
}

void PictureEditorModel::set_text(int id, std::string text) {
    texts_.set_text(id, id == kIdPictureText ? crlf_lines(text) : std::move(text));
}

void PictureEditorModel::open() {
    EditRequest& request = doc_.editing.request;
    doc_.current_pic_no = std::clamp(doc_.current_pic_no, 0, kSlotsPerPage - 1);
    if (request.picture_start == EditorStart::kFirstFreeSlot) {
        doc_.current_pic_no = first_free_picture_slot(doc_, doc_.page());
        doc_.editing.picture_work = doc_.picture(doc_.page(), doc_.current_pic_no);
    }
    // Only the tag editor's start survives. The picture start and any pending mouse job go back to
    // their defaults.
    request = EditRequest{.tag_start = request.tag_start};
    // The work copy is shown, read back and shown again, so the copy holds what its texts parse
    // to, and the texts show exactly that.
    fill();
    read();
    fill();
}

void PictureEditorModel::fill() {
    const PictureRecord& p = doc_.editing.picture_work;
    const std::span<const std::string> kinds = texts_.items(kIdType);
    // A kind no entry has (a damaged file) shows as free and stays as it is
    // unless another kind is chosen.
    const auto kind = static_cast<std::size_t>(p.pic_kind);
    // The index is unsigned, so a negative kind also fails the size test and shows as the first
    // entry.
    kind_as_shown_ = kind < kinds.size() ? kinds[kind] : kinds[0];
    texts_.set_text(kIdType, kind_as_shown_);
    texts_.set_text(kIdTagNo, decimal_text(doc_.current_pic_no));
    texts_.set_text(kIdX, decimal_text(p.x1));
    texts_.set_text(kIdY, decimal_text(p.y1));
    texts_.set_text(kIdX2, decimal_text(p.x2));
    texts_.set_text(kIdY2, decimal_text(p.y2));
    text_as_shown_ = text_field_utf8(p.pic_text);
    texts_.set_text(kIdPictureText, text_as_shown_);
}

void PictureEditorModel::read() {
    PictureRecord& p = doc_.editing.picture_work;
    // The slot number comes from the text, clamped to a valid slot.
    doc_.current_pic_no = read_number(texts_.text(kIdTagNo), 0);
    const std::span<const std::string> kinds = texts_.items(kIdType);
    const std::string& kind = texts_.text(kIdType);
    // The combo is looked at only when its text differs from the kind last shown. The loop does
    // not stop at a match, so the last matching entry wins. With no match, or when combo_bytes
    // gives nothing, the stored kind is kept.
    if (const auto typed = kind != kind_as_shown_ ? combo_bytes(kind, kKindBytes) : std::nullopt) {
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (combo_bytes(kinds[i], kKindBytes) == typed) p.pic_kind = static_cast<int32_t>(i);
    }
    p.x1 = read_coord(texts_.text(kIdX));
    p.y1 = read_coord(texts_.text(kIdY));
    p.x2 = read_coord(texts_.text(kIdX2));
    p.y2 = read_coord(texts_.text(kIdY2));
    const std::string& text = texts_.text(kIdPictureText);
    // The text is converted and stored only when it was edited. The shown text is then rebuilt
    // from the stored bytes, so later comparisons are made against the converted form.
    if (text != text_as_shown_) {
        store_text_field(text, p.pic_text);
        text_as_shown_ = text_field_utf8(p.pic_text);
    }
}

EditorAnswer PictureEditorModel::check_texts() const {
    if (!slot_number_in_range(texts_.text(kIdTagNo)))
        return EditorAnswer{EditorOutcome::kStay, kNumberRangeText};
    const std::string& text = texts_.text(kIdPictureText);
    // An unedited text is not converted, because its stored bytes are kept as they are.
    if (text != text_as_shown_ && !utf8_to_cp932(text))
        return EditorAnswer{EditorOutcome::kStay, kUnmappableText};
    return {};
}

EditorAnswer PictureEditorModel::do_register() {
    // A refused check leaves the slot and the work copy untouched. Only a message-free answer goes
    // on to read and store.
    if (EditorAnswer refused = check_texts(); !refused.message.empty()) return refused;
    read();
    doc_.picture(doc_.page(), doc_.current_pic_no) = doc_.editing.picture_work;
    doc_.modified = true;
    return EditorAnswer{.stored = true};
}

void PictureEditorModel::load(int number) {
    doc_.current_pic_no = number;
    doc_.editing.picture_work = doc_.picture(doc_.page(), number);
    fill();
}

EditorAnswer PictureEditorModel::press(int id) {
    switch (id) {
        case kIdRegister:
            return do_register();
        case kIdPrev:
        case kIdNext: {
            EditorAnswer answer = do_register();
            if (answer.message.empty())
                load(read_number(texts_.text(kIdTagNo), id == kIdNext ? 1 : -1));
            return answer;
        }
        case kIdCancel:
            // Reloads the stored picture of the current slot, dropping every unregistered edit.
            load(doc_.current_pic_no);
            return {};
        case kIdMove: {
            if (EditorAnswer refused = check_texts(); !refused.message.empty()) return refused;
            read();
            // The work copy is updated first, so the mouse job starts from what the dialog shows.
            doc_.editing.request.job = MouseJob::kDrawPicture;
            doc_.editing.request.job_editor = TagEditor::kNone;
            return EditorAnswer{EditorOutcome::kHandOver, {}};
        }
        case kIdClose: {
            // A picture drawn or typed but not registered is not dropped unasked.
            if (EditorAnswer refused = check_texts(); !refused.message.empty()) return refused;
            read();
            const PictureRecord& stored = doc_.picture(doc_.page(), doc_.current_pic_no);
            // The whole record is compared byte for byte. Any difference, even one only in a
            // coordinate, asks the question.
            if (std::memcmp(&stored, &doc_.editing.picture_work, sizeof stored) == 0)
                return EditorAnswer{EditorOutcome::kClose, {}};
            asking_ = true;
            return EditorAnswer{.question = "登録しますか？", .with_cancel = true};
        }
        case kIdHelp:
            return EditorAnswer{EditorOutcome::kHelp, {}};
        default:
            return {};
    }
}

EditorAnswer PictureEditorModel::reply(EditorReply r) {
    // std::exchange clears the flag and returns its old value, so a reply with no question open
    // does nothing.
    if (!std::exchange(asking_, false)) return {};
    switch (r) {
        case EditorReply::kYes: {
            EditorAnswer answer = do_register();
            // A refused register keeps its message and its stay outcome, so the dialog stays open
            // on the bad text.
            if (answer.message.empty()) answer.outcome = EditorOutcome::kClose;
            return answer;
        }
        case EditorReply::kNo:
            return EditorAnswer{EditorOutcome::kClose, {}};
        case EditorReply::kCancel:
            // Cancel only closes the question, and the dialog stays with the work copy as it is.
            break;
    }
    return {};
}

}  // namespace kestrel
