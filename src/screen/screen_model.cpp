/*
 * Locates tag and picture records by page and slot, searches pages and the comment table for free
 * entries, and clears, copies and pastes whole pages. Page and slot numbers are clamped before
 * they index the tables, so an out-of-range request reaches the nearest edge page or slot instead
 * of running past the tables. The slot, page and clipboard operations act on doc.page(), the
 * clamped current page, so they depend on current_page being set first.
 */
#include "screen/screen_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrel {

int clamp_page(int page) {
    return std::clamp(page, 0, kPages - 1);
}

namespace {
// Page 3, slot 7 gives 3 * 100 + 7 = 307. A slot of 150 clamps to 99, so page 3, slot 150 gives
// 399, the last slot of that page, not a slot on page 4.
int slot_index(int page, int slot) {
    return clamp_page(page) * kSlotsPerPage + std::clamp(slot, 0, kSlotsPerPage - 1);
}
}  // namespace

// Only the storage pointers and the page number change hands. The ScreenDocument fields
// (current_tag_no, file_name, editing and the others) are not part of DocumentTables and stay
// where they are.
void DocumentTables::swap_tables(DocumentTables& other) noexcept {
    tags.swap(other.tags);
    comments.swap(other.comments);
    std::swap(current_page, other.current_page);
    pictures.swap(other.pictures);
}

// The records are packed, so no padding bytes take part. Text bytes after a NUL do count, so two
// comments that read the same can still differ here.
bool same_tables(const DocumentTables& a, const DocumentTables& b) {
    return std::memcmp(a.tags.data(), b.tags.data(), a.tags.bytes()) == 0 &&
           std::memcmp(a.comments.data(), b.comments.data(), a.comments.bytes()) == 0 &&
           std::memcmp(a.pictures.data(), b.pictures.data(), a.pictures.bytes()) == 0 &&
           a.current_page == b.current_page;
}

TagRecord& DocumentTables::tag(int page, int slot) {
    return tags[slot_index(page, slot)];
}
const TagRecord& DocumentTables::tag(int page, int slot) const {
    return tags[slot_index(page, slot)];
}
PictureRecord& DocumentTables::picture(int page, int slot) {
    return pictures[slot_index(page, slot)];
}
const PictureRecord& DocumentTables::picture(int page, int slot) const {
    return pictures[slot_index(page, slot)];
}
int ScreenDocument::page() const {
    return clamp_page(current_page);
}

std::unique_ptr<ScreenDocument> make_screen_document() {
    return std::make_unique<ScreenDocument>();
}

// A full page and a page whose only free slot is 99 both give 99.
int first_free_tag_slot(const ScreenDocument& doc, int page) {
    for (int n = 0; n < kSlotsPerPage; ++n) {
        if (doc.tag(page, n).tag_type == kTagFree) return n;
    }
    return kSlotsPerPage - 1;
}

int first_free_picture_slot(const ScreenDocument& doc, int page) {
    for (int n = 0; n < kSlotsPerPage; ++n) {
        if (doc.picture(page, n).pic_kind == kPicFree) return n;
    }
    return kSlotsPerPage - 1;
}

// Only the first byte is tested, so a comment that starts with NUL counts as empty whatever
// follows it.
int first_empty_comment(const ScreenDocument& doc) {
    for (int k = 0; k < kComments; ++k) {
        if (doc.comments[k][0] == 0) return k;
    }
    return kComments - 1;
}

// The slot number is not checked here; tag() and picture() clamp it to 0..99.
void clear_slot(ScreenDocument& doc, int slot) {
    doc.tag(doc.page(), slot) = TagRecord{};
    doc.picture(doc.page(), slot) = PictureRecord{};
}

void clear_page(ScreenDocument& doc) {
    for (int n = 0; n < kSlotsPerPage; ++n)
        clear_slot(doc, n);
}

// Because page() is clamped, base is at most 9900, and the 100 records copied stay inside the
// 10000-slot tables.
void copy_page(const ScreenDocument& doc, PageBuffer& clipboard) {
    const int base = doc.page() * kSlotsPerPage;
    std::copy_n(doc.tags.begin() + base, kSlotsPerPage, clipboard.tags.begin());
    std::copy_n(doc.pictures.begin() + base, kSlotsPerPage, clipboard.pictures.begin());
}

void paste_page(ScreenDocument& doc, const PageBuffer& clipboard) {
    const int base = doc.page() * kSlotsPerPage;
    std::copy(clipboard.tags.begin(), clipboard.tags.end(), doc.tags.begin() + base);
    std::copy(clipboard.pictures.begin(), clipboard.pictures.end(), doc.pictures.begin() + base);
}

// current_pic_no, modified, file_name, untitled and the editing state are left as they were.
void clear_tables(ScreenDocument& doc) {
    doc.tags.fill(TagRecord{});
    doc.pictures.fill(PictureRecord{});
    doc.comments.fill(CommentText{});
    doc.current_page = 0;
    doc.current_tag_no = 0;
}

// A six-byte field holding "000200" with no NUL gives all six bytes. "M2" followed by a NUL gives
// two.
std::string fixed_text(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    const std::size_t len =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
    return std::string(field, len);
}

std::string comment_text(const ScreenDocument& doc, int k) {
    if (k < 0 || k >= kComments) return {};
    // The last byte is the terminator's place; a damaged file may not hold one.
    return fixed_text(doc.comments[k].data(), kTextBytes - 1);
}

}  // namespace kestrel
