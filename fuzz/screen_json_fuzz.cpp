// The JSON form of screen files, both ways. The first byte chooses:
//   even: the rest is JSON for `screen load`. It is refused, or the tables it
//         gives dump to JSON that loads to the same tables and dumps the same;
//   odd:  the rest are patches (3-byte offset, 1-byte length, bytes) over an
//         empty .dt3 file's bytes, which must come back byte for byte through
//         their JSON.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "screen/screen_file.h"
#include "screen/screen_json.h"

namespace kestrel {
namespace {

// The tables as the file's one run of bytes: tags, comments, current page, pictures.
void patch(DocumentTables& doc, uint32_t offset, std::span<const uint8_t> bytes) {
    struct Block {
        char* data;
        std::size_t size;
    };
    const Block blocks[] = {{reinterpret_cast<char*>(doc.tags.data()), doc.tags.bytes()},
                            {reinterpret_cast<char*>(doc.comments.data()), doc.comments.bytes()},
                            {reinterpret_cast<char*>(&doc.current_page), sizeof doc.current_page},
                            {reinterpret_cast<char*>(doc.pictures.data()), doc.pictures.bytes()}};
    std::size_t at = offset % kDt3FileSize;
    for (const uint8_t b : bytes) {
        std::size_t base = 0;
        for (const Block& block : blocks) {
            if (at < base + block.size) {
                block.data[at - base] = static_cast<char>(b);
                break;
            }
            base += block.size;
        }
        at = (at + 1) % kDt3FileSize;
    }
}

void check_round_trip(const DocumentTables& doc, const std::string& json) {
    DocumentTables back(kForOverwrite);
    const JsonLoad r = screen_from_json(json, back);
    if (!r.ok) {
        std::fprintf(stderr, "the dump is refused: %s\n", r.error.c_str());
        std::abort();
    }
    if (!same_tables(doc, back)) {
        std::fprintf(stderr, "the dump loads to other bytes\n");
        std::abort();
    }
    if (screen_to_json(back, "dt3") != json) {
        std::fprintf(stderr, "the loaded file dumps to other JSON\n");
        std::abort();
    }
}

}  // namespace
}  // namespace kestrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kestrel;
    fuzz::FuzzInput in(data, size);
    static DocumentTables doc;
    if ((in.byte() & 1) == 0) {
        const std::span<const uint8_t> text = in.rest();
        const JsonLoad r = screen_from_json(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), doc);
        if (r.ok != r.error.empty()) {
            std::fprintf(stderr, "a refusal without its reason, or a reason with no refusal\n");
            std::abort();
        }
        if (r.ok) check_round_trip(doc, screen_to_json(doc, "dt3"));
        return 0;
    }
    doc.tags.fill(TagRecord{});
    doc.comments.fill(CommentText{});
    doc.pictures.fill(PictureRecord{});
    doc.current_page = 0;
    while (!in.empty()) {
        const uint32_t offset = in.number(3);
        patch(doc, offset, in.take(in.byte()));
    }
    check_round_trip(doc, screen_to_json(doc, "dt3"));
    return 0;
}
