#include "shell/settings.h"

#include "screen/cp932.h"
#include "screen/file_io.h"
#include "shell/settings_location.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace kestrel {

std::string default_plc_host() {
    const auto& a = kDefaultPlcAddress;
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
}

const std::array<SettingKey, 12> kSettingKeys{{
    {"state_draw_no", &Settings::start_page},
    {"ip_no1", &Settings::plc_ip1},
    {"ip_no2", &Settings::plc_ip2},
    {"ip_no3", &Settings::plc_ip3},
    {"ip_no4", &Settings::plc_ip4},
    {"port_no", &Settings::plc_port},
    {"plc_socket_asc_mode", &Settings::ascii_code},
    {"plc_conection_mode", &Settings::connection_mode},
    {"plc_com_port_no", &Settings::com_port},
    {"draw_time_lan", &Settings::refresh_ms_lan},
    {"draw_time_rs", &Settings::refresh_ms_serial},
    {"debris_write_mode", &Settings::write_mode},
}};

namespace {

// The FTP dialog's names, by key of section [FTP].
struct TextKey {
    const char* key;
    std::string Settings::*field;
};
constexpr std::array<TextKey, 3> kFtpKeys{{
    {"host", &Settings::ftp_host},
    {"directory", &Settings::ftp_directory},
    {"file", &Settings::ftp_file},
}};

}  // namespace

namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Kestrel.ini is there and is something other than a regular file (a folder,
// a named pipe that would hold the start until a writer came).
bool not_a_regular_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec);
}

// Kestrel.ini as lines, each with the ending it had, so that a rewrite keeps
// what it does not change byte for byte.
struct IniLine {
    std::string text;
    std::string ending;  // "\r\n", "\n", "\r", or none on a last line
};
struct IniFile {
    bool byte_order_mark = false;  // an editor's UTF-8 mark before the first line
    std::vector<IniLine> lines;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// CR, LF and CR LF each end a line, as the editors that may have written the file mean them.
IniFile read_ini(const std::filesystem::path& path) {
    IniFile file;
    if (not_a_regular_file(path)) return file;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string_view rest = text;
    if (rest.starts_with(kByteOrderMark)) {
        file.byte_order_mark = true;
        rest.remove_prefix(kByteOrderMark.size());
    }
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            file.lines.push_back({std::string(rest), ""});
            break;
        }
        const std::size_t ending = rest.substr(end).starts_with("\r\n") ? 2 : 1;
        file.lines.push_back(
            {std::string(rest.substr(0, end)), std::string(rest.substr(end, ending))});
        rest.remove_prefix(end + ending);
    }
    return file;
}

// Section name of a "[name]" line, or nothing.
std::optional<std::string_view> section_of(std::string_view line) {
    line = trimmed(line, kWhiteSpace);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return trimmed(line.substr(1, line.size() - 2), kWhiteSpace);
}

// Key of a "key=value" line, or nothing.
std::optional<std::string_view> key_of(std::string_view line, std::string_view* value = nullptr) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (value) *value = trimmed(line.substr(eq + 1), kWhiteSpace);
    return trimmed(line.substr(0, eq), kWhiteSpace);
}

// The value a key's text gives. The platform's reader gives the default for an
// empty value; reading it as 0 would write port_no=0 back for good.
int32_t value_as_read(std::size_t key, std::string_view value) {
    if (value.empty()) return Settings{}.*kSettingKeys[key].field;
    return parse_profile_int(std::string(value));
}

// Kestrel.ini read to be written back: nothing when there is no settings
// folder, or when the file is there but cannot be read (it is left alone
// rather than replaced by what the program keeps alone).
std::optional<IniFile> read_for_update(const Settings& s) {
    if (s.start_directory.empty()) return std::nullopt;
    const std::filesystem::path path = s.start_directory / kSettingsFileName;
    std::error_code ec;
    // Only the configuration folder is made: a start folder removed meanwhile
    // is not brought back for one file.
    if (s.create_directory) std::filesystem::create_directories(s.start_directory, ec);
    if (not_a_regular_file(path)) return std::nullopt;
    if (std::filesystem::exists(path, ec) && !std::ifstream(path, std::ios::binary))
        return std::nullopt;
    return read_ini(path);
}

