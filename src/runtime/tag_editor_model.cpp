/*
 * Holds the model behind the four tag setting dialogs (bit I/O, numeric I/O, character I/O and
 * numeric-setting button), keeping every control's text and check state in texts_ keyed by control
 * id. The record being edited is doc_.editing.tag_work: fill writes it out as texts, read parses
 * the texts back into it, and store copies it into the current page's slot. Registering runs
 * check_texts, then the overwrite question, then read and store. When a question is pending,
 * asking_ holds the pressed button, and reply presses it again with overwrite_agreed_ set. Comment
 * texts live in the document's shared table, and read writes them there directly.
 */
#include "runtime/tag_editor_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "plc/device.h"
#include "runtime/refresh.h"
#include "runtime/tag_devices.h"
#include "screen/cp932.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

using enum ControlKind;

// Length limits of the fields, in bytes.
constexpr std::size_t kTagNoBytes = 2;
// Each length is passed, together with a field's text, to read_decimal or read_hex as the number
// of bytes to read.
constexpr std::size_t kCoordBytes = 8;
constexpr std::size_t kSizeBytes = 7;
constexpr std::size_t kCommentNoBytes = 4;
constexpr std::size_t kDevNoBytes = 6;
constexpr std::size_t kActionBytes = 3;
constexpr std::size_t kTimeBytes = 2;
constexpr std::size_t kPageNoBytes = 3;
constexpr std::size_t kPageStepBytes = 2;  // the page "+" / "-" read two characters
constexpr std::size_t kCountBytes = 2;
// Room for "-32768", which 符号付 shows for 8000 hexadecimal; five characters
// would read it back as -3276.
constexpr std::size_t kValueBytes = 6;
constexpr std::size_t kConvertBytes = 14;  // the HEX / 符号付 conversions
constexpr std::size_t kPaddedTypeBytes = 7;
constexpr std::size_t kTypeBytes = 6;

// The size combo lists i * 8 for i = 1..16, that is "8", "16" and so on up to "128".
constexpr int kSizeEntries = 16;  // "8" .. "128"
constexpr int32_t kSizeStep = 8;

// Areas of the dialogs, top to bottom.
constexpr std::array<std::string_view, 4> kBitIoAreas{"", "スイッチ動作", "ランプ動作", ""};
constexpr std::array<std::string_view, 4> kWordIoAreas{"", "入力", "出力", ""};
constexpr std::array<std::string_view, 3> kNumericSetAreas{"", "スイッチ動作", ""};

// The number, type, position, size and comment rows that the Bit I/O and the
// numeric-setting editors share.
#define KESTREL_TAG_HEAD_ROWS                                                                  \
    {kIdTagNo, kEdit, "TAG番号", 0, 0, 0}, {kIdPrev, kButton, "前", 0, 0, 2},                  \
        {kIdNext, kButton, "次", 0, 0, 3}, {kIdType, kCombo, "Type", 0, 0, 4, 2},              \
        {kIdX, kEdit, "X座標", 0, 1, 0}, {kIdY, kEdit, "Y座標", 0, 1, 4},                      \
        {kIdWidth, kCombo, "幅", 0, 2, 0}, {kIdHeight, kCombo, "高さ", 0, 2, 4},               \
        {kIdCommentNo, kEdit, "コメント番号", 0, 3, 0}, {kIdCommentUp, kButton, "+", 0, 3, 2}, \
        {kIdCommentDown, kButton, "-", 0, 3, 3},                                               \
        {kIdCommentSearch, kButton, "番号検索", 0, 3, 4, 2},                                   \
        {kIdComment, kMultiLineEdit, "コメント", 0, 4, 0, 5},                                  \
        {kIdCommentUsers, kLabel, "", 0, 5, 0, 4}, {                                           \
        kIdFreeComment, kButton, "空き番号", 0, 5, 4, 2                                        \
    }

#define KESTREL_TAG_BUTTON_ROWS(area)                                                     \
    {kIdRegister, kButton, "登録", area, 1, 0}, {kIdCancel, kButton, "取消", area, 1, 1}, \
        {kIdClose, kButton, "閉じる", area, 1, 2}, {                                      \
        kIdHelp, kButton, "ﾍﾙﾌﾟ", area, 1, 3                                              \
    }

