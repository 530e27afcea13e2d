#include "canvas/sheet_layout.h"

#include <QFont>
#include <algorithm>
#include <array>

#include "screen/cp932.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

std::string device(char letter, const char* number) {
    return cp932_to_utf8_lossy(device_text(letter, number));
}

unsigned be16(const QByteArray& t, qsizetype at) {
    if (at + 2 > t.size()) return 0;
    return static_cast<unsigned>(static_cast<unsigned char>(t[at]) << 8 |
                                 static_cast<unsigned char>(t[at + 1]));
}

// Sizes and places, in points.
constexpr double kHeaderSize = 10;
constexpr double kTableSize = 8;
constexpr double kPad = 2;

// Table columns as parts of the width: TAG, kind, input, output, comment.
constexpr std::array<double, 5> kColumns = {0.07, 0.15, 0.13, 0.13, 0.52};
constexpr std::array<const char*, 5> kTitles = {"TAG", "種類", "入力", "出力", "コメント"};

// Qt's word wrap in a cell: a line breaks after a space or next to a wide
// (CJK) character, and a word longer than the line anywhere.
bool wide(char32_t c) {
    return c >= 0x2E80;
}

// A text's characters, glyphs and advances (in points); kept between texts
// so that laying out thousands of cells allocates next to nothing.
struct Shaped {
    std::u32string chars;
    std::vector<std::uint16_t> glyphs;
    std::vector<double> advances;
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // [from, to) of each line

    double width(std::size_t from, std::size_t to) const {
        double w = 0;
        for (std::size_t i = from; i < to; ++i)
            w += advances[i];
        return w;
    }
};

class Layout {
  public:
    Layout(SheetFont& font, const SheetOptions& options, double width, double height)
        : font_(font), options_(options), width_(width), height_(height) {}

    // The header: file name at the left, page and date at the right, a rule under them.
    double header(Sheet& sheet) {
        const double size = kHeaderSize;
        std::string right_text = "Page:";
        right_text += static_cast<char>('0' + sheet.page / 10 % 10);
        right_text += static_cast<char>('0' + sheet.page % 10);
        if (sheet.continued) right_text += " (続き)";
        right_text += "   " + options_.date.toStdString();
        Shaped& right = shaped_[0];
        shape(right_text, size, right);
        const double right_width = right.width(0, right.glyphs.size());
        const double y = baseline(size);
        add_text(sheet, right, 0, right.glyphs.size(), width_ - right_width, y, size, true);
        const double room = width_ - right_width - 12;
        if (room != name_room_) {
            name_ = elided_name(room, size);
            name_room_ = room;
        }
        sheet.texts.push_back({0, y, size, true, static_cast<std::uint32_t>(sheet.glyphs.size()),
                               static_cast<std::uint32_t>(name_.size())});
        sheet.glyphs.insert(sheet.glyphs.end(), name_.begin(), name_.end());
        const double rule = line_height(size) + 3;
        sheet.rules.push_back({0, rule, width_, rule, 0.8, 0});
        return rule + 6;
    }

    // The page's picture at the sheet's width (at most half its height).
    double picture(Sheet& sheet, double top) const {
        double w = width_;
        double h = w * kPageHeight / kPageWidth;
        if (h > height_ / 2) {
            h = height_ / 2;
            w = h * kPageWidth / kPageHeight;
        }
        sheet.picture = SheetRect{(width_ - w) / 2, top, w, h};
        return top + h + 8;
    }

    // Rows from `next` while they fit above the sheet's bottom; the index of the first left over.
    std::size_t table(Sheet& sheet, const std::vector<TagRow>& rows, std::size_t next, double top) {
        double y = top;
        sheet.shading = SheetRect{0, y, width_, line_height(kTableSize) + 2 * kPad};
        y = row(sheet, {kTitles[0], kTitles[1], kTitles[2], kTitles[3], kTitles[4]}, y, true)
                .value_or(y);
        // A continued sheet takes its first row whatever its height: on paper
        // too short for it the row is cut at the bottom rather than left out.
        const std::size_t first = next;
        for (; next < rows.size(); ++next) {
            const TagRow& r = rows[next];
            const std::string slot = std::to_string(r.slot);
            const std::optional<double> below =
                row(sheet, {slot, r.kind, r.input, r.output, r.comment}, y, false,
                    sheet.continued && next == first);
            if (!below) break;
            y = *below;
        }
        return next;
    }

  private:
    void shape(std::string_view utf8, double size, Shaped& s) {
        s.chars.clear();
        append_utf8_characters(utf8, s.chars);
        shape_characters(size, s);
    }

    void shape_characters(double size, Shaped& s) {
        s.glyphs.clear();
        s.advances.clear();
        for (const char32_t c : s.chars) {
            const std::uint16_t g = font_.glyph(c);
            s.glyphs.push_back(g);
            s.advances.push_back(font_.advance(g) * size);
        }
    }

