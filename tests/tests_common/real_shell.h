// The shell over the real PLC session, run screen and file commands, as the
// program wires them, with a recording window and recording dialogs.
#pragma once

#include <memory>

#include "shell/file_commands.h"
#include "shell/plc_session.h"
#include "shell/run_screen.h"
#include "shell/shell.h"
#include "tests_common/fake_dialogs.h"
#include "tests_common/fake_shell_ui.h"

namespace kestrel {

struct RealShell {
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    Settings settings;
    FakeShellUi ui;
    FakeDialogs dialogs;
    PlcSession session{settings, ui};
    RunScreen screen{*doc, session, ui};
    FileCommands files{*doc, ui};
    Shell shell{*doc, settings, ui, session, screen, files, dialogs};
};

}  // namespace kestrel