// A device row: letter, number and its "+" / "-".
#define KESTREL_DEVICE_ROW(area, which)                         \
    {kId##which##Letter, kCombo, "デバイス名", area, 0, 0},     \
        {kId##which##DevNo, kEdit, "デバイス番号", area, 0, 2}, \
        {kId##which##DevUp, kButton, "+", area, 0, 4}, {        \
        kId##which##DevDown, kButton, "-", area, 0, 5           \
    }

// The input and output groups and the buttons of the numeric and character editors.
#define KESTREL_WORD_IO_TAIL                                                                    \
    KESTREL_DEVICE_ROW(1, In), KESTREL_DEVICE_ROW(2, Out), {kIdCopy, kButton, "Copy", 3, 0, 0}, \
        {kIdPaste, kButton, "Paste", 3, 0, 1}, {kIdMove, kButton, "移動", 3, 0, 2},             \
        KESTREL_TAG_BUTTON_ROWS(3)

// The fourth value of each row matches an index into kBitIoAreas: 0 for the head rows, 1 for the
// input (switch) group, 2 for the output (lamp) group and 3 for the buttons.
constexpr EditorControlInfo kBitIoControls[] = {
    KESTREL_TAG_HEAD_ROWS,
    KESTREL_DEVICE_ROW(1, In),
    {kIdInAction, kCombo, "動作", 1, 1, 0},
    {kIdPage, kCheckBox, "PAGE", 1, 1, 2},
    {kIdPageNo, kEdit, "", 1, 1, 3},
    {kIdPageUp, kButton, "+", 1, 1, 4},
    {kIdPageDown, kButton, "-", 1, 1, 5},
    KESTREL_DEVICE_ROW(2, Out),
    {kIdOutAction, kCombo, "動作", 2, 1, 0},
    {kIdAuto, kCheckBox, "AUTO", 2, 1, 2},
    {kIdOff, kCheckBox, "OFF", 2, 1, 3},
    {kIdTime, kEdit, "TIME", 2, 1, 4},
    {kIdCopy, kButton, "Copy", 3, 0, 0},
    {kIdPaste, kButton, "Paste", 3, 0, 1},
    {kIdMouse, kButton, "マウス", 3, 0, 2},
    {kIdMove, kButton, "移動", 3, 0, 3},
    KESTREL_TAG_BUTTON_ROWS(3),
};

// The numeric and character I/O editors have no size or comment rows. Their kinds have has_comment
// false, so no code touches those ids for them.
constexpr EditorControlInfo kNumericIoControls[] = {
    {kIdTagNo, kEdit, "TAG番号", 0, 0, 0},
    {kIdPrev, kButton, "前", 0, 0, 2},
    {kIdNext, kButton, "次", 0, 0, 3},
    {kIdType, kCombo, "Type", 0, 1, 0, 3},
    {kIdX, kEdit, "X座標", 0, 2, 0},
    {kIdY, kEdit, "Y座標", 0, 2, 2, 2},
    KESTREL_WORD_IO_TAIL,
};

constexpr EditorControlInfo kCharIoControls[] = {
    {kIdTagNo, kEdit, "TAG番号", 0, 0, 0},    {kIdPrev, kButton, "前", 0, 0, 2},
    {kIdNext, kButton, "次", 0, 0, 3},        {kIdType, kCombo, "Type", 0, 1, 0, 3},
    {kIdCharCount, kEdit, "文字数", 0, 2, 0}, {kIdCountUp, kButton, "+", 0, 2, 2},
    {kIdCountDown, kButton, "-", 0, 2, 3},    {kIdX, kEdit, "X座標", 0, 3, 0},
    {kIdY, kEdit, "Y座標", 0, 3, 2, 2},       KESTREL_WORD_IO_TAIL,
};

// The numeric-setting editor has only an input group, so its kind and the constructor never list
// output letters.
constexpr EditorControlInfo kNumericSetControls[] = {
    KESTREL_TAG_HEAD_ROWS,
    KESTREL_DEVICE_ROW(1, In),
    {kIdSetValue, kEdit, "設定数値", 1, 1, 0},
    {kIdSetHex, kCheckBox, "HEX", 1, 1, 2},
    {kIdSetSigned, kCheckBox, "符号付", 1, 1, 3},
    {kIdWriteRange, kLabel, "", 1, 2, 0, 6},
    {kIdCopy, kButton, "Copy", 2, 0, 0},
    {kIdPaste, kButton, "Paste", 2, 0, 1},
    {kIdMouse, kButton, "マウス", 2, 0, 2},
    {kIdMove, kButton, "移動", 2, 0, 3},
    KESTREL_TAG_BUTTON_ROWS(2),
};

#undef KESTREL_TAG_HEAD_ROWS
#undef KESTREL_TAG_BUTTON_ROWS
#undef KESTREL_DEVICE_ROW
#undef KESTREL_WORD_IO_TAIL

// Everything that tells one editor's dialog from another's. kKinds holds one of these per editor.
struct EditorKind {
    TagEditor editor;
    std::string_view title;
    HelpTopic help_topic;
    std::span<const EditorControlInfo> controls;
    std::span<const std::string_view> areas;
    std::size_t type_bytes;  // the type texts are padded to and read at this many bytes
    bool bit_devices;        // the letters listed are the bit letters, else the word letters
    bool has_comment;        // comment, size, "マウス"
};

// The type_bytes value decides both the padding of the type entries and how many bytes match_entry
// compares.
const EditorKind kKinds[] = {
    {TagEditor::kBitIo, "Ｂｉｔ 入出力 設定画面 ", kHelpBitIo, kBitIoControls, kBitIoAreas,
     kTypeBytes, true, true},
    {TagEditor::kNumericIo, "数値入出力 設定画面 ", kHelpNumericIo, kNumericIoControls,
     kWordIoAreas, kPaddedTypeBytes, false, false},
    {TagEditor::kCharIo, "文字入出力 設定画面 ", kHelpCharIo, kCharIoControls, kWordIoAreas,
     kPaddedTypeBytes, false, false},
    {TagEditor::kNumericSet, "数値設定ボタン 設定画面 ", kHelpNumericSet, kNumericSetControls,
     kNumericSetAreas, kTypeBytes, false, true},
};

// An editor missing from the table falls back to the bit I/O kind. Because the constructor stores
// kind_of(editor).editor, editor_ is always one of these four.
const EditorKind& kind_of(TagEditor editor) {
    for (const EditorKind& k : kKinds)
        if (k.editor == editor) return k;
    return kKinds[0];
}

// The type combo: "未定義", the editor's own types, "定義済" (padded where the editor pads).
constexpr int32_t kOtherCode = -1;
struct TypeEntry {
    std::string text;
    int32_t code;
};
// The entries run "未定義" first, then the editor's own types in the order tag_types lists them, then
// "定義済" last with kOtherCode. fill depends on that last position, and read maps a combo index
// straight into this vector.
std::vector<TypeEntry> type_entries(const EditorKind& kind) {
    const std::size_t width = kind.type_bytes == kPaddedTypeBytes ? kPaddedTypeBytes : 0;
    std::vector<TypeEntry> entries{{padded_entry(kFreeTypeName, width), kTagFree}};
    for (const TagTypeInfo& t : tag_types())
        if (t.editor == kind.editor) entries.push_back({padded_entry(t.name, width), t.code});
    entries.push_back({padded_entry(kOtherTypeName, width), kOtherCode});
    return entries;
}

std::vector<std::string> texts_of(const std::vector<TypeEntry>& entries) {
    std::vector<std::string> texts;
    for (const TypeEntry& e : entries)
        texts.push_back(e.text);
    return texts;
}

// For i = 1 through 16 this gives the texts 8 through 128.
std::vector<std::string> size_entries() {
    std::vector<std::string> sizes;
    for (int i = 1; i <= kSizeEntries; ++i)
        sizes.push_back(decimal_text(i * kSizeStep));
    return sizes;
}

// An action's index in this list is its action code, with kOtherActionText appended last. read
// takes an index only when it is below actions.size(), so choosing the last text leaves the action
// unchanged.
std::vector<std::string> action_entries(std::span<const ActionName> actions) {
    std::vector<std::string> texts;
    for (const ActionName& a : actions)
        texts.emplace_back(a.text);
    texts.emplace_back(kOtherActionText);
    return texts;
}

// One single-character text per letter, in the order device_letters gives.
std::vector<std::string> letter_entries(bool bit_devices) {
    std::vector<std::string> texts;
    for (const char c : device_letters(bit_devices))
        texts.emplace_back(1, c);
    return texts;
}

constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

int32_t clamp32(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// x + width kept within 32 bits, whatever a damaged record held.
int32_t edge(int32_t start, int32_t size) {
    return clamp32(int64_t{start} + size, kMin32, kMax32);
}

// The first byte of a letter combo when it is a plain character; 0 otherwise.
char letter_of(std::string_view text) {
    // Only bytes strictly between a space and 0x7F count. An empty text, a space, a control byte
    // or any byte of 0x80 and above gives '\0', which read stores as no letter.
    const auto c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    return c > ' ' && c < 0x7F ? static_cast<char>(c) : '\0';
}

// Takes all kDevNoChars bytes as they are, with no terminator looked for.
std::string dev_no_text(const char (&no)[kDevNoChars]) {
    return std::string(no, kDevNoChars);
}

// Six zero bytes mean "never set": shown and kept as "000000".
void zero_unset(char (&no)[kDevNoChars]) {
    // The test looks only at the last byte; when it is NUL the whole number is overwritten. fill
    // calls this on the work record itself, so the zeros are also saved when the record is stored.
    if (no[kDevNoChars - 1] == '\0') std::memcpy(no, "000000", kDevNoChars);
}

// The typed text is read as hexadecimal and printed as uppercase with at least six digits, then
// its first six bytes are copied without a NUL. Example: "1f" becomes "00001F".
void store_dev_no(char (&no)[kDevNoChars], std::string_view typed) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06llX",
                  static_cast<unsigned long long>(read_hex(typed, kDevNoBytes)));
    std::memcpy(no, buf, kDevNoChars);
}

// The index of the entry whose CP932 bytes equal the first `bytes` of the text.
int match_entry(std::span<const std::string> entries, std::string_view text, std::size_t bytes) {
    const std::optional<std::string> typed = combo_bytes(text, bytes);
    if (!typed) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (combo_bytes(entries[i], bytes) == typed) return static_cast<int>(i);
    return -1;
}

// Only the low 16 bits are shown. Example for 0xFFFF: hex gives "ffff" (lowercase, no padding),
// signed decimal gives "-1", unsigned gives "65535". The value 0x8000 shown signed is "-32768".
std::string value_text(int32_t value, bool hex, bool is_signed) {
    const auto v = static_cast<uint16_t>(value);
    if (hex) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
        return buf;
    }
    return decimal_text(is_signed && (v & 0x8000) ? int32_t{v} - 0x10000 : int32_t{v});
}

