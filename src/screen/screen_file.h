// Screen data files: the .dt3 layout (the four tables and the current page as
// raw blocks), the read-only old 30 and old 50 layouts, and the insertion of a
// .dt3 file behind the pages already in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "screen/screen_model.h"

namespace kestrel {

enum class FileLayout { kDt3, kOld30, kOld50 };

// Block sizes of one layout. Every layout holds 100 pages and stores, in this
// order, the tag records, the comments, the current page and the picture records.
struct LayoutInfo {
    int slots_per_page;
    int comments;

    std::size_t tag_bytes() const {
        return std::size_t(kPages) * slots_per_page * sizeof(TagRecord);
    }
    std::size_t comment_bytes() const { return std::size_t(comments) * kTextBytes; }
    std::size_t picture_bytes() const {
        return std::size_t(kPages) * slots_per_page * sizeof(PictureRecord);
    }
    std::size_t file_size() const {
        return tag_bytes() + comment_bytes() + sizeof(int32_t) + picture_bytes();
    }
};

LayoutInfo layout_info(FileLayout layout);

constexpr std::size_t kDt3FileSize = 4'308'004;
constexpr std::size_t kOld30FileSize = 1'318'004;
constexpr std::size_t kOld50FileSize = 2'282'004;

enum class FileStatus {
    kOk,
    kCannotOpen,   // missing, unreadable, or not creatable
    kWrongSize,    // not the size of its layout; nothing was taken over
    kWriteFailed,  // a write, flush or rename failed; the previous file is intact
};

// Reads a file of the given layout and puts it into doc: a .dt3 file replaces
// the tag table, the comment table, the current page and the picture table
// whole; a legacy file is converted (its N slots of each page go to slots
// 0..N-1, its comments to the same numbers, everything else empty). A file
// of any other size than its layout's is refused, and on any failure doc is
// left as it was. A stored current page outside 0..99 becomes 0. Nothing else of doc changes.
FileStatus load_screen_file(const std::filesystem::path& path, FileLayout layout,
                            ScreenDocument& doc);

enum class StoredPage {
    kSanitized,  // a current page outside 0..99 becomes 0, as an open makes it
    kAsStored,   // every byte as the file holds it (the JSON form keeps them all)
};

// Reads a .dt3 file straight into tables (made with kForOverwrite: nothing is
// filled first). On a failure the tables hold whatever was read.
FileStatus read_dt3(const std::filesystem::path& path, DocumentTables& tables,
                    StoredPage page = StoredPage::kSanitized);

// Writes the four blocks of doc in the .dt3 layout. The bytes go to a new file
// beside the target, are flushed to the disk, and only then replace the target,
// so a failed or interrupted save leaves the previous file as it was; the
// replaced file stays as NAME.dt3.bak. In a folder that takes no new file an
// existing writable target is overwritten in place.
FileStatus save_dt3(const std::filesystem::path& path, const DocumentTables& doc);

// A replaced current page: values outside 0..99 (a damaged file) become 0.
int32_t sanitize_stored_page(int32_t page);

// The extent of a document for the insertion: the highest page holding a
// defined tag, the highest non-empty comment and the highest page holding a
// defined picture; -1 where there is none.
struct DocumentExtent {
    int last_tag_page = -1;
    int last_comment = -1;
    int last_picture_page = -1;
};
DocumentExtent measure_document(const DocumentTables& doc);

// The sizes a merge would reach: each is the two last used numbers plus 2.
struct InsertionTotals {
    int tag_pages = 0;
    int comments = 0;
    int picture_pages = 0;
    // At most 99 pages and 2999 comments may be in use after a merge.
    bool fits() const {
        return tag_pages < kPages && comments < kComments && picture_pages < kPages;
    }
};
InsertionTotals insertion_totals(const DocumentExtent& doc, const DocumentExtent& added);

// The name of a layout in messages: ".dt3", "旧30", "旧50".
const char* layout_name(FileLayout layout);
// Why a file of the wrong size was refused: its layout and both sizes, e.g.
// "大きさが 5356580 バイトで、.dt3 の 4308004 バイトと違います".
std::string wrong_size_text(FileLayout layout, std::uintmax_t size);

// What the file operations report, in the program and on the command line.
inline constexpr const char* kFileErrorText = "ﾌｧｲﾙが開けません";
inline constexpr const char* kFileErrorCaption = "ﾌｧｲﾙｴﾗｰ";
inline constexpr const char* kInsertRefusedCaption = "ファイル読込でサイズ確認";
// "合計ページが%d,%d,%d,で、これ以上挿入出来ません" with the three totals.
std::string insertion_refused_text(const InsertionTotals& totals);

struct InsertionResult {
    InsertionTotals totals;
    bool inserted = false;
};
// Appends the used pages and comments of `added` behind those of doc, and
// renumbers the comment numbers of the copied Bit I/O and numeric-setting tags
// so they name the same texts. Refused (doc unchanged) when the totals do not fit.
InsertionResult insert_document(DocumentTables& doc, const DocumentTables& added);

}  // namespace kestrel
