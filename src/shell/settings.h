// The twelve persistent settings, kept in Kestrel.ini, section "Setting".
// The store passes values on as read; the places that use them clamp.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ini_keys.h"

namespace kestrel {

// The default PLC address (a private address of the bench network); also the
// FTP transfer's default host.
constexpr std::array<int32_t, 4> kDefaultPlcAddress{192, 168, 3, 39};
// The default PLC address as dotted text ("a.b.c.d").
std::string default_plc_host();
constexpr const char* kSettingsFileName = "Kestrel.ini";
constexpr const char* kSettingsSection = "Setting";
constexpr const char* kFtpSection = "FTP";

struct Settings {
    // Each field is the INI key of kSettingKeys named for what it holds.
    int32_t start_page = 0;                   // state_draw_no: the page shown at start
    int32_t plc_ip1 = kDefaultPlcAddress[0];  // ip_no1..ip_no4: the PLC's IPv4 address
    int32_t plc_ip2 = kDefaultPlcAddress[1];
    int32_t plc_ip3 = kDefaultPlcAddress[2];
    int32_t plc_ip4 = kDefaultPlcAddress[3];
    int32_t plc_port = 1050;          // port_no
    int32_t ascii_code = 0;           // plc_socket_asc_mode: 1 ASCII, 0 binary
    int32_t connection_mode = 0;      // plc_conection_mode: 0 LAN, 1 RS-232C
    int32_t com_port = 3;             // plc_com_port_no
    int32_t refresh_ms_lan = 100;     // draw_time_lan
    int32_t refresh_ms_serial = 500;  // draw_time_rs
    int32_t write_mode = 0;  // debris_write_mode: 0 writes locked (Monitor), 1 allowed (Debug)

    // FTP転送's host, folder and file name as the dialog last had them, in a
    // section of their own ([FTP]); empty gives the dialog's default. The
    // login and the password are never kept.
    std::string ftp_host;
    std::string ftp_directory;
    std::string ftp_file;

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

// How every number of the settings file and the settings dialogs is read:
// optional blanks, a sign and leading digits; text that does not begin with
// digits gives 0, so a hand-edited value never stops the program. A number beyond 32 bits
// gives the largest (or smallest) 32-bit value instead of wrapping.
int32_t parse_profile_int(const std::string& value);

// Loads from dir/Kestrel.ini; a missing or unreadable file gives the defaults.
// A leading UTF-8 byte-order mark is skipped; CR, LF and CR LF each end a line.
Settings load_settings(const std::filesystem::path& dir);
// Loads from where this process keeps Kestrel.ini (settings_location()): the
// current folder when it holds one, else the user's configuration folder. A
// current folder that no longer exists has no file.
Settings load_settings();
// Writes the twelve keys into Kestrel.ini in the settings folder (and the FTP
// names into their section, once there are any), keeping every
// other section, key and line with its own line ending; a key whose value did
// not change keeps its line exactly as it was read. Returns false when the file could not be
// written (not reported) or there is no settings folder (settings never loaded from one).
bool save_settings(const Settings& settings);

// Another section of Kestrel.ini that a part of the program keeps for itself
// (the trend's traces): its keys (in lower case, as keys are read without
// regard to case) and values in file order, the first line of a key counting;
// nothing when the file or the section is missing.
IniKeys load_section(const Settings& where, std::string_view section);
// Replaces that section's key lines with `keys` (the section is added at the
// end when missing), keeping every other section, line and line ending as
// save_settings() does. False when the file could not be written.
bool save_section(const Settings& where, std::string_view section, const IniKeys& keys);

// Values clamped at their point of use.
int clamp_start_page(int32_t start_page);
int refresh_interval_ms(const Settings& s);  // refresh_ms_serial or refresh_ms_lan, at least 10
bool com_port_valid(int32_t port);           // 1..255

}  // namespace kestrel
