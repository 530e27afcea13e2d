// The undo history of drawing mode: each step holds the tag, picture and
// comment records it changed, before and after, never a copy of the document.
// A step is found by comparing the document with the state the history last
// recorded, so every way of changing the document (the design model, the
// editors, the page commands, a file insertion) is recorded the same way.
// Pure logic, user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "screen/screen_model.h"

namespace kestrel {

// What the history may hold before it lets its oldest steps go.
inline constexpr std::size_t kUndoMemoryCap = std::size_t{64} << 20;

template <typename Record>
struct RecordChange {
    int32_t index;  // into the document's table
    Record before;
    Record after;
};

struct UndoStep {
    std::string label;  // what the menu names: "移動 (3 個)"
    int page = 0;       // the page shown when it was made: undo and redo go back to it
    std::vector<RecordChange<TagRecord>> tags;
    std::vector<RecordChange<PictureRecord>> pictures;
    std::vector<RecordChange<CommentText>> comments;

    // The memory the step takes, its own size included.
    std::size_t bytes() const;
};

// Where a commit looks for changes: every page and the comments, or (for an
// edit known to touch nothing else) one page's tags and pictures.
struct CommitScope {
    int page = -1;  // -1: every page
    bool comments = true;
};

class UndoHistory {
  public:
    explicit UndoHistory(std::size_t memory_cap = kUndoMemoryCap);

    // Another document is current: the history empties and records from its
    // present tables on. `saved` says whether they are what its file holds.
    void reset(const DocumentTables& doc, bool saved);
    // Records what changed since the last step as one step named `label`; false
    // (and no step) when nothing changed. Steps that were undone are dropped.
    bool commit(const DocumentTables& doc, std::string label, int page, CommitScope scope = {});
    // Whether the document differs from what the history last recorded.
    bool differs(const DocumentTables& doc) const;

    bool can_undo() const { return done_ > 0; }
    bool can_redo() const { return done_ < steps_.size(); }
    // The label of the step the next undo or redo takes back or makes again.
    const std::string& undo_label() const;
    const std::string& redo_label() const;
    // Puts the records of the last step back as they were (redo: as they
    // became); the step itself, or nothing when there is none.
    const UndoStep* undo(DocumentTables& doc);
    const UndoStep* redo(DocumentTables& doc);

    // The document as it stands is what its file holds (a save).
    void mark_saved();
    // The document is as it was saved: undone or redone back to that state.
    bool at_saved() const { return saved_ && *saved_ == done_ + dropped_; }

    std::size_t steps() const { return steps_.size(); }
    std::size_t done() const { return done_; }
    std::size_t bytes() const { return bytes_; }

  private:
    void drop_oldest_over_cap();

    std::size_t cap_;
    // The tables as the history last recorded them: a step is what differs.
    DocumentTables recorded_;
    std::deque<UndoStep> steps_;
    std::size_t done_ = 0;     // steps_[0 .. done_) are applied
    std::size_t dropped_ = 0;  // steps let go at the front, for the saved position
    std::size_t bytes_ = 0;
    // The saved state as a count of steps from the start; none when it was dropped.
    std::optional<std::size_t> saved_;
};

}  // namespace kestrel
