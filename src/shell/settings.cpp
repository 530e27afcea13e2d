#include "shell/settings.h"

#include "screen/file_io.h"
#include "shell/settings_location.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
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
    {"state_draw_no", &Settings::state_draw_no},
    {"ip_no1", &Settings::ip_no1},
    {"ip_no2", &Settings::ip_no2},
    {"ip_no3", &Settings::ip_no3},
    {"ip_no4", &Settings::ip_no4},
    {"port_no", &Settings::port_no},
    {"plc_socket_asc_mode", &Settings::plc_socket_asc_mode},
    {"plc_conection_mode", &Settings::plc_conection_mode},
    {"plc_com_port_no", &Settings::plc_com_port_no},
    {"draw_time_lan", &Settings::draw_time_lan},
    {"draw_time_rs", &Settings::draw_time_rs},
    {"debris_write_mode", &Settings::debris_write_mode},
}};

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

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

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    if (not_a_regular_file(path)) return lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Section name of a "[name]" line, or nothing.
std::optional<std::string_view> section_of(std::string_view line) {
    line = trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return trim(line.substr(1, line.size() - 2));
}

// Key of a "key=value" line, or nothing.
std::optional<std::string_view> key_of(std::string_view line, std::string_view* value = nullptr) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (value) *value = trim(line.substr(eq + 1));
    return trim(line.substr(0, eq));
}

}  // namespace

int32_t parse_profile_int(const std::string& value) {
    std::string_view s = trim(value);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > (int64_t{1} << 32)) break;  // stays a 32-bit value below
    }
    if (negative) n = -n;
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

Settings load_settings(const std::filesystem::path& dir) {
    Settings s;
    s.start_directory = dir;
    bool in_section = false;
    std::array<bool, kSettingKeys.size()> seen{};  // the first occurrence of a key counts
    for (const std::string& line : read_lines(dir / kSettingsFileName)) {
        if (auto sec = section_of(line)) {
            in_section = iequals(*sec, kSettingsSection);
            continue;
        }
        if (!in_section) continue;
        std::string_view value;
        auto key = key_of(line, &value);
        if (!key) continue;
        for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
            if (!seen[k] && iequals(*key, kSettingKeys[k].key)) {
                // The platform's reader gives the default for an empty value;
                // reading it as 0 would write port_no=0 back for good.
                if (!value.empty())
                    s.*kSettingKeys[k].field = parse_profile_int(std::string(value));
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

bool save_settings(const Settings& s) {
    // Without one the file would land in whatever folder is current at exit.
    if (s.start_directory.empty()) return false;
    const std::filesystem::path path = s.start_directory / kSettingsFileName;
    std::error_code ec;
    // Only the configuration folder is made: a start folder removed meanwhile
    // is not brought back for one file.
    if (s.create_directory) std::filesystem::create_directories(s.start_directory, ec);
    // A file that is there but cannot be read is left alone rather than replaced
    // by the twelve keys alone.
    if (not_a_regular_file(path)) return false;
    if (std::filesystem::exists(path, ec) && !std::ifstream(path, std::ios::binary)) return false;
    std::vector<std::string> lines = read_lines(path);

    // Find the section, replace the keys it has, append those it lacks.
    std::vector<bool> written(kSettingKeys.size(), false);
    std::ptrdiff_t section_end = -1;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto sec = section_of(lines[i])) {
            in_section = iequals(*sec, kSettingsSection);
            if (in_section) section_end = static_cast<std::ptrdiff_t>(i) + 1;
            continue;
        }
        if (!in_section) continue;
        if (auto key = key_of(lines[i])) {
            for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
                if (iequals(*key, kSettingKeys[k].key) && !written[k]) {
                    // The key's view points into the line: stop using it once replaced.
                    lines[i] = std::string(kSettingKeys[k].key) + "=" +
                               std::to_string(s.*kSettingKeys[k].field);
                    written[k] = true;
                    break;
                }
            }
        }
        if (!trim(lines[i]).empty()) section_end = static_cast<std::ptrdiff_t>(i) + 1;
    }
    if (section_end < 0) {
        lines.push_back(std::string("[") + kSettingsSection + "]");
        section_end = static_cast<std::ptrdiff_t>(lines.size());
    }
    std::vector<std::string> missing;
    for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
        if (!written[k])
            missing.push_back(std::string(kSettingKeys[k].key) + "=" +
                              std::to_string(s.*kSettingKeys[k].field));
    }
    lines.insert(lines.begin() + section_end, missing.begin(), missing.end());

    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    // Replaced whole and only once written, so a full disk at exit cannot cost
    // the file's other sections.
    const WriteBlock block{text.data(), text.size()};
    return replace_file(path, std::span(&block, 1)) == ReplaceResult::kOk;
}

int clamp_start_page(int32_t state_draw_no) {
    return std::clamp<int32_t>(state_draw_no, 0, 99);
}

int refresh_interval_ms(const Settings& s) {
    const int32_t ms = s.plc_conection_mode != 0 ? s.draw_time_rs : s.draw_time_lan;
    // A zero or negative interval would spin the timer; an hour is plenty at the top.
    return std::clamp<int32_t>(ms, 10, 3'600'000);
}

bool com_port_valid(int32_t port) {
    return port >= 1 && port <= 255;
}

}  // namespace kestrel
