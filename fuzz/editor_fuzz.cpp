// The tag and picture editors driven as a user drives their dialogs: a work
// copy, a few records of the current page and a few comments made of the
// input's bytes, then texts typed or chosen, check boxes and buttons. Whatever
// arrives:
// - nothing outside the current page's records is written (the other pages
//   stay all zero; the editors may read them, as the comment check does), and
//   the tag or picture number stays in 0..99;
// - opening stores nothing, and opening again on what it left changes nothing;
// - a refused button stores nothing, and only 登録, 閉じる, 前 and 次 store:
//   one record of the current page;
// - a stored field is the one it was or lies in its range: comment number
//   0..2999, switch page 0..99, TIME 0..99, a set value one 16-bit word,
//   device numbers six hexadecimal digits, the end corner the start plus the
//   size, a picture kind one of the list; a character count is always 1..20;
// - a word editor stores only its own types; a picture's damaged kind stays
//   as it is until another kind is chosen;
// - every comment or picture text written is CP932 with its NUL inside the
//   field, and a comment is written only under a number the editor has held.
// Input: the editor and its start, the current number, the work copy (and the
// tag clipboard), stored records and comments, then actions: a control chosen
// by a byte, then its text, entry, state or nothing for a button; 0xFF opens
// the editor again (fuzz/make_seeds.py writes examples).
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "runtime/picture_editor_model.h"
#include "runtime/tag_editor_model.h"
#include "screen/cp932.h"
#include "screen/tag_types.h"

namespace kestrel {
namespace {

// A page in the middle, so that a step past either end of it shows.
constexpr int kPage = 57;
constexpr uint8_t kReopen = 0xFF;
// Actions taken from one input at most, so that every input runs in a moment.
constexpr int kMaxActions = 200;

// True when every record outside the current page is still all zero bytes.
template <typename T>
bool other_pages_zero(const T* table) {
    const auto* base = reinterpret_cast<const char*>(table);
    const std::size_t page = sizeof(T) * kSlotsPerPage;
    const auto zero = [](const char* from, std::size_t n) {
        return std::all_of(from, from + n, [](char c) { return c == 0; });
    };
    return zero(base, page * kPage) && zero(base + page * (kPage + 1), page * (kPages - kPage - 1));
}

// One document for the whole run, never freed: only the current page and the
// comments are reset for each input.
ScreenDocument& document() {
    static ScreenDocument* const doc = [] {
        ScreenDocument* d = make_screen_document().release();
        d->current_page = kPage;
        return d;
    }();
    return *doc;
}

// A copy of the comment table in storage kept for the whole run: a fresh one
// for each input would cost more than the editors themselves.
class CommentsCopy {
  public:
    explicit CommentsCopy(const ScreenDocument& doc) : copy_(storage()) {
        std::copy(doc.comments.begin(), doc.comments.end(), copy_.begin());
    }
    ~CommentsCopy() { storage(std::move(copy_)); }
    CommentsCopy(const CommentsCopy&) = delete;
    CommentsCopy& operator=(const CommentsCopy&) = delete;
    const CommentText& operator[](std::size_t k) const { return copy_[k]; }
    bool same_as(const ScreenDocument& doc) const {
        return std::memcmp(copy_.data(), doc.comments.data(), doc.comments.bytes()) == 0;
    }

