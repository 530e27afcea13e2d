// A TrueType font cut down to the glyphs a document uses, for embedding in a
// PDF file. Glyph numbers stay as they are (the PDF maps character codes to
// glyphs one to one), so the glyphs left out keep empty outlines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The font file holding the outlines of the glyphs marked in `used` (and of
// those their composite glyphs are made of), with the font's metrics and
// hinting tables; `table` gives a table of the whole font by its tag ("glyf"),
// its bytes held until the subset is made. Empty when a needed table is
// missing or malformed.
std::string subset_truetype(const std::function<std::string_view(const char*)>& table,
                            std::vector<bool> used);

}  // namespace kestrel
