// kestrel-cli screen: dump a screen file as JSON and load it back, compare two
// files in words, convert the old layouts to .dt3, and insert one .dt3 file into another as the
// menu command does.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.h"
#include "screen/file_io.h"
#include "screen/screen_diff.h"
#include "screen/screen_file.h"
#include "screen/screen_json.h"

namespace kestrel::cli {

namespace {

// Printed to standard error with status 2 when no command is given, to standard output on --help,
// and after the message of an unknown command.
constexpr const char* kScreenUsage =
    "usage: kestrel-cli screen <command> [options] [arguments]\n"
    "\n"
    "commands:\n"
    "  dump [--layout dt3|old30|old50] FILE   print the screen file as JSON (UTF-8)\n"
    "  load FILE.json OUT.dt3                 write the .dt3 file a dump describes\n"
    "  diff A.dt3 B.dt3                       the differences of two files in words\n"
    "  render FILE [--page N|--all] [--numbers] -o OUT.png|OUT.pdf\n"
    "                                         draw pages to an image or to PDF sheets\n"
    "  import-old30 IN OUT                    convert an old 30 file to .dt3\n"
    "  import-old50 IN OUT                    convert an old 50 file to .dt3\n"
    "  insert BASE ADD OUT                    insert ADD behind the used pages of BASE\n"
    "  tags [--csv] FILE                      list every tag and picture\n"
    "  xref FILE DEVICE                       list every use of a device\n"
    "\n"
    "Run 'kestrel-cli screen <command> --help' for one command.\n";

constexpr const char* kDumpUsage =
    "usage: kestrel-cli screen dump [--layout dt3|old30|old50] FILE\n"
    "\n"
    "Prints the document as one JSON object: the current page, every tag with all\n"
    "its fields, its type's name and its page and slot, every picture and every\n"
    "comment (each record that is not all zero bytes). Texts are converted from\n"
    "CP932; where a text field holds bytes its text does not show (bytes that are\n"
    "not CP932, which show as U+FFFD, or bytes after the text), the field's bytes\n"
    "follow in hexadecimal as <field>_bytes, so that 'screen load' gives the same\n"
    "file back byte for byte. The layout is dt3 unless given.\n";

constexpr const char* kLoadUsage =
    "usage: kestrel-cli screen load FILE.json OUT.dt3\n"
    "\n"
    "Writes the .dt3 file that the JSON of 'screen dump' describes: dump, then load\n"
    "gives the same file byte for byte. Records the JSON does not list are zero.\n"
    "Every member of a record must be given (type_name may be left out); a\n"
    "<field>_bytes member gives the field's bytes, and its text must then be the\n"
    "one those bytes show. JSON that breaks a rule is refused with its place and\n"
    "the rule (\"tags[3].x: 4096.5 is not a whole number in ...\"), and nothing is\n"
    "written. FILE.json may be - for standard input; one of more than 64 MB is\n"
    "refused.\n";

constexpr const char* kDiffUsage =
    "usage: kestrel-cli screen diff A.dt3 B.dt3\n"
    "\n"
    "Prints what differs from A to B, one line each: the current page, then tags,\n"
    "pictures and comments in table order (\"page 3 TAG 15 PBL-緑: input M200 → M210,\n"
    "x 40 → 48\", \"comment 11: 運転準備 → 運転\"). Exits with status 0 when the files\n"
    "are the same, 1 when they differ and 2 when one cannot be read.\n";

// A printf format, not plain text: run_import fills its five %d in order with the slot count (the
// one in the command name too), the slot count twice more, the comment count and the last slot
// number.
constexpr const char* kImportUsage =
    "usage: kestrel-cli screen import-old%d IN OUT\n"
    "\n"
    "Converts an old %d file (%d slots per page, %d comments) to a .dt3 file: each\n"
    "page's slots land in slots 0..%d, the comments keep their numbers.\n";

constexpr const char* kInsertUsage =
    "usage: kestrel-cli screen insert BASE ADD OUT\n"
    "\n"
    "Writes to OUT the .dt3 file BASE with the used pages and comments of the .dt3\n"
    "file ADD behind its own, the comment numbers of ADD's tags renumbered. Exits\n"
    "with status 1 and the menu command's message when the merge would reach 100\n"
    "pages or 3000 comments.\n";

// Looks at every argument, values included, so a FILE named -h shows the help instead of being
// read; this runs before any parsing in each command.
bool wants_help(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// Status 2 is the usage status of every command in this file, as against 1 for a file that fails.
int usage_error(const char* message, const char* usage) {
    std::fprintf(stderr, "kestrel-cli screen: %s\n\n%s", message, usage);
    return 2;
}

// kCannotOpen and kOk leave the switch and share the text after it, so every status has a text and
// none returns null.
const char* status_text(FileStatus status) {
    switch (status) {
        case FileStatus::kWrongSize:
            return "not the size of its layout";
        case FileStatus::kWriteFailed:
            return "could not be written";
        case FileStatus::kCannotOpen:
        case FileStatus::kOk:
            break;
    }
    return "cannot be opened";
}

// Returns 1, the status for a file that cannot be read or written, so callers can return its value
// straight away.
int file_failure(const std::string& path, FileStatus status) {
    std::fprintf(stderr, "kestrel-cli screen: %s: %s (%s)\n", path.c_str(), kFileErrorText,
                 status_text(status));
    return 1;
}

// A failed read: a file of the wrong size is named with its layout and both sizes.
int load_failure(const std::string& path, FileLayout layout, FileStatus status) {
    // The size is taken with an error_code, so a missing or unreadable file throws nothing and
    // just gets the shorter message of file_failure; only kWrongSize with a known size names both
    // sizes.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (status != FileStatus::kWrongSize || ec) return file_failure(path, status);
    std::fprintf(stderr, "kestrel-cli screen: %s: %s (%ju bytes, but %s file has %zu)\n",
                 path.c_str(), kFileErrorText, static_cast<uintmax_t>(size),
                 layout == FileLayout::kDt3     ? "a dt3"
                 : layout == FileLayout::kOld30 ? "an old30"
                                                : "an old50",
                 layout_info(layout).file_size());
    return 1;
}

// --- commands ---

std::optional<FileLayout> layout_named(std::string_view name) {
    // Exact and case-sensitive: "DT3" is refused like any other unknown name.
    if (name == "dt3") return FileLayout::kDt3;
    if (name == "old30") return FileLayout::kOld30;
    if (name == "old50") return FileLayout::kOld50;
    return std::nullopt;
}

// Options may come in any order; a later --layout overrides an earlier one, and a lone "-" counts
// as FILE because the option test needs at least two characters.
int run_dump(const Args& args) {
    if (wants_help(args)) {
        std::fputs(kDumpUsage, stdout);
        return 0;
    }
    std::string layout_name = "dt3";
    std::optional<std::string> file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--layout") {
            if (i + 1 == args.size()) return usage_error("--layout needs a value", kDumpUsage);
            layout_name = args[++i];
        } else if (a.rfind("--layout=", 0) == 0) {
            layout_name = a.substr(std::strlen("--layout="));
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error(("unknown option " + a).c_str(), kDumpUsage);
        } else if (file) {
            return usage_error("one FILE only", kDumpUsage);
        } else {
            file = a;
        }
    }
    // The layout is checked after the loop, so a bad layout is reported even when FILE is missing
    // too.
    const std::optional<FileLayout> layout = layout_named(layout_name);
    if (!layout) return usage_error("the layout is dt3, old30 or old50", kDumpUsage);
    if (!file) return usage_error("FILE is missing", kDumpUsage);

