// The printed form of a screen file laid out once, as plain data: for each
// sheet its texts (glyphs of the sheets' font at a size and a place), rules,
// the shaded title row and the place of the page's picture. Two back ends
// draw the same data: a QPainter (printer and print preview) and the PDF
// writer of kestrel-cli screen render. Text is measured with the font's own
// advances, glyph by glyph, so both place every glyph alike.
#pragma once

#include <QRawFont>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/page_render.h"
#include "screen/screen_model.h"

namespace kestrel {

// One row of a page's tag table, as UTF-8 texts.
struct TagRow {
    int slot;
    std::string kind;     // the type's name ("PBL-緑"; "type 6" for a code no type has)
    std::string input;    // the input device as typed ("M200"), or empty
    std::string output;   // the output device, or empty
    std::string comment;  // the comment the tag shows as its label, on one line
};
// The defined tags of a page, in slot order.
std::vector<TagRow> tag_rows(const DocumentTables& doc, int page);

// The sheets' font (IPAGothic, a TrueType font): characters to glyphs and the
// glyphs' advances, in ems. A character the font lacks maps to glyph 0, the
// font's .notdef box.
class SheetFont {
  public:
    // Empty when the font is not installed or is not a TrueType font.
    static std::optional<SheetFont> load();

    std::uint16_t glyph(char32_t c);
    double advance(std::uint16_t glyph) const;
    double ascent() const { return ascent_; }    // in ems, above the baseline
    double descent() const { return descent_; }  // in ems, below it
    int glyph_count() const { return static_cast<int>(advances_.size()); }
    int units_per_em() const { return units_per_em_; }
    // The box around every glyph, in font units: x min, y min, x max, y max.
    const std::array<std::int16_t, 4>& box() const { return box_; }
    // The first character seen for each glyph, for copying text out of a PDF.
    char32_t character_of(std::uint16_t glyph) const;
    // A table of the font file ("glyf", "head", ...), or empty.
    QByteArray table(const char tag[4]) const;
    const QRawFont& raw() const { return raw_; }

  private:
    QRawFont raw_;
    int units_per_em_ = 1000;
    std::array<std::int16_t, 4> box_{};
    double ascent_ = 0.8;
    double descent_ = 0.2;
    std::vector<std::uint16_t> advances_;  // in font units, by glyph
    std::vector<std::int32_t> bmp_;        // glyph + 1 by BMP character; 0 not looked up yet
    std::vector<char32_t> characters_;     // by glyph; 0 none
};

// A run of glyphs on one line; (x, y) is the start of its baseline. Its
// glyphs are `count` of the sheet's glyphs from `first` on.
struct SheetText {
    double x;
    double y;
    double size;  // in points
    bool bold;    // drawn filled and stroked thinly, as a font without a bold face is
    std::uint32_t first;
    std::uint32_t count;
};

// A straight rule; grey 0 is black, 255 white.
struct SheetRule {
    double x1, y1, x2, y2;
    double width;
    int grey;
};

struct SheetRect {
    double x, y, w, h;
};

inline constexpr int kShadingGrey = 225;  // the title row's background
inline constexpr int kFrameGrey = 160;    // the picture's frame and the rules under the rows
inline constexpr double kFrameWidth = 0.5;
// The stroke around bold text of `size` points.
inline double bold_stroke(double size) {
    return size / 30;
}

// One sheet, in points from the top left corner of the printable area.
struct Sheet {
    int page;
    bool continued;                    // a table going on from the sheet before
    std::optional<SheetRect> shading;  // the title row's grey (225) background
    std::optional<SheetRect> picture;  // the page's picture, framed in grey
    std::vector<SheetText> texts;
    std::vector<SheetRule> rules;
    std::vector<std::uint16_t> glyphs;  // of all its texts

    std::span<const std::uint16_t> glyphs_of(const SheetText& t) const {
        return std::span<const std::uint16_t>(glyphs).subspan(t.first, t.count);
    }
};

struct SheetOptions {
    QString file_name;     // shown in each header
    QString date;          // shown in each header ("2026-12-13 14:05")
    bool numbers = false;  // the tag numbers over the picture, as F6 shows them
};

// The sheets of `pages` on a printable area of width x height points: a sheet
// for each page and further ones while its table goes on.
std::vector<Sheet> lay_out_sheets(SheetFont& font, const DocumentTables& doc,
                                  std::span<const int> pages, const SheetOptions& options,
                                  double width, double height);

// UTF-8 to characters; a malformed sequence gives U+FFFD.
std::u32string utf8_characters(std::string_view utf8);
void append_utf8_characters(std::string_view utf8, std::u32string& out);

}  // namespace kestrel
