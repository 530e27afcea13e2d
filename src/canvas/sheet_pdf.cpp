/*
 * Writes laid-out sheets as a PDF file. Each sheet becomes a page object with one content stream
 * and, when it has a picture, an image XObject of the painted page with PNG predictors. While
 * drawing, Content marks every glyph the sheets use in a vector shared by all pages. Once every
 * page is out, that vector picks the TrueType subset, its width array, its ToUnicode map and its
 * subset tag. PdfFile buffers the bytes and records each object's offset as it begins. The font,
 * pages, catalog and info objects have fixed numbers below kFirstFree, so pages can refer to them
 * before they are written.
 */
#include "canvas/sheet_pdf.h"

#include <zlib.h>

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "canvas/font_subset.h"
#include "canvas/png_file.h"

namespace kestrel {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Four capital hex digits, highest first, of the low 16 bits of v: 0x1F4 gives "01F4".
void hex16(std::string& out, unsigned v) {
    out += kHex[v >> 12 & 15];
    out += kHex[v >> 8 & 15];
    out += kHex[v >> 4 & 15];
    out += kHex[v & 15];
}

// 24 bytes hold any long long: at most 19 digits and a sign.
void integer(std::string& out, long long v) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, end);
}

// A number with at most two decimals, as PDF wants it (no exponent).
void number(std::string& out, double v) {
    // The value is rounded to hundredths before the sign is taken, so a tiny negative such as
    // -0.004 rounds to 0 and prints "0", never "-0". Trailing zero decimals are dropped: 12.345
    // gives 1235 and "12.35", 3.10 gives 310 and "3.1", 7.0 gives "7".
    long long n = std::llround(v * 100);
    if (n < 0) {
        out += '-';
        n = -n;
    }
    integer(out, n / 100);
    const int cents = static_cast<int>(n % 100);
    if (cents != 0) {
        out += '.';
        out += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) out += static_cast<char>('0' + cents % 10);
    }
}

