// A full page for the paint benchmarks: 100 tags of every type and 100 pictures.
#pragma once

#include <cstdio>
#include <cstring>

#include "screen/screen_model.h"

namespace kestrel::bench {

// Fills page 0 with kSlotsPerPage tags and as many pictures, laid out ten to a row, 88 px apart
// and 40 px between rows.
inline void fill_full_page(ScreenDocument& doc) {
    struct Kind {
        int32_t type, in_action, out_action, w, h;
    };
    const Kind kinds[] = {
        {kTagButton, kInSet, 0, 64, 32},       {kTagLampGreen, 0, kOutLampOn, 64, 32},
        {kTagLampRed, 0, kOutLampOff, 64, 32}, {kTagPblGreen, kInOn, kOutLampOn, 64, 32},
        {kTagB5Output, 0, kOutB5, 48, 16},     {kTagH4Output, 0, kOutH4, 32, 16},
        {kTagB10Output, 0, kOutB10, 88, 16},   {kTagH8Output, 0, kOutH8, 64, 16},
        {kTagCharOutput, 0, kOutChar, 80, 16}, {kTagNumericSet, kInNumericSet, 0, 64, 32},
    };
    // Comment texts are written for at most 3000 entries, or fewer if kComments is smaller.
    for (int i = 0; i < 3000 && i < kComments; i += 1)
        std::snprintf(doc.comments[i].data(), kTextBytes, "釦%d", i);
    for (int i = 0; i < kSlotsPerPage; ++i) {
        TagRecord& t = doc.tag(0, i);
        // Slots 95 and 96 take two large input tags; every other slot takes kinds[i % 10].
        const Kind& k = i == 95   ? Kind{kTagB5Input, kInB5, 0, 140, 170}
                        : i == 96 ? Kind{kTagCharInput, kInChar, 0, 295, 154}
                                  : kinds[i % 10];
        t.tag_type = k.type;
        t.in_action = k.in_action;
        t.out_action = k.out_action;
        // For example, i = 37 uses kinds[7], an H8 output: x = 616, y = 120, and 64 × 16 gives x2
        // = 680 and y2 = 136.
        t.x = (i % 10) * 88;
        t.y = (i / 10) * 40;
        t.width = k.w, t.height = k.h, t.x2 = t.x + k.w, t.y2 = t.y + k.h;
        // Lamp outputs read bit devices under 'M'; all other outputs read 'D'.
        const bool bit = k.out_action == kOutLampOn || k.out_action == kOutLampOff;
        t.out_dev_letter = bit ? 'M' : 'D';
        std::snprintf(t.out_dev_no, kDevNoChars, "%05d", i);  // five digits and a NUL
        // This overwrites the NUL at index 5, turning the five digits into six, so i = 37 gives
        // "000370".
        t.out_dev_no[5] = '0';
        t.comment_no = i;
        t.char_count = 10;

        PictureRecord& p = doc.picture(0, i);
        p.pic_kind = 1 + i % 3;
        std::snprintf(p.pic_text, sizeof p.pic_text, "絵画テキスト %d", i);
        // Each picture sits 20 px below its row's top, 80 × 18, with pic_kind cycling through 1,
        // 2, 3.
        p.x1 = (i % 10) * 88, p.y1 = (i / 10) * 40 + 20;
        p.x2 = p.x1 + 80, p.y2 = p.y1 + 18;
    }
}

}  // namespace kestrel::bench
