// The PLC connection settings dialog without widgets: what its controls show,
// the COM list, and what "OK" makes of the controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plc/com_ports.h"
#include "shell/settings.h"

namespace kestrel {

// Control ids of the dialog.
namespace plc_connection_id {
inline constexpr std::array<int, 4> kAddress{438, 439, 442, 443};
inline constexpr int kPort = 412;
inline constexpr int kAscii = 661;
inline constexpr int kBinary = 662;
inline constexpr int kLan = 663;
inline constexpr int kRs232c = 664;
inline constexpr int kComCombo = 608;
inline constexpr int kRs232cGroup = 683;
inline constexpr int kLanGroup = 684;
inline constexpr int kOk = 301;
inline constexpr int kCancel = 302;
inline constexpr int kHelp = 303;
}  // namespace plc_connection_id

inline constexpr const char* kBadComPortText = "ポート番号が違います。";
inline constexpr const char* kBadComPortCaption = "ポート設定";

// Ranges the address and port fields hold.
inline constexpr int32_t kAddressPartMax = 255;
inline constexpr int32_t kPortMin = 1;
inline constexpr int32_t kPortMax = 65535;
// Characters read back from the fields.
inline constexpr std::size_t kAddressChars = 3;
inline constexpr std::size_t kPortChars = 5;
inline constexpr std::size_t kComTextChars = 6;

struct PlcConnectionForm {
    std::array<std::string, 4> address;  // most significant part first
    std::string port;
    bool ascii = false;   // "アスキー" checked, else "バイナリ"
    bool rs232c = false;  // "RS232C選択" checked, else "LAN選択"
    std::string com_text;
    std::vector<ComPort> com_list;  // the combo's entries, in order
};

// The controls at opening. The combo shows the stored COM number whether or not
// that port is listed.
PlcConnectionForm fill_plc_connection(const Settings& settings, std::vector<ComPort> ports);

struct PlcConnectionResult {
    Settings settings;
    bool bad_com_port = false;  // show kBadComPortText under kBadComPortCaption
};

// "OK": the address parts, the port and the code are taken; the COM number and
// the connection mode only together and only for a COM text naming 1..255.
// A field that cannot hold its value (an emptied port gives 0) keeps the
// stored one, so no address or port outside its range reaches the transport.
PlcConnectionResult apply_plc_connection(const PlcConnectionForm& form, const Settings& settings);

// The device the COM text stands for ("/dev/ttyS2"), with a note when it is
// not there; empty for a text that names no COM number.
std::string com_device_hint(std::string_view com_text);

}  // namespace kestrel
