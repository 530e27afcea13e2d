/*
 * Builds a TrueType font holding only chosen glyphs. The caller's `table` callback supplies the
 * tables of the whole font. The marked glyph set is widened by walking composite glyphs, then new
 * "glyf" and "loca" tables are rebuilt with every glyph number kept and each unused glyph given a
 * zero-length outline. The rebuilt tables and the chosen original tables are then packed into a
 * new font file with a table directory and per-table checksums. The big-endian readers return 0
 * past the end of their input, so truncated data reads as zeros.
 */
#include "canvas/font_subset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kestrel {

namespace {

// Reads a big-endian 16-bit value; gives 0 when the two bytes would run past the end (for example,
// at = size - 1).
std::uint32_t get16(std::string_view t, std::size_t at) {
    if (at + 2 > t.size()) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[at]) << 8 |
                                      static_cast<unsigned char>(t[at + 1]));
}

// Built from two 16-bit reads, so a value lying partly past the end keeps only its in-range half.
std::uint32_t get32(std::string_view t, std::size_t at) {
    return get16(t, at) << 16 | get16(t, at + 2);
}

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// Sums the data as big-endian 32-bit words, the last one padded with zero bytes, wrapping modulo
// 2^32; for example, the bytes 01 02 03 04 05 give 0x01020304 + 0x05000000.
std::uint32_t checksum(std::string_view data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// The glyphs a composite glyph is made of.
std::vector<std::uint32_t> components(std::string_view glyph) {
    std::vector<std::uint32_t> out;
    // Only a negative signed count in the first two bytes marks a composite glyph, whose component
    // records follow the 10-byte header.
    if (glyph.size() < 10 || static_cast<std::int16_t>(get16(glyph, 0)) >= 0) return out;
    constexpr std::uint32_t kWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXYScale = 0x0040,
                            kTwoByTwo = 0x0080;
    std::size_t at = 10;
    std::uint32_t flags = kMore;
    // Each record is flags and a glyph number (4 bytes), then two arguments of 2 or 4 bytes and an
    // optional scale of 2, 4 or 8 bytes; for example, flags 0x0021 move `at` on by 8. The loop
    // stops when the "more" flag is clear or the data runs out.
    while ((flags & kMore) && at + 4 <= glyph.size()) {
        flags = get16(glyph, at);
        out.push_back(get16(glyph, at + 2));
        at += 4 + ((flags & kWords) ? 4 : 2);
        at += (flags & kScale) ? 2 : (flags & kXYScale) ? 4 : (flags & kTwoByTwo) ? 8 : 0;
    }
    return out;
}

}  // namespace

std::string subset_truetype(const std::function<std::string_view(const char*)>& table,
                            std::vector<bool> used) {
    std::string head(table("head"));
    const std::string_view maxp = table("maxp");
    const std::string_view loca = table("loca");
    const std::string_view glyf = table("glyf");
    // 54 bytes of "head" reach the offset-format bytes at 50..51, and "maxp" must hold its glyph
    // count at offset 4.
    if (head.size() < 54 || maxp.size() < 6 || glyf.empty()) return {};
    const std::uint32_t glyphs = get16(maxp, 4);
    const bool long_offsets = get16(head, 50) != 0;
    // "loca" has glyphs + 1 entries of 4 or 2 bytes each; for example, 100 glyphs with short
    // offsets need 202 bytes.
    if (loca.size() < (glyphs + 1) * (long_offsets ? 4u : 2u)) return {};
    const auto offset = [&](std::uint32_t g) -> std::size_t {
        // A short entry stores half the byte offset, hence the doubling.
        return long_offsets ? get32(loca, 4 * g) : 2 * std::size_t{get16(loca, 2 * g)};
    };
    // Glyphs lie in order within the outlines; a damaged "loca" would leave a
    // subset without outlines, which no viewer can draw.
    for (std::uint32_t g = 0; g < glyphs; ++g)
        if (offset(g) > offset(g + 1)) return {};
    // Because the offsets never decrease, bounding the last one keeps every outline inside "glyf".
    if (offset(glyphs) > glyf.size()) return {};
    const auto outline = [&](std::uint32_t g) -> std::string_view {
        return glyf.substr(offset(g), offset(g + 1) - offset(g));
    };

    // Marks past the glyph count are dropped, and missing marks are added as unused.
    used.resize(glyphs, false);
    if (glyphs > 0) used[0] = true;  // .notdef stands in for a character the font lacks
    std::vector<std::uint32_t> pending;
    for (std::uint32_t g = 0; g < glyphs; ++g)
        if (used[g]) pending.push_back(g);
    // A depth-first closure over composite glyphs. A glyph is pushed only when it is first marked,
    // so each one is visited at most once, even when components refer to each other in a cycle.
    // Component numbers past the glyph count are ignored.
    while (!pending.empty()) {
        const std::uint32_t g = pending.back();
        pending.pop_back();
        for (const std::uint32_t part : components(outline(g))) {
            if (part < glyphs && !used[part]) {
                used[part] = true;
                pending.push_back(part);
            }
        }
    }

    std::string new_glyf;
    std::string new_loca;
    // Every glyph keeps its entry; an unused glyph gets the same offset as the next one, which
    // makes its outline empty.
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        put32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
        if (!used[g]) continue;
        new_glyf += outline(g);
        // Each outline is padded to 4 bytes so that every offset stays a multiple of 4; for
        // example, 13 bytes become 16.
        new_glyf.resize((new_glyf.size() + 3) & ~std::size_t{3}, '\0');
    }
    put32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
    head.replace(8, 4, std::string(4, '\0'));  // checkSumAdjustment, left at 0
    head[50] = 0;                              // indexToLocFormat: long offsets
    head[51] = 1;

    // Tables in tag order, as the directory lists them.
    std::vector<std::pair<std::string, std::string>> tables;
    for (const char* tag :
         {"OS/2", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {
        // A tag the whole font lacks gives empty data and is left out of the file.
        std::string data = std::string(tag) == "glyf"   ? std::move(new_glyf)
                           : std::string(tag) == "loca" ? std::move(new_loca)
                           : std::string(tag) == "head" ? head
                                                        : std::string(table(tag));
        if (!data.empty()) tables.emplace_back(tag, std::move(data));
    }
    for (const char* needed : {"hhea", "hmtx"})
        if (std::none_of(tables.begin(), tables.end(),
                         [&](const auto& t) { return t.first == needed; }))
            return {};

    std::string out;
    const auto count = static_cast<std::uint32_t>(tables.size());
    // Finds the largest power of two not above the table count. For 10 tables this gives power 8
    // and log2 3, so the two fields written below are 128 and 160 - 128 = 32.
    std::uint32_t power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, power * 16);
    put16(out, log2);
    put16(out, count * 16 - power * 16);
    // Table data starts after the 12-byte header and one 16-byte entry per table. Each offset then
    // grows by the table's size rounded up to 4, which matches the padding written below.
    std::size_t at = 12 + 16 * tables.size();
    for (const auto& [tag, data] : tables) {
        // Every listed tag is 4 characters long, filling its directory slot exactly.
        out += tag;
        put32(out, checksum(data));
        put32(out, static_cast<std::uint32_t>(at));
        put32(out, static_cast<std::uint32_t>(data.size()));
        at += (data.size() + 3) & ~std::size_t{3};
    }
    for (const auto& t : tables) {
        out += t.second;
        out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
    }
    return out;
}

}  // namespace kestrel
