// A device field from its 7-character text, as tests write them ("M000005").
#pragma once

#include <cstring>

#include "plc/device.h"

namespace kestrel {

inline DeviceField field(const char* text) {
    DeviceField f;
    std::memcpy(f.bytes.data(), text, f.bytes.size());
    return f;
}

}  // namespace kestrel