std::string deflated(std::string_view data, int level) {
    // compressBound is zlib's worst-case size; the buffer shrinks to what compress2 produced, and
    // any zlib error gives an empty string.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Text as UTF-16BE with its byte order mark, in hex: any file name goes in
// without escapes.
std::string utf16_hex(const QString& text) {
    std::string out = "<FEFF";
    // Each QChar is one UTF-16 unit, so a character beyond the BMP already arrives as its two
    // surrogates.
    for (const QChar c : text)
        hex16(out, c.unicode());
    return out + ">";
}

// The map from glyphs back to characters, for text copied out of the file.
std::string to_unicode(const SheetFont& font, const std::vector<bool>& used) {
    std::vector<std::string> entries;
    for (std::size_t g = 0; g < used.size(); ++g) {
        if (!used[g]) continue;
        char32_t c = font.character_of(static_cast<std::uint16_t>(g));
        // Glyph 0 (.notdef) and glyphs whose character was never recorded copy out as U+FFFD.
        if (g == 0 || c == 0) c = U'\uFFFD';
        std::string e = "<";
        hex16(e, static_cast<unsigned>(g));
        e += "> <";
        // A character beyond the BMP is written as its surrogate pair: U+10400 gives 0x400 after
        // the subtraction, so D801 and DC00.
        if (c >= 0x10000) {
            hex16(e, 0xD800 + ((c - 0x10000) >> 10));
            hex16(e, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            hex16(e, c);
        }
        entries.push_back(e + ">\n");
    }
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A CMap section holds at most 100 entries, so 250 used glyphs make sections of 100, 100 and
    // 50.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        integer(out, static_cast<long long>(n));
        out += " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k)
            out += entries[k];
        out += "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The file goes out to the device in pieces of about a megabyte, a picture's
// bytes straight from where they were packed.
class PdfFile {
  public:
    explicit PdfFile(QIODevice& device) : device_(device) {
        // The second line's bytes above 127 mark the file as binary. Slots below kFirstFree are
        // kept for the fixed objects, so new_object numbers from 9 on.
        out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        offsets_.resize(kFirstFree, 0);
    }

    int new_object() {
        // The offset stays 0 until begin records it, so each number taken has to be written before
        // finish.
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size()) - 1;
    }

    void object(int id, std::string_view body) {
        begin(id);
        out_ += body;
        out_ += "\nendobj\n";
        flush_when_full();
    }

    // A stream object; `dict` holds the entries besides /Length.
    void stream(int id, std::string_view dict, std::string_view data) {
        begin(id);
        out_ += "<< ";
        out_ += dict;
        out_ += " /Length ";
        integer(out_, static_cast<long long>(data.size()));
        out_ += " >>\nstream\n";
        // A large stream body, such as a picture, skips the buffer. Flushing first keeps its
        // dictionary ahead of it in the file.
        if (data.size() > kPiece) {
            flush();
            write(data);
        } else {
            out_ += data;
        }
        out_ += "\nendstream\nendobj\n";
        flush_when_full();
    }

    // The cross-reference table and the trailer; false when a write failed.
    bool finish(int root, int info) {
        // startxref must give the table's own offset, taken before anything of it is buffered.
        const std::size_t xref = position();
        out_ += "xref\n0 ";
        integer(out_, static_cast<long long>(offsets_.size()));
        // Entry 0 is the head of the free list, as the xref format requires.
        out_ += "\n0000000000 65535 f \n";
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            char line[21];
            // Each entry is exactly 20 bytes: ten digits, space, five digits, space, n, space,
            // newline. The 21st byte of the buffer only holds snprintf's terminating null.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[i]);
            out_.append(line, 20);
        }
        out_ += "trailer\n<< /Size ";
        integer(out_, static_cast<long long>(offsets_.size()));
        out_ += " /Root " + ref(root) + " /Info " + ref(info) + " >>\nstartxref\n";
        integer(out_, static_cast<long long>(xref));
        out_ += "\n%%EOF\n";
        flush();
        // False if any write came up short. After the first failure no further bytes reach the
        // device, though positions still advance.
        return ok_;
    }

    static std::string ref(int id) { return std::to_string(id) + " 0 R"; }

    // Numbers of the objects written last, known from the start.
    static constexpr int kCatalog = 1, kPages = 2, kInfo = 3, kFont = 4, kCidFont = 5,
                         kDescriptor = 6, kFontFile = 7, kToUnicode = 8, kFirstFree = 9;

  private:
    static constexpr std::size_t kPiece = 1 << 20;

    // The offset in the file that the next buffered byte will have.
    std::size_t position() const { return written_ + out_.size(); }

    void begin(int id) {
        offsets_[static_cast<std::size_t>(id)] = position();
        integer(out_, id);
        out_ += " 0 obj\n";
    }

    void write(std::string_view data) {
        ok_ = ok_ && device_.write(data.data(), static_cast<qint64>(data.size())) ==
                         static_cast<qint64>(data.size());
        written_ += data.size();
    }

    void flush() {
        write(out_);
        out_.clear();
    }

    void flush_when_full() {
        if (out_.size() > kPiece) flush();
    }

    QIODevice& device_;
    std::string out_;
    std::size_t written_ = 0;
    bool ok_ = true;
    std::vector<std::size_t> offsets_;
};

// A sheet's drawing operators, in PDF's coordinates (points, upwards from
// the sheet's bottom left corner).
class Content {
  public:
    Content(const SheetFont& font, std::vector<bool>& used) : font_(font), used_(used) {}

    // The returned text lives in out_ and is overwritten by the next draw. Shading, picture and
    // rules come before the text, so text is painted over them.
    const std::string& draw(const Sheet& sheet) {
        out_.clear();
        stroke_grey_ = 0;  // each content stream starts from PDF's defaults
        line_width_ = 1;
        if (sheet.shading) {
            const SheetRect& r = *sheet.shading;
            grey_fill(kShadingGrey);
            rect(r);
            out_ += " re f\n";
        }
        if (sheet.picture) {
            const SheetRect& r = *sheet.picture;
            // cm maps the unit square onto the picture's rectangle. Its origin is the rectangle's
            // bottom edge, since PDF's y grows upward. /P is the name the page's resources give
            // the image.
            out_ += "q ";
            number(out_, r.w);
            out_ += " 0 0 ";
            number(out_, r.h);
            out_ += ' ';
            number(out_, x(r.x));
            out_ += ' ';
            number(out_, y(r.y + r.h));
            out_ += " cm /P Do Q\n";
            stroke(kFrameGrey, kFrameWidth);
            rect(r);
            out_ += " re S\n";
        }
        for (const SheetRule& r : sheet.rules) {
            stroke(r.grey, r.width);
            point(r.x1, r.y1);
            out_ += " m ";
            point(r.x2, r.y2);
            out_ += " l S\n";
        }
        // Text is filled black. Bold text is also stroked black, at the width set when bold
        // begins.
        grey_fill(0);
        stroke(0, line_width_);
        out_ += "BT\n";
        double size = -1;
        bool bold = false;
        // Td moves are relative to the last line start. Positions are rounded to hundredths first
        // and differences are taken on those integers, so rounding never accumulates. For x 10.004
        // then 20.006: 1000, then 2001, so Td 10 then 10.01.
        long long at_x = 0, at_y = 0;  // the last line's start, in hundredths of a point
        for (const SheetText& t : sheet.texts) {
            if (t.count == 0) continue;
            // size starts at -1, so the first drawn text always sets the font.
            if (t.size != size) {
                size = t.size;
                out_ += "/F ";
                number(out_, size);
                out_ += " Tf\n";
            }
            if (t.bold != bold) {
                bold = t.bold;
                // Render mode 2 fills and strokes. A 10-point bold text gets a stroke of 0.33.
                if (bold) {
                    line_width_ = bold_stroke(t.size);
                    number(out_, line_width_);
                    out_ += " w 2 Tr\n";
                } else {
                    out_ += "0 Tr\n";
                }
            }
            const long long to_x = std::llround(x(t.x) * 100);
            const long long to_y = std::llround(y(t.y) * 100);
            number(out_, static_cast<double>(to_x - at_x) / 100);
            out_ += ' ';
            number(out_, static_cast<double>(to_y - at_y) / 100);
            out_ += " Td <";
            at_x = to_x;
            at_y = to_y;
            // With Identity-H each glyph is a two-byte code, its glyph number. Marking it includes
            // it in the subset, widths and ToUnicode map.
            for (const std::uint16_t g : sheet.glyphs_of(t)) {
                hex16(out_, g);
                used_[g] = true;
            }
            out_ += "> Tj\n";
        }
        out_ += "ET\n";
        return out_;
    }

  private:
    // Sheet coordinates run from the printable area's top left. These add the margin and flip y to
    // points up from the A4 page's bottom.
    static double x(double v) { return kSheetMargin + v; }
    static double y(double v) { return kA4Height - kSheetMargin - v; }

    void point(double px, double py) {
        number(out_, x(px));
        out_ += ' ';
        number(out_, y(py));
    }

    void rect(const SheetRect& r) {
        // re wants the lower left corner, which is the rectangle's bottom edge in sheet terms.
        point(r.x, r.y + r.h);
        out_ += ' ';
        number(out_, r.w);
        out_ += ' ';
        number(out_, r.h);
    }

    void grey_fill(int level) {
        number(out_, level / 255.0);
        out_ += " g\n";
    }

    void stroke(int level, double width) {
        // G and w are written only when they change, and the line always ends.
        if (level != stroke_grey_) {
            stroke_grey_ = level;
            number(out_, level / 255.0);
            out_ += " G ";
        }
        if (width != line_width_) {
            line_width_ = width;
            number(out_, width);
            out_ += " w";
        }
        out_ += '\n';
    }

    const SheetFont& font_;
    std::vector<bool>& used_;
    std::string out_;
    int stroke_grey_ = 0;
    double line_width_ = 1;
};

// The glyphs' widths in thousandths of an em, runs of neighbours together.
std::string widths(const SheetFont& font, const std::vector<bool>& used) {
    std::string out = "[";
    // Each run of consecutive used glyphs becomes "first [w1 w2 ...]". Used glyphs 3, 4, 5 and 9
    // give "[3 [a b c ] 9 [d ] ]". Each width is the advance in ems times 1000, rounded.
    for (std::size_t g = 0; g < used.size(); ++g) {
        if (!used[g]) continue;
        integer(out, static_cast<long long>(g));
        out += " [";
        for (; g < used.size() && used[g]; ++g) {
            integer(out, std::llround(font.advance(static_cast<std::uint16_t>(g)) * 1000));
            out += ' ';
        }
        out += "] ";
    }
    return out + "]";
}

// Six capitals naming this subset of the font, as PDF asks of a subset.
std::string subset_tag(const std::vector<bool>& used) {
    // A 32-bit FNV-1a-style hash over the used glyph numbers, so the same glyph set always gets
    // the same tag. The hash is read as six base-26 letters, lowest first.
    std::uint32_t h = 2166136261u;
    for (std::size_t g = 0; g < used.size(); ++g)
        if (used[g]) h = (h ^ static_cast<std::uint32_t>(g)) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i, h /= 26)
        tag += static_cast<char>('A' + h % 26);
    return tag;
}

}  // namespace