    static void add_text(Sheet& sheet, const Shaped& s, std::size_t from, std::size_t to, double x,
                         double y, double size, bool bold) {
        sheet.texts.push_back({x, y, size, bold, static_cast<std::uint32_t>(sheet.glyphs.size()),
                               static_cast<std::uint32_t>(to - from)});
        sheet.glyphs.insert(sheet.glyphs.end(),
                            s.glyphs.begin() + static_cast<std::ptrdiff_t>(from),
                            s.glyphs.begin() + static_cast<std::ptrdiff_t>(to));
    }

    // The lines of `s` within `width`, trailing spaces left out.
    static void wrap(Shaped& s, double width) {
        s.lines.clear();
        const std::size_t n = s.chars.size();
        std::size_t start = 0;
        while (start < n) {
            double w = 0;
            std::size_t i = start;
            std::size_t last_break = start;  // a break is allowed before this index
            while (i < n && (i == start || w + s.advances[i] <= width || s.chars[i] == U' ')) {
                w += s.advances[i];
                ++i;
                if (i < n && (s.chars[i - 1] == U' ' || wide(s.chars[i - 1]) || wide(s.chars[i])))
                    last_break = i;
            }
            const std::size_t end = i < n && last_break > start ? last_break : i;
            std::size_t trimmed = end;
            while (trimmed > start && s.chars[trimmed - 1] == U' ')
                --trimmed;
            s.lines.emplace_back(start, trimmed);
            start = end;
            while (start < n && s.chars[start] == U' ')
                ++start;
        }
    }

    double line_height(double size) const { return (font_.ascent() + font_.descent()) * size; }
    double baseline(double size) const { return font_.ascent() * size; }

    // The file name's glyphs, its middle left out for an ellipsis when it is too long.
    std::vector<std::uint16_t> elided_name(double room, double size) {
        Shaped& name = shaped_[1];
        name.chars = options_.file_name.toStdU32String();
        shape_characters(size, name);
        const std::size_t n = name.glyphs.size();
        if (name.width(0, n) <= room) return name.glyphs;
        const std::uint16_t dots = font_.glyph(U'…');
        const double budget = room - font_.advance(dots) * size;
        std::size_t left = 0;
        double w = 0;
        while (left < n && w + name.advances[left] <= budget / 2)
            w += name.advances[left++];
        std::size_t right = n;
        while (right > left && w + name.advances[right - 1] <= budget)
            w += name.advances[--right];
        std::vector<std::uint16_t> glyphs(name.glyphs.begin(),
                                          name.glyphs.begin() + static_cast<std::ptrdiff_t>(left));
        glyphs.push_back(dots);
        glyphs.insert(glyphs.end(), name.glyphs.begin() + static_cast<std::ptrdiff_t>(right),
                      name.glyphs.end());
        return glyphs;
    }

    // A row whose cells wrap within their columns, growing with the longest;
    // nothing when it does not fit above the sheet's bottom, unless it is to be
    // taken whatever its height.
    std::optional<double> row(Sheet& sheet, const std::array<std::string_view, 5>& cells, double y,
                              bool title, bool whatever_height = false) {
        const double size = kTableSize;
        std::size_t most = 1;
        for (std::size_t i = 0; i < 5; ++i) {
            shape(cells[i], size, shaped_[i]);
            wrap(shaped_[i], width_ * kColumns[i] - 2 * kPad);
            most = std::max(most, shaped_[i].lines.size());
        }
        const double line = line_height(size);
        const double h = static_cast<double>(most) * line + 2 * kPad;
        if (!title && !whatever_height && y + h > height_) return std::nullopt;
        double x = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const Shaped& s = shaped_[i];
            const double w = width_ * kColumns[i];
            double line_y = y + kPad + baseline(size);
            for (const auto& [from, to] : s.lines) {
                // The tag number stands at the right of its column.
                const double indent = i == 0 ? w - 2 * kPad - s.width(from, to) : 0;
                add_text(sheet, s, from, to, x + kPad + indent, line_y, size, title);
                line_y += line;
            }
            x += w;
        }
        sheet.rules.push_back({0, y + h, width_, y + h, 0.4, kFrameGrey});
        return y + h;
    }

    SheetFont& font_;
    const SheetOptions& options_;
    double width_;
    double height_;
    std::array<Shaped, 5> shaped_;
    // The file name as elided for the room the header had last.
    std::vector<std::uint16_t> name_;
    double name_room_ = -1;
};

}  // namespace

