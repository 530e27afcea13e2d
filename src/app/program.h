// Everything the running program is made of, built in the order each part
// needs the others and taken down in reverse: the settings, the document, the
// window, the PLC session, the run screen, the file commands, the dialogs and
// the shell over them. main() owns one; tests build one from a Settings value.
#pragma once

#include <memory>
#include <utility>

#include "app/dialog_launcher.h"
#include "app/main_window.h"
#include "screen/screen_model.h"
#include "shell/file_commands.h"
#include "shell/plc_session.h"
#include "shell/run_screen.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace kestrel {

class Program {
  public:
    // The settings as loaded (load_settings() reads them from the start directory).
    explicit Program(Settings settings);
    // The shell closes the connection and saves the settings, unless the
    // window's close did so already.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Settings& settings() { return settings_; }
    ScreenDocument& document() { return *doc_; }
    MainWindow& window() { return window_; }
    PlcSession& session() { return session_; }
    RunScreen& screen() { return screen_; }
    FileCommands& files() { return files_; }
    DialogLauncher& dialogs() { return dialogs_; }
    Shell& shell() { return shell_; }

    // Opens the screen file named by the command line (the program's name
    // first, Qt's own options already taken out), if it names one.
    void open_from_arguments(const QStringList& arguments);

  private:
    Settings settings_;
    std::unique_ptr<ScreenDocument> doc_;
    MainWindow window_;
    PlcSession session_;
    RunScreen screen_;
    FileCommands files_;
    DialogLauncher dialogs_;
    Shell shell_;
};

}  // namespace kestrel
