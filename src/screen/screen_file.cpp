#include "screen/screen_file.h"

#include "screen/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrel {

namespace fs = std::filesystem;

static_assert(sizeof(ScreenDocument::tags) == 780'000);
static_assert(sizeof(ScreenDocument::comments) == 768'000);
static_assert(sizeof(ScreenDocument::pictures) == 2'760'000);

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

// The blocks of any layout, as read from the file before they are taken over.
struct Staging {
    std::vector<TagRecord> tags;
    std::vector<CommentText> comments;
    int32_t current_page = 0;
    std::vector<PictureRecord> pictures;
};

FileStatus read_staging(const fs::path& path, const LayoutInfo& info, Staging& s) {
    // Without O_NONBLOCK a named pipe would hold the open until a writer came;
    // it has no effect on the reads of a regular file.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return FileStatus::kCannotOpen;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return FileStatus::kCannotOpen;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    s.tags.resize(std::size_t(kPages) * info.slots_per_page);
    s.comments.resize(info.comments);
    s.pictures.resize(std::size_t(kPages) * info.slots_per_page);
    bool at_end = false;
    const bool ok = read_block(fd.get(), s.tags.data(), info.tag_bytes(), at_end) &&
                    read_block(fd.get(), s.comments.data(), info.comment_bytes(), at_end) &&
                    read_block(fd.get(), &s.current_page, sizeof s.current_page, at_end) &&
                    read_block(fd.get(), s.pictures.data(), info.picture_bytes(), at_end);
    if (!ok) return at_end ? FileStatus::kTooShort : FileStatus::kCannotOpen;
    return FileStatus::kOk;
}

// Puts staged blocks into the document: N slots of each page go to slots
// 0..N-1, the comments to the same numbers; everything beyond stays empty.
void take_over(const Staging& s, int slots_per_page, ScreenDocument& doc) {
    if (slots_per_page < kSlotsPerPage) {
        doc.tags.fill(TagRecord{});
        doc.pictures.fill(PictureRecord{});
    }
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

}  // namespace

int32_t sanitize_stored_page(int32_t page) {
    return page >= 0 && page < kPages ? page : 0;
}

FileStatus load_screen_file(const fs::path& path, FileLayout layout, ScreenDocument& doc) {
    const LayoutInfo info = layout_info(layout);
    Staging s;
    const FileStatus status = read_staging(path, info, s);
    if (status != FileStatus::kOk) return status;
    take_over(s, info.slots_per_page, doc);
    return FileStatus::kOk;
}

FileStatus save_dt3(const fs::path& path, const ScreenDocument& doc) {
    const WriteBlock blocks[] = {
        {doc.tags.data(), sizeof doc.tags},
        {doc.comments.data(), sizeof doc.comments},
        {&doc.current_page, sizeof doc.current_page},
        {doc.pictures.data(), sizeof doc.pictures},
    };
    switch (replace_file(path, blocks)) {
        case ReplaceResult::kOk:
            return FileStatus::kOk;
        case ReplaceResult::kCannotOpen:
            return FileStatus::kCannotOpen;
        case ReplaceResult::kWriteFailed:
            break;
    }
    return FileStatus::kWriteFailed;
}

bool tag_type_has_comment(int32_t tag_type) {
    return (tag_type >= kTagButton && tag_type <= kTagPblRed) || tag_type == kTagNumericSet;
}

DocumentExtent measure_document(const ScreenDocument& doc) {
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

std::string insertion_refused_text(const InsertionTotals& t) {
    char text[128];
    std::snprintf(text, sizeof text, "合計ページが%d,%d,%d,で、これ以上挿入出来ません", t.tag_pages,
                  t.comments, t.picture_pages);
    return text;
}

InsertionResult insert_document(ScreenDocument& doc, const ScreenDocument& added) {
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
            // shifting it could make it name one (or overflow), so it is kept.
            if (tag_type_has_comment(t.tag_type) && t.comment_no >= 0 && t.comment_no < kComments)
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
