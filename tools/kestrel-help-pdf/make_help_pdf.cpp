// Build step: writes the manual's PDF form from its HTML.
// usage: kestrel-help-pdf MANUAL.html OUT.pdf
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "dialogs/help_document.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrel-help-pdf MANUAL.html OUT.pdf\n");
        return 2;
    }
    // Laying out text needs fonts, not a display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (!kestrel::write_help_pdf(QString::fromLocal8Bit(argv[1]),
                                 QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "kestrel-help-pdf: cannot make %s from %s\n", argv[2], argv[1]);
        return 1;
    }
    return 0;
}