bool write_sheets_pdf(QIODevice& device, SheetFont& font, std::span<const Sheet> sheets,
                      PageRenderer& renderer, bool numbers, const QString& title) {
    PdfFile pdf(device);
    // One flag per glyph of the font, filled in by Content as pages are drawn.
    std::vector<bool> used(static_cast<std::size_t>(font.glyph_count()), false);
    Content content(font, used);
    std::string kids;
    // Cleared but not freed, so later pictures reuse its capacity.
    std::vector<std::uint8_t> packed;  // a picture's bytes, the room kept from page to page
    const std::string media =
        "/MediaBox [0 0 " + std::to_string(kA4Width) + " " + std::to_string(kA4Height) + "]";
    for (const Sheet& sheet : sheets) {
        // Page and contents numbers are taken before the picture's. Writing order does not matter,
        // since each object's offset is recorded as it begins.
        const int page = pdf.new_object();
        const int contents = pdf.new_object();
        std::string resources = "/Font << /F " + PdfFile::ref(PdfFile::kFont) + " >>";
        if (sheet.picture) {
            const QImage& image = renderer.paint(sheet.page, numbers);
            packed.clear();
            deflate_image_rows(image, packed);
            const int picture = pdf.new_object();
            pdf.stream(
                picture,
                "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width()) +
                    " /Height " + std::to_string(image.height()) +
                    " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                    "/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 "
                    "/Columns " +
                    std::to_string(image.width()) + " >>",
                std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
            resources += " /XObject << /P " + PdfFile::ref(picture) + " >>";
        }
        pdf.stream(contents, "", content.draw(sheet));
        pdf.object(page, "<< /Type /Page /Parent " + PdfFile::ref(PdfFile::kPages) + " " + media +
                             " /Resources << " + resources + " >> /Contents " +
                             PdfFile::ref(contents) + " >>");
        kids += PdfFile::ref(page) + " ";
    }

    // Each table's bytes stay alive here, because the string_view handed to subset_truetype points
    // into them. Map nodes do not move as others are added.
    std::map<std::string, QByteArray> held;
    const std::string file = subset_truetype(
        [&](const char* tag) -> std::string_view {
            const QByteArray& t = held[tag] = font.table(tag);
            return {t.constData(), static_cast<std::size_t>(t.size())};
        },
        used);
    // Here false comes back before finish, so no cross-reference table is written.
    if (file.empty()) return false;
    const std::string name = "/" + subset_tag(used) + "+IPAGothic";
    // Font units to thousandths of an em: with 2048 units per em, -1000 gives lround(-488.28) =
    // -488.
    const auto em = [&font](double units) {
        return std::to_string(std::lround(units * 1000 / font.units_per_em()));
    };
    const std::array<std::int16_t, 4>& box = font.box();
    pdf.object(PdfFile::kFont, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                                   " /Encoding /Identity-H /DescendantFonts [" +
                                   PdfFile::ref(PdfFile::kCidFont) + "] /ToUnicode " +
                                   PdfFile::ref(PdfFile::kToUnicode) + " >>");
    pdf.object(PdfFile::kCidFont,
               "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                   " /FontDescriptor " +
                   PdfFile::ref(PdfFile::kDescriptor) + " /CIDToGIDMap /Identity /W " +
                   widths(font, used) + " >>");
    // Ascent and descent are already in ems, so they only scale by 1000. The cap height reuses the
    // ascent.
    const std::string ascent = std::to_string(std::lround(font.ascent() * 1000));
    pdf.object(PdfFile::kDescriptor,
               "<< /Type /FontDescriptor /FontName " + name + " /Flags 4 /FontBBox [" + em(box[0]) +
                   " " + em(box[1]) + " " + em(box[2]) + " " + em(box[3]) +
                   "] /ItalicAngle 0 /Ascent " + ascent + " /Descent -" +
                   std::to_string(std::lround(font.descent() * 1000)) + " /CapHeight " + ascent +
                   " /StemV 80 /FontFile2 " + PdfFile::ref(PdfFile::kFontFile) + " >>");
    // /Length1 is the subset's size before deflating, as FontFile2 asks.
    pdf.stream(PdfFile::kFontFile, "/Filter /FlateDecode /Length1 " + std::to_string(file.size()),
               deflated(file, 1));
    pdf.stream(PdfFile::kToUnicode, "", to_unicode(font, used));
    pdf.object(PdfFile::kPages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                    std::to_string(sheets.size()) + " >>");
    pdf.object(PdfFile::kCatalog,
               "<< /Type /Catalog /Pages " + PdfFile::ref(PdfFile::kPages) + " >>");
    const std::string date =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    pdf.object(PdfFile::kInfo,
               "<< /Title " + utf16_hex(title) +
                   " /Creator (Kestrel) /Producer (Kestrel) /CreationDate (D:" + date + "Z) >>");
    return pdf.finish(PdfFile::kCatalog, PdfFile::kInfo);
}

}  // namespace kestrel
