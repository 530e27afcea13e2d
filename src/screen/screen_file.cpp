#include "screen/screen_file.h"

#include "screen/file_io.h"
#include "screen/tag_types.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrel {

namespace fs = std::filesystem;

static_assert(decltype(DocumentTables::tags)::bytes() == 780'000);
static_assert(decltype(DocumentTables::comments)::bytes() == 768'000);
static_assert(decltype(DocumentTables::pictures)::bytes() == 2'760'000);

LayoutInfo layout_info(FileLayout layout) {
    switch (layout) {
        case FileLayout::kOld30:
            return {30, 1000};
        case FileLayout::kOld50:
            return {50, 2000};
        case FileLayout::kDt3:
            break;
    }
    return {kSlotsPerPage, kComments};
}

namespace {

// Opens a data file for reading. Without O_NONBLOCK a named pipe would hold
// the open until a writer came; it has no effect on the reads of a regular file.
FileStatus open_data_file(const fs::path& path, std::size_t layout_size, Fd& fd) {
    fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return FileStatus::kCannotOpen;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return FileStatus::kCannotOpen;
    // Every layout has one size: a shorter file lacks part of it, a longer one
    // is some other file (or one with something appended), refused before
    // anything is read.
    if (static_cast<std::size_t>(st.st_size) != layout_size) return FileStatus::kWrongSize;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return FileStatus::kOk;
}

FileStatus read_four_blocks(int fd, const LayoutInfo& info, void* tags, void* comments,
                            int32_t* current_page, void* pictures) {
    const ReadBlock blocks[] = {
        {tags, info.tag_bytes()},
        {comments, info.comment_bytes()},
        {current_page, sizeof *current_page},
        {pictures, info.picture_bytes()},
    };
    bool at_end = false;
    if (read_blocks(fd, blocks, at_end)) return FileStatus::kOk;
    // The file shrank after it was measured.
    return at_end ? FileStatus::kWrongSize : FileStatus::kCannotOpen;
}

// The blocks of a legacy layout, as read from the file before they are converted.
struct LegacyStaging {
    std::vector<TagRecord> tags;
    std::vector<CommentText> comments;
    int32_t current_page = 0;
    std::vector<PictureRecord> pictures;
};

// N slots of each page go to slots 0..N-1, the comments to the same numbers;
// everything beyond stays empty.
void convert_legacy(const LegacyStaging& s, int slots_per_page, ScreenDocument& doc) {
    doc.tags.fill(TagRecord{});
    doc.pictures.fill(PictureRecord{});
    for (int p = 0; p < kPages; ++p) {
        const std::size_t from = std::size_t(p) * slots_per_page;
        const std::size_t to = std::size_t(p) * kSlotsPerPage;
        std::copy_n(s.tags.begin() + from, slots_per_page, doc.tags.begin() + to);
        std::copy_n(s.pictures.begin() + from, slots_per_page, doc.pictures.begin() + to);
    }
    std::copy(s.comments.begin(), s.comments.end(), doc.comments.begin());
    std::fill(doc.comments.begin() + s.comments.size(), doc.comments.end(), CommentText{});
    doc.current_page = sanitize_stored_page(s.current_page);
}

FileStatus load_legacy(const fs::path& path, const LayoutInfo& info, ScreenDocument& doc) {
    Fd fd(-1);
    if (const FileStatus st = open_data_file(path, info.file_size(), fd); st != FileStatus::kOk)
        return st;
    LegacyStaging s;
    s.tags.resize(std::size_t(kPages) * info.slots_per_page);
    s.comments.resize(info.comments);
    s.pictures.resize(std::size_t(kPages) * info.slots_per_page);
    const FileStatus status = read_four_blocks(fd.get(), info, s.tags.data(), s.comments.data(),
                                               &s.current_page, s.pictures.data());
    if (status == FileStatus::kOk) convert_legacy(s, info.slots_per_page, doc);
    return status;
}

}  // namespace

int32_t sanitize_stored_page(int32_t page) {
    return page >= 0 && page < kPages ? page : 0;
}

FileStatus read_dt3(const fs::path& path, DocumentTables& tables, StoredPage page) {
    const LayoutInfo info = layout_info(FileLayout::kDt3);
    Fd fd(-1);
    if (const FileStatus st = open_data_file(path, info.file_size(), fd); st != FileStatus::kOk)
        return st;
    const FileStatus status =
        read_four_blocks(fd.get(), info, tables.tags.data(), tables.comments.data(),
                         &tables.current_page, tables.pictures.data());
    if (page == StoredPage::kSanitized)
        tables.current_page = sanitize_stored_page(tables.current_page);
    return status;
}

FileStatus load_screen_file(const fs::path& path, FileLayout layout, ScreenDocument& doc) {
    if (layout != FileLayout::kDt3) return load_legacy(path, layout_info(layout), doc);
    // Read into fresh tables; they become the document's only when the whole
    // file is in, and the old ones go with the staging.
    DocumentTables staged(kForOverwrite);
    const FileStatus status = read_dt3(path, staged);
    if (status == FileStatus::kOk) doc.swap_tables(staged);
    return status;
}

FileStatus save_dt3(const fs::path& path, const DocumentTables& doc) {
    const WriteBlock blocks[] = {
        {doc.tags.data(), doc.tags.bytes()},
        {doc.comments.data(), doc.comments.bytes()},
        {&doc.current_page, sizeof doc.current_page},
        {doc.pictures.data(), doc.pictures.bytes()},
    };
    // The file it replaces stays beside it as NAME.dt3.bak, so that a mistaken
    // save (or one after a legacy import, which writes over the current file)
    // can be undone by hand.
    switch (replace_file(path, blocks, ReplaceOptions{.keep_backup = true})) {
        case ReplaceResult::kOk:
            return FileStatus::kOk;
        case ReplaceResult::kCannotOpen:
            return FileStatus::kCannotOpen;
        case ReplaceResult::kWriteFailed:
            break;
    }
    return FileStatus::kWriteFailed;
}

DocumentExtent measure_document(const DocumentTables& doc) {
    DocumentExtent e;
    for (int p = kPages - 1; p >= 0 && (e.last_tag_page < 0 || e.last_picture_page < 0); --p) {
        for (int n = 0; n < kSlotsPerPage; ++n) {
            if (e.last_tag_page < 0 && doc.tag(p, n).tag_type != kTagFree) e.last_tag_page = p;
            if (e.last_picture_page < 0 && doc.picture(p, n).pic_kind != kPicFree)
                e.last_picture_page = p;
        }
    }
    for (int k = kComments - 1; k >= 0; --k) {
        if (doc.comments[k][0] != 0) {
            e.last_comment = k;
            break;
        }
    }
    return e;
}

InsertionTotals insertion_totals(const DocumentExtent& doc, const DocumentExtent& added) {
    return {doc.last_tag_page + added.last_tag_page + 2, doc.last_comment + added.last_comment + 2,
            doc.last_picture_page + added.last_picture_page + 2};
}

const char* layout_name(FileLayout layout) {
    switch (layout) {
        case FileLayout::kOld30:
            return "旧30";
        case FileLayout::kOld50:
            return "旧50";
        case FileLayout::kDt3:
            break;
    }
    return ".dt3";
}

std::string wrong_size_text(FileLayout layout, std::uintmax_t size) {
    return "大きさが " + std::to_string(size) + " バイトで、" + layout_name(layout) + " の " +
           std::to_string(layout_info(layout).file_size()) + " バイトと違います";
}

std::string insertion_refused_text(const InsertionTotals& t) {
    char text[128];
    std::snprintf(text, sizeof text, "合計ページが%d,%d,%d,で、これ以上挿入出来ません", t.tag_pages,
                  t.comments, t.picture_pages);
    return text;
}

InsertionResult insert_document(DocumentTables& doc, const DocumentTables& added) {
    const DocumentExtent base = measure_document(doc);
    const DocumentExtent extra = measure_document(added);
    InsertionResult result{insertion_totals(base, extra), false};
    if (!result.totals.fits()) return result;

    const int comment_shift = base.last_comment + 1;
    const auto page_tags = [](auto& tags, int page) { return tags.begin() + page * kSlotsPerPage; };
    for (int p = 0; p <= extra.last_tag_page; ++p) {
        const int to = base.last_tag_page + 1 + p;
        std::copy_n(page_tags(added.tags, p), kSlotsPerPage, page_tags(doc.tags, to));
        for (int n = 0; n < kSlotsPerPage; ++n) {
            TagRecord& t = doc.tag(to, n);
            // A number outside the comment table names no text, before or after;
            // shifting it could make it name one (or overflow), so it is kept. A
            // code no type has carries no comment number.
            const TagTypeInfo* type = tag_type_info(t.tag_type);
            if (type && type->has_comment && t.comment_no >= 0 && t.comment_no < kComments)
                t.comment_no += comment_shift;
        }
    }
    std::copy_n(added.comments.begin(), extra.last_comment + 1,
                doc.comments.begin() + comment_shift);
    for (int p = 0; p <= extra.last_picture_page; ++p) {
        std::copy_n(page_tags(added.pictures, p), kSlotsPerPage,
                    page_tags(doc.pictures, base.last_picture_page + 1 + p));
    }
    result.inserted = true;
    return result;
}

}  // namespace kestrel
