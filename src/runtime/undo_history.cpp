/*
 * Keeps undo steps as per-record diffs against recorded_, the tables as of the last reset, commit,
 * undo or redo. commit() finds changed records by byte comparison, writes them into recorded_,
 * discards redoable steps and appends the new step. undo() and redo() write the before or after
 * values into both the document and recorded_. Memory is bounded by dropping the oldest steps, and
 * the saved point is an absolute position, done_ + dropped_, so it survives those drops.
 */
#include "runtime/undo_history.h"

#include <cstring>

namespace kestrel {

namespace {

// A static empty string, so the label getters can return a reference when there is no step.
const std::string kNoLabel;

// Appends to `changes` every record of `now` that differs from `recorded`, a
// run of `block` records at a time so that equal runs cost one comparison.
template <typename Record, std::size_t N>
void collect(const Table<Record, N>& now, const Table<Record, N>& recorded, std::size_t block,
             std::vector<RecordChange<Record>>& changes, std::size_t from = 0, std::size_t to = N) {
    // With block 64 over 0..200 the runs start at 0, 64, 128 and 192, the last only 8 records
    // long; only runs whose bytes differ are compared record by record.
    for (std::size_t start = from; start < to; start += block) {
        const std::size_t n = std::min(block, to - start);
        if (std::memcmp(&now[start], &recorded[start], n * sizeof(Record)) == 0) continue;
        for (std::size_t i = start; i < start + n; ++i) {
            if (std::memcmp(&now[i], &recorded[i], sizeof(Record)) != 0)
                changes.push_back({static_cast<int32_t>(i), recorded[i], now[i]});
        }
    }
}

template <typename Record, std::size_t N>
bool same(const Table<Record, N>& a, const Table<Record, N>& b) {
    return std::memcmp(a.data(), b.data(), Table<Record, N>::bytes()) == 0;
}

// Writes each change's before (undo) or after (redo) into both tables.
template <typename Record, std::size_t N>
void put(const std::vector<RecordChange<Record>>& changes, bool after, Table<Record, N>& doc,
         Table<Record, N>& recorded) {
    for (const RecordChange<Record>& c : changes) {
        const Record& r = after ? c.after : c.before;
        doc[c.index] = r;
        recorded[c.index] = r;
    }
}

constexpr std::size_t kCommentBlock = 64;

}  // namespace

std::size_t UndoStep::bytes() const {
    return sizeof(UndoStep) + label.capacity() + tags.capacity() * sizeof(tags[0]) +
           pictures.capacity() * sizeof(pictures[0]) + comments.capacity() * sizeof(comments[0]);
}

UndoHistory::UndoHistory(std::size_t memory_cap) : cap_(memory_cap) {}

void UndoHistory::reset(const DocumentTables& doc, bool saved) {
    recorded_.tags = doc.tags;
    recorded_.comments = doc.comments;
    recorded_.pictures = doc.pictures;
    steps_.clear();
    done_ = 0;
    dropped_ = 0;
    bytes_ = 0;
    saved_ = saved ? std::optional<std::size_t>(0) : std::nullopt;
}

bool UndoHistory::differs(const DocumentTables& doc) const {
    return !same(doc.tags, recorded_.tags) || !same(doc.pictures, recorded_.pictures) ||
           !same(doc.comments, recorded_.comments);
}

bool UndoHistory::commit(const DocumentTables& doc, std::string label, int page,
                         CommitScope scope) {
    UndoStep step;
    const bool one_page = scope.page >= 0 && scope.page < kPages;
    // A page in range narrows tags and pictures to that page's slots, from page * kSlotsPerPage
    // for kSlotsPerPage records; any other page value, such as -1, scans all kSlots.
    const std::size_t from = one_page ? std::size_t(scope.page) * kSlotsPerPage : 0;
    const std::size_t to = one_page ? from + kSlotsPerPage : std::size_t{kSlots};
    collect(doc.tags, recorded_.tags, kSlotsPerPage, step.tags, from, to);
    collect(doc.pictures, recorded_.pictures, kSlotsPerPage, step.pictures, from, to);
    if (scope.comments) collect(doc.comments, recorded_.comments, kCommentBlock, step.comments);
    // When nothing changed, recorded_ stays as it was and no step is added.
    if (step.tags.empty() && step.pictures.empty() && step.comments.empty()) return false;
    // Both table arguments are recorded_, so this only brings recorded_ up to the document for the
    // next diff.
    put(step.tags, true, recorded_.tags, recorded_.tags);
    put(step.pictures, true, recorded_.pictures, recorded_.pictures);
    put(step.comments, true, recorded_.comments, recorded_.comments);
    // bytes() counts capacity, so trimming makes the memory charged match the records kept.
    step.tags.shrink_to_fit();
    step.pictures.shrink_to_fit();
    step.comments.shrink_to_fit();
    step.label = std::move(label);
    step.page = page;

    // A new step after undoing: the undone ones can no longer be redone.
    while (steps_.size() > done_) {
        bytes_ -= steps_.back().bytes();
        steps_.pop_back();
    }
    // For example, saved at 5, undone to done_ 3, then a commit: the state at 5 was discarded, so
    // it can no longer be reached.
    if (saved_ && *saved_ > done_ + dropped_) saved_.reset();
    bytes_ += step.bytes();
    steps_.push_back(std::move(step));
    ++done_;
    drop_oldest_over_cap();
    return true;
}

void UndoHistory::drop_oldest_over_cap() {
    // The newest step stays, however large: it is the one the user expects back.
    while (bytes_ > cap_ && steps_.size() > 1) {
        bytes_ -= steps_.front().bytes();
        steps_.pop_front();
        --done_;
        ++dropped_;
    }
    // A saved_ equal to dropped_ is still reachable by undoing everything; below that, the saved
    // state lay in a dropped step.
    if (saved_ && *saved_ < dropped_) saved_.reset();
}

const std::string& UndoHistory::undo_label() const {
    return can_undo() ? steps_[done_ - 1].label : kNoLabel;
}

const std::string& UndoHistory::redo_label() const {
    return can_redo() ? steps_[done_].label : kNoLabel;
}

const UndoStep* UndoHistory::undo(DocumentTables& doc) {
    if (!can_undo()) return nullptr;
    const UndoStep& step = steps_[--done_];
    put(step.tags, false, doc.tags, recorded_.tags);
    put(step.pictures, false, doc.pictures, recorded_.pictures);
    put(step.comments, false, doc.comments, recorded_.comments);
    return &step;
}

const UndoStep* UndoHistory::redo(DocumentTables& doc) {
    if (!can_redo()) return nullptr;
    const UndoStep& step = steps_[done_++];
    put(step.tags, true, doc.tags, recorded_.tags);
    put(step.pictures, true, doc.pictures, recorded_.pictures);
    put(step.comments, true, doc.comments, recorded_.comments);
    return &step;
}

void UndoHistory::mark_saved() {
    // Counting dropped steps keeps this position valid when later commits drop steps at the front.
    saved_ = done_ + dropped_;
}

}  // namespace kestrel