// How another tag is named to the user: "TAG 3 PBL-緑", on another page
// "Page:05 TAG 3 PBL-緑".
std::string tag_name(const TagRecord& t, int page, int slot, int current_page) {
    char buf[32];
    if (page == current_page)
        std::snprintf(buf, sizeof buf, "TAG %d ", slot);
    else
        std::snprintf(buf, sizeof buf, "Page:%02d TAG %d ", page, slot);
    return buf + std::string(tag_type_name(t.tag_type));
}

// Calls each(page, slot, tag) for every tag that shows a comment as its label,
// the current page first, leaving out the slot being edited.
template <typename Each>
void each_label_tag(const ScreenDocument& doc, int page, int slot, Each&& each) {
    // A current page outside the document (a damaged file's) is no page first.
    const bool page_ok = page >= 0 && page < kPages;
    for (int k = 0; k < kPages; ++k) {
        // When the page is out of range, p never equals page, so no slot is skipped either.
        const int p = !page_ok ? k : (k == 0 ? page : (k <= page ? k - 1 : k));
        for (int i = 0; i < kSlotsPerPage; ++i) {
            if (p == page && i == slot) continue;
            const TagRecord& t = doc.tag(p, i);
            if (label_comment(t)) each(p, i, t);
        }
    }
}

}  // namespace

