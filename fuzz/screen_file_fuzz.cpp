// Screen files of the three layouts, read by the program's own reader: an
// empty file of the chosen layout with the input's patches laid over it, or
// cut short. A load either refuses the file and leaves the document exactly as
// it was, or yields a document that saves back to the same bytes (a current
// page outside 0..99 becomes 0) and whose current page paints with every text
// inside its field.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz_input.h"
#include "plc/plc_state.h"
#include "runtime/paint.h"
#include "screen/screen_file.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

const fs::path& work_dir() {
    static const fs::path dir = [] {
        char name[] = "/dev/shm/kestrel-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        return fs::path(name);
    }();
    return dir;
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// Every text the paint hands over must stay within one stored text field.
class CheckingCanvas : public Canvas {
  public:
    void draw_bitmap(int, int, int, int, int) override {}
    void draw_tag_text(int, int, std::string_view t) override { check(t); }
    void draw_text_in_rect(const Rect&, std::string_view t, bool) override { check(t); }
    void draw_line(int, int, int, int) override {}
    void draw_overlay_text(int, int, std::string_view t) override { check(t); }
    void clear() override {}

  private:
    static void check(std::string_view t) {
        FUZZ_CHECK(t.size() < kTextBytes);
        volatile unsigned sum = 0;
        for (char c : t)
            sum = sum + static_cast<unsigned char>(c);  // every byte readable
    }
};

void paint_current_page(const ScreenDocument& doc, bool drawing_mode) {
    static const auto plc = make_plc_shared();
    RuntimeState runtime;
    CharDisplay chars;
    KeypadEntries entries;
    CheckingCanvas canvas;
    paint_page(canvas,
               PaintSources{doc, plc->images, runtime, chars, entries, drawing_mode, kNumbersTags});
}

}  // namespace
}  // namespace kestrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kestrel;
    fuzz::FuzzInput in(data, size);
    const uint8_t how = in.byte();
    const FileLayout layout = static_cast<FileLayout>(how % 3);
    const std::size_t full = layout_info(layout).file_size();

    static std::vector<uint8_t> file;
    file.assign(full, 0);
    if (how & 0x80) file.resize(in.number(3) % full);
    while (!in.empty() && !file.empty()) {
        const std::size_t at = in.number(3) % file.size();
        const auto patch = in.take(in.byte());
        const std::size_t n = std::min(patch.size(), file.size() - at);
        std::memcpy(file.data() + at, patch.data(), n);
    }
    const auto input = work_dir() / "in.dt3";
    write_file(input, file);

    // A document that is not empty, so that a change by a refused load shows.
    // The documents are large: made once, reset each run.
    static const auto before = [] {
        auto d = make_screen_document();
        d->current_page = 7;
        std::strcpy(d->comments[5].data(), "before");
        d->tags[3].tag_type = 1;
        return d;
    }();
    static auto doc = make_screen_document();
    static auto again = make_screen_document();
    *doc = *before;

    const FileStatus status = load_screen_file(input, layout, *doc);
    if (status != FileStatus::kOk) {
        FUZZ_CHECK(file.size() < full);
        FUZZ_CHECK(same_tables(*doc, *before));
        return 0;
    }
    FUZZ_CHECK(file.size() == full);
    FUZZ_CHECK(doc->current_page >= 0 && doc->current_page < kPages);

    const auto output = work_dir() / "out.dt3";
    FUZZ_CHECK(save_dt3(output, *doc) == FileStatus::kOk);
    if (layout == FileLayout::kDt3) {
        std::vector<uint8_t> expected = file;
        const LayoutInfo info = layout_info(layout);
        const std::size_t page_at = info.tag_bytes() + info.comment_bytes();
        int32_t page;
        std::memcpy(&page, expected.data() + page_at, sizeof page);
        page = sanitize_stored_page(page);
        std::memcpy(expected.data() + page_at, &page, sizeof page);
        FUZZ_CHECK(read_file(output) == expected);
    } else {
        FUZZ_CHECK(load_screen_file(output, FileLayout::kDt3, *again) == FileStatus::kOk);
        FUZZ_CHECK(same_tables(*doc, *again));
    }
    paint_current_page(*doc, (how & 0x40) != 0);
    return 0;
}