    // A .dt3 file is shown as it lies on the disk, damaged current page included,
    // so that its JSON gives the same file back; an old file as it converts.
    const auto doc = make_screen_document();
    // Only .dt3 is read with kAsStored; the old layouts go through the same conversion the import
    // commands use, so their JSON shows the converted document.
    const FileStatus status = *layout == FileLayout::kDt3
                                  ? read_dt3(*file, *doc, StoredPage::kAsStored)
                                  : load_screen_file(*file, *layout, *doc);
    if (status != FileStatus::kOk) return load_failure(*file, *layout, status);
    // The layout's name goes into the JSON as given on the command line.
    const std::string json = screen_to_json(*doc, layout_name);
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;  // output that does not reach its file fails the command in main
}

// The whole file ("-": standard input), or more than `most` bytes when it is longer.
std::optional<std::string> read_all(const std::string& path, std::size_t most) {
    // "-" reads standard input; a failed open returns nullopt and leaves errno set for the
    // caller's strerror.
    if (path == "-") return read_at_most(STDIN_FILENO, most);
    const Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return std::nullopt;
    return read_at_most(in.get(), most);
}

int run_load(const Args& args) {
    if (wants_help(args)) {
        std::fputs(kLoadUsage, stdout);
        return 0;
    }
    // Exactly two arguments: "-" for FILE.json is allowed, but OUT.dt3 is always a path.
    if (args.size() != 2) return usage_error("FILE.json and OUT.dt3 are needed", kLoadUsage);
    // A full file's JSON is some 18 MB; a far larger one (a disk image,
    // /dev/zero) is refused before it takes the memory.
    constexpr std::size_t kMaxJsonBytes = std::size_t{64} << 20;
    // The limit is 64 << 20 = 67108864 bytes; read_all hands back a longer string rather than
    // failing, so the size test below tells "too large" apart from "could not be read".
    const std::optional<std::string> json = read_all(args[0], kMaxJsonBytes);
    if (!json) {
        std::fprintf(stderr, "kestrel-cli screen: %s: %s\n", args[0].c_str(), std::strerror(errno));
        return 1;
    }
    if (json->size() > kMaxJsonBytes) {
        std::fprintf(stderr,
                     "kestrel-cli screen: %s: larger than 64 MB; a screen file's JSON is under 20 "
                     "MB\n",
                     args[0].c_str());
        return 1;
    }
    // The JSON is parsed into these tables in full before anything is saved, so a refused JSON
    // leaves OUT.dt3 untouched.
    DocumentTables doc(kForOverwrite);
    const JsonLoad loaded = screen_from_json(*json, doc);
    if (!loaded.ok) {
        std::fprintf(stderr, "kestrel-cli screen: %s: %s\n", args[0].c_str(), loaded.error.c_str());
        return 1;
    }
    const FileStatus status = save_dt3(args[1], doc);
    if (status != FileStatus::kOk) return file_failure(args[1], status);
    return 0;
}

int run_diff(const Args& args) {
    if (wants_help(args)) {
        std::fputs(kDiffUsage, stdout);
        return 0;
    }
    // Both files are read with kAsStored, as dump reads them, so a damaged current page shows up
    // as a difference rather than being hidden.
    if (args.size() != 2) return usage_error("A and B are needed", kDiffUsage);
    DocumentTables a(kForOverwrite);
    DocumentTables b(kForOverwrite);
    // load_failure returns 1 on each path, so a file that cannot be read ends the command with 1 +
    // 1 = 2; the first failure stops the loop and B is not read.
    for (const auto& [path, tables] : {std::pair{&args[0], &a}, std::pair{&args[1], &b}}) {
        const FileStatus status = read_dt3(*path, *tables, StoredPage::kAsStored);
        // Like diff, trouble is status 2, apart from "different".
        if (status != FileStatus::kOk) return load_failure(*path, FileLayout::kDt3, status) + 1;
    }
    const std::vector<std::string> lines = describe_differences(a, b);
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    // A write error is found only at the flush; returning 2 keeps a partial listing from passing
    // as "differ" (1) or "same" (0).
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 2;  // reported by main
    // No lines means equal files, status 0; any line means 1.
    return lines.empty() ? 0 : 1;
}

int run_import(const Args& args, FileLayout layout) {
    const LayoutInfo info = layout_info(layout);
    // The usage text is built before the help check so that --help shows the numbers of the chosen
    // layout; snprintf cuts it short rather than overflowing 512 bytes.
    char usage[512];
    std::snprintf(usage, sizeof usage, kImportUsage, info.slots_per_page, info.slots_per_page,
                  info.slots_per_page, info.comments, info.slots_per_page - 1);
    if (wants_help(args)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args.size() != 2) return usage_error("IN and OUT are needed", usage);
    const auto doc = make_screen_document();
    // load_screen_file converts the old layout into the .dt3 document, which save_dt3 then writes;
    // status is reused for both steps.
    FileStatus status = load_screen_file(args[0], layout, *doc);
    if (status != FileStatus::kOk) return load_failure(args[0], layout, status);
    status = save_dt3(args[1], *doc);
    if (status != FileStatus::kOk) return file_failure(args[1], status);
    return 0;
}

int run_insert(const Args& args) {
    if (wants_help(args)) {
        std::fputs(kInsertUsage, stdout);
        return 0;
    }
    if (args.size() != 3) return usage_error("BASE, ADD and OUT are needed", kInsertUsage);
    // Each file is read once, straight into the tables that are merged and written.
    DocumentTables base(kForOverwrite);
    DocumentTables added(kForOverwrite);
    // Unlike dump and diff, BASE and ADD are read without kAsStored, as the merge uses them.
    FileStatus status = read_dt3(args[0], base);
    if (status != FileStatus::kOk) return load_failure(args[0], FileLayout::kDt3, status);
    status = read_dt3(args[1], added);
    if (status != FileStatus::kOk) return load_failure(args[1], FileLayout::kDt3, status);
    // insert_document merges ADD into base in place, and base is what gets written; when the merge
    // is refused, OUT is not written and the status is 1.
    const InsertionResult r = insert_document(base, added);
    if (!r.inserted) {
        std::fprintf(stderr, "kestrel-cli screen: %s\n", insertion_refused_text(r.totals).c_str());
        return 1;
    }
    status = save_dt3(args[2], base);
    if (status != FileStatus::kOk) return file_failure(args[2], status);
    return 0;
}

}  // namespace

