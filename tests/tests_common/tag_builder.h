// Builds tags and pictures of a test page in a few lines.
#pragma once

#include <cstring>
#include <string>

#include "plc/plc_state.h"
#include "screen/screen_model.h"

namespace kestrel {

// Tag `slot` of `page` with its type and area (x2, y2 kept consistent).
inline TagRecord& place_tag(ScreenDocument& doc, int page, int slot, int32_t type, int32_t x,
                            int32_t y, int32_t w, int32_t h) {
    TagRecord& t = doc.tag(page, slot);
    t = TagRecord{};
    t.tag_type = type;
    t.x = x, t.y = y, t.width = w, t.height = h, t.x2 = x + w, t.y2 = y + h;
    return t;
}

// Devices given as "M000100": the letter and the 6-character number text.
inline void set_in(TagRecord& t, int32_t in_action, const char* device) {
    t.in_action = in_action;
    t.in_dev_letter = device[0];
    std::memcpy(t.in_dev_no, device + 1, kDevNoChars);
}
inline void set_out(TagRecord& t, int32_t out_action, const char* device) {
    t.out_action = out_action;
    t.out_dev_letter = device[0];
    std::memcpy(t.out_dev_no, device + 1, kDevNoChars);
}

inline PictureRecord& place_picture(ScreenDocument& doc, int page, int slot, int32_t kind,
                                    int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const char* text = "") {
    PictureRecord& p = doc.picture(page, slot);
    p = PictureRecord{};
    p.pic_kind = kind;
    std::strncpy(p.pic_text, text, sizeof p.pic_text - 1);
    p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
    return p;
}

// The queued writes, oldest first, taken out of the queue: "M000100 bit 1",
// "D000010 word FB2E", "D000020 dword 0001E240", "D000030 text AB".
inline std::vector<std::string> take_writes(PlcShared& plc) {
    std::vector<std::string> out;
    for (const WriteRequest* r; (r = plc.queue.front()) != nullptr; plc.queue.pop()) {
        char value[32] = "";
        switch (r->req_kind) {
            case kReqBit:
                std::snprintf(value, sizeof value, "bit %c", r->bit_on ? '1' : '0');
                break;
            case kReqWord:
                std::snprintf(value, sizeof value, "word %04X", r->word_value);
                break;
            case kReqDoubleWord:
                std::snprintf(value, sizeof value, "dword %08X", r->dword_value);
                break;
            default:
                std::snprintf(value, sizeof value, "text ");
                break;
        }
        std::string line = r->device.text() + " " + value;
        if (r->req_kind == kReqChar) line += std::string(r->text.data());
        out.push_back(line);
    }
    return out;
}

}  // namespace kestrel
