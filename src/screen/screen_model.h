// The screen document: 100 pages of tags and pictures, the shared comment
// table, the current page and the editing state. The records are the data
// file's blocks byte for byte, so their layout is fixed and packed.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "screen/tag_types.h"

namespace kestrel {

static_assert(std::endian::native == std::endian::little,
              "records are stored little-endian exactly as they lie in memory");

constexpr int kPages = 100;
constexpr int kSlotsPerPage = 100;
constexpr int kSlots = kPages * kSlotsPerPage;
constexpr int kComments = 3000;
constexpr int kTextBytes = 256;  // 255 bytes of text and a terminating NUL
constexpr int kDevNoChars = 6;   // device number text, no terminator

#pragma pack(push, 1)
struct TagRecord {
    int32_t in_action;
    char in_dev_letter;
    char in_dev_no[kDevNoChars];
    int32_t out_action;
    char out_dev_letter;
    char out_dev_no[kDevNoChars];
    int32_t auto_flag;
    int32_t off_flag;
    int32_t time_value;
    int32_t page_flag;
    int32_t page_no;
    int32_t tag_type;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t x2;
    int32_t y2;
    int32_t comment_no;
    int32_t char_count;
};

struct PictureRecord {
    int32_t pic_kind;
    char pic_text[kTextBytes];
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};
#pragma pack(pop)

static_assert(sizeof(TagRecord) == 78);
static_assert(offsetof(TagRecord, in_dev_letter) == 4);
static_assert(offsetof(TagRecord, in_dev_no) == 5);
static_assert(offsetof(TagRecord, out_action) == 11);
static_assert(offsetof(TagRecord, out_dev_letter) == 15);
static_assert(offsetof(TagRecord, out_dev_no) == 16);
static_assert(offsetof(TagRecord, auto_flag) == 22);
static_assert(offsetof(TagRecord, off_flag) == 26);
static_assert(offsetof(TagRecord, time_value) == 30);
static_assert(offsetof(TagRecord, page_flag) == 34);
static_assert(offsetof(TagRecord, page_no) == 38);
static_assert(offsetof(TagRecord, tag_type) == 42);
static_assert(offsetof(TagRecord, x) == 46);
static_assert(offsetof(TagRecord, y) == 50);
static_assert(offsetof(TagRecord, width) == 54);
static_assert(offsetof(TagRecord, height) == 58);
static_assert(offsetof(TagRecord, x2) == 62);
static_assert(offsetof(TagRecord, y2) == 66);
static_assert(offsetof(TagRecord, comment_no) == 70);
static_assert(offsetof(TagRecord, char_count) == 74);
static_assert(sizeof(PictureRecord) == 276);
static_assert(offsetof(PictureRecord, pic_text) == 4);
static_assert(offsetof(PictureRecord, x1) == 260);
static_assert(offsetof(PictureRecord, y1) == 264);
static_assert(offsetof(PictureRecord, x2) == 268);
static_assert(offsetof(PictureRecord, y2) == 272);

using CommentText = std::array<char, kTextBytes>;

// One whole page: what the page clipboards hold.
struct PageBuffer {
    std::array<TagRecord, kSlotsPerPage> tags{};
    std::array<PictureRecord, kSlotsPerPage> pictures{};
};

// How the next tag or picture editor starts.
enum class EditorStart {
    kWorkCopy,       // on the work copy and the current number as they were left
    kFirstFreeSlot,  // on the first free slot of the current page (the menu commands)
};

// The job an editor hands over to the mouse editing when it closes for it.
enum class MouseJob {
    kNone,
    kPlaceTag,     // "マウス": drag out a new rectangle for the tag of the work copy
    kMoveTag,      // "移動": move the tag of the work copy
    kDrawPicture,  // "絵画": drag out the rectangle of the picture work copy
};

// What the editors and the mouse editing ask of each other. The mouse editing
// keeps its own progress through a job; opening any editor ends a pending job.
struct EditRequest {
    EditorStart tag_start = EditorStart::kWorkCopy;
    EditorStart picture_start = EditorStart::kWorkCopy;
    MouseJob job = MouseJob::kNone;
    // The tag editor that handed the job over: the one to open again when the
    // mouse is released (a tag still "未定義" has no editor of its own).
    TagEditor job_editor = TagEditor::kNone;
};

// State that the tag editors, the picture editor and the mouse editing share.
struct EditingState {
    TagRecord tag_work{};
    PictureRecord picture_work{};
    TagRecord tag_clipboard{};
    PageBuffer page_clipboard{};      // menu "ページ複写(F1)" / "ページ貼付(F2)"
    PageBuffer key_page_clipboard{};  // keys F1 / F2
    EditRequest request{};
};

// A fixed-size table in storage of its own: a file is read into fresh tables,
// which then take the document's place by a swap instead of a copy.
struct ForOverwrite {};
inline constexpr ForOverwrite kForOverwrite{};

template <typename T, std::size_t N>
class Table {
    using Block = std::array<T, N>;