// Only the first argument is a command; everything after it goes to that command, so "-h" there is
// that command's help, not this usage.
int run_screen(const Args& args) {
    if (args.empty()) {
        std::fputs(kScreenUsage, stderr);
        return 2;
    }
    const std::string& command = args[0];
    // A copy of the arguments without the command name, so each command sees its own arguments
    // from index 0.
    const Args rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h") {
        std::fputs(kScreenUsage, stdout);
        return 0;
    }
    if (command == "dump") return run_dump(rest);
    if (command == "load") return run_load(rest);
    if (command == "diff") return run_diff(rest);
#if KESTREL_CLI_RENDER
    // render exists only in builds made with KESTREL_CLI_RENDER; otherwise it is refused with the
    // usage status instead of being reported as unknown.
    if (command == "render") return run_render(rest);
#else
    if (command == "render") {
        std::fputs("kestrel-cli screen: render is not in this build (it needs Qt)\n", stderr);
        return kExitUsage;
    }
#endif
    if (command == "import-old30") return run_import(rest, FileLayout::kOld30);
    if (command == "import-old50") return run_import(rest, FileLayout::kOld50);
    if (command == "insert") return run_insert(rest);
    if (command == "tags") return run_screen_tags(rest);
    if (command == "xref") return run_screen_xref(rest);
    // Any other word is a usage error with status 2 and the list of commands.
    return usage_error(("unknown command '" + command + "'").c_str(), kScreenUsage);
}

// Gives commands outside this file's anonymous namespace (tags and xref among them) the same
// read-failure message and status 1 for .dt3 files.
int dt3_load_failure(const std::string& path, FileStatus status) {
    return load_failure(path, FileLayout::kDt3, status);
}

}  // namespace kestrel::cli