// The first matching tag in each_label_tag's order is named, and any further matches are only
// counted. Example: three other users give the first one's name followed by " 他2件". With no other
// user the text is empty.
std::string comment_users_text(const ScreenDocument& doc, int64_t comment_no, int page, int slot) {
    std::string first;
    int others = 0;
    each_label_tag(doc, page, slot, [&](int p, int i, const TagRecord& t) {
        if (t.comment_no != comment_no) return;
        if (first.empty())
            first = tag_name(t, p, i, page);
        else
            ++others;
    });
    if (first.empty()) return {};
    std::string text = "他のタグでも使用中: " + first;
    if (others > 0) text += " 他" + std::to_string(others) + "件";
    return text;
}

// Returns nothing when every comment number is used by some other tag's label.
std::optional<int> first_unused_comment(const ScreenDocument& doc, int page, int slot) {
    const std::vector<bool> used = comments_in_use(doc, page, slot);
    // An unused comment that still holds a text (a deleted tag's) comes only
    // when no empty one is left, so that a new tag does not start with an old label.
    std::optional<int> with_text;
    for (int k = 0; k < kComments; ++k) {
        if (used[static_cast<std::size_t>(k)]) continue;
        if (doc.comments[static_cast<std::size_t>(k)][0] == '\0') return k;
        if (!with_text) with_text = k;
    }
    return with_text;
}

// The combos get their lists only when their editor has the rows: output letters for every editor
// except numeric-setting, sizes only with comments, and actions only for bit I/O.
TagEditorModel::TagEditorModel(ScreenDocument& doc, TagEditor editor)
    : doc_(doc), editor_(kind_of(editor).editor) {
    const EditorKind& kind = kind_of(editor_);
    texts_.set_items(kIdType, texts_of(type_entries(kind)));
    texts_.set_items(kIdInLetter, letter_entries(kind.bit_devices));
    if (editor_ != TagEditor::kNumericSet)
        texts_.set_items(kIdOutLetter, letter_entries(kind.bit_devices));
    if (kind.has_comment) {
        texts_.set_items(kIdWidth, size_entries());
        texts_.set_items(kIdHeight, size_entries());
    }
    if (editor_ == TagEditor::kBitIo) {
        texts_.set_items(kIdInAction, action_entries(switch_actions()));
        texts_.set_items(kIdOutAction, action_entries(lamp_actions()));
    }
}

std::string_view TagEditorModel::title() const {
    return kind_of(editor_).title;
}

HelpTopic TagEditorModel::help_topic() const {
    return kind_of(editor_).help_topic;
}

std::span<const EditorControlInfo> TagEditorModel::controls() const {
    return kind_of(editor_).controls;
}

std::span<const std::string_view> TagEditorModel::areas() const {
    return kind_of(editor_).areas;
}

// A comment's line breaks are normalised through crlf_lines before it is kept. Changing the tag
// number or the comment number refreshes the line listing other users, and changing the input
// letter or number refreshes the write range.
void TagEditorModel::set_text(int id, std::string text) {
    texts_.set_text(id, id == kIdComment ? crlf_lines(text) : std::move(text));
    if (id == kIdTagNo || id == kIdCommentNo) show_comment_users();
    if (id == kIdInLetter || id == kIdInDevNo) show_write_range();
}

// The number is clamped into 0..kSlotsPerPage-1, so a blank or oversized text still names a slot.
int TagEditorModel::typed_slot() const {
    return clamp32(read_decimal(texts_.text(kIdTagNo), kTagNoBytes), 0, kSlotsPerPage - 1);
}

// Uses the typed slot so that the tag being edited is not counted as another user of its own
// comment.
void TagEditorModel::show_comment_users() {
    if (!kind_of(editor_).has_comment) return;
    texts_.set_text(
        kIdCommentUsers,
        comment_users_text(doc_, read_decimal(texts_.text(kIdCommentNo), kCommentNoBytes),
                           doc_.page(), typed_slot()));
}

// Builds a scratch record with only the numeric-set action and the typed input device, so the text
// describes what the typed device would write without touching the work record.
void TagEditorModel::show_write_range() {
    if (editor_ != TagEditor::kNumericSet) return;
    TagRecord t{};
    t.in_action = kInNumericSet;
    t.in_dev_letter = letter_of(texts_.text(kIdInLetter));
    store_dev_no(t.in_dev_no, texts_.text(kIdInDevNo));
    texts_.set_text(kIdWriteRange, written_devices_text(t) + " に書込");
}

// A free slot counts as owned, so any editor may place its tag there.
bool TagEditorModel::owns_type(int32_t code) const {
    return code == kTagFree || editor_of(code) == editor_;
}

// When the request asks for the first free slot, that slot's record is loaded as the work record.
// The request is then cleared except for picture_start. Next comes fill, then read, which takes
// the filled texts back (clamped, fixed sizes applied), then refill, which shows the normalised
// record.
void TagEditorModel::open() {
    EditRequest& request = doc_.editing.request;
    doc_.current_tag_no = std::clamp(doc_.current_tag_no, 0, kSlotsPerPage - 1);
    if (request.tag_start == EditorStart::kFirstFreeSlot) {
        doc_.current_tag_no = first_free_tag_slot(doc_, doc_.page());
        doc_.editing.tag_work = doc_.tag(doc_.page(), doc_.current_tag_no);
    }
    request = EditRequest{.picture_start = request.picture_start};
    fill();
    read();
    refill();
}