  private:
    static std::vector<CommentText> storage(std::vector<CommentText> back = {}) {
        static std::vector<std::vector<CommentText>> spare;
        if (!back.empty()) {
            spare.push_back(std::move(back));
            return {};
        }
        if (spare.empty()) return std::vector<CommentText>(kComments);
        std::vector<CommentText> v = std::move(spare.back());
        spare.pop_back();
        return v;
    }
    std::vector<CommentText> copy_;
};

template <typename T>
bool same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A record: a length, then that many of its first bytes (the rest zero).
template <typename T>
void read_record(fuzz::FuzzInput& in, T& record) {
    record = T{};
    const uint8_t n = in.byte();
    const std::size_t length = n == 0xFF ? sizeof(T) : n;
    const auto bytes = in.take(std::min(length, sizeof(T)));
    std::memcpy(&record, bytes.data(), bytes.size());
}

std::string text_of(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A stored text: CP932 up to its NUL, and the NUL inside the field.
bool stored_text(std::span<const char> field) {
    if (field.back() != '\0') return false;
    return cp932_to_utf8(std::string_view(field.data())).has_value();
}

bool hex_digits(const char (&no)[kDevNoChars]) {
    for (const char c : no)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

int32_t edge(int32_t start, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + size,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

template <typename T>
std::vector<T> page_records(const Table<T, kSlots>& table) {
    const T* first = table.data() + std::size_t{kPage} * kSlotsPerPage;
    return std::vector<T>(first, first + kSlotsPerPage);
}

template <typename T>
std::vector<int> changed_slots(const std::vector<T>& before, const Table<T, kSlots>& table) {
    std::vector<int> changed;
    for (int k = 0; k < kSlotsPerPage; ++k)
        if (!same(before[static_cast<std::size_t>(k)],
                  table[std::size_t{kPage} * kSlotsPerPage + static_cast<std::size_t>(k)]))
            changed.push_back(k);
    return changed;
}

template <typename Model>
std::vector<std::string> shown(const Model& m) {
    std::vector<std::string> out;
    for (const EditorControlInfo& c : m.controls())
        out.push_back(m.texts().text(c.id) + (m.texts().checked(c.id) ? '1' : '0'));
    return out;
}

// The control chosen by the next byte and what the user does with it.
// The byte names a control by its id's low byte (the ids differ in it), or
// else by its place in the dialog.
template <typename Model>
EditorAnswer act(Model& m, fuzz::FuzzInput& in, uint8_t choice, int& pressed) {
    const auto controls = m.controls();
    const auto named = std::ranges::find(controls, choice, [](const EditorControlInfo& k) {
        return static_cast<uint8_t>(k.id % 256);
    });
    const EditorControlInfo& c =
        named != controls.end() ? *named : controls[choice % controls.size()];
    pressed = 0;
    switch (c.kind) {
        case ControlKind::kEdit:
        case ControlKind::kMultiLineEdit:
            m.set_text(c.id, text_of(in.take(in.byte())));
            return {};
        case ControlKind::kCombo: {
            const uint8_t how = in.byte();
            const auto items = m.texts().items(c.id);
            if (how < 0x80 && !items.empty())
                m.set_text(c.id, items[how % items.size()]);
            else
                m.set_text(c.id, text_of(in.take(how & 0x7F)));
            return {};
        }
        case ControlKind::kCheckBox:
            if constexpr (requires { m.set_checked(c.id, true); })
                return m.set_checked(c.id, (in.byte() & 1) != 0);
            return {};
        case ControlKind::kButton:
            pressed = c.id;
            return m.press(c.id);
        case ControlKind::kLabel:
            return {};
    }
    return {};
}

// What a button did to the current page: a refused one changed nothing, the
// work copy included; one that does not store (`stores`) changed no record;
// one that stores changed one at most. The slot it changed, if any.
template <typename T>
std::optional<int> stored_slot(const ScreenDocument& doc, const std::vector<int>& changed,
                               const EditorAnswer& answer, bool stores, const T& before,
                               const T& work) {
    if (!answer.message.empty()) {
        FUZZ_CHECK(answer.outcome == EditorOutcome::kStay);
        FUZZ_CHECK(same(before, work));
    }
    if (!stores || !answer.message.empty()) {
        FUZZ_CHECK(changed.empty());
        return std::nullopt;
    }
    FUZZ_CHECK(changed.size() <= 1);
    // A store the overwrite question refused changes nothing and marks nothing.
    FUZZ_CHECK(changed.empty() || doc.modified);
    if (changed.empty()) return std::nullopt;
    return changed.front();
}

// Comments written so far must be stored texts under numbers the editor held.
void check_comments(const ScreenDocument& doc, const CommentsCopy& before,
                    const std::set<int32_t>& held) {
    if (before.same_as(doc)) return;
    for (std::size_t k = 0; k < doc.comments.size(); ++k) {
        if (doc.comments[k] == before[k]) continue;
        FUZZ_CHECK(held.contains(static_cast<int32_t>(k)));
        FUZZ_CHECK(stored_text(doc.comments[k]));
    }
}

// What a tag editor stored over `before` (the work copy before the button).
void check_stored_tag(TagEditor editor, const TagRecord& t, const TagRecord& before) {
    const auto kept_or = [](auto now, auto was, bool ok) { return now == was || ok; };
    const bool bit_io = editor == TagEditor::kBitIo;
    const bool set = editor == TagEditor::kNumericSet;
    const bool word = editor == TagEditor::kNumericIo || editor == TagEditor::kCharIo;
    const int32_t type = t.tag_type;
    if (word) FUZZ_CHECK(type == kTagFree || editor_of(type) == editor);
    if (bit_io || set)
        FUZZ_CHECK(kept_or(t.comment_no, before.comment_no,
                           t.comment_no >= 0 && t.comment_no < kComments));
    if (bit_io) {
        FUZZ_CHECK(kept_or(t.page_no, before.page_no, t.page_no >= 0 && t.page_no < kPages));
        FUZZ_CHECK(
            kept_or(t.time_value, before.time_value, t.time_value >= 0 && t.time_value <= 99));
    }
    if (set)
        FUZZ_CHECK(
            kept_or(t.time_value, before.time_value, t.time_value >= 0 && t.time_value <= 0xFFFF));
    if (editor == TagEditor::kCharIo)
        FUZZ_CHECK(t.char_count >= kMinCharCount && t.char_count <= kMaxCharCount);
    FUZZ_CHECK(hex_digits(t.in_dev_no) ||
               std::memcmp(t.in_dev_no, before.in_dev_no, kDevNoChars) == 0);
    if (!set)
        FUZZ_CHECK(hex_digits(t.out_dev_no) ||
                   std::memcmp(t.out_dev_no, before.out_dev_no, kDevNoChars) == 0);
    for (const auto& [now, was] : {std::pair{t.in_dev_letter, before.in_dev_letter},
                                   std::pair{t.out_dev_letter, before.out_dev_letter}})
        FUZZ_CHECK(kept_or(now, was, now == '\0' || (now > ' ' && now < 0x7F)));
    FUZZ_CHECK(kept_or(t.x2, before.x2, t.x2 == edge(t.x, t.width)));
    FUZZ_CHECK(kept_or(t.y2, before.y2, t.y2 == edge(t.y, t.height)));
}

void check_work_tag(const ScreenDocument& doc, TagEditor editor) {
    FUZZ_CHECK(doc.current_tag_no >= 0 && doc.current_tag_no < kSlotsPerPage);
    if (editor == TagEditor::kCharIo) {
        const int32_t count = doc.editing.tag_work.char_count;
        FUZZ_CHECK(count >= kMinCharCount && count <= kMaxCharCount);
    }
}

// Opens the editor and checks that it stored nothing and that a second
// opening on what the first left changes nothing.
template <typename Model, typename T>
void open_and_check(Model& m, ScreenDocument& doc, const Table<T, kSlots>& table,
                    const T& work_copy) {
    const auto page = page_records(table);
    const CommentsCopy comments(doc);
    m.open();
    FUZZ_CHECK(changed_slots(page, table).empty());
    FUZZ_CHECK(comments.same_as(doc));
    const T once = work_copy;
    const int number = doc.current_tag_no;
    const int picture_number = doc.current_pic_no;
    const auto texts = shown(m);
    m.open();
    FUZZ_CHECK(same(once, work_copy));
    FUZZ_CHECK(doc.current_tag_no == number && doc.current_pic_no == picture_number);
    FUZZ_CHECK(shown(m) == texts);
}

void run_tag_editor(ScreenDocument& doc, TagEditor editor, fuzz::FuzzInput& in) {
    TagRecord& work = doc.editing.tag_work;
    std::set<int32_t> held;
    const CommentsCopy comments(doc);
    TagEditorModel m(doc, editor);
    open_and_check(m, doc, doc.tags, work);
    check_work_tag(doc, editor);
    held.insert(int32_t{work.comment_no});
    for (int n = 0; n < kMaxActions && !in.empty(); ++n) {
        const uint8_t choice = in.byte();
        if (choice == kReopen) {
            open_and_check(m, doc, doc.tags, work);
            check_work_tag(doc, editor);
            held.insert(int32_t{work.comment_no});
            continue;
        }
        const TagRecord before = work;
        const auto page = page_records(doc.tags);
        int pressed = 0;
        const EditorAnswer answer = act(m, in, choice, pressed);
        check_work_tag(doc, editor);
        held.insert(int32_t{work.comment_no});
        const bool stores = pressed == kIdRegister || pressed == kIdClose || pressed == kIdPrev ||
                            pressed == kIdNext;
        if (const auto k =
                stored_slot(doc, changed_slots(page, doc.tags), answer, stores, before, work)) {
            const TagRecord& stored = doc.tag(kPage, *k);
            held.insert(int32_t{stored.comment_no});
            check_stored_tag(editor, stored, before);
            if (pressed == kIdRegister || pressed == kIdClose) {
                FUZZ_CHECK(*k == doc.current_tag_no);
                FUZZ_CHECK(same(stored, work));
            }
        }
        if (answer.outcome == EditorOutcome::kClose || answer.outcome == EditorOutcome::kHandOver) {
            open_and_check(m, doc, doc.tags, work);
            held.insert(int32_t{work.comment_no});
        }
    }
    check_comments(doc, comments, held);
}

void run_picture_editor(ScreenDocument& doc, fuzz::FuzzInput& in) {
    PictureRecord& work = doc.editing.picture_work;
    const auto kinds = static_cast<int32_t>(picture_kinds().size());
    PictureEditorModel m(doc);
    const bool on_work_copy = doc.editing.request.picture_start == EditorStart::kWorkCopy;
    const int32_t damaged_kind = work.pic_kind;
    open_and_check(m, doc, doc.pictures, work);
    if (on_work_copy && (damaged_kind < 0 || damaged_kind >= kinds))
        FUZZ_CHECK(work.pic_kind == damaged_kind);
    for (int n = 0; n < kMaxActions && !in.empty(); ++n) {
        const uint8_t choice = in.byte();
        if (choice == kReopen) {
            open_and_check(m, doc, doc.pictures, work);
            continue;
        }
        const PictureRecord before = work;
        const auto page = page_records(doc.pictures);
        int pressed = 0;
        const EditorAnswer answer = act(m, in, choice, pressed);
        FUZZ_CHECK(doc.current_pic_no >= 0 && doc.current_pic_no < kSlotsPerPage);
        const bool stores = pressed == kIdRegister || pressed == kIdPrev || pressed == kIdNext;
        if (const auto k =
                stored_slot(doc, changed_slots(page, doc.pictures), answer, stores, before, work)) {
            const PictureRecord& p = doc.picture(kPage, *k);
            const int32_t kind = p.pic_kind;
            FUZZ_CHECK(kind == before.pic_kind || (kind >= 0 && kind < kinds));
            FUZZ_CHECK(std::memcmp(p.pic_text, before.pic_text, kTextBytes) == 0 ||
                       stored_text(p.pic_text));
            if (pressed == kIdRegister) {
                FUZZ_CHECK(*k == doc.current_pic_no);
                FUZZ_CHECK(same(p, work));
            }
        }
        if (answer.outcome == EditorOutcome::kClose || answer.outcome == EditorOutcome::kHandOver)
            open_and_check(m, doc, doc.pictures, work);
    }
}

}  // namespace
}  // namespace kestrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kestrel;
    fuzz::FuzzInput in(data, size);
    ScreenDocument& doc = document();
    const uint8_t how = in.byte();
    const int which = how % 5;  // the four tag editors, then the picture editor
    const EditorStart start = (how & 0x10) ? EditorStart::kFirstFreeSlot : EditorStart::kWorkCopy;

    doc.editing = EditingState{};
    doc.editing.request.tag_start = doc.editing.request.picture_start = start;
    doc.current_tag_no = doc.current_pic_no = static_cast<int8_t>(in.byte());
    doc.modified = false;
    TagRecord* tags = &doc.tag(kPage, 0);
    PictureRecord* pictures = &doc.picture(kPage, 0);
    std::fill(tags, tags + kSlotsPerPage, TagRecord{});
    std::fill(pictures, pictures + kSlotsPerPage, PictureRecord{});
    doc.comments.fill(CommentText{});

    if (which < 4) {
        read_record(in, doc.editing.tag_work);
        if (how & 0x20) read_record(in, doc.editing.tag_clipboard);
        for (int n = in.byte() % 4; n > 0; --n)
            read_record(in, tags[in.byte() % kSlotsPerPage]);
        for (int n = in.byte() % 4; n > 0; --n) {
            CommentText& comment = doc.comments[in.number(2) % kComments];
            const uint8_t length = in.byte();
            const auto bytes = in.take(length == 0xFF ? kTextBytes : length);
            std::memcpy(comment.data(), bytes.data(), bytes.size());
        }
        constexpr TagEditor kEditors[] = {TagEditor::kBitIo, TagEditor::kNumericIo,
                                          TagEditor::kCharIo, TagEditor::kNumericSet};
        run_tag_editor(doc, kEditors[which], in);
    } else {
        read_record(in, doc.editing.picture_work);
        for (int n = in.byte() % 4; n > 0; --n)
            read_record(in, pictures[in.byte() % kSlotsPerPage]);
        run_picture_editor(doc, in);
    }
    if (!other_pages_zero(doc.tags.data()) || !other_pages_zero(doc.pictures.data()))
        __builtin_trap();
    return 0;
}
