// Requests and responses of the 3E frames (ASCII and binary) and of format 5,
// byte for byte. The rows come from the protocol's worked examples; a few
// derived rows (marked) cover the other write kinds and the broken responses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "plc/exchange_text.h"
#include "plc/frames_3e.h"
#include "plc/frames_batch.h"
#include "plc/frames_format5.h"
#include "plc/image_store.h"
#include "plc/mc_link.h"
#include "tests_common/bytes.h"
#include "tests_common/mc_examples.h"
#include "tests_common/write_requests.h"

namespace kestrel {
namespace {

// Parses device text and dereferences the result without a check, so every text handed to it here
// must be one parse_device accepts.
DeviceField dev(const char* text) {
    return *parse_device(text);
}

// A device field holding exactly these seven characters, as a tag may.
DeviceField field_as_typed(const char* seven) {
    // Copies exactly bytes.size() characters straight from the literal and skips parse_device, so
    // the characters reach the encoders as typed. The caller must therefore pass at least that
    // many characters, such as the seven of "D00001A".
    DeviceField f;
    std::memcpy(f.bytes.data(), seven, f.bytes.size());
    return f;
}

// Adds the bit entries, then the words, then the double words. The add_ calls apply the plan's
// caps and drop entries that cannot be framed (see RandomReadCaps), so the plan can hold fewer
// entries than it was given.
RandomReadPlan plan_of(std::initializer_list<BitReadEntry> bits,
                       std::initializer_list<const char*> words,
                       std::initializer_list<const char*> dwords) {
    RandomReadPlan p;
    for (const auto& b : bits)
        p.add_bit(b);
    for (const char* w : words)
        p.add_word(dev(w));
    for (const char* d : dwords)
        p.add_dword(dev(d));
    return p;
}

// Both the encoding rows and the image test use this layout, so they agree on the block order.
BlockReadPlan three_blocks() {
    BlockReadPlan p;
    // W is numbered in hex, so W100 here is image word 0x100 in DecodedValuesLandInTheImages.
    p.word_blocks = {{*frame_device(dev("D0")), 4}, {*frame_device(dev("W100")), 2}};
    // The bit block names M word 8. The frames show it as device 128 (8 × 16): "M*000128" in ASCII
    // and 80 00 00 in binary.
    p.bit_blocks = {{*bit_entry_device({'M', 8}), 1}};
    return p;
}

// One request in the three framings; an empty expectation is not checked.
struct RequestRow {
    // Handed to SCOPED_TRACE, so a failing check names its row.
    const char* what;
    // Called twice, once with kAscii and once with kBinary, both times into the same buffer. It
    // may be null only when both 3E expectations are empty.
    std::function<int32_t(FrameCode, RequestBuffer&)> encode_3e;
    // May be null only when format5 is empty.
    std::function<int32_t(RequestBuffer&)> encode_f5;
    std::string ascii;
    // Hex with spaces. Both sides go through hex_bytes and hex_text before comparing, so spacing
    // does not matter.
    std::string binary;
    std::string format5;
};

TEST(Frames, RequestsByteForByte) {
    const RequestRow rows[] = {
        {"batch read of D100, 20 words",
         [](FrameCode c, RequestBuffer& o) {
             // 20 points appear as "0014" in ASCII and 14 00 in binary. D100 is "000100" as text
             // but 64 00 00 in binary (100 = 0x64), so D is numbered in decimal.
             return encode_batch_read_3e(c, {dev("D100"), 20}, o);
         },
         [](RequestBuffer& o) {
             // The format5 frame sits between 10 02 and 10 03. It ends with the same command and
             // device bytes as the binary 3E frame.
             return encode_batch_read_f5({dev("D100"), 20}, o);
         },
         "500000FF03FF000018001004010000D*0001000014",
         "50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 64 00 00 A8 14 00",
         "10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 64 00 00 A8 14 00 10 03"},
        // Derived: a bit letter's head is rounded down to a multiple of 16.
        {"batch read of M5, 20 words (the monitor's entry)",
         [](FrameCode c, RequestBuffer& o) {
             // The head M5 becomes M0, so the device number is "000000" in ASCII and 00 00 00 in
             // binary.
             return encode_batch_read_3e(c, {dev("M5"), 20}, o);
         },
         [](RequestBuffer& o) {
             return encode_batch_read_f5({dev("M5"), 20}, o);
         },
         "500000FF03FF000018001004010000M*0000000014",
         "50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 00 00 00 90 14 00", ""},
        {"bit write of M10 on",
         [](FrameCode c, RequestBuffer& o) {
             // The ASCII frame sends one point ("0001") and then a single digit for the bit, here
             // "1".
             return encode_batch_write_3e(c, bit_write("M10", true), o);
         },
         nullptr, "500000FF03FF000019001014010001M*00001000011",
         "50 00 00 FF FF 03 00 0D 00 10 00 01 14 01 00 0A 00 00 90 01 00 11", ""},
        {"bit write of M16 on: its device number carries a DLE",
         [](FrameCode c, RequestBuffer& o) {
             // M16 is device number 0x10, so format5 doubles that byte to 10 10. Both 3E
             // expectations are empty, so only format5 is checked here.
             return encode_batch_write_3e(c, bit_write("M16", true), o);
         },
         [](RequestBuffer& o) { return encode_batch_write_f5(bit_write("M16", true), o); }, "", "",
         "10 02 14 00 F8 00 00 FF FF 03 00 00 01 14 01 00 10 10 00 00 90 01 00 11 10 03"},
        // Derived: a bit write of "0" sends off.
        {"bit write of Y1F off",
         [](FrameCode c, RequestBuffer& o) {
             // Y is numbered in hex: Y1F stays "00001F" in ASCII and becomes 1F 00 00 in binary.
             // Off is sent as "0" in ASCII and 00 in binary.
             return encode_batch_write_3e(c, bit_write("Y1F", false), o);
         },
         nullptr, "500000FF03FF000019001014010001Y*00001F00010",
         "50 00 00 FF FF 03 00 0D 00 10 00 01 14 01 00 1F 00 00 9D 01 00 00", ""},
        {"double-word write of high 2, low 1 to D0",
         [](FrameCode c, RequestBuffer& o) {
             // 0x20001 is sent as two points, low word 0001 first and high word 0002 second. In
             // binary that is 01 00 02 00.
             return encode_batch_write_3e(c, dword_write("D0", 0x20001), o);
         },
         nullptr, "500000FF03FF000020001014010000D*000000000200010002",
         "50 00 00 FF FF 03 00 10 00 10 00 01 14 00 00 00 00 00 A8 02 00 01 00 02 00", ""},
        {"word write of 0x1010 to D0: both data bytes doubled",
         [](FrameCode c, RequestBuffer& o) {
             // Only format5 doubles. ASCII carries "1010" and binary carries 10 10 unchanged,
             // while format5 sends 10 10 10 10.
             return encode_batch_write_3e(c, word_write("D0", 0x1010), o);
         },
         [](RequestBuffer& o) { return encode_batch_write_f5(word_write("D0", 0x1010), o); },
         "500000FF03FF00001C001014010000D*0000000001"
         "1010",
         "50 00 00 FF FF 03 00 0E 00 10 00 01 14 00 00 00 00 00 A8 01 00 10 10",
         "10 02 16 00 F8 00 00 FF FF 03 00 00 01 14 00 00 00 00 00 A8 01 00 10 10 10 10 10 03"},
        {"character write of ABC: 2 words, the last high byte the terminating 0",
         [](FrameCode c, RequestBuffer& o) {
             // Words are packed low byte first. "ABC" plus its terminating 0 makes words 0x4241
             // and 0x0043. ASCII prints each word high digits first; binary carries 41 42 43 00.
             return encode_batch_write_3e(c, char_write("W10", "ABC"), o);
         },
         nullptr, "500000FF03FF000020001014010000W*000010000242410043",
         "50 00 00 FF FF 03 00 10 00 10 00 01 14 00 00 10 00 00 B4 02 00 41 42 43 00", ""},
        {"random read of X word 2 and D5",
         [](FrameCode c, RequestBuffer& o) {
             // The bit entry X word 2 is device 32 = 0x20, which appears as "X*000020" and 20 00
             // 00. The counts read 02 words (the X word and D5) and 00 double words.
             return encode_random_read_3e(c, plan_of({{'X', 2}}, {"D5"}, {}), o);
         },
         nullptr, "500000FF03FF0000200010040300000200X*000020D*000005",
         "50 00 00 FF FF 03 00 10 00 10 00 03 04 00 00 02 00 20 00 00 9C 05 00 00 A8", ""},
        {"random read of Y word 2 and the double word D10",
         [](FrameCode c, RequestBuffer& o) {
             return encode_random_read_3e(c, plan_of({{'Y', 2}}, {}, {"D10"}), o);
         },
         [](RequestBuffer& o) {
             // One word entry and one double word, counted as 01 01. Y word 2 is device 0x20, so
             // nothing needs doubling.
             return encode_random_read_f5(plan_of({{'Y', 2}}, {}, {"D10"}), o);
         },
         "", "",
         "10 02 16 00 F8 00 00 FF FF 03 00 00 03 04 00 00 01 01 20 00 00 9D 0A 00 00 A8 10 03"},
        // ASCII code sends the number text as typed (the PLC judges it); binary
        // code sends the number read up to the first non-digit.
        {"batch read of a D field holding 00001A",
         [](FrameCode c, RequestBuffer& o) {
             // ASCII passes "00001A" through unchanged. Binary stops reading at 'A', gets 1, and
             // sends 01 00 00.
             return encode_batch_read_3e(c, {field_as_typed("D00001A"), 1}, o);
         },
         nullptr, "500000FF03FF000018001004010000D*00001A0001",
         "50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 01 00 00 A8 01 00", ""},
        {"random read of the word D00001A and the double word W00001f",
         [](FrameCode c, RequestBuffer& o) {
             // The plan is built directly rather than through dev(), which would parse the text.
             // Both typed numbers go out verbatim, lower-case f included.
             RandomReadPlan p;
             p.add_word(field_as_typed("D00001A"));
             p.add_dword(field_as_typed("W00001f"));
             return encode_random_read_3e(c, p, o);
         },
         nullptr, "500000FF03FF0000200010040300000101D*00001AW*00001f", "", ""},
        {"word write of 7 to D00001A",
         [](FrameCode c, RequestBuffer& o) {
             // Starts from a parsed write and swaps in the typed field, so only the device text
             // differs from a normal word write.
             WriteRequest w = word_write("D0", 7);
             w.device = field_as_typed("D00001A");
             return encode_batch_write_3e(c, w, o);
         },
         nullptr, "500000FF03FF00001C001014010000D*00001A00010007", "", ""},
        {"random read of Y word 1 (device number 10 00 00) and D10", nullptr,
         [](RequestBuffer& o) {
             // Y word 1 is device 16 = 0x10, so format5 doubles it to 10 10 00 00 9D.
             return encode_random_read_f5(plan_of({{'Y', 1}}, {}, {"D10"}), o);
         },
         "", "",
         "10 02 17 00 F8 00 00 FF FF 03 00 00 03 04 00 00 01 01 10 10 00 00 9D 0A 00 00 A8 10 03"},
        // Derived: word blocks first, then bit blocks, each a device and its words.
        {"multiple-block read of D0 ×4, W100 ×2 and the M word from M128",
         [](FrameCode c, RequestBuffer& o) { return encode_block_read_3e(c, three_blocks(), o); },
         [](RequestBuffer& o) { return encode_block_read_f5(three_blocks(), o); },
         "500000FF03FF0000340010040600000201D*0000000004W*0001000002M*0001280001",
         "50 00 00 FF FF 03 00 1A 00 10 00 06 04 00 00 02 01 00 00 00 A8 04 00 00 01 00 B4 02 00 "
         "80 00 00 90 01 00",
         "10 02 20 00 F8 00 00 FF FF 03 00 00 06 04 00 00 02 01 00 00 00 A8 04 00 00 01 00 B4 02 "
         "00 80 00 00 90 01 00 10 03"},
    };
    // out is reused across framings and compared whole. Each encode must therefore replace the
    // earlier bytes rather than append to them.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RequestBuffer out;
        if (!row.ascii.empty()) {
            // An ASSERT failure returns from the whole test function, so a broken encoder hides
            // the rows after it.
            ASSERT_EQ(row.encode_3e(FrameCode::kAscii, out), kResultOk);
            EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.begin() + out.size), row.ascii);
        }
        if (!row.binary.empty()) {
            ASSERT_EQ(row.encode_3e(FrameCode::kBinary, out), kResultOk);
            EXPECT_EQ(hex_text(out.view()), hex_text(hex_bytes(row.binary)));
        }
        if (!row.format5.empty()) {
            ASSERT_EQ(row.encode_f5(out), kResultOk);
            EXPECT_EQ(hex_text(out.view()), hex_text(hex_bytes(row.format5)));
        }
    }
}

