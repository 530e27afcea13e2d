// Write requests of each kind for protocol tests, devices given as "D100".
#pragma once

#include <cstring>

#include "plc/plc_state.h"

namespace kestrel {

// The device text must be one parse_device accepts, since its result is dereferenced directly; the
// helpers below set the kind through here and then fill only their own value field.
inline WriteRequest write_request(const char* device, int32_t kind) {
    WriteRequest r;
    r.device = *parse_device(device);
    r.req_kind = kind;
    return r;
}
inline WriteRequest bit_write(const char* device, bool on) {
    WriteRequest r = write_request(device, kReqBit);
    r.bit_on = on;
    return r;
}
inline WriteRequest word_write(const char* device, uint16_t value) {
    WriteRequest r = write_request(device, kReqWord);
    r.word_value = value;
    return r;
}
inline WriteRequest dword_write(const char* device, uint32_t value) {
    WriteRequest r = write_request(device, kReqDoubleWord);
    r.dword_value = value;
    return r;
}
inline WriteRequest char_write(const char* device, const char* text) {
    WriteRequest r = write_request(device, kReqChar);
    // strncpy zero-pads a shorter text to the buffer's size, but a text as long as the buffer or
    // longer is cut with no terminating zero.
    std::strncpy(r.text.data(), text, r.text.size());
    return r;
}

}  // namespace kestrel
