// kestrel-cli screen: dump a screen file as JSON, convert the old layouts to
// .dt3, and insert one .dt3 file into another as the menu command does.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "screen/cp932.h"
#include "screen/screen_file.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel::cli {

namespace {

constexpr const char* kScreenUsage =
    "usage: kestrel-cli screen <command> [options] [arguments]\n"
    "\n"
    "commands:\n"
    "  dump [--layout dt3|old30|old50] FILE   print the screen file as JSON (UTF-8)\n"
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
    "Prints the document as one JSON object: the current page, every defined tag\n"
    "with all its fields, its type's name and its page and slot, every defined\n"
    "picture and every non-empty comment. Texts are converted from CP932; bytes\n"
    "that are not CP932 show as U+FFFD. The layout is dt3 unless given.\n";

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

bool wants_help(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

int usage_error(const char* message, const char* usage) {
    std::fprintf(stderr, "kestrel-cli screen: %s\n\n%s", message, usage);
    return 2;
}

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

int file_failure(const std::string& path, FileStatus status) {
    std::fprintf(stderr, "kestrel-cli screen: %s: %s (%s)\n", path.c_str(), kFileErrorText,
                 status_text(status));
    return 1;
}

// A failed read: a file of the wrong size is named with its layout and both sizes.
int load_failure(const std::string& path, FileLayout layout, FileStatus status) {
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

// --- JSON ---

class Json {
  public:
    void raw(std::string_view s) { out_ += s; }
    void key(std::string_view name) {
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void number(std::string_view name, long long value) {
        key(name);
        out_ += std::to_string(value);
        out_ += ',';
    }
    // text must be UTF-8; quotes, backslashes and control characters are escaped.
    void string(std::string_view name, std::string_view text) {
        key(name);
        out_ += '"';
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (c == '\n') {
                out_ += "\\n";
            } else if (c == '\r') {
                out_ += "\\r";
            } else if (c == '\t') {
                out_ += "\\t";
            } else if (u < 0x20 || u == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                out_ += esc;
            } else {
                out_ += c;
            }
        }
        out_ += "\",";
    }
    // Drops the comma after the last member of an object or array.
    void close(char bracket) {
        if (!out_.empty() && out_.back() == ',') out_.pop_back();
        out_ += bracket;
        out_ += ',';
    }
    std::string finish() {
        if (!out_.empty() && out_.back() == ',') out_.pop_back();
        return out_ + '\n';
    }

  private:
    std::string out_;
};

void dump_tag(Json& j, int page, int slot, const TagRecord& t) {
    j.raw("{");
    j.number("page", page);
    j.number("slot", slot);
    for (const TagField& f : tag_fields()) {
        if (f.kind == FieldKind::kNumber)
            j.number(f.name, get_number(t, f));
        else
            j.string(f.name, cp932_to_utf8_lossy(get_text(t, f)));
        // The type's name beside its code; "" for a code no type has.
        if (f.name == "tag_type") {
            const TagTypeInfo* type = tag_type_info(t.tag_type);
            j.string("type_name", type ? type->name : std::string_view{});
        }
    }
    j.close('}');
}

void dump_picture(Json& j, int page, int slot, const PictureRecord& p) {
    j.raw("{");
    j.number("page", page);
    j.number("slot", slot);
    j.number("pic_kind", p.pic_kind);
    j.string("pic_text", text_field_utf8(p.pic_text));
    j.number("x1", p.x1);
    j.number("y1", p.y1);
    j.number("x2", p.x2);
    j.number("y2", p.y2);
    j.close('}');
}

// The defined records of a table as a JSON array, in page and slot order.
template <typename Record, typename Defined, typename Dump>
void dump_table(Json& j, const char* name, const Table<Record, kSlots>& table, Defined defined,
                Dump dump) {
    j.key(name);
    j.raw("[");
    for (int i = 0; i < kSlots; ++i)
        if (defined(table[i])) dump(j, i / kSlotsPerPage, i % kSlotsPerPage, table[i]);
    j.close(']');
}

std::string dump_json(const ScreenDocument& doc, const char* layout) {
    Json j;
    j.raw("{");
    j.string("layout", layout);
    j.number("current_page", doc.current_page);
    dump_table(
        j, "tags", doc.tags, [](const TagRecord& t) { return t.tag_type != kTagFree; }, dump_tag);
    dump_table(
        j, "pictures", doc.pictures, [](const PictureRecord& p) { return p.pic_kind != kPicFree; },
        dump_picture);
    j.key("comments");
    j.raw("[");
    for (int k = 0; k < kComments; ++k) {
        if (doc.comments[k][0] == 0) continue;
        j.raw("{");
        j.number("no", k);
        j.string("text", text_field_utf8(doc.comments[k]));
        j.close('}');
    }
    j.close(']');
    j.close('}');
    return j.finish();
}

// --- commands ---

std::optional<FileLayout> layout_named(std::string_view name) {
    if (name == "dt3") return FileLayout::kDt3;
    if (name == "old30") return FileLayout::kOld30;
    if (name == "old50") return FileLayout::kOld50;
    return std::nullopt;
}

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
    const std::optional<FileLayout> layout = layout_named(layout_name);
    if (!layout) return usage_error("the layout is dt3, old30 or old50", kDumpUsage);
    if (!file) return usage_error("FILE is missing", kDumpUsage);

    const auto doc = make_screen_document();
    const FileStatus status = load_screen_file(*file, *layout, *doc);
    if (status != FileStatus::kOk) return load_failure(*file, *layout, status);
    const std::string json = dump_json(*doc, layout_name.c_str());
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int run_import(const Args& args, FileLayout layout) {
    const LayoutInfo info = layout_info(layout);
    char usage[512];
    std::snprintf(usage, sizeof usage, kImportUsage, info.slots_per_page, info.slots_per_page,
                  info.slots_per_page, info.comments, info.slots_per_page - 1);
    if (wants_help(args)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args.size() != 2) return usage_error("IN and OUT are needed", usage);
    const auto doc = make_screen_document();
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
    FileStatus status = read_dt3(args[0], base);
    if (status != FileStatus::kOk) return load_failure(args[0], FileLayout::kDt3, status);
    status = read_dt3(args[1], added);
    if (status != FileStatus::kOk) return load_failure(args[1], FileLayout::kDt3, status);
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

int run_screen(const Args& args) {
    if (args.empty()) {
        std::fputs(kScreenUsage, stderr);
        return 2;
    }
    const std::string& command = args[0];
    const Args rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h") {
        std::fputs(kScreenUsage, stdout);
        return 0;
    }
    if (command == "dump") return run_dump(rest);
    if (command == "import-old30") return run_import(rest, FileLayout::kOld30);
    if (command == "import-old50") return run_import(rest, FileLayout::kOld50);
    if (command == "insert") return run_insert(rest);
    if (command == "tags") return run_screen_tags(rest);
    if (command == "xref") return run_screen_xref(rest);
    return usage_error(("unknown command '" + command + "'").c_str(), kScreenUsage);
}

}  // namespace kestrel::cli