TEST(Frames, CharacterWritesCarryEveryByteAsTwoDigits) {
    // Shift-JIS bytes above 0x7F, an even length (no terminator word), and empty text.
    RequestBuffer out;
    // The three bytes make two words, 0xA082 and 0x005A. The terminating 0 fills the high byte of
    // the second word.
    ASSERT_EQ(encode_batch_write_3e(FrameCode::kAscii, char_write("D0", "\x82\xa0Z"), out),
              kResultOk);
    // Offset 38 skips 18 characters through the length field, 12 more command characters, and the
    // 8-character device "D*000000". It lands on the points "0002", followed by one four-digit
    // word per two bytes.
    EXPECT_EQ(std::string(out.bytes.begin() + 38, out.bytes.begin() + out.size), "0002A082005A");
    ASSERT_EQ(encode_batch_write_3e(FrameCode::kBinary, char_write("D0", "ABCD"), out), kResultOk);
    // The binary write header before the points is 19 bytes long. The four characters fill two
    // words exactly, with no terminator word.
    EXPECT_EQ(hex_text(out.view().subspan(19)), "02 00 41 42 43 44");
    ASSERT_EQ(encode_batch_write_3e(FrameCode::kAscii, char_write("D0", ""), out), kResultOk);
    // Empty text adds no data words, leaving only the 38 characters before the points and the
    // 4-character points field.
    EXPECT_EQ(out.size, 42u);
    // 255 characters: 128 words, the largest write.
    WriteRequest full = char_write("D0", "");
    // The 255 characters plus a terminating byte make 256 bytes, which is 128 words of four ASCII
    // digits each: 42 + 512 = 554.
    std::memset(full.text.data(), 'x', 255);
    ASSERT_EQ(encode_batch_write_3e(FrameCode::kAscii, full, out), kResultOk);
    EXPECT_EQ(out.size, 42u + 4 * 128);
}

