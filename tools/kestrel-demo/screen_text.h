// A readable text description of a screen, turned into the screen tables.
//
// One item per line; '#' starts a comment line. Values with blanks are quoted
// ("..."), and in quoted texts \n stands for a line break (CR LF in the file).
// Texts are UTF-8 and are stored as CP932.
//
//   page 0                          following tags and pictures go to page 0
//   current_page 0                  the page stored as current
//   comment 3 "運転"                 comment text 3
//   tag 0 type=button x=20 y=40 w=64 h=32 in=set:M100 comment=3
//   tag 1 type=lamp_green x=100 y=40 out=on:M100 comment=4
//   tag 2 type=b5_out x=20 y=100 out=D0
//   tag 3 type=char_in x=300 y=150 in=D20 chars=10
//   tag 4 type=numeric_set x=20 y=400 in=D0 value=1234 comment=5
//   tag 5 type=button x=700 y=40 page=1 comment=6     switches to page 1
//   picture 0 kind=text x1=10 y1=5 x2=400 y2=25 text="見出し"
//   picture 1 kind=line x1=10 y1=30 x2=880 y2=30
//   picture 2 kind=box x1=5 y1=35 x2=890 y2=90
//
// Tag keys: type, x, y, w, h (keypads and outputs have fixed sizes, a lamp or
// button defaults to 64 x 32), in=[on|off|set|rst:]DEVICE, out=[on|off:]DEVICE
// (keypads and outputs take their action from the type), comment, chars, value
// (the numeric-setting value), page (switch page), auto, off, time.
#pragma once

#include <string>
#include <string_view>

#include "screen/screen_model.h"

namespace kestrel::demo {

struct ParseResult {
    bool ok = true;
    int line = 0;  // the line of the first error, from 1
    std::string message;
};

// Fills doc (which should start empty) from the description.
ParseResult parse_screen_text(std::string_view text, ScreenDocument& doc);

}  // namespace kestrel::demo
