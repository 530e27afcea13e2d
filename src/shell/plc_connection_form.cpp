/*
 * Fills the PLC connection form from Settings and applies it back. Address parts and the port are
 * parsed within their character limits and kept only inside their ranges, otherwise the stored
 * value stays. The COM number comes from the combo text after three characters and, when valid,
 * sets the port and the connection mode together.
 */
#include "shell/plc_connection_form.h"

#include <filesystem>
#include <system_error>

#include "plc/serial_transport.h"
#include "shell/dialog_text.h"

namespace kestrel {

namespace {

// The COM number in a combo text: the digits after its first three characters.
int32_t com_number(std::string_view com_text) {
    const std::string text = first_chars(com_text, kComTextChars);
    // A text shorter than four characters has nothing after the three-character prefix and gives
    // 0.
    if (char_count(text) < 4) return 0;
    // The prefix's byte length comes from first_chars, so a multi-byte prefix is skipped whole;
    // for example, "COM12" leaves "12".
    const std::string after_prefix = text.substr(first_chars(text, 3).size());
    return read_field_int(after_prefix, kComTextChars);
}

int32_t field_or(const std::string& text, std::size_t max_chars, int32_t low, int32_t high,
                 int32_t stored) {
    const int32_t n = read_field_int(text, max_chars);
    // For example, port "70000" reads as 70000, which is above kPortMax, so the stored port stays.
    return n >= low && n <= high ? n : stored;
}

}  // namespace

PlcConnectionForm fill_plc_connection(const Settings& s, std::vector<ComPort> ports) {
    PlcConnectionForm form;
    form.address = {std::to_string(s.plc_ip1), std::to_string(s.plc_ip2), std::to_string(s.plc_ip3),
                    std::to_string(s.plc_ip4)};
    form.port = std::to_string(s.plc_port);
    form.ascii = s.ascii_code != 0;
    form.rs232c = s.connection_mode != 0;
    form.com_text = com_port_text(s.com_port);
    form.com_list = std::move(ports);
    return form;
}

PlcConnectionResult apply_plc_connection(const PlcConnectionForm& form, const Settings& settings) {
    PlcConnectionResult result{settings};
    Settings& s = result.settings;
    int32_t* parts[] = {&s.plc_ip1, &s.plc_ip2, &s.plc_ip3, &s.plc_ip4};
    for (std::size_t i = 0; i < 4; ++i)
        *parts[i] = field_or(form.address[i], kAddressChars, 0, kAddressPartMax, *parts[i]);
    s.plc_port = field_or(form.port, kPortChars, kPortMin, kPortMax, s.plc_port);
    s.ascii_code = form.ascii ? 1 : 0;
    const int32_t n = com_number(form.com_text);
    if (com_port_valid(n)) {
        s.com_port = n;
        // With an invalid COM number neither field changes, so a chosen RS232C mode is dropped as
        // well.
        s.connection_mode = form.rs232c ? 1 : 0;
    } else {
        result.bad_com_port = true;
    }
    return result;
}

std::string com_device_hint(std::string_view com_text) {
    const int32_t n = com_number(com_text);
    if (!com_port_valid(n)) return {};
    const std::string path = com_device_path(n);
    if (path.empty()) return "（割当なし）";
    std::error_code ec;
    // An error from exists counts as the device being absent.
    if (!std::filesystem::exists(path, ec)) return path + "（ありません）";
    return path;
}

}  // namespace kestrel
