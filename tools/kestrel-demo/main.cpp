// kestrel-demo: makes a .dt3 screen file from a readable text description.
//
//   kestrel-demo DESCRIPTION OUTPUT.dt3          write the screen file
//   kestrel-demo --check DESCRIPTION FILE.dt3    exit 1 when FILE is not what
//                                                DESCRIPTION gives
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "screen_text.h"

namespace {

using kestrel::ScreenDocument;

bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The four blocks of the .dt3 layout: tags, comments, current page, pictures.
std::string dt3_bytes(const ScreenDocument& doc) {
    std::string out;
    const auto add = [&out](const void* p, std::size_t n) {
        out.append(static_cast<const char*>(p), n);
    };
    add(doc.tags.data(), sizeof doc.tags);
    add(doc.comments.data(), sizeof doc.comments);
    add(&doc.current_page, sizeof doc.current_page);
    add(doc.pictures.data(), sizeof doc.pictures);
    return out;
}

int usage() {
    std::fputs("usage: kestrel-demo [--check] DESCRIPTION FILE.dt3\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
        std::fprintf(stderr, "%s:%d: %s\n", description, r.line, r.message.c_str());
        return 1;
    }
    const std::string bytes = dt3_bytes(*doc);

    if (check) {
        std::string existing;
        if (!read_file(target, existing) || existing != bytes) {
            std::fprintf(stderr,
                         "kestrel-demo: %s is not up to date with %s; rebuild the target "
                         "'demo' to regenerate it\n",
                         target, description);
            return 1;
        }
        return 0;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kestrel-demo: cannot write %s\n", target);
        return 1;
    }
    return 0;
}
