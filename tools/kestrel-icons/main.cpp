// Build step: writes the program's icon into an icon theme folder, as the
// install puts it under share/icons: hicolor/scalable/apps/kestrel.svg and
// hicolor/NxN/apps/kestrel.png for each size.
// usage: kestrel-icons OUTDIR
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "app/app_icon.h"

namespace {

bool write_svg(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(kestrel::icon_svg().toUtf8()) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrel-icons OUTDIR\n");
        return 2;
    }
    // Painting needs no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = out.mkpath(QStringLiteral("hicolor/scalable/apps")) &&
              write_svg(out.filePath(QStringLiteral("hicolor/scalable/apps/kestrel.svg")));
    for (int size : kestrel::kIconSizes) {
        const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        ok = ok && out.mkpath(dir) &&
             kestrel::icon_image(size).save(out.filePath(dir + QStringLiteral("/kestrel.png")));
    }
    if (!ok) {
        std::fprintf(stderr, "kestrel-icons: cannot write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
