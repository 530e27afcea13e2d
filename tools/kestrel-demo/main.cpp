// kestrel-demo: makes a .dt3 screen file from a readable text description.
//
//   kestrel-demo DESCRIPTION OUTPUT.dt3          write the screen file
//   kestrel-demo --check DESCRIPTION FILE.dt3    exit 1 when FILE is not what
//                                                DESCRIPTION gives
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "screen/screen_file.h"
#include "screen_text.h"

namespace {

using kestrel::ScreenDocument;

// Reads in binary so that CR LF line ends reach the parser unchanged; the parser strips the CR
// itself.
bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The tables that a .dt3 file stores, compared byte for byte.
bool same_tables(const ScreenDocument& a, const ScreenDocument& b) {
    // Only the tag, comment and picture tables and current_page are compared; any other state of
    // the documents plays no part.
    return std::memcmp(a.tags.data(), b.tags.data(), a.tags.bytes()) == 0 &&
           std::memcmp(a.comments.data(), b.comments.data(), a.comments.bytes()) == 0 &&
           a.current_page == b.current_page &&
           std::memcmp(a.pictures.data(), b.pictures.data(), a.pictures.bytes()) == 0;
}

// Exit status 2 keeps a bad command line apart from status 1, which marks a failed read, parse,
// write or check.
int usage() {
    std::fputs("usage: kestrel-demo [--check] DESCRIPTION FILE.dt3\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // --check is recognized only as the first of exactly three arguments, and with it both paths
    // move one place to the right.
    const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 3 && !check) return usage();
    const char* description = argv[check ? 2 : 1];
    const char* target = argv[check ? 3 : 2];

    std::string text;
    if (!read_file(description, text)) {
        std::fprintf(stderr, "kestrel-demo: cannot read %s\n", description);
        return 1;
    }
    auto doc = kestrel::make_screen_document();
    const kestrel::demo::ParseResult r = kestrel::demo::parse_screen_text(text, *doc);
    if (!r.ok) {
        // Reports the error as the description file name and line, for example "screen.txt:12:
        // unknown line 'tga'".
        std::fprintf(stderr, "%s:%d: %s\n", description, r.line, r.message.c_str());
        return 1;
    }
    if (check) {
        auto existing = kestrel::make_screen_document();
        std::error_code ec;
        // The size test comes first and skips the load when it fails. The error_code overload
        // turns a missing file into a failed size test rather than an exception.
        const bool loaded = std::filesystem::file_size(target, ec) == kestrel::kDt3FileSize &&
                            kestrel::load_screen_file(target, kestrel::FileLayout::kDt3,
                                                      *existing) == kestrel::FileStatus::kOk;
        if (!loaded || !same_tables(*doc, *existing)) {
            std::fprintf(stderr,
                         "kestrel-demo: %s is not up to date with %s; rebuild the target "
                         "'demo' to regenerate it\n",
                         target, description);
            return 1;
        }
        return 0;
    }
    // Without --check, the parsed document is written to the target.
    if (kestrel::save_dt3(target, *doc) != kestrel::FileStatus::kOk) {
        std::fprintf(stderr, "kestrel-demo: cannot write %s\n", target);
        return 1;
    }
    return 0;
}