// The check boxes are set first because the numeric-set value text below reads them to choose its
// base and sign.
void TagEditorModel::fill() {
    const EditorKind& kind = kind_of(editor_);
    TagRecord& t = doc_.editing.tag_work;
    if (editor_ == TagEditor::kBitIo) {
        texts_.set_checked(kIdAuto, t.auto_flag != 0);
        texts_.set_checked(kIdOff, t.off_flag != 0);
        texts_.set_checked(kIdPage, t.page_flag != 0);
    } else if (editor_ == TagEditor::kNumericSet) {
        texts_.set_checked(kIdSetHex, numeric_set_hex(t));
        texts_.set_checked(kIdSetSigned, numeric_set_signed(t));
    }

    const std::vector<TypeEntry> types = type_entries(kind);
    const int32_t code = t.tag_type;  // by value: the record is packed
    auto type = std::ranges::find(types, code, &TypeEntry::code);
    if (type == types.end()) type = types.end() - 1;  // "定義済"
    texts_.set_text(kIdType, type->text);

    // The sizes snap to a combo entry. Example: width 50 gives 50/8 - 1 = 5, shown as (5 + 1) * 8
    // = 48. Width 0 shows 8, and 1000 is clamped to the last entry, 128.
    if (kind.has_comment) {
        const auto size_text = [](int32_t size) {
            return decimal_text((std::clamp(size / kSizeStep - 1, 0, kSizeEntries - 1) + 1) *
                                kSizeStep);
        };
        texts_.set_text(kIdWidth, size_text(t.width));
        texts_.set_text(kIdHeight, size_text(t.height));
    }

    const std::string letters = device_letters(kind.bit_devices);
    // A letter the editor does not list, including '\0', is shown as the first listed letter, so
    // read then stores that letter.
    const auto letter_text = [&](char letter) {
        const bool listed = letter != '\0' && letters.find(letter) != std::string::npos;
        return std::string(1, listed ? letter : letters[0]);
    };
    texts_.set_text(kIdInLetter, letter_text(t.in_dev_letter));
    zero_unset(t.in_dev_no);
    texts_.set_text(kIdInDevNo, dev_no_text(t.in_dev_no));
    if (editor_ != TagEditor::kNumericSet) {
        texts_.set_text(kIdOutLetter, letter_text(t.out_dev_letter));
        zero_unset(t.out_dev_no);
        texts_.set_text(kIdOutDevNo, dev_no_text(t.out_dev_no));
    }

    if (editor_ == TagEditor::kBitIo) {
        // A negative action shows the first entry, and an action past the list shows the last one.
        const auto action_text = [](std::span<const std::string> entries, int32_t action) {
            const auto last = static_cast<int32_t>(entries.size()) - 1;  // "済 "
            return entries[static_cast<std::size_t>(action < 0 ? 0 : std::min(action, last))];
        };
        texts_.set_text(kIdInAction, action_text(texts_.items(kIdInAction), t.in_action));
        texts_.set_text(kIdOutAction, action_text(texts_.items(kIdOutAction), t.out_action));
        texts_.set_text(kIdTime, decimal_text(t.time_value));
        texts_.set_text(kIdPageNo, decimal_text(t.page_no));
    } else if (editor_ == TagEditor::kNumericSet) {
        // The value is shown in the base and sign that the check boxes say.
        texts_.set_text(kIdSetValue, value_text(numeric_set_value(t), texts_.checked(kIdSetHex),
                                                texts_.checked(kIdSetSigned)));
    }

    texts_.set_text(kIdTagNo, decimal_text(doc_.current_tag_no));
    texts_.set_text(kIdX, decimal_text(t.x));
    texts_.set_text(kIdY, decimal_text(t.y));
    if (kind.has_comment) {
        texts_.set_text(kIdCommentNo, decimal_text(t.comment_no));
        show_comment_text(t.comment_no);
    }
    // An out-of-range count is reset to 1 in the work record itself, not only on screen.
    if (editor_ == TagEditor::kCharIo) {
        if (t.char_count < kMinCharCount || t.char_count > kMaxCharCount) t.char_count = 1;
        texts_.set_text(kIdCharCount, decimal_text(t.char_count));
    }
    show_write_range();
}

// A free slot is offered a comment through search_comment, so a new tag starts on the number that
// first_empty_comment gives.
void TagEditorModel::refill() {
    fill();
    if (kind_of(editor_).has_comment && doc_.editing.tag_work.tag_type == kTagFree)
        search_comment();
}

// The number is clamped only to index the table safely. Out of range, the shown text is empty
// instead. comment_as_shown_ is what check_texts and read compare against to tell whether the user
// changed the comment.
void TagEditorModel::show_comment_text(int32_t number) {
    comment_as_shown_ = text_field_utf8(
        doc_.comments[static_cast<std::size_t>(std::clamp(number, 0, kComments - 1))]);
    if (number < 0 || number >= kComments) comment_as_shown_.clear();
    texts_.set_text(kIdComment, comment_as_shown_);
    show_comment_users();
}

