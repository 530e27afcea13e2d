// Kestrel.ini as any editor or damaged disk may leave it. Reading it never
// fails; writing the settings back keeps the file's other lines; and a read
// after that write gives the same settings, so a value never drifts from
// start to start.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_input.h"
#include "shell/settings.h"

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
    const Settings second = load_settings(dir);
    FUZZ_CHECK(first == second);
    // The clamps hold whatever the file says.
    const int page = clamp_start_page(first.state_draw_no);
    FUZZ_CHECK(page >= 0 && page <= 99);
    const int interval = refresh_interval_ms(first);
    FUZZ_CHECK(interval >= 10 && interval <= 3'600'000);
    // A second write of the same settings changes nothing in the file.
    std::ifstream a(dir / "Kestrel.ini", std::ios::binary);
    const std::string once((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(save_settings(second));
    std::ifstream b(dir / "Kestrel.ini", std::ios::binary);
    const std::string twice((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(once == twice);
    return 0;
}