bool write_ini(const std::filesystem::path& path, const IniFile& file) {
    std::string text(file.byte_order_mark ? kByteOrderMark : "");
    const auto& lines = file.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A last line without an ending gets one when lines follow it now.
        const bool needs_ending = lines[i].ending.empty() && i + 1 < lines.size();
        text += lines[i].text + (needs_ending ? std::string("\r\n") : lines[i].ending);
    }
    // Replaced whole and only once written, so a full disk at exit cannot cost
    // the file's other sections.
    const WriteBlock block{text.data(), text.size()};
    return replace_file(path, std::span(&block, 1)) == ReplaceResult::kOk;
}

}  // namespace

int32_t parse_profile_int(const std::string& value) {
    std::string_view s = trimmed(value, kWhiteSpace);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A number beyond 32 bits stays beyond the range of its setting instead of
    // wrapping round to one that looks right (4294982346 is no port 15050).
    constexpr int64_t kBeyond = int64_t{1} << 32;
    int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = std::min(n * 10 + (c - '0'), kBeyond);
    }
    if (negative) n = -n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

Settings load_settings(const std::filesystem::path& dir) {
    Settings s;
    s.start_directory = dir;
    bool in_section = false;
    bool in_ftp = false;
    std::array<bool, kSettingKeys.size()> seen{};  // the first occurrence of a key counts
    std::array<bool, kFtpKeys.size()> ftp_seen{};
    for (const IniLine& line : read_ini(dir / kSettingsFileName).lines) {
        if (auto sec = section_of(line.text)) {
            in_section = iequals(*sec, kSettingsSection);
            in_ftp = iequals(*sec, kFtpSection);
            continue;
        }
        std::string_view value;
        auto key = key_of(line.text, &value);
        if (!key) continue;
        for (std::size_t k = 0; in_ftp && k < kFtpKeys.size(); ++k) {
            if (!ftp_seen[k] && iequals(*key, kFtpKeys[k].key)) {
                s.*kFtpKeys[k].field = std::string(value);
                ftp_seen[k] = true;
            }
        }
        if (!in_section) continue;
        for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
            if (!seen[k] && iequals(*key, kSettingKeys[k].key)) {
                s.*kSettingKeys[k].field = value_as_read(k, value);
                seen[k] = true;
            }
        }
    }
    return s;
}

Settings load_settings() {
    const SettingsLocation where = settings_location();
    Settings s = load_settings(where.directory);
    s.create_directory = where.made_on_save;
    return s;
}

namespace {

// A text as an ini value can hold it: no line break may end the line early,
// and blanks at its ends would not read back.
std::string ini_value(const std::string& text) {
    std::string out = text;
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return std::string(trimmed(out, kWhiteSpace));
}

// One key a section writer keeps: the line it writes, whether a line's value
// already says the same (the line then stays as it was), and whether a
// missing key joins the section.
struct KeyToPut {
    std::string_view key;
    std::string line;
    std::function<bool(std::string_view)> reads_as;
    bool add_when_missing;
};

// Replaces the lines of `keys` in `section` whose values changed and adds those
// it lacks after its last line; the section is added at the end when a key
// must join it. Every other line stays as it was.
void put_keys(std::vector<IniLine>& lines, std::string_view section,
              std::span<const KeyToPut> keys) {
    std::vector<bool> written(keys.size(), false);
    std::ptrdiff_t section_end = -1;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto sec = section_of(lines[i].text)) {
            in_section = iequals(*sec, section);
            if (in_section) section_end = static_cast<std::ptrdiff_t>(i) + 1;
            continue;
        }
        if (!in_section) continue;
        std::string_view value;
        if (auto key = key_of(lines[i].text, &value)) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (written[k] || !iequals(*key, keys[k].key)) continue;
                // The key's view points into the line: stop using it once replaced.
                if (!keys[k].reads_as(value)) lines[i].text = keys[k].line;
                written[k] = true;
                break;
            }
        }
        if (!trimmed(lines[i].text, kWhiteSpace).empty())
            section_end = static_cast<std::ptrdiff_t>(i) + 1;
    }
    std::vector<IniLine> missing;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!written[k] && keys[k].add_when_missing) missing.push_back({keys[k].line, "\r\n"});
    }
    if (missing.empty()) return;
    if (section_end < 0) {
        lines.push_back({"[" + std::string(section) + "]", "\r\n"});
        section_end = static_cast<std::ptrdiff_t>(lines.size());
    }
    lines.insert(lines.begin() + section_end, missing.begin(), missing.end());
}

}  // namespace

