#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <xcb/xcb.h>

#include "app/app_icon.h"
#include "app/program.h"
#include "shell/command_line.h"
#include "shell/help_documents.h"
#include "shell/settings.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Empty when a display can be used; otherwise the one line that says why not.
std::string display_problem(const char* program) {
    const std::string hint =
        std::string(
            "Kestrel needs a graphical display, or run it under a virtual one: "
            "xvfb-run -a ") +
        program;
    if (!env("QT_QPA_PLATFORM").empty() || !env("WAYLAND_DISPLAY").empty()) return {};
    const std::string display = env("DISPLAY");
    if (display.empty()) return "kestrel: no display found (DISPLAY is not set); " + hint;
    // Qt would abort with several lines of its own when the X server is not there.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (ok) return {};
    return "kestrel: cannot connect to the display '" + display + "'; " + hint;
}

// The folder the running program lies in, as the help window looks for its
// manual (before there is a QApplication to ask).
std::filesystem::path program_directory(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the display is looked for: both work without one.
    switch (kestrel::start_action(std::vector<std::string>(argv + 1, argv + argc))) {
        case kestrel::StartAction::kHelp:
            std::fputs(kestrel::help_text(kestrel::settings_location(),
                                          kestrel::help_directory(program_directory(argv[0])))
                           .c_str(),
                       stdout);
            return 0;
        case kestrel::StartAction::kVersion:
            std::fputs(kestrel::version_text().c_str(), stdout);
            return 0;
        case kestrel::StartAction::kRun:
            break;
    }
    if (const std::string problem = display_problem(argv[0]); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    app.setWindowIcon(kestrel::window_icon());
    // Ties the window to the desktop entry (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrel"));
    QTranslator qt_ja;
    if (qt_ja.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_ja);

    // Kestrel.ini in the start folder when one is there, else in ~/.config/kestrel.
    kestrel::Program program(kestrel::load_settings());
    kestrel::MainWindow& window = program.window();
    window.show();
    window.repaint();
    // "kestrel FILE.dt3", as a file manager starts it for a double-clicked file.
    program.open_from_arguments(app.arguments());
    return app.exec();
}