std::optional<SheetFont> SheetFont::load() {
    SheetFont f;
    const QString family = QStringLiteral("IPAGothic");
    QFont qfont(family);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    f.raw_ = QRawFont::fromFont(qfont);
    // Without IPAGothic fontconfig offers another font, whose glyphs would
    // show the sheets' Japanese as boxes. A TrueType font has outlines
    // located by "loca" (its "glyf" is large and read once, for the subset).
    if (!f.raw_.isValid() || f.raw_.familyName() != family || f.table("loca").isEmpty())
        return std::nullopt;
    const QByteArray head = f.table("head");
    const QByteArray hhea = f.table("hhea");
    const QByteArray maxp = f.table("maxp");
    const QByteArray hmtx = f.table("hmtx");
    const unsigned glyphs = be16(maxp, 4);
    const unsigned metrics = be16(hhea, 34);
    f.units_per_em_ = static_cast<int>(be16(head, 18));
    for (std::size_t i = 0; i < f.box_.size(); ++i)
        f.box_[i] = static_cast<std::int16_t>(be16(head, 36 + 2 * static_cast<qsizetype>(i)));
    if (f.units_per_em_ <= 0 || glyphs == 0 || metrics == 0 || metrics > glyphs ||
        hmtx.size() < 4 * qsizetype{metrics})
        return std::nullopt;
    // Lines as far apart as Qt's metrics put them (the font's Windows ascent
    // and descent, over its typographic ones).
    QRawFont big = f.raw_;
    big.setPixelSize(1000);
    f.ascent_ = big.ascent() / 1000;
    f.descent_ = big.descent() / 1000;
    f.advances_.resize(glyphs);
    for (unsigned g = 0; g < glyphs; ++g)
        f.advances_[g] =
            static_cast<std::uint16_t>(be16(hmtx, 4 * qsizetype{std::min(g, metrics - 1)}));
    f.bmp_.assign(0x10000, 0);
    f.characters_.assign(glyphs, 0);
    return f;
}

std::uint16_t SheetFont::glyph(char32_t c) {
    if (c > 0x10FFFF) return 0;
    if (c < 0x10000 && bmp_[c] != 0) return static_cast<std::uint16_t>(bmp_[c] - 1);
    std::array<QChar, 2> chars;
    int n = 1;
    if (c >= 0x10000) {
        chars = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
        n = 2;
    } else {
        chars[0] = QChar(static_cast<char16_t>(c));
    }
    std::array<quint32, 2> found = {0, 0};
    int count = 2;
    if (!raw_.glyphIndexesForChars(chars.data(), n, found.data(), &count)) found[0] = 0;
    const std::uint16_t g = found[0] < advances_.size() ? static_cast<std::uint16_t>(found[0]) : 0;
    if (c < 0x10000) bmp_[c] = g + 1;
    if (characters_[g] == 0) characters_[g] = c;
    return g;
}

double SheetFont::advance(std::uint16_t glyph) const {
    return glyph < advances_.size() ? advances_[glyph] / static_cast<double>(units_per_em_) : 0;
}

char32_t SheetFont::character_of(std::uint16_t glyph) const {
    return glyph < characters_.size() ? characters_[glyph] : 0;
}

QByteArray SheetFont::table(const char tag[4]) const {
    return raw_.fontTable(tag);
}

std::u32string utf8_characters(std::string_view utf8) {
    std::u32string out;
    append_utf8_characters(utf8, out);
    return out;
}

void append_utf8_characters(std::string_view utf8, std::u32string& out) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int more = b < 0x80                ? 0
                   : b >= 0xC2 && b < 0xE0 ? 1
                   : b >= 0xE0 && b < 0xF0 ? 2
                   : b >= 0xF0 && b < 0xF5 ? 3
                                           : -1;
        char32_t c = more == 0 ? b : more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
        std::size_t j = i + 1;
        for (int k = 0; k < more; ++k, ++j) {
            if (j >= utf8.size() || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
                more = -1;
                break;
            }
            c = c << 6 | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        const bool bad = more < 0 || (more == 2 && c < 0x800) || (more == 3 && c < 0x10000) ||
                         (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF;
        out.push_back(bad ? U'\uFFFD' : c);
        i = bad ? i + 1 : j;
    }
}

std::vector<TagRow> tag_rows(const DocumentTables& doc, int page) {
    std::vector<TagRow> rows;
    for (int slot = 0; slot < kSlotsPerPage; ++slot) {
        const TagRecord& t = doc.tag(page, slot);
        if (t.tag_type == kTagFree) continue;
        const TagTypeInfo* type = tag_type_info(t.tag_type);
        TagRow r{slot,
                 type ? std::string(type->name) : "type " + std::to_string(t.tag_type),
                 device(t.in_dev_letter, t.in_dev_no),
                 device(t.out_dev_letter, t.out_dev_no),
                 {}};
        if (has_label(t.tag_type) && t.comment_no >= 0 && t.comment_no < kComments)
            r.comment = blanked_line_breaks(
                text_field_utf8(doc.comments[static_cast<std::size_t>(t.comment_no)]));
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<Sheet> lay_out_sheets(SheetFont& font, const DocumentTables& doc,
                                  std::span<const int> pages, const SheetOptions& options,
                                  double width, double height) {
    Layout layout(font, options, width, height);
    std::vector<Sheet> sheets;
    for (const int page : pages) {
        const std::vector<TagRow> rows = tag_rows(doc, page);
        std::size_t next = 0;
        bool continued = false;
        do {
            Sheet& sheet = sheets.emplace_back();
            sheet.page = page;
            sheet.continued = continued;
            double y = layout.header(sheet);
            if (!continued) y = layout.picture(sheet, y);
            // A continued sheet takes one row at least, so the sheets come to an end.
            next = layout.table(sheet, rows, next, y);
            continued = true;
        } while (next < rows.size());
    }
    return sheets;
}

}  // namespace kestrel
