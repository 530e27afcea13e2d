// Kestrel.ini as any editor or damaged disk may leave it (a byte-order mark,
// numbers beyond 32 bits, lone CRs). Reading it never fails; writing the
// unchanged settings back keeps every line of the file as it was, ending
// included; and a read after that write gives the same settings, so a value
// never drifts from start to start.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "shell/settings.h"

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

// The lines of a file with their endings: CR, LF and CR LF each end one.
std::vector<std::string> lines_of(std::string_view text) {
    if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        end = end == std::string_view::npos          ? text.size()
              : text.substr(end).starts_with("\r\n") ? end + 2
                                                     : end + 1;
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

// Every line of `before` is in `after`, in order; a last line without an
// ending may have gained one.
bool lines_kept(std::string_view before, std::string_view after) {
    if (before.starts_with(kMark) != after.starts_with(kMark)) return false;
    const std::vector<std::string> old_lines = lines_of(before), new_lines = lines_of(after);
    std::size_t at = 0;
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
        const std::string& line = old_lines[i];
        const bool last_open =
            i + 1 == old_lines.size() && line.find_first_of("\r\n") == std::string::npos;
        while (at < new_lines.size() && new_lines[at] != line &&
               !(last_open && new_lines[at] == line + "\r\n"))
            ++at;
        if (at == new_lines.size()) return false;
        ++at;
    }
    return true;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kestrel;
    namespace fs = std::filesystem;
    static const fs::path dir = [] {
        char name[] = "/dev/shm/kestrel-ini-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        return fs::path(name);
    }();
    {
        std::ofstream out(dir / "Kestrel.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const Settings first = load_settings(dir);
    FUZZ_CHECK(save_settings(first));
    const std::string input(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(lines_kept(input, read_file(dir / "Kestrel.ini")));
    const Settings second = load_settings(dir);
    FUZZ_CHECK(first == second);
    // The clamps hold whatever the file says.
    const int page = clamp_start_page(first.start_page);
    FUZZ_CHECK(page >= 0 && page <= 99);
    const int interval = refresh_interval_ms(first);
    FUZZ_CHECK(interval >= 10 && interval <= 3'600'000);
    // A second write of the same settings changes nothing in the file.
    const std::string once = read_file(dir / "Kestrel.ini");
    FUZZ_CHECK(save_settings(second));
    FUZZ_CHECK(once == read_file(dir / "Kestrel.ini"));
    // A changed value is read back as changed.
    Settings changed = second;
    changed.plc_port ^= 1;
    FUZZ_CHECK(save_settings(changed));
    FUZZ_CHECK(load_settings(dir) == changed);
    return 0;
}