// The number and its text are both replaced, and the users line is refreshed through
// show_comment_text.
void TagEditorModel::search_comment() {
    const int k = first_empty_comment(doc_);
    texts_.set_text(kIdCommentNo, decimal_text(k));
    show_comment_text(k);
}

// A kStay answer keeps the dialog open with a message. The comment's CP932 conversion is checked
// only when its text differs from the one filled in.
EditorAnswer TagEditorModel::check_texts() const {
    if (!slot_number_in_range(texts_.text(kIdTagNo)))
        return EditorAnswer{EditorOutcome::kStay, kNumberRangeText};
    if (kind_of(editor_).has_comment && texts_.text(kIdComment) != comment_as_shown_ &&
        !utf8_to_cp932(texts_.text(kIdComment)))
        return EditorAnswer{EditorOutcome::kStay, kUnmappableText};
    return {};
}

// The order of steps matters: the tag number, then the character count, then the type. A type that
// is not this editor's, or "定義済", returns before the position, comment and devices are read, so
// those fields of the record stay as they were.
void TagEditorModel::read() {
    const EditorKind& kind = kind_of(editor_);
    TagRecord& t = doc_.editing.tag_work;
    doc_.current_tag_no = clamp32(read_decimal(texts_.text(kIdTagNo), kTagNoBytes), 0, 99);
    if (editor_ == TagEditor::kCharIo) {
        // Read before the type: a character output's width follows from it.
        t.char_count = clamp32(read_decimal(texts_.text(kIdCharCount), kCountBytes), kMinCharCount,
                               kMaxCharCount);
    }

    const std::vector<TypeEntry> types = type_entries(kind);
    const int entry = match_entry(texts_.items(kIdType), texts_.text(kIdType), kind.type_bytes);
    // Another editor's tag stays as it is, under "定義済" and under a text that
    // names no type alike: its actions and devices are not this editor's to read.
    if (entry < 0 && !owns_type(t.tag_type)) return;
    if (entry >= 0) {
        const int32_t code = types[static_cast<std::size_t>(entry)].code;
        if (code == kOtherCode) return;
        t.tag_type = code;
        // A type with a fixed rule sets its actions here. Only a switch input or lamp output keeps
        // what the action combos choose below. fixed_size may override the size, which the comment
        // editors' size combos then replace.
        if (const TagTypeInfo* info = tag_type_info(code)) {
            if (info->in_rule != ActionRule::kSwitch) t.in_action = info->in_action;
            if (info->out_rule != ActionRule::kLamp) t.out_action = info->out_action;
            if (const auto size = fixed_size(*info, t.char_count)) {
                t.width = size->width;
                t.height = size->height;
            }
        } else {
            t.in_action = kInNone;
            t.out_action = kOutNone;
        }
    }

    t.x = clamp32(read_decimal(texts_.text(kIdX), kCoordBytes), kMin32, kMax32);
    t.y = clamp32(read_decimal(texts_.text(kIdY), kCoordBytes), kMin32, kMax32);
    if (kind.has_comment) {
        t.width = clamp32(read_decimal(texts_.text(kIdWidth), kSizeBytes), kMin32, kMax32);
        t.height = clamp32(read_decimal(texts_.text(kIdHeight), kSizeBytes), kMin32, kMax32);
    }
    // The right and bottom edges are derived after the size, so they follow a fixed size and a
    // typed size alike.
    t.x2 = edge(t.x, t.width);
    t.y2 = edge(t.y, t.height);

    if (kind.has_comment) {
        t.comment_no =
            clamp32(read_decimal(texts_.text(kIdCommentNo), kCommentNoBytes), 0, kComments - 1);
        const std::string& comment = texts_.text(kIdComment);
        // Written at once, whether or not the tag is registered; left alone
        // when it still shows the text it was filled with.
        if (comment != comment_as_shown_)
            store_text_field(comment, doc_.comments[static_cast<std::size_t>(t.comment_no)]);
        show_comment_text(t.comment_no);
    }

    t.in_dev_letter = letter_of(texts_.text(kIdInLetter));
    store_dev_no(t.in_dev_no, texts_.text(kIdInDevNo));
    if (editor_ == TagEditor::kBitIo) {
        // An index past the listed actions, such as the trailing other-action text, leaves the
        // action as the type set it. Then any type whose input rule is not a switch forces
        // kInNone.
        const int a =
            match_entry(texts_.items(kIdInAction), texts_.text(kIdInAction), kActionBytes);
        if (a >= 0 && a < static_cast<int>(switch_actions().size())) t.in_action = a;
        if (tag_type_info(t.tag_type) == nullptr ||
            tag_type_info(t.tag_type)->in_rule != ActionRule::kSwitch)
            t.in_action = kInNone;
    }
    if (editor_ != TagEditor::kNumericSet) {
        t.out_dev_letter = letter_of(texts_.text(kIdOutLetter));
        store_dev_no(t.out_dev_no, texts_.text(kIdOutDevNo));
    }
    if (editor_ == TagEditor::kBitIo) {
        const int a =
            match_entry(texts_.items(kIdOutAction), texts_.text(kIdOutAction), kActionBytes);
        if (a >= 0 && a < static_cast<int>(lamp_actions().size())) t.out_action = a;
        if (tag_type_info(t.tag_type) == nullptr ||
            tag_type_info(t.tag_type)->out_rule != ActionRule::kLamp)
            t.out_action = kOutNone;
        // The time is read from two bytes and clamped to 0..99, and the page is clamped to a real
        // page.
        t.time_value = clamp32(read_decimal(texts_.text(kIdTime), kTimeBytes), 0, 99);
        t.page_no = clamp32(read_decimal(texts_.text(kIdPageNo), kPageNoBytes), 0, kPages - 1);
    } else if (editor_ == TagEditor::kNumericSet) {
        // The value is read in the base that the HEX box shows and keeps its low 16 bits. Example:
        // "-1" in decimal is stored as 0xFFFF.
        const std::string& value = texts_.text(kIdSetValue);
        const int64_t v = texts_.checked(kIdSetHex) ? read_hex(value, kValueBytes)
                                                    : read_decimal(value, kValueBytes);
        set_numeric_set_value(t, static_cast<uint16_t>(v));
    }
}

