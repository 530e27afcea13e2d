// kestrel-cli screen render: pages drawn by the program's own painter, to PNG
// images or to a PDF file with a sheet per page. The only part of kestrel-cli
// that uses Qt (Qt Gui on the offscreen platform: no display is needed).
#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "canvas/page_render.h"
#include "canvas/png_file.h"
#include "canvas/sheet_pdf.h"
#include "commands.h"
#include "screen/file_io.h"
#include "screen/screen_file.h"

namespace kestrel::cli {

namespace {

constexpr const char* kRenderUsage =
    "usage: kestrel-cli screen render FILE [--page N | --all] [--numbers] -o OUT.png|OUT.pdf\n"
    "\n"
    "Draws pages of the .dt3 file FILE as the program's drawing mode shows them.\n"
    "OUT.png: one page as an image of the page's size (896 x 619 pixels): page N,\n"
    "or the current page stored in the file; with --all one image per page that\n"
    "holds a tag or a picture, named OUT-NN.png. OUT.pdf: one A4 sheet per page\n"
    "(page N, or every page that holds a tag or a picture): a header with the\n"
    "file name, the page and the date, the page's picture and the table of its\n"
    "tags (TAG, kind, input and output devices, comment); a table too long for\n"
    "its sheet goes on over the next. --numbers draws the tag numbers over the\n"
    "page as F6 does.\n";

// Qt's notes on its own set-up (no XDG_RUNTIME_DIR, say) are no concern of a
// command-line user; its warnings about the work itself still show.
void quiet_set_up_notes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (message.startsWith(QStringLiteral("QStandardPaths:"))) return;
    std::fprintf(stderr, "kestrel-cli screen render: %s\n", qPrintable(message));
}

int usage(const std::string& message) {
    std::fprintf(stderr, "kestrel-cli screen render: %s\n\n%s", message.c_str(), kRenderUsage);
    return kExitUsage;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "kestrel-cli screen render: %s\n", message.c_str());
    return kExitFailed;
}

bool ends_with(std::string s, const std::string& suffix) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The whole file or nothing, through the safe replace every save uses: OUT
// is named by its own bytes (a Qt file name would mend invalid UTF-8 into
// another name), a symbolic link is followed, and something that is not a
// file (a device, a FIFO, a folder) is refused rather than replaced. What is
// rendered can be rendered again, so it does not wait for the disk (waiting
// costs more than the drawing).
bool write_rendered(const std::string& path, const void* data, std::size_t size) {
    const WriteBlock block{data, size};
    errno = 0;
    return replace_file(path, std::span(&block, 1), ReplaceOptions{.flush_to_disk = false}) ==
           ReplaceResult::kOk;
}

// "OUT: could not be written (why)": what stands at OUT or its folder, else
// the system's word for the last failure (a full disk, say). Called right
// after the failed write, while errno still holds its cause.
std::string not_written(const std::string& path) {
    const WriteObstacle why = why_not_written(path, errno);
    const std::string start = path + ": could not be written";
    switch (why.kind) {
        case WriteObstacle::kFolder:
            return start + " (is a folder)";
        case WriteObstacle::kNotAFile:
            return start + " (is not a regular file)";
        case WriteObstacle::kNoFolder:
            return start + " (no such folder)";
        case WriteObstacle::kError:
            break;
    }
    return why.error != 0 ? start + " (" + std::strerror(why.error) + ")" : start;
}

struct Request {
    std::string file;
    std::string out;
    std::optional<int> page;
    bool all = false;
    bool numbers = false;
};

std::optional<std::string> parse(const Args& args, Request& r) {
    std::optional<std::string> file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 == args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--page") {
            const auto v = value();
            char* end = nullptr;
            const long n = v ? std::strtol(v->c_str(), &end, 10) : -1;
            if (!v || v->empty() || *end != '\0' || n < 0 || n >= kPages)
                return "--page takes a page number 0..99";
            r.page = static_cast<int>(n);
        } else if (a == "--all") {
            r.all = true;
        } else if (a == "--numbers") {
            r.numbers = true;
        } else if (a == "-o" || a == "--output") {
            const auto v = value();
            if (!v) return "-o needs a file name";
            r.out = *v;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else if (file) {
            return "one FILE only";
        } else {
            file = a;
        }
    }
    if (!file) return "FILE is missing";
    r.file = *file;
    if (r.out.empty()) return "-o OUT.png or -o OUT.pdf is missing";
    if (r.page && r.all) return "--page and --all exclude each other";
    if (!ends_with(r.out, ".png") && !ends_with(r.out, ".pdf")) return "OUT ends in .png or .pdf";
    return std::nullopt;
}

std::string numbered(const std::string& out, int page) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d.png", page);
    return out.substr(0, out.size() - 4) + suffix;
}

int render_png(const Request& r, ScreenDocument& doc) {
    PageRenderer renderer(doc);
    std::vector<int> pages =
        r.all ? used_pages(doc) : std::vector<int>{r.page.value_or(doc.page())};
    if (pages.empty()) return failure(r.file + ": no page holds a tag or a picture");
    std::vector<std::uint8_t> png;  // one buffer for every page
    for (const int page : pages) {
        const std::string path = r.all ? numbered(r.out, page) : r.out;
        if (!encode_png(renderer.paint(page, r.numbers), png))
            return failure(path + ": could not be written");
        if (!write_rendered(path, png.data(), png.size())) return failure(not_written(path));
    }
    return kExitOk;
}

int render_pdf(const Request& r, ScreenDocument& doc) {
    const std::vector<int> pages = r.page ? std::vector<int>{*r.page} : used_pages(doc);
    if (pages.empty()) return failure(r.file + ": no page holds a tag or a picture");
    std::optional<SheetFont> font = SheetFont::load();
    if (!font) return failure("the font IPAGothic (fonts-ipafont-gothic) is not installed");
    PageRenderer renderer(doc);
    const SheetOptions options{
        QString::fromStdString(r.file),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), r.numbers};
    const std::vector<Sheet> sheets = lay_out_sheets(
        *font, doc, pages, options, kA4Width - 2 * kSheetMargin, kA4Height - 2 * kSheetMargin);
    // The PDF is made in memory, so the font is all that can fail there.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!write_sheets_pdf(buffer, *font, sheets, renderer, r.numbers, options.file_name))
        return failure("the font IPAGothic could not be embedded (its file is damaged)");
    const QByteArray& bytes = buffer.data();
    if (!write_rendered(r.out, bytes.constData(), static_cast<std::size_t>(bytes.size())))
        return failure(not_written(r.out));
    return kExitOk;
}

}  // namespace

int run_render(const Args& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kRenderUsage, stdout);
            return kExitOk;
        }
    }
    Request r;
    if (const auto error = parse(args, r)) return usage(*error);

    const auto doc = make_screen_document();
    if (const FileStatus status = load_screen_file(r.file, FileLayout::kDt3, *doc);
        status != FileStatus::kOk) {
        const std::string why =
            status == FileStatus::kWrongSize ? "not the size of a .dt3 file" : "cannot be opened";
        return failure(r.file + ": " + kFileErrorText + " (" + why + ")");
    }
    // Qt draws without a display on its offscreen platform, whatever the desktop
    // session asks of Qt: a platform that cannot start (no display over ssh, a
    // plugin not installed) would abort the command, and none draws otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quiet_set_up_notes);
    static int argc = 1;
    static char name[] = "kestrel-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    return ends_with(r.out, ".png") ? render_png(r, *doc) : render_pdf(r, *doc);
}

}  // namespace kestrel::cli
