// The four tag editors without widgets: the Bit I/O, numeric I/O, character
// I/O and numeric-setting button editors over the tag work copy. The dialog
// copies texts between its controls and this model and acts on its answers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/editor_model.h"
#include "screen/screen_model.h"

namespace kestrel {

// "他のタグでも使用中: TAG 3 PBL-緑" (" 他2件" when more share it): the tags other
// than slot `slot` of page `page` that show comment `comment_no` as their label,
// the current page's first. Comments are shared by number, so a text typed for
// that number renames them too. Empty when no other tag shows it.
std::string comment_users_text(const ScreenDocument& doc, int64_t comment_no, int page, int slot);
// The first comment number no tag but the one edited shows, preferring one
// whose text is empty; empty when every number is in use.
std::optional<int> first_unused_comment(const ScreenDocument& doc, int page, int slot);

class TagEditorModel {
  public:
    // editor is one of kBitIo, kNumericIo, kCharIo, kNumericSet.
    TagEditorModel(ScreenDocument& doc, TagEditor editor);

    TagEditor editor() const { return editor_; }
    std::string_view title() const;
    HelpTopic help_topic() const;
    // The dialog's controls in reading order, and the titles of its areas.
    std::span<const EditorControlInfo> controls() const;
    std::span<const std::string_view> areas() const;

    // Opening: on the first free slot of the current page when the request
    // asks for it, else on the work copy as it was left; ends a pending mouse
    // job; fills the controls and reads them back, then shows them.
    void open();

    // The controls' texts (UTF-8; multi-line texts with CR LF).
    const ControlTexts& texts() const { return texts_; }
    // What the user typed or chose (line breaks may be LF or CR LF).
    void set_text(int id, std::string text);
    // A check box the user clicked: its new state, then its action.
    EditorAnswer set_checked(int id, bool on);
    // A button.
    EditorAnswer press(int id);
    // The reply to the question of the last answer: Yes carries out the button
    // that asked it, anything else leaves everything as it was.
    EditorAnswer reply(EditorReply r);

  private:
    void fill();
    void refill();
    void read();
    void store();
    EditorAnswer check_texts() const;
    // "登録" and the buttons that register first; `id` is asked about again on Yes.
    EditorAnswer do_register(int id);
    // The question to ask before the work copy goes over a slot that holds a
    // tag of another editor, as the type would be read now; empty when none.
    std::string overwrite_question() const;
    // The type code read() would give the work copy.
    int32_t typed_type() const;
    void load(int number);
    void show_comment_text(int32_t number);
    void search_comment();
    // The slot the tag number field names (held within 0..99).
    int typed_slot() const;
    // The labels: which other tags show the comment typed, and what a
    // numeric-setting button writes.
    void show_comment_users();
    void show_write_range();
    void step_device(bool input, bool up);
    bool owns_type(int32_t code) const;

    ScreenDocument& doc_;
    TagEditor editor_;
    ControlTexts texts_;
    // The comment text as it was last shown: a text left as shown is not
    // written back, so typing another comment number never overwrites that
    // comment with the text of the one shown before.
    std::string comment_as_shown_;
    // The button whose question is open, and whether its overwrite was agreed to.
    int asking_ = 0;
    bool overwrite_agreed_ = false;
};

}  // namespace kestrel
