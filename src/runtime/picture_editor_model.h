// The picture editor without widgets: a text, line or box of the current page
// edited through the picture work copy. The dialog copies texts between its
// controls and this model and acts on its answers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/editor_model.h"
#include "screen/screen_model.h"

namespace kestrel {

class PictureEditorModel {
  public:
    explicit PictureEditorModel(ScreenDocument& doc);

    std::string_view title() const;
    HelpTopic help_topic() const;
    std::span<const EditorControlInfo> controls() const;
    std::span<const std::string_view> areas() const;

    // Opening: on the first free picture slot when the request asks for it,
    // else on the work copy as it was left; ends a pending mouse job.
    void open();

    const ControlTexts& texts() const { return texts_; }
    // What the user typed or chose (line breaks may be LF or CR LF).
    void set_text(int id, std::string text);
    // A button: "登録", "前", "次", "取消", "絵画", "閉じる", "ﾍﾙﾌﾟ". "閉じる" over a
    // work copy that differs from the stored picture asks "登録しますか？".
    EditorAnswer press(int id);
    // The reply to that question: Yes registers and closes, No closes without
    // storing, Cancel stays.
    EditorAnswer reply(EditorReply r);

  private:
    void fill();
    void read();
    // Refuses a text the file cannot store and a negative number.
    EditorAnswer check_texts() const;
    EditorAnswer do_register();
    void load(int number);

    ScreenDocument& doc_;
    ControlTexts texts_;
    // The text as it was last shown: left as shown, the stored bytes are kept
    // (bytes that do not convert are never replaced by their stand-ins).
    std::string text_as_shown_;
    // The kind as it was last shown: left as shown, the stored kind is kept (a
    // kind no entry has shows as the first entry).
    std::string kind_as_shown_;
    bool asking_ = false;  // "登録しますか？" is open
};

}  // namespace kestrel