// Writes the work record into the slot at the current tag number on the current page. modified is
// set even when a word editor skips the write.
void TagEditorModel::store() {
    const TagRecord& work = doc_.editing.tag_work;
    // The word editors store only their own types; the others are protected by
    // reading stopping at "定義済".
    const bool word_editor = editor_ == TagEditor::kNumericIo || editor_ == TagEditor::kCharIo;
    if (!word_editor || owns_type(work.tag_type)) doc_.tag(doc_.page(), doc_.current_tag_no) = work;
    doc_.modified = true;
}

// Falls back to the work record's type when the text names no entry or names "定義済".
int32_t TagEditorModel::typed_type() const {
    const EditorKind& kind = kind_of(editor_);
    const int32_t current = doc_.editing.tag_work.tag_type;
    const int entry = match_entry(texts_.items(kIdType), texts_.text(kIdType), kind.type_bytes);
    if (entry < 0) return current;
    const int32_t code = type_entries(kind)[static_cast<std::size_t>(entry)].code;
    return code == kOtherCode ? current : code;
}

// Asks only when the target slot holds another editor's type that differs from the typed one. An
// empty string means no question.
std::string TagEditorModel::overwrite_question() const {
    const int slot = clamp32(read_decimal(texts_.text(kIdTagNo), kTagNoBytes), 0, 99);
    const int32_t stored = doc_.tag(doc_.page(), slot).tag_type;
    const int32_t type = typed_type();
    if (owns_type(stored) || stored == type) return {};
    // The word editors store only their own types: another type goes nowhere.
    const bool word_editor = editor_ == TagEditor::kNumericIo || editor_ == TagEditor::kCharIo;
    if (word_editor && !owns_type(type)) return {};
    return overwrite_question_text(slot, tag_type_name(stored));
}

// A message stops the registration with nothing read. A question records the pressed id in asking_
// and also returns before reading, so the record and document stay untouched until the reply.
EditorAnswer TagEditorModel::do_register(int id) {
    EditorAnswer answer = check_texts();
    if (!answer.message.empty()) return answer;
    if (!overwrite_agreed_) {
        answer.question = overwrite_question();
        if (!answer.question.empty()) {
            asking_ = id;
            return answer;
        }
    }
    read();
    store();
    answer.stored = true;
    return answer;
}

// asking_ is cleared whatever the reply is. A yes presses the same button again with
// overwrite_agreed_ set, so Close, Prev and Next carry on with their own steps after storing.
EditorAnswer TagEditorModel::reply(EditorReply r) {
    const int id = std::exchange(asking_, 0);
    if (r != EditorReply::kYes || id == 0) return {};
    overwrite_agreed_ = true;
    EditorAnswer answer = press(id);
    overwrite_agreed_ = false;
    return answer;
}

// Replaces the work record with the stored slot, dropping unregistered changes to it. Comments
// already written by read stay written.
void TagEditorModel::load(int number) {
    doc_.current_tag_no = std::clamp(number, 0, kSlotsPerPage - 1);
    doc_.editing.tag_work = doc_.tag(doc_.page(), doc_.current_tag_no);
    refill();
}

// The letter chosen in the combo is written into the work record at once. The field holds the
// letter in byte 0 followed by up to six typed bytes, which step_device_field moves together. The
// six bytes that come back replace both the record's number and its text.
void TagEditorModel::step_device(bool input, bool up) {
    TagRecord& t = doc_.editing.tag_work;
    char& letter = input ? t.in_dev_letter : t.out_dev_letter;
    char(&no)[kDevNoChars] = input ? t.in_dev_no : t.out_dev_no;
    const int letter_id = input ? kIdInLetter : kIdOutLetter;
    const int no_id = input ? kIdInDevNo : kIdOutDevNo;
    letter = letter_of(texts_.text(letter_id));
    DeviceField field{};
    field.bytes[0] = letter;
    const std::string& typed = texts_.text(no_id);
    std::memcpy(field.bytes.data() + 1, typed.data(), std::min(typed.size(), kDevNoBytes));
    step_device_field(field, up);
    std::memcpy(no, field.bytes.data() + 1, kDevNoChars);
    texts_.set_text(no_id, fixed_text(no, kDevNoChars));
    show_write_range();
}

