#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

#include "app/program.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (const std::string problem = display_problem(argv[0]); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QTranslator qt_ja;
    if (qt_ja.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_ja);

    // Kestrel.ini lives in the directory the program was started from.
    kestrel::Program program(kestrel::load_settings());
    kestrel::MainWindow& window = program.window();
    // Showing the window sizes the page, and that draws it.
    window.show();
    // "kestrel FILE.dt3", as a file manager starts it for a double-clicked file.
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1Char('-'))) continue;
        program.shell().open_file(QFileInfo(args[i]).absoluteFilePath().toStdString());
        break;
    }
    return app.exec();
}
