// kestrel-cli screen tags / xref: the tag list of a screen file and every use
// of a device, as the tag list window shows them.
#include <cstdio>
#include <optional>
#include <string>

#include "commands.h"
#include "runtime/tag_list.h"
#include "screen/cp932.h"
#include "screen/screen_file.h"

namespace kestrel::cli {

namespace {

// Printed on stdout for --help, and on stderr after the error line of a usage error.
constexpr const char* kTagsUsage =
    "usage: kestrel-cli screen tags [--csv] FILE\n"
    "\n"
    "Prints every tag and picture of the .dt3 file, one a line in page and slot\n"
    "order: page, slot, kind, x, y, width, height, input device, output device,\n"
    "comment, tab-separated (a comment's line breaks as \" / \"). With --csv, the\n"
    "CSV the tag list window exports (UTF-8, without the byte-order mark).\n";

constexpr const char* kXrefUsage =
    "usage: kestrel-cli screen xref FILE DEVICE\n"
    "\n"
    "Prints every use of DEVICE (\"D100\", \"X1F\", or a range \"D100-D199\") in the\n"
    "file: page, slot, kind, 入力 or 出力, the device as the tag names it, comment.\n"
    "A double-word or character tag uses every word it covers. Exits with status\n"
    "1 when nothing uses the device.\n";

// Hands back kExitUsage so that a caller can report and return in one statement.
int usage(const char* message, const char* text) {
    std::fprintf(stderr, "kestrel-cli screen: %s\n\n%s", message, text);
    return kExitUsage;
}

// Looks at every argument before any parsing, so --help or -h anywhere wins over a bad option or a
// missing FILE.
bool help_asked(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// On failure, dt3_load_failure has already reported the problem, so callers only return
// kExitFailed.
std::unique_ptr<ScreenDocument> load(const std::string& path) {
    auto doc = make_screen_document();
    const FileStatus status = load_screen_file(path, FileLayout::kDt3, *doc);
    if (status == FileStatus::kOk) return doc;
    dt3_load_failure(path, status);
    return nullptr;
}

// Output that does not reach its file fails the command in main.
int print(const std::string& text) {
    // The text goes out in one fwrite with no format string, so a '%' in a comment prints as it
    // stands; the result is kExitOk whatever fwrite returns.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace

int run_screen_tags(const Args& args) {
    if (help_asked(args)) return std::fputs(kTagsUsage, stdout), kExitOk;
    bool csv = false;
    std::optional<std::string> file;
    // --csv may come before or after FILE. Any other word of two or more characters that starts
    // with '-' is refused, a lone "-" counts as a file name, and a second name is an error.
    for (const std::string& a : args) {
        if (a == "--csv")
            csv = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage(("unknown option " + a).c_str(), kTagsUsage);
        else if (file)
            return usage("one FILE only", kTagsUsage);
        else
            file = a;
    }
    if (!file) return usage("FILE is missing", kTagsUsage);
    const auto doc = load(*file);
    if (!doc) return kExitFailed;
    const std::vector<TagListRow> rows = tag_list_rows(*doc);
    std::string text;
    if (csv) {
        // The export is asked for with a byte-order mark, and the three bytes that the mark takes
        // in UTF-8 are cut off here.
        text = export_tag_csv(rows, CsvEncoding::kUtf8Bom).substr(3);
    } else {
        for (int c = 0; c < kTagListColumns; ++c)
            text += std::string(c ? "\t" : "") + tag_list_header(static_cast<TagListColumn>(c));
        text += '\n';
        for (const TagListRow& row : rows) {
            // Every cell goes through one_line, so a comment of several lines stays on its row.
            for (int c = 0; c < kTagListColumns; ++c)
                text +=
                    (c ? "\t" : "") + one_line(tag_list_cell(row, static_cast<TagListColumn>(c)),
                                               LineBreaks::kSlashed);
            text += '\n';
        }
    }
    return print(text);
}

int run_screen_xref(const Args& args) {
    if (help_asked(args)) return std::fputs(kXrefUsage, stdout), kExitOk;
    // Exactly two arguments, FILE then DEVICE; xref takes no option but help.
    if (args.size() != 2) return usage("FILE and DEVICE are needed", kXrefUsage);
    const TagFilter filter(args[1]);
    if (!filter.is_device()) return usage(("no device: '" + args[1] + "'").c_str(), kXrefUsage);
    const auto doc = load(args[0]);
    if (!doc) return kExitFailed;
    std::string text;
    // Writes one line per matching device use, so a tag whose input and output both fall in the
    // range gets two lines, one marked 入力 and one 出力.
    for (const TagListRow& row : tag_list_rows(*doc)) {
        for (const DeviceUse& use : row.devices) {
            if (!filter.matches(use)) continue;
            text += std::to_string(row.page) + '\t' + std::to_string(row.slot) + '\t' +
                    row.kind_text + '\t' + (use.input ? "入力" : "出力") + '\t' +
                    device_display(use.field) + '\t' + one_line(row.comment, LineBreaks::kSlashed) +
                    '\n';
        }
    }
    // When nothing matched, stdout stays empty, the message goes to stderr and the status is
    // kExitFailed.
    if (text.empty()) {
        std::fprintf(stderr, "kestrel-cli screen: %s is used nowhere in %s\n", args[1].c_str(),
                     args[0].c_str());
        return kExitFailed;
    }
    return print(text);
}

}  // namespace kestrel::cli
