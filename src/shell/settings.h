// The twelve persistent settings, kept in Kestrel.ini, section "Setting".
// The store passes values on as read; the places that use them clamp.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrel {

// The default PLC address (a private address of the bench network); also the
// FTP transfer's default host.
constexpr std::array<int32_t, 4> kDefaultPlcAddress{192, 168, 3, 39};
// The default PLC address as dotted text ("a.b.c.d").
std::string default_plc_host();
constexpr const char* kSettingsFileName = "Kestrel.ini";
constexpr const char* kSettingsSection = "Setting";

struct Settings {
    int32_t state_draw_no = 0;
    int32_t ip_no1 = kDefaultPlcAddress[0];
    int32_t ip_no2 = kDefaultPlcAddress[1];
    int32_t ip_no3 = kDefaultPlcAddress[2];
    int32_t ip_no4 = kDefaultPlcAddress[3];
    int32_t port_no = 1050;
    int32_t plc_socket_asc_mode = 0;  // 1 ASCII, 0 binary
    int32_t plc_conection_mode = 0;   // 0 LAN, 1 RS-232C
    int32_t plc_com_port_no = 3;
    int32_t draw_time_lan = 100;    // ms
    int32_t draw_time_rs = 500;     // ms
    int32_t debris_write_mode = 0;  // 0 writes locked (Monitor), 1 allowed (Debug)

    // The folder Kestrel.ini is read from and written to (settings_location.h):
    // the start folder, or the user's configuration folder, which the first
    // save makes when create_directory is set.
    std::filesystem::path start_directory;
    bool create_directory = false;

    bool operator==(const Settings&) const = default;
};

// The settings in file order, by INI key.
struct SettingKey {
    const char* key;
    int32_t Settings::*field;
};
extern const std::array<SettingKey, 12> kSettingKeys;

// Reads like the platform's private-profile reader: optional blanks, a sign and
// leading digits; text that does not begin with digits gives 0.
int32_t parse_profile_int(const std::string& value);

// Loads from dir/Kestrel.ini; a missing or unreadable file gives the defaults.
Settings load_settings(const std::filesystem::path& dir);
// Loads from where this process keeps Kestrel.ini (settings_location()): the
// current folder when it holds one, else the user's configuration folder. A
// current folder that no longer exists has no file.
Settings load_settings();
// Writes the twelve keys into Kestrel.ini in the settings folder, keeping every
// other section, key and line. Returns false when the file could not be written
// (not reported) or there is no settings folder (settings never loaded from one).
bool save_settings(const Settings& settings);

// Values clamped at their point of use.
int clamp_start_page(int32_t state_draw_no);
int refresh_interval_ms(const Settings& s);  // draw_time_rs or draw_time_lan, at least 10
bool com_port_valid(int32_t port);           // 1..255

}  // namespace kestrel
