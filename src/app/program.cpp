#include "app/program.h"

namespace kestrel {

Program::Program(Settings settings)
    : settings_(std::move(settings)),
      doc_(make_screen_document()),
      window_(*doc_, settings_),
      session_(settings_, window_),
      screen_(*doc_, session_, window_),
      files_(*doc_, window_),
      dialogs_(window_, session_),
      shell_(*doc_, settings_, window_, session_, screen_, files_, dialogs_) {
    window_.attach(shell_);
}

Program::~Program() {
    window_.finish();
}

}  // namespace kestrel
