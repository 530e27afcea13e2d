// Reads and sets single words of a running kestrel-plcsim over a connection
// of their own, as a second client beside the program under test.
#pragma once

#include <cstdint>
#include <optional>

#include "plc/tcp_link.h"

namespace kestrel {

inline std::optional<uint16_t> sim_word(int port, const char* device) {
    TcpTransport t;
    if (!t.connect({127, 0, 0, 1}, port).ok) return std::nullopt;
    TcpLink link(t);
    auto plc = make_plc_shared();
    const CharReadEntry e{*parse_device(device), 1};
    if (link.binary().batch_read(*plc, e) != kResultOk) return std::nullopt;
    const auto place = image_place(e.device);
    return plc->images.load(place->letter, place->word_index);
}

inline bool sim_set(int port, const char* device, uint16_t value) {
    TcpTransport t;
    if (!t.connect({127, 0, 0, 1}, port).ok) return false;
    TcpLink link(t);
    auto plc = make_plc_shared();
    WriteRequest r;
    r.device = *parse_device(device);
    r.req_kind = kReqWord;
    r.word_value = value;
    return link.binary().batch_write(*plc, r) == kResultOk;
}

}  // namespace kestrel