TEST(Frames, RequestsThatCannotBeFramedAreRefused) {
    RequestBuffer out;
    WriteRequest unknown = word_write("D0", 1);
    // Replacing the letter with 'Z' gives a device that both the 3E and the format5 encoder
    // refuse.
    unknown.device.bytes[0] = 'Z';
    EXPECT_EQ(encode_batch_write_3e(FrameCode::kAscii, unknown, out), kResultBadRequest);
    EXPECT_EQ(encode_batch_write_f5(unknown, out), kResultBadRequest);
    WriteRequest bad_kind = word_write("D0", 1);
    // A write kind the encoder does not accept.
    bad_kind.req_kind = 7;
    EXPECT_EQ(encode_batch_write_3e(FrameCode::kBinary, bad_kind, out), kResultBadRequest);
    // One point past kMaxBatchReadPoints is enough to be refused.
    EXPECT_EQ(encode_batch_read_3e(FrameCode::kBinary, {dev("D0"), kMaxBatchReadPoints + 1}, out),
              kResultBadRequest);
    // out is shared by all four calls. A zero size after the last refusal shows that a refused
    // encode leaves no bytes behind.
    EXPECT_EQ(out.size, 0u);
}

TEST(Frames, RandomReadCaps) {
    RandomReadPlan p;
    // 99 bit entries leave room for one word entry: 100 word access points.
    for (uint32_t i = 0; i < 120; ++i)
        p.add_bit({'M', i});
    // Only one of the five words is kept. It is the 100th word access point after the 99 bit
    // entries.
    for (int i = 0; i < 5; ++i)
        p.add_word(DeviceField::of('D', i));
    // Double words stop at 99, separately from the bit and word cap.
    for (int i = 0; i < 120; ++i)
        p.add_dword(DeviceField::of('D', 1000 + 2 * i));
    EXPECT_EQ(p.bits.size(), 99u);
    EXPECT_EQ(p.words.size(), 1u);
    EXPECT_EQ(p.dwords.size(), 99u);

    RandomReadPlan words_only;
    for (int i = 0; i < 120; ++i)
        words_only.add_word(DeviceField::of('W', i));
    // 120 words alone stop at 99 word points.
    EXPECT_EQ(words_only.word_points(), 99u);

    // Entries that cannot be framed are skipped, not sent with a made-up code.
    RandomReadPlan odd;
    // add_bit reports a refusal as false and stores nothing.
    EXPECT_FALSE(odd.add_bit({'Z', 1}));
    // 0x10000000 needs more than the six hex digits a device number has.
    EXPECT_FALSE(odd.add_bit({'D', 0x10000000}));  // beyond six digits
    EXPECT_TRUE(odd.empty());

    // The largest request fits: 199 devices, 1626 characters.
    RequestBuffer out;
    // The plan holds 99 bits, 1 word and 99 double words, 199 devices in all. At 8 characters each
    // plus 16 fixed characters, that is 1608 = 0x648 after the length field. Adding the 18
    // characters before it gives 1626.
    ASSERT_EQ(encode_random_read_3e(FrameCode::kAscii, p, out), kResultOk);
    EXPECT_EQ(out.size, 1626u);
    // Characters 14 to 17 are the length field.
    EXPECT_EQ(std::string(out.bytes.begin() + 14, out.bytes.begin() + 18), "0648");  // 16 + 8 × 199
    // The same full plan must also be encodable in format5; only success is checked.
    ASSERT_EQ(encode_random_read_f5(p, out), kResultOk);
}