  public:
    // Every record zero.
    Table() : a_(take()) { a_->fill(T{}); }
    // Storage whose content is undefined until written (nothing is filled first).
    explicit Table(ForOverwrite) : a_(take()) {}
    Table(const Table& other) : a_(take()) { *a_ = *other.a_; }
    Table& operator=(const Table& other) {
        *a_ = *other.a_;
        return *this;
    }
    ~Table() { give(std::move(a_)); }
    void swap(Table& other) noexcept { a_.swap(other.a_); }

    static constexpr std::size_t size() { return N; }
    // The table's bytes in a file (sizeof the table itself is that of a pointer).
    static constexpr std::size_t bytes() { return N * sizeof(T); }
    T* data() { return a_->data(); }
    const T* data() const { return a_->data(); }
    T* begin() { return data(); }
    T* end() { return data() + N; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + N; }
    T& operator[](std::size_t i) { return (*a_)[i]; }
    const T& operator[](std::size_t i) const { return (*a_)[i]; }
    void fill(const T& value) { a_->fill(value); }

  private:
    // The storage of the last tables let go is kept for the next ones: an open
    // or an insertion then reads into memory that is already mapped, instead of
    // the system handing out (and zeroing) fresh pages each time.
    static constexpr std::size_t kKept = 2;
    struct Spare {
        std::mutex mutex;
        std::array<std::unique_ptr<Block>, kKept> blocks;
    };
    // Never destroyed: a table that outlives the program's statics still gives its storage back.
    static Spare& spare() {
        static Spare* const s = new Spare;
        return *s;
    }
    static std::unique_ptr<Block> take() {
        {
            Spare& s = spare();
            std::lock_guard lock(s.mutex);
            for (auto& b : s.blocks)
                if (b) return std::move(b);
        }
        return std::make_unique_for_overwrite<Block>();
    }
    static void give(std::unique_ptr<Block> block) {
        if (!block) return;
        Spare& s = spare();
        std::lock_guard lock(s.mutex);
        for (auto& b : s.blocks) {
            if (!b) {
                b = std::move(block);
                return;
            }
        }
    }

    std::unique_ptr<Block> a_;
};

// What a .dt3 file holds: the three tables and the current page.
struct DocumentTables {
    Table<TagRecord, kSlots> tags;
    Table<CommentText, kComments> comments;
    int32_t current_page = 0;
    Table<PictureRecord, kSlots> pictures;

    DocumentTables() = default;
    explicit DocumentTables(ForOverwrite)
        : tags(kForOverwrite), comments(kForOverwrite), pictures(kForOverwrite) {}
    // Exchanges the tables and the current page with other's, without copying.
    void swap_tables(DocumentTables& other) noexcept;

    TagRecord& tag(int page, int slot);
    const TagRecord& tag(int page, int slot) const;
    PictureRecord& picture(int page, int slot);
    const PictureRecord& picture(int page, int slot) const;
};

// True when the two hold the same bytes: what a .dt3 file of each would hold.
bool same_tables(const DocumentTables& a, const DocumentTables& b);

// The document: the tables and the editing state around them.
struct ScreenDocument : DocumentTables {
    int current_tag_no = 0;
    int current_pic_no = 0;
    bool modified = false;

    std::string file_name;  // current .dt3 path, empty at start
    bool untitled = true;

    EditingState editing{};

    // The current page, clamped to 0..99 so that it is always a safe index.
    int page() const;
};

std::unique_ptr<ScreenDocument> make_screen_document();

// Clamps a page number to 0..99.
int clamp_page(int page);

// Lowest free slot of the page; 99 when all 100 are defined (page above 99 taken as 99).
int first_free_tag_slot(const ScreenDocument& doc, int page);
int first_free_picture_slot(const ScreenDocument& doc, int page);
// Lowest comment whose first byte is 0; 2999 when none is empty.
int first_empty_comment(const ScreenDocument& doc);

// Zeroes tag n and picture n of the current page.
void clear_slot(ScreenDocument& doc, int slot);
void clear_page(ScreenDocument& doc);
void copy_page(const ScreenDocument& doc, PageBuffer& clipboard);
void paste_page(ScreenDocument& doc, const PageBuffer& clipboard);
// Zeroes the three tables and makes page 0 and tag 0 current.
void clear_tables(ScreenDocument& doc);

// Comment k's text up to its NUL (at most 255 bytes); empty for k outside 0..2999.
std::string comment_text(const ScreenDocument& doc, int k);
// A NUL-bounded view of a fixed text field that may lack its NUL.
std::string fixed_text(const char* field, std::size_t size);

}  // namespace kestrel
