// Name listings as any FTP server may send them. The names come out sorted,
// none empty or holding a line feed, each one a whole line of the listing
// (its CR LF or LF taken off), no more of them than lines; and the names
// written back one a line with CR LF list as the same names.
#include <algorithm>
#include <string>
#include <string_view>

#include "ftp/ftp_client.h"
#include "fuzz_input.h"

namespace {

bool is_line_of(std::string_view text, const std::string& name) {
    for (std::size_t at = text.find(name); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
        const bool starts = at == 0 || text[at - 1] == '\n';
        const std::string_view after = text.substr(at + name.size());
        const bool ends =
            after.empty() || after.starts_with('\n') || after.starts_with("\r\n") || after == "\r";
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = kestrel::parse_name_listing(text);

    FUZZ_CHECK(std::is_sorted(names.begin(), names.end()));
    FUZZ_CHECK(names.size() <= std::size_t(std::ranges::count(text, '\n')) + 1);
    for (const std::string& name : names) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find('\n') == std::string::npos);
        FUZZ_CHECK(is_line_of(text, name));
    }
    std::string again;
    for (const std::string& name : names)
        again.append(name).append("\r\n");
    FUZZ_CHECK(kestrel::parse_name_listing(again) == names);
    return 0;
}
