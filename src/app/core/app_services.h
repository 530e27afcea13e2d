// The subsystems behind the shell, wired together: the screen document, the
// device images and worker, the refresh cycle, the operator input, the files.
// Each subsystem keeps its own state here and fills in its hooks.
#pragma once

#include "app/core/settings.h"
#include "app/core/shell.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"

namespace kestrel {

class AppServices : public ShellServices {
  public:
    AppServices(ScreenDocument& doc, Settings& settings, ShellUi& ui);
    ~AppServices() override;

    void reset_char_display() override;
    void paint_page(Canvas& canvas, int number_display) override;
    void mode_changed(Mode mode) override { mode_ = mode; }

    Mode mode() const { return mode_; }
    CharDisplay& char_display() { return char_display_; }
    KeypadEntries& entries() { return entries_; }

  private:
    ScreenDocument& doc_;
    Settings& settings_;
    ShellUi& ui_;
    Mode mode_ = Mode::kDrawing;
    CharDisplay char_display_;
    KeypadEntries entries_;
};

}  // namespace kestrel