bool save_settings(const Settings& s) {
    // Without one the file would land in whatever folder is current at exit.
    if (s.start_directory.empty()) return false;
    const std::filesystem::path path = s.start_directory / kSettingsFileName;
    auto read = read_for_update(s);
    if (!read) return false;

    // Section [Setting] has every key; a key whose value is what its line reads
    // as keeps its line as it was.
    std::vector<KeyToPut> settings;
    for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
        const int32_t now = s.*kSettingKeys[k].field;
        settings.push_back(
            {kSettingKeys[k].key, std::string(kSettingKeys[k].key) + "=" + std::to_string(now),
             [k, now](std::string_view value) { return value_as_read(k, value) == now; }, true});
    }
    put_keys(read->lines, kSettingsSection, settings);
    // Section [FTP] as the settings have it: a changed name replaces its line, a
    // missing one joins the section; without any name nor the section, the file
    // gets none.
    std::vector<KeyToPut> ftp;
    for (const auto& k : kFtpKeys) {
        std::string now = ini_value(s.*k.field);
        ftp.push_back({k.key, std::string(k.key) + "=" + now,
                       [now](std::string_view value) { return value == now; }, !now.empty()});
    }
    put_keys(read->lines, kFtpSection, ftp);
    return write_ini(path, *read);
}

IniKeys load_section(const Settings& where, std::string_view section) {
    IniKeys keys;
    if (where.start_directory.empty()) return keys;
    bool in_section = false;
    for (const IniLine& line : read_ini(where.start_directory / kSettingsFileName).lines) {
        if (auto sec = section_of(line.text)) {
            in_section = iequals(*sec, section);
            continue;
        }
        std::string_view value;
        const auto key = in_section ? key_of(line.text, &value) : std::nullopt;
        if (!key || key->empty()) continue;
        // Keys are read without regard to case, as in every section: the
        // section's owner gets them in lower case and compares them plainly.
        std::string lower(*key);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool seen =
            std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == lower; });
        if (!seen) keys.emplace_back(std::move(lower), std::string(value));
    }
    return keys;
}

bool save_section(const Settings& where, std::string_view section, const IniKeys& keys) {
    auto read = read_for_update(where);
    if (!read) return false;
    IniFile& file = *read;
    const std::filesystem::path path = where.start_directory / kSettingsFileName;
    // The section's key lines go; its other lines (comments, blanks) stay, and
    // the new keys take the place of its first key line (or follow its heading).
    std::vector<IniLine> lines;
    std::optional<std::size_t> insert_at;
    bool in_section = false;
    for (IniLine& line : file.lines) {
        if (auto sec = section_of(line.text)) {
            in_section = iequals(*sec, section);
            lines.push_back(std::move(line));
            if (in_section && !insert_at) insert_at = lines.size();
            continue;
        }
        if (in_section && key_of(line.text)) continue;
        lines.push_back(std::move(line));
    }
    if (!insert_at) {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = "\r\n";
        lines.push_back({"[" + std::string(section) + "]", "\r\n"});
        insert_at = lines.size();
    }
    std::vector<IniLine> new_lines;
    for (const auto& [key, value] : keys)
        new_lines.push_back({key + "=" + value, "\r\n"});
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insert_at), new_lines.begin(),
                 new_lines.end());
    file.lines = std::move(lines);
    return write_ini(path, file);
}

int clamp_start_page(int32_t start_page) {
    return std::clamp<int32_t>(start_page, 0, 99);
}

int refresh_interval_ms(const Settings& s) {
    const int32_t ms = s.connection_mode != 0 ? s.refresh_ms_serial : s.refresh_ms_lan;
    // A zero or negative interval would spin the timer; an hour is plenty at the top.
    return std::clamp<int32_t>(ms, 10, 3'600'000);
}

bool com_port_valid(int32_t port) {
    return port >= 1 && port <= 255;
}

}  // namespace kestrel