// One response and what it must give.
struct ResponseRow {
    const char* what;
    FrameCode code;
    std::string bytes;  // ASCII text, or hex for binary
    // The request type and the word and double-word counts the decoder checks the response
    // against.
    Expected expected;
    // The result code the decoder must return; 0 means success.
    int32_t result;
    // The end code taken from the response, or 0 when there is none.
    uint16_t end_code;
    std::vector<uint16_t> words;
    std::vector<uint32_t> dwords;
};

TEST(Frames, ResponsesChecksAndDecoding) {
    // read2 expects two words, random expects one word and one double word, and write expects no
    // data.
    const Expected read2{RequestType::kBatchRead, 2, 0};
    const Expected write{RequestType::kBatchWrite, 0, 0};
    const Expected random{RequestType::kRandomRead, 1, 1};
    const FrameCode A = FrameCode::kAscii, B = FrameCode::kBinary;
    // ASCII hex may be lower case. An ASCII double word "00020001" reads as 0x00020001, while
    // binary carries it low word first as 01 00 02 00. Binary 51 C0 is little-endian 0xC051. The
    // same end code yields a different result on a read than on a write.
    const ResponseRow rows[] = {
        {"ASCII batch read, lower-case hex",
         A,
         "D00000FF03FF00000C00001234abCD",
         read2,
         0,
         0,
         {0x1234, 0xABCD},
         {}},
        {"binary batch read",
         B,
         "D0 00 00 FF FF 03 00 06 00 00 00 34 12 CD AB",
         read2,
         0,
         0,
         {0x1234, 0xABCD},
         {}},
        {"ASCII random read: a bit word and a double word",
         A,
         "D00000FF03FF0000100000000800020001",
         random,
         0,
         0,
         {0x0008},
         {0x00020001}},
        {"binary random read",
         B,
         "D0 00 00 FF FF 03 00 08 00 00 00 08 00 01 00 02 00",
         random,
         0,
         0,
         {0x0008},
         {0x00020001}},
        {"ASCII end code C059 on a read",
         A,
         "D00000FF03FF000016C05900FF03FF000401000000",
         read2,
         6,
         0xC059,
         {},
         {}},
        {"ASCII end code C059 on a write",
         A,
         "D00000FF03FF000016C05900FF03FF001401000000",
         write,
         25,
         0xC059,
         {},
         {}},
        {"binary end code 51 C0",
         B,
         "D0 00 00 FF FF 03 00 0B 00 51 C0 00 FF FF 03 00 01 04 00 00",
         read2,
         6,
         0xC051,
         {},
         {}},
        {"binary end code on a write",
         B,
         "D0 00 00 FF FF 03 00 02 00 51 C0",
         write,
         25,
         0xC051,
         {},
         {}},
        {"ASCII write completes", A, "D00000FF03FF0000040000", write, 0, 0, {}, {}},
        {"ASCII read: station not 00", A, "D00000FF03FF01000C00001234ABCD", read2, 4, 0, {}, {}},
        {"ASCII read: PC number not FF", A, "D00000FE03FF00000C00001234ABCD", read2, 5, 0, {}, {}},
        {"ASCII write: station not 00 reports 3", A, "D00000FF03FF010004C059", write, 3, 0, {}, {}},
        {"ASCII write: PC number not FF reports 4",
         A,
         "D00000FE03FF0000040000",
         write,
         4,
         0,
         {},
         {}},
        {"ASCII: station is checked before PC number",
         A,
         "D00000FE03FF01000C00001234ABCD",
         read2,
         4,
         0,
         {},
         {}},
        {"binary write: station not 0", B, "D0 00 00 FF FF 03 05 02 00 00 00", write, 4, 0, {}, {}},
        {"binary write: PC number not FF",
         B,
         "D0 00 00 00 FF 03 00 02 00 00 00",
         write,
         5,
         0,
         {},
         {}},
        {"ASCII read answered with one word of two",
         A,
         "D00000FF03FF000008000012 34",
         read2,
         7,
         0,
         {},
         {}},
        {"binary read answered with one word of two",
         B,
         "D0 00 00 FF FF 03 00 04 00 00 00 34 12",
         read2,
         7,
         0,
         {},
         {}},
        {"binary response cut inside its header",
         B,
         "D0 00 00 FF FF 03 00 01 00 00",
         read2,
         7,
         0,
         {},
         {}},
        {"ASCII response without an end code", A, "D00000FF03FF00000000", write, 7, 0, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // ASCII rows may hold spaces only to aid reading. They are erased, so the text length
        // matches the frame.
        Bytes bytes = row.code == A ? text_bytes(row.bytes) : hex_bytes(row.bytes);
        if (row.code == A) std::erase(bytes, ' ');
        ResponseValues values;
        const Checked c = decode_response_3e(row.code, bytes, row.expected, values);
        EXPECT_EQ(c.result, row.result);
        EXPECT_EQ(c.end_code, row.end_code);
        // Only the first word_count entries are compared; the rest of the fixed array does not
        // count.
        EXPECT_EQ(
            std::vector<uint16_t>(values.words.begin(), values.words.begin() + values.word_count),
            row.words);
        EXPECT_EQ(std::vector<uint32_t>(values.dwords.begin(),
                                        values.dwords.begin() + values.dword_count),
                  row.dwords);
    }
}

TEST(Frames, ResponseLengthGathersWholeResponses) {
    // 30 characters: 18 through the length field "000C", then the 12 characters that length
    // announces (end code 0000 and two words).
    const Bytes ascii = text_bytes("D00000FF03FF00000C00001234ABCD");
    // Cut 17 ends inside the length field, 18 right after it, and 29 one character short.
    for (std::size_t cut : {0ul, 5ul, 17ul, 18ul, 29ul}) {
        EXPECT_EQ(scan_response_3e(FrameCode::kAscii, std::span(ascii).first(cut)).status,
                  FrameScan::kIncomplete)
            << cut;
    }
    Bytes more = ascii;
    // One byte of a following response is appended.
    more.push_back('D');
    const FrameScan whole = scan_response_3e(FrameCode::kAscii, more);
    EXPECT_EQ(whole.status, FrameScan::kComplete);
    // The length stays 30, so the trailing 'D' is left for the next scan.
    EXPECT_EQ(whole.length, ascii.size());
    // A length no response can have: noise, not a frame to wait for.
    EXPECT_EQ(scan_response_3e(FrameCode::kAscii, text_bytes("ZZZZZZZZZZZZZZZZZZZZ")).status,
              FrameScan::kMalformed);
    // A binary length field of FF FF (65535) is also reported as malformed rather than incomplete.
    EXPECT_EQ(
        scan_response_3e(FrameCode::kBinary, hex_bytes("D0 00 00 FF FF 03 00 FF FF 00")).status,
        FrameScan::kMalformed);
}

TEST(Frames, Format5ResponsesChecksAndDecoding) {
    const Expected read2{RequestType::kBatchRead, 2, 0};
    const Expected write{RequestType::kBatchWrite, 0, 0};
    // In the doubled-DLE row, 10 10 20 undoubles to 10 20, so the first word is 0x2010. The end
    // code bytes 56 C0 read as 0xC056. The last row still scans as complete but is too short to
    // decode, giving 7.
    struct Row {
        const char* what;
        const char* wire;
        Expected expected;
        int32_t result;
        uint16_t end_code;
        std::vector<uint16_t> words;
    } rows[] = {
        {"batch read of 2 words",
         "10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 34 12 CD AB 10 03",
         read2,
         0,
         0,
         {0x1234, 0xABCD}},
        {"a doubled DLE in the data is one byte",
         "10 02 13 00 F8 00 00 FF FF 03 00 00 01 04 00 00 10 10 20 CD AB 10 03",
         read2,
         0,
         0,
         {0x2010, 0xABCD}},
        {"station not 0", "10 02 0E 00 F8 01 00 FF FF 03 00 00 01 14 00 00 10 03", write, 4, 0, {}},
        {"PC number not FF",
         "10 02 0E 00 F8 00 00 FE FF 03 00 00 01 14 00 00 10 03",
         write,
         5,
         0,
         {}},
        {"end code on a read",
         "10 02 0E 00 F8 00 00 FF FF 03 00 00 01 04 56 C0 10 03",
         read2,
         6,
         0xC056,
         {}},
        {"end code on a write",
         "10 02 0E 00 F8 00 00 FF FF 03 00 00 01 14 56 C0 10 03",
         write,
         25,
         0xC056,
         {}},
        {"write completes",
         "10 02 0E 00 F8 00 00 FF FF 03 00 00 01 14 00 00 10 03",
         write,
         0,
         0,
         {}},
        {"one word of two",
         "10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 34 12 10 03",
         read2,
         7,
         0,
         {}},
        {"a frame too short for its header", "10 02 04 00 F8 00 10 03", write, 7, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes wire = hex_bytes(row.wire);
        // A response is scanned first, then undoubled, and only then decoded. decode_response_f5
        // takes the undoubled frame.
        const FrameScan scan = scan_response_f5(wire);
        ASSERT_EQ(scan.status, FrameScan::kComplete);
        // Each row is exactly one whole frame with no noise around it.
        ASSERT_EQ(scan.length, wire.size());
        ResponseBuffer frame;
        undouble_dle(wire, frame);
        ResponseValues values;
        const Checked c = decode_response_f5(frame.view(), row.expected, values);
        EXPECT_EQ(c.result, row.result);
        EXPECT_EQ(c.end_code, row.end_code);
        EXPECT_EQ(
            std::vector<uint16_t>(values.words.begin(), values.words.begin() + values.word_count),
            row.words);
    }
}

TEST(Frames, DleDoublingBothWays) {
    struct Row {
        const char* frame;  // as built, number of data bytes before doubling
        const char* wire;
    } rows[] = {
        {"10 02 13 00 F8 00 00 FF FF 03 00 00 01 14 01 00 10 00 00 90 01 00 11 10 03",
         "10 02 14 00 F8 00 00 FF FF 03 00 00 01 14 01 00 10 10 00 00 90 01 00 11 10 03"},
        {"10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 64 00 00 A8 14 00 10 03",
         "10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 64 00 00 A8 14 00 10 03"},
        // A number of data bytes that is itself 0x10 is doubled but counts only the body.
        {"10 02 10 00 F8 10 00 FF FF 03 00 00 01 14 00 00 00 00 00 A8 01 00 10 03",
         "10 02 11 00 F8 10 10 00 FF FF 03 00 00 01 14 00 00 00 00 00 A8 01 00 10 03"},
        {"10 02 0F 00 F8 00 00 FF FF 03 00 00 01 14 00 00 00 00 00 A8 01 00 10 03",
         "10 02 0F 00 F8 00 00 FF FF 03 00 00 01 14 00 00 00 00 00 A8 01 00 10 03"},
    };
    for (const auto& row : rows) {
        const Bytes frame = hex_bytes(row.frame), wire = hex_bytes(row.wire);
        RequestBuffer doubled;
        // Row one doubles the 0x10 device byte in the body, and the count goes from 0x13 to 0x14.
        // Row three doubles the 0x10 at byte 5, and the count goes from 0x10 to 0x11 without being
        // doubled itself. Rows two and four carry no 0x10 in the body and pass unchanged.
        double_dle(frame, doubled);
        EXPECT_EQ(hex_text(doubled.view()), hex_text(wire));
        ResponseBuffer back;
        undouble_dle(wire, back);
        // Undoubling restores every byte but the count, which says what the line carried.
        ASSERT_EQ(back.size, frame.size());
        // The comparison skips the first four bytes, 10 02 and the two count bytes, because back
        // keeps the count from the wire.
        EXPECT_EQ(hex_text(back.view().subspan(4)), hex_text(std::span(frame).subspan(4)));
    }
    // The count field holding a DLE: 272 = 0x0110 (a character write of 127 words).
    WriteRequest w = char_write("D0", "");
    // 254 characters is an even length, so there is no terminator word and the write holds 127
    // words.
    std::memset(w.text.data(), 'a', 254);
    RequestBuffer out;
    ASSERT_EQ(encode_batch_write_f5(w, out), kResultOk);
    // The count 0x0110 goes low byte first as 10 01. Its 0x10 byte is doubled, giving 10 10 01.
    EXPECT_EQ(hex_text(out.view().first(5)), "10 02 10 10 01");
}

TEST(Frames, Format5ScanSkipsNoiseAndWaitsForTheEnd) {
    const Bytes noisy = hex_bytes("00 5A 10 02 0E 00 F8 00 00 FF FF 03 00 00 01 14 00 00 10 03 77");
    const FrameScan s = scan_response_f5(noisy);
    EXPECT_EQ(s.status, FrameScan::kComplete);
    // The two noise bytes before 10 02 are skipped.
    EXPECT_EQ(s.begin, 2u);
    // The 18 bytes run from 10 02 through 10 03; the trailing 77 is left out.
    EXPECT_EQ(s.length, 18u);
    // A doubled DLE followed by ETX is data, not the end.
    EXPECT_EQ(scan_response_f5(hex_bytes("10 02 0E 00 10 10 03")).status, FrameScan::kIncomplete);
    // A final lone 10 could start 10 03 or a doubled byte, so the scan waits.
    EXPECT_EQ(scan_response_f5(hex_bytes("10 02 0E 00 10")).status, FrameScan::kIncomplete);
    // A second 10 02 inside an open frame makes it malformed.
    EXPECT_EQ(scan_response_f5(hex_bytes("10 02 0E 00 10 02 10 03")).status, FrameScan::kMalformed);
    const FrameScan junk = scan_response_f5(hex_bytes("01 02 03 10"));
    // No 10 02 is present, so the scan is still waiting.
    EXPECT_EQ(junk.status, FrameScan::kIncomplete);
    // begin points at the last byte, so the next scan can start from the lone 10.
    EXPECT_EQ(junk.begin, 3u);  // the lone DLE may open a frame
}

// What the client builds and expects for the shared examples it takes part in
// (tests_common/mc_examples.h): the request it must build byte for byte in the
// example's frame, and what its decoder must make of the response. Runs are
// decoded by the command line's batch decoder, the rest by the worker's.
struct ClientSide {
    const char* name;
    std::function<int32_t(const FrameForm&, RequestBuffer&)> encode;  // null: not built
    // The request type and counts passed to the worker's decoder; only the type is used when run
    // is set.
    Expected expected;
    // When set, the response goes to decode_batch_response with this run. nullopt selects the
    // worker's 3E or format5 decoder.
    std::optional<BatchRun> run;
    // The default expects success with no end code.
    int32_t result = kResultOk;
    uint16_t end_code = 0;
};

// 3E forms carry serial 0, and 4E forms carry the serial they are given. kFormat5 breaks out of
// the switch to the final return, which uses binary code.
FrameForm form_of(ExampleFrame f, uint16_t serial) {
    switch (f) {
        case ExampleFrame::kAscii3E:
            return {FrameKind::k3E, FrameCode::kAscii, 0};
        case ExampleFrame::kBinary3E:
            return {FrameKind::k3E, FrameCode::kBinary, 0};
        case ExampleFrame::kAscii4E:
            return {FrameKind::k4E, FrameCode::kAscii, serial};
        case ExampleFrame::kBinary4E:
            return {FrameKind::k4E, FrameCode::kBinary, serial};
        case ExampleFrame::kFormat5:
            break;
    }
    return {FrameKind::kFormat5, FrameCode::kBinary, 0};
}

// The worker's encoders in the frame of the form.
template <typename Arg>
std::function<int32_t(const FrameForm&, RequestBuffer&)> worker(
    PlcResult (*e3)(FrameCode, const Arg&, RequestBuffer&),
    PlcResult (*f5)(const Arg&, RequestBuffer&), Arg arg) {
    return [=](const FrameForm& f, RequestBuffer& o) {
        // Format5 forms call f5. Every other form, 4E included, calls e3 with the form's code
        // only, so the serial plays no part in these requests.
        return f.kind == FrameKind::kFormat5 ? f5(arg, o) : e3(f.code, arg, o);
    };
}

std::function<int32_t(const FrameForm&, RequestBuffer&)> batch(BatchRun run,
                                                               std::vector<uint16_t> values) {
    return [=](const FrameForm& f, RequestBuffer& o) {
        // An empty value list selects the read encoder. [=] copies the run and the values into the
        // closure.
        return values.empty() ? encode_batch_read(f, run, o)
                              : encode_batch_write(f, run, values, o);
    };
}

TEST(Frames, SharedExamplesBothWays) {
    const Expected write{RequestType::kBatchWrite, 0, 0};
    const Expected read{RequestType::kBatchRead, 0, 0};
    const BatchRun bits_m100{dev("M100"), true, 8};
    const BatchRun words_d200{dev("D200"), false, 3};
    const BatchRun bits_m110{dev("M110"), true, 4};
    const BatchRun word_d100{dev("D100"), false, 1};
    const BatchRun bits_m64{dev("M64"), true, 3};
    const BatchRun bits_m70{dev("M70"), true, 3};
    const BatchRun words_d330{dev("D330"), false, 2};
    // Each name must equal an example's name exactly, since matching is done by name.
    const ClientSide sides[] = {
        {"read D100 x3",
         worker(encode_batch_read_3e, encode_batch_read_f5, CharReadEntry{dev("D100"), 3}),
         {RequestType::kBatchRead, 3, 0}},
        {"random read M96 D100 dword D200",
         worker(encode_random_read_3e, encode_random_read_f5,
                plan_of({{'M', 6}}, {"D100"}, {"D200"})),
         {RequestType::kRandomRead, 2, 1}},
        {"write D0 0x1010",
         worker(encode_batch_write_3e, encode_batch_write_f5, word_write("D0", 0x1010)), write},
        {"read D0 x1",
         worker(encode_batch_read_3e, encode_batch_read_f5, CharReadEntry{dev("D0"), 1}),
         {RequestType::kBatchRead, 1, 0}},
        {"unknown command",
         nullptr,
         {RequestType::kBatchRead, 1, 0},
         std::nullopt,
         kResultReadEndCode,
         0xC059},
        {"read bits M100 x8", batch(bits_m100, {}), read, bits_m100},
        {"write D200 x3", batch(words_d200, {0x1995, 0x1202, 0x1130}), write, words_d200},
        {"write bits M110 x4", batch(bits_m110, {1, 0, 1, 1}), write, bits_m110},
        {"read D100 x1", batch(word_d100, {}), read, word_d100},
        {"read bits M64 x3", batch(bits_m64, {}), read, bits_m64},
        {"write bits M70 x3", batch(bits_m70, {1, 0, 1}), write, bits_m70},
        {"write D330 x2", batch(words_d330, {0xBEEF, 0x0042}), write, words_d330},
        {"read beyond D", nullptr, read, BatchRun{dev("D16383"), false, 2}, kResultReadEndCode,
         0xC056},
    };
    std::vector<McExample> examples = mc_tcp_examples();
    // The format5 examples are appended after the TCP ones, so both are searched.
    examples.insert(examples.end(), mc_format5_examples().begin(), mc_format5_examples().end());
    for (const ClientSide& side : sides) {
        SCOPED_TRACE(side.name);
        bool found = false;
        for (const McExample& e : examples) {
            if (std::string_view(e.name) != side.name) continue;
            found = true;
            // A 4E example's serial number is the one its request carries.
            const Bytes request = example_bytes(e.frame, e.request);
            // A binary 4E serial is bytes 2 and 3, low first (34 12 gives 0x1234). An ASCII 4E
            // serial is characters 4 to 7 read as hex. 3E and format5 use 0.
            const uint16_t serial =
                e.frame == ExampleFrame::kBinary4E
                    ? static_cast<uint16_t>(request[2] | request[3] << 8)
                : e.frame == ExampleFrame::kAscii4E
                    ? static_cast<uint16_t>(std::stoul(
                          std::string(request.begin() + 4, request.begin() + 8), nullptr, 16))
                    : 0;
            const FrameForm form = form_of(e.frame, serial);
            // A null encoder means the request is not built, and only the response is decoded.
            if (side.encode) {
                RequestBuffer out;
                ASSERT_EQ(side.encode(form, out), kResultOk);
                EXPECT_EQ(hex_text(out.view()), hex_text(request));
            }
            const Bytes wire = example_bytes(e.frame, e.response);
            Checked c;
            std::vector<uint16_t> words;
            std::vector<uint32_t> dwords;
            if (side.run) {
                // Each point is prefilled with 0xFFFF, so a point the decoder never writes shows
                // up instead of passing as 0.
                words.assign(side.run->points, 0xFFFF);
                c = decode_batch_response(form, wire, side.expected.type, *side.run, words);
                // Failed and write exchanges are compared as having produced no words.
                if (c.result != kResultOk || side.expected.type == RequestType::kBatchWrite)
                    words.clear();
            } else {
                ResponseValues values;
                if (form.kind == FrameKind::kFormat5) {
                    ResponseBuffer frame;
                    // Format5 responses are undoubled before decoding, as in
                    // Format5ResponsesChecksAndDecoding.
                    undouble_dle(wire, frame);
                    c = decode_response_f5(frame.view(), side.expected, values);
                } else {
                    c = decode_response_3e(form.code, wire, side.expected, values);
                }
                words.assign(values.words.begin(), values.words.begin() + values.word_count);
                dwords.assign(values.dwords.begin(), values.dwords.begin() + values.dword_count);
            }
            EXPECT_EQ(c.result, side.result);
            EXPECT_EQ(c.end_code, side.end_code);
            EXPECT_EQ(words, e.words);
            EXPECT_EQ(dwords, e.dwords);
        }
        // Catches a name that matched no example, which would otherwise check nothing.
        EXPECT_TRUE(found) << "no shared example of this name";
    }
}

TEST(Frames, FourEResponsesBelongToTheirRequest) {
    const BatchRun run{dev("D100"), false, 1};
    // The serial is 34 12 = 0x1234. The length 04 00 covers the end code and one word.
    const Bytes binary = hex_bytes("D4 00 34 12 00 00 00 FF FF 03 00 04 00 00 00 34 12");
    std::vector<uint16_t> values(1);
    // Another request's serial number: not this request's answer.
    const FrameForm other{FrameKind::k4E, FrameCode::kBinary, 0x1235};
    // A serial that differs by one is rejected as malformed.
    EXPECT_EQ(decode_batch_response(other, binary, RequestType::kBatchRead, run, values).result,
              kResultMalformed);
    const FrameForm ascii_other{FrameKind::k4E, FrameCode::kAscii, 0xABCE};
    // The response's "ABCD" does not match the form's 0xABCE.
    EXPECT_EQ(decode_batch_response(ascii_other, text_bytes("D400ABCD000000FF03FF00000800001234"),
                                    RequestType::kBatchRead, run, values)
                  .result,
              kResultMalformed);
    // "KR31" is no serial number, not even 4B31's.
    const FrameForm ascii_4b31{FrameKind::k4E, FrameCode::kAscii, 0x4B31};
    // K and R are not hex digits, so this text is rejected whatever the form's serial.
    EXPECT_EQ(decode_batch_response(ascii_4b31, text_bytes("D400KR31000000FF03FF00000800001234"),
                                    RequestType::kBatchRead, run, values)
                  .result,
              kResultMalformed);
    // The same response with "4B31" is accepted, which shows the serial is compared as hex text.
    EXPECT_EQ(decode_batch_response(ascii_4b31, text_bytes("D4004B31000000FF03FF00000800001234"),
                                    RequestType::kBatchRead, run, values)
                  .result,
              kResultOk);
    // The scan waits for the whole frame, its 4 extra bytes included.
    const FrameForm form{FrameKind::k4E, FrameCode::kBinary, 0x1234};
    // The frame is 17 bytes: 13 bytes through the length field and the 4 it announces. Cut 12 ends
    // inside the length field, and 16 is one byte short.
    for (std::size_t cut : {0ul, 3ul, 12ul, 16ul})
        EXPECT_EQ(scan_response(form, std::span(binary).first(cut)).status, FrameScan::kIncomplete)
            << cut;
    Bytes two = binary;
    two.insert(two.end(), binary.begin(), binary.end());
    // Two frames are placed back to back; the reported length of 17 stops at the first.
    const FrameScan whole = scan_response(form, two);
    EXPECT_EQ(whole.status, FrameScan::kComplete);
    EXPECT_EQ(whole.length, binary.size());
}

TEST(Frames, BatchRunsThatCannotBeFramedAreRefused) {
    // A default-constructed form; each row here fails before any frame is built.
    const FrameForm form;
    RequestBuffer out;
    const std::vector<uint16_t> two{1, 2};
    struct Row {
        const char* what;
        BatchRun run;
        std::vector<uint16_t> values;  // empty: a read
    } rows[] = {
        {"no points", {dev("D0"), false, 0}, {}},
        {"bit units on a word device", {dev("D0"), true, 1}, {}},
        {"more bits than one request carries", {dev("M0"), true, kMaxBatchBits + 1}, {}},
        {"more words than one read carries", {dev("D0"), false, kMaxBatchReadPoints + 1}, {}},
        {"values that are not one per point", {dev("D0"), false, 3}, two},
        {"a bit other than 0 or 1", {dev("M0"), true, 2}, {1, 2}},
        {"more words than one write carries",
         {dev("D0"), false, kMaxBatchWriteWords + 1},
         std::vector<uint16_t>(kMaxBatchWriteWords + 1, 7)},
    };
    // out is reused across the rows, and each refusal must leave it empty.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int32_t r = row.values.empty() ? encode_batch_read(form, row.run, out)
                                             : encode_batch_write(form, row.run, row.values, out);
        EXPECT_EQ(r, kResultBadRequest);
        EXPECT_EQ(out.size, 0u);
    }
    // The longest runs fit every frame and code.
    for (const FrameForm f : {FrameForm{FrameKind::k4E, FrameCode::kAscii, 1},
                              FrameForm{FrameKind::kFormat5, FrameCode::kBinary, 0}}) {
        // With every value 0x1010, format5 doubles every data byte, and the longest write still
        // fits there as well as in ASCII 4E.
        EXPECT_EQ(encode_batch_write(f, {dev("D0"), false, kMaxBatchWriteWords},
                                     std::vector<uint16_t>(kMaxBatchWriteWords, 0x1010), out),
                  kResultOk);
        EXPECT_EQ(encode_batch_write(f, {dev("M0"), true, kMaxBatchBits},
                                     std::vector<uint16_t>(kMaxBatchBits, 1), out),
                  kResultOk);
    }
}

TEST(Frames, DecodedValuesLandInTheImages) {
    // Untouched image words read 0, which the checks below rely on.
    auto plc = make_plc_shared();
    // Random read: bit entry M word 3, double word D10; ASCII data 0008 00020001.
    const RandomReadPlan plan = plan_of({{'M', 3}}, {"D5"}, {"D10"});
    ResponseValues v;
    // The length 0x14 = 20 covers end code 0000 plus 16 digits: 0008 (M word 3), 0007 (D5) and
    // 00020001 (the double word, high half first).
    const Bytes r = text_bytes(
        "D00000FF03FF000014000000080007"
        "00020001");
    ASSERT_EQ(decode_response_3e(FrameCode::kAscii, r, expected_of(plan), v).result, kResultOk);
    store_random_read(plc->images, plan, v);
    // 0x0008 is bit 3 of M word 3, which is M51 (3 × 16 + 3).
    EXPECT_EQ(plc->images.load('M', 3), 0x0008);  // M51 on
    EXPECT_EQ(plc->images.load('D', 5), 7);
    // The low half 1 goes to D10, and the high half 2 to D11.
    EXPECT_EQ(plc->images.load('D', 10), 1);
    EXPECT_EQ(plc->images.load('D', 11), 2);

    // Batch read of 20 words from M5 stores words 0 to 19 of "M".
    ResponseValues words;
    words.word_count = 20;
    for (int k = 0; k < 20; ++k)
        words.words[k] = static_cast<uint16_t>(100 + k);
    // The head M5 becomes word 0 of M, so the 20 values fill M words 0 to 19.
    store_batch_read(plc->images, {dev("M5"), 20}, words);
    EXPECT_EQ(plc->images.load('M', 0), 100);
    EXPECT_EQ(plc->images.load('M', 19), 119);
    // M word 20 lies past the run and keeps 0.
    EXPECT_EQ(plc->images.load('M', 20), 0);

    // A read that ends past the image stores what fits and never wraps to word 0.
    store_batch_read(plc->images, {dev("D16380"), 20}, words);
    EXPECT_EQ(plc->images.load('D', 16383), 103);
    EXPECT_EQ(plc->images.load('D', 0), 0);

    // Multiple-block read: the words block by block, word blocks first.
    auto fresh = make_plc_shared();
    ResponseValues blocks;
    blocks.word_count = 7;
    for (int k = 0; k < 7; ++k)
        blocks.words[k] = static_cast<uint16_t>(500 + k);
    // 7 words = 4 + 2 + 1, stored in block order: D0 to D3, W100 and W101, then the M block.
    store_block_read(fresh->images, three_blocks(), blocks);
    EXPECT_EQ(fresh->images.load('D', 0), 500);
    EXPECT_EQ(fresh->images.load('D', 3), 503);
    // W is numbered in hex, so W100 is image word 0x100.
    EXPECT_EQ(fresh->images.load('W', 0x100), 504);
    EXPECT_EQ(fresh->images.load('W', 0x101), 505);
    // The bit block from M128 is M word 8.
    EXPECT_EQ(fresh->images.load('M', 8), 506);
}

}  // namespace
}  // namespace kestrel
