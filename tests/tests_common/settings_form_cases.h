// Cases of the PLC connection, environment and page jump dialogs, shared by the
// tests of their forms and of the dialogs over them.
#pragma once

#include <cstdint>

namespace kestrel {

// What the COM field's text makes of the stored COM3 and LAN.
struct ComTextCase {
    const char* com_text;
    bool rs232c;   // RS232C選択 chosen
    bool bad;      // told "ポート番号が違います。"
    int32_t com;   // the stored COM number after OK
    int32_t mode;  // the stored connection mode after OK
};
inline constexpr ComTextCase kComTextCases[] =
    {
        {"COM5", true, false, 5, 1},     {"COM7", false, false, 7, 0},
        {"COM255", true, false, 255, 1}, {"COM1", true, false, 1, 1},
        {"COM0", true, true, 3, 0},      {"COM256", true, true, 3, 0},
        {"COM2567", true, true, 3, 0},  // read as its first six characters, COM256
        {"COM", true, true, 3, 0},       {"", true, true, 3, 0},
        {"COMx", true, true, 3, 0},      {"COM-4", true, true, 3, 0},
        {"ＣＯＭ9", true, false, 9, 1},  // three characters before the number, as typed
};

// The refresh periods: stored in ms, shown in ×10 ms (LAN) and ×100 ms (RS-232C).
struct PeriodCase {
    int32_t lan_ms, rs_ms;
    const char* lan_shown;
    const char* rs_shown;
    const char* lan_typed;  // null: left as shown
    const char* rs_typed;
    int32_t lan_stored, rs_stored;
};
inline constexpr PeriodCase kPeriodCases[] = {
    {100, 500, "10", "5", "25", "3", 250, 300},
    {105, 550, "10", "5", nullptr, nullptr, 100, 500},  // not a multiple: rounded down
    {100, 500, "10", "5", "", "", 0, 0},                // empty fields give 0
    {100, 500, "10", "5", "-5", "-", 0, 0},             // a typed minus is no period
    {100, 500, "10", "5", "123", "999", 120, 9900},     // two characters are read
};

// The page field of the environment and page jump dialogs.
struct PageFieldCase {
    const char* text;
    const char* plus;   // after "+"
    const char* minus;  // after "-"
    int page;           // what 登録 / 閉じる take
    const char* kept;   // what the field keeps of the text typed key by key
};
inline constexpr PageFieldCase kPageFieldCases[] = {
    {"0", "1", "0", 0, "0"},       {"99", "99", "98", 99, "99"}, {"42", "43", "41", 42, "42"},
    {"7", "8", "6", 7, "7"},       {"", "1", "0", 0, ""},        {"-", "1", "0", 0, ""},
    {"-7", "1", "0", 0, "7"},      {"-9", "1", "0", 0, "9"},     {"abc", "1", "0", 0, ""},
    {"150", "16", "14", 15, "15"},  // two characters are read
    {"123", "13", "11", 12, "12"},
};

inline constexpr const char* kWritePassword = "vrkmtqsz";
inline constexpr const char* kWrongPasswords[] = {"vrkmtqs", "", "VRKMTQSZ", "vrkmtqsy",
                                                  "xvrkmtqsz"};

}  // namespace kestrel