// For bit I/O the record's flag is set together with the box, so fill and store see the same
// state.
EditorAnswer TagEditorModel::set_checked(int id, bool on) {
    texts_.set_checked(id, on);
    TagRecord& t = doc_.editing.tag_work;
    if (editor_ == TagEditor::kBitIo) {
        // The flag follows the box, so that the two never disagree.
        if (id == kIdAuto) t.auto_flag = on;
        if (id == kIdOff) t.off_flag = on;
        if (id == kIdPage) t.page_flag = on;
    } else if (editor_ == TagEditor::kNumericSet) {
        const bool hex = texts_.checked(kIdSetHex);
        const bool is_signed = texts_.checked(kIdSetSigned);
        const std::string& value = texts_.text(kIdSetValue);
        if (id == kIdSetHex) {
            // The text was written in the base the box had before the click.
            const int64_t v =
                hex ? read_decimal(value, kConvertBytes) : read_hex(value, kConvertBytes);
            texts_.set_text(kIdSetValue, value_text(static_cast<int32_t>(v), hex, is_signed));
        } else if (id == kIdSetSigned && !hex) {
            texts_.set_text(kIdSetValue,
                            value_text(static_cast<int32_t>(read_decimal(value, kConvertBytes)),
                                       false, is_signed));
        }
    }
    return {};
}

// Every button of the four dialogs comes here. Buttons that store go through do_register, so they
// share its checks and its overwrite question.
EditorAnswer TagEditorModel::press(int id) {
    TagRecord& t = doc_.editing.tag_work;
    EditingState& editing = doc_.editing;
    switch (id) {
        case kIdRegister:
            return do_register(id);
        case kIdClose: {
            EditorAnswer answer = do_register(id);
            if (answer.message.empty() && answer.question.empty())
                answer.outcome = EditorOutcome::kClose;
            return answer;
        }
        case kIdPrev:
        case kIdNext: {
            // Prev and Next register the current tag first, then load the neighbouring slot by the
            // typed number, clamped so that slot 0 and the last slot stay where they are.
            EditorAnswer answer = do_register(id);
            if (!answer.message.empty() || !answer.question.empty()) return answer;
            const int64_t n =
                read_decimal(texts_.text(kIdTagNo), kTagNoBytes) + (id == kIdNext ? 1 : -1);
            load(clamp32(n, 0, kSlotsPerPage - 1));
            doc_.modified = true;
            return answer;
        }
        // Cancel reloads the slot at the current tag number, discarding the work record.
        case kIdCancel:
            load(doc_.current_tag_no);
            return {};
        case kIdCopy:
            // Copy takes the stored slot, not the work record, so unregistered edits are not
            // copied.
            editing.tag_clipboard = doc_.tag(doc_.page(), doc_.current_tag_no);
            return {};
        case kIdPaste:
            // The pasted record replaces only the work record. It reaches the page when the tag is
            // registered.
            t = editing.tag_clipboard;
            refill();
            doc_.modified = true;
            return {};
        case kIdMouse:
        // The texts are checked and read into the work record before handing over, so the mouse
        // job works on what the dialog shows. Mouse needs an editor with sizes and comments.
        case kIdMove: {
            if (id == kIdMouse && !kind_of(editor_).has_comment) return {};
            EditorAnswer answer = check_texts();
            if (!answer.message.empty()) return answer;
            read();
            editing.request.job = id == kIdMouse ? MouseJob::kPlaceTag : MouseJob::kMoveTag;
            editing.request.job_editor = editor_;
            answer.outcome = EditorOutcome::kHandOver;
            return answer;
        }
        case kIdHelp:
            return EditorAnswer{EditorOutcome::kHelp, {}};
        case kIdInDevUp:
        case kIdInDevDown:
            step_device(true, id == kIdInDevUp);
            return {};
        case kIdOutDevUp:
        case kIdOutDevDown:
            // The numeric-setting editor has no output device, so its output buttons do nothing.
            if (editor_ != TagEditor::kNumericSet) step_device(false, id == kIdOutDevUp);
            return {};
        case kIdCommentUp:
        case kIdCommentDown: {
            const int64_t n = read_decimal(texts_.text(kIdCommentNo), kCommentNoBytes) +
                              (id == kIdCommentUp ? 1 : -1);
            // The clamp keeps the number inside the comment table at both ends, and the work
            // record's comment number follows at once.
            t.comment_no = clamp32(n, 0, kComments - 1);
            texts_.set_text(kIdCommentNo, decimal_text(t.comment_no));
            show_comment_text(t.comment_no);
            return {};
        }
        case kIdCommentSearch:
            search_comment();
            return {};
        case kIdFreeComment:
            if (const std::optional<int> k =
                    first_unused_comment(doc_, doc_.page(), typed_slot())) {
                texts_.set_text(kIdCommentNo, decimal_text(*k));
                show_comment_text(*k);
            }
            return {};
        case kIdPageUp:
        case kIdPageDown: {
            // Only two bytes of the page text are read before stepping, and the result is clamped
            // to a real page.
            const int64_t n =
                read_decimal(texts_.text(kIdPageNo), kPageStepBytes) + (id == kIdPageUp ? 1 : -1);
            t.page_no = clamp32(n, 0, kPages - 1);
            texts_.set_text(kIdPageNo, decimal_text(t.page_no));
            return {};
        }
        case kIdCountUp:
        case kIdCountDown: {
            int64_t n = read_decimal(texts_.text(kIdCharCount), kCountBytes);
            // The count steps only while inside its limits, then is clamped again in case the
            // typed text was already outside them.
            if (id == kIdCountUp && n < kMaxCharCount) ++n;
            if (id == kIdCountDown && n > kMinCharCount) --n;
            t.char_count = clamp32(n, kMinCharCount, kMaxCharCount);
            texts_.set_text(kIdCharCount, decimal_text(t.char_count));
            return {};
        }
        default:
            return {};
    }
}

}  // namespace kestrel
