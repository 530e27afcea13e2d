// Example exchanges of the MC protocol, written field by field from the
// protocol's public reference layouts (not from Kestrel's client code): the
// frame tests check that the client builds each request it can build and
// decodes each response to the listed values; the simulator tests send each
// request to kestrel-plcsim, in order, and expect the response byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests_common/bytes.h"

namespace kestrel {

enum class ExampleFrame { kAscii3E, kBinary3E, kAscii4E, kBinary4E, kFormat5 };

struct McExample {
    const char* name;  // the key the client-side tests use
    ExampleFrame frame;
    const char* request;           // ASCII code as characters; binary and format 5 (as on the
    const char* response;          // line, DLEs doubled) as hex pairs
    std::vector<uint16_t> words;   // what the response data decode to: words or bits
    std::vector<uint32_t> dwords;  // (one per point, 0 or 1), then double words
};

inline bool example_is_ascii(ExampleFrame f) {
    return f == ExampleFrame::kAscii3E || f == ExampleFrame::kAscii4E;
}

inline Bytes example_bytes(ExampleFrame f, std::string_view text) {
    return example_is_ascii(f) ? text_bytes(text) : hex_bytes(text);
}

// The memory the examples start from, as kestrel-plcsim options: D100..D102,
// and the bits M103, M106, M107 that the bit-read example reads.
inline const std::vector<std::string> kExamplePresets = {"--set", "D100=0x1234", "--set", "D101=2",
                                                         "--set", "D102=0xABCD", "--set", "M103=1",
                                                         "--set", "M106=1",      "--set", "M107=1"};

// The exchanges over TCP, in the order they run against one simulator (the
// writes change what the later reads see).
inline const std::vector<McExample>& mc_tcp_examples() {
    using F = ExampleFrame;
    static const std::vector<McExample> rows = {
        // Field by field: 3E binary, batch read in word units (0401/0000):
        // subheader 50 00, network 00, PC FF, I/O 03FF, station 00, length 12,
        // monitoring timer 0010, command, subcommand, D100 as 64 00 00 A8, 3 points.
        {"read D100 x3",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 64 00 00 A8 03 00",
         "D0 00 00 FF FF 03 00 08 00 00 00 34 12 02 00 CD AB",
         {0x1234, 0x0002, 0xABCD},
         {}},
        // The same in ASCII code: every number as upper-case hex digits, the
        // device as "D*" and six decimal digits; response data 4 digits a word.
        {"read D100 x3",
         F::kAscii3E,
         "500000FF03FF000018001004010000D*0001000003",
         "D00000FF03FF000010000012340002ABCD",
         {0x1234, 0x0002, 0xABCD},
         {}},
        // Reference example: batch read in bit units (0401/0001) of M100..M107;
        // ASCII gives one character a point, binary two points a byte, the
        // first in the high nibble.
        {"read bits M100 x8",
         F::kAscii3E,
         "500000FF03FF000018001004010001M*0001000008",
         "D00000FF03FF00000C000000010011",
         {0, 0, 0, 1, 0, 0, 1, 1},
         {}},
        {"read bits M100 x8",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 0C 00 10 00 01 04 01 00 64 00 00 90 08 00",
         "D0 00 00 FF FF 03 00 06 00 00 00 00 01 00 11",
         {0, 0, 0, 1, 0, 0, 1, 1},
         {}},
        // Reference layout: batch write in word units (1401/0000) of D200..D202,
        // the write data after the points; a write answers with no data.
        {"write D200 x3",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 12 00 10 00 01 14 00 00 C8 00 00 A8 03 00 95 19 02 12 30 11",
         "D0 00 00 FF FF 03 00 02 00 00 00",
         {},
         {}},
        {"write D200 x3",
         F::kAscii3E,
         "500000FF03FF000024001014010000D*000200000319951202"
         "1130",
         "D00000FF03FF0000040000",
         {},
         {}},
        // Batch write in bit units (1401/0001) of M110..M113 = 1, 0, 1, 1.
        {"write bits M110 x4",
         F::kAscii3E,
         "500000FF03FF00001C001014010001M*0001100004"
         "1011",
         "D00000FF03FF0000040000",
         {},
         {}},
        {"write bits M110 x4",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 0E 00 10 00 01 14 01 00 6E 00 00 90 04 00 10 11",
         "D0 00 00 FF FF 03 00 02 00 00 00",
         {},
         {}},
        // Reference layout: random read (0403/0000): word access points 2,
        // double-word access points 1, then the devices. M96 as a word is
        // M96..M111 (M103, M106, M107, M110 on: 0x4C80); D200 as a double word
        // is D201:D200.
        {"random read M96 D100 dword D200",
         F::kAscii3E,
         "500000FF03FF000028001004030000"
         "0201M*000096D*000100D*000200",
         "D00000FF03FF0000140000"
         "4C80123412021995",
         {0x4C80, 0x1234},
         {0x12021995}},
        {"random read M96 D100 dword D200",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 14 00 10 00 03 04 00 00 02 01 60 00 00 90 64 00 00 A8 C8 00 00 A8",
         "D0 00 00 FF FF 03 00 0A 00 00 00 80 4C 34 12 95 19 02 12",
         {0x4C80, 0x1234},
         {0x12021995}},
        // Reference layout: random write in word units (1402/0000): word access
        // points 1, double-word access points 1, each device followed by its data.
        {"random write D300 dword D302",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 16 00 10 00 02 14 00 00 01 01 2C 01 00 A8 50 05 2E 01 00 A8 78 56 "
         "34 12",
         "D0 00 00 FF FF 03 00 02 00 00 00",
         {},
         {}},
        // The same in ASCII code: the double word as 8 digits, high word first
        // (D313:D312 = 89AB:CDEF).
        {"random write D310 dword D312",
         F::kAscii3E,
         "500000FF03FF00002C001014020000"
         "0101D*0003101A2BD*00031289ABCDEF",
         "D00000FF03FF0000040000",
         {},
         {}},
        // Random write in bit units (1402/0001): points 2, each device followed
        // by 00 (off) or 01 (on).
        {"random write bits M50 Y2F",
         F::kAscii3E,
         "500000FF03FF000022001014020001"
         "02M*00005001Y*00002F01",
         "D00000FF03FF0000040000",
         {},
         {}},
        // In binary code each set/reset is one byte.
        {"random write bits M40 Y30",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 11 00 10 00 02 14 01 00 02 28 00 00 90 01 30 00 00 9D 01",
         "D0 00 00 FF FF 03 00 02 00 00 00",
         {},
         {}},
        // Reference layout: multiple-block batch read (0406/0000): word blocks 2,
        // bit blocks 1, each block a device and its points; the data of the
        // word blocks, then of the bit blocks, 16 bits a point.
        {"block read D300 x2 D302 x2 bits M48 x1",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 1A 00 10 00 06 04 00 00 02 01 2C 01 00 A8 02 00 2E 01 00 A8 02 00 "
         "30 00 00 90 01 00",
         "D0 00 00 FF FF 03 00 0C 00 00 00 50 05 00 00 78 56 34 12 04 00",
         {},
         {}},
        // Multiple-block batch write (1406/0000): each block's data after it.
        {"block write W100 x2 bits B0 x1",
         F::kAscii3E,
         "500000FF03FF000034001014060000"
         "0101W*00010000021234ABCDB*00000000018001",
         "D00000FF03FF0000040000",
         {},
         {}},
        {"block read W100 x2 bits B0 x1",
         F::kAscii3E,
         "500000FF03FF000028001004060000"
         "0101W*0001000002B*0000000001",
         "D00000FF03FF000010000012"
         "34ABCD8001",
         {},
         {}},
        // Multiple-block batch write in binary code: D320..D321 = 0102, 0304;
        // M64..M79 = 0005 (M64 and M66 on).
        {"block write D320 x2 bits M64 x1",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 1A 00 10 00 06 14 00 00 01 01 40 01 00 A8 02 00 02 01 04 03 "
         "40 00 00 90 01 00 05 00",
         "D0 00 00 FF FF 03 00 02 00 00 00",
         {},
         {}},
        // Reference layout: CPU model name read (0101/0000), no request data;
        // 16 characters of model name, then the model code.
        {"cpu model",
         F::kAscii3E,
         "500000FF03FF00000C001001010000",
         "D00000FF03FF0000180000Q03UDECPU       0268",
         {},
         {}},
        {"cpu model",
         F::kBinary3E,
         "50 00 00 FF FF 03 00 06 00 10 00 01 01 00 00",
         "D0 00 00 FF FF 03 00 14 00 00 00 51 30 33 55 44 45 43 50 55 20 20 20 20 20 20 20 68 02",
         {},
         {}},
        // Reference layout: 4E frame: subheader 54 00, the serial number, a
        // reserved 00 00, then the 3E fields; the response (D4 00) echoes the
        // serial number.
        {"read D100 x1",
         F::kBinary4E,
         "54 00 34 12 00 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 64 00 00 A8 01 00",
         "D4 00 34 12 00 00 00 FF FF 03 00 04 00 00 00 34 12",
         {0x1234},
         {}},
        {"read D100 x1",
         F::kAscii4E,
         "5400ABCD000000FF03FF000018001004010000D*0001000001",
         "D400ABCD000000FF03FF00000800001234",
         {0x1234},
         {}},
        // Error response: the end code, then the request's network, PC, I/O and
        // station numbers, command and subcommand (9 bytes / 18 characters).
        {"read beyond D",
         F::kBinary4E,
         "54 00 35 12 00 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 FF 3F 00 A8 02 00",
         "D4 00 35 12 00 00 00 FF FF 03 00 0B 00 56 C0 00 FF FF 03 00 01 04 00 00",
         {},
         {}},
        // Every other command in a 4E frame, each serial number echoed. Bit
        // units, an odd count: the last byte's low nibble is 0 (M64, M66 on).
        {"read bits M64 x3",
         F::kBinary4E,
         "54 00 36 12 00 00 00 FF FF 03 00 0C 00 10 00 01 04 01 00 40 00 00 90 03 00",
         "D4 00 36 12 00 00 00 FF FF 03 00 04 00 00 00 10 10",
         {1, 0, 1},
         {}},
        {"write bits M70 x3",
         F::kAscii4E,
         "5400ABCE000000FF03FF00001B001014010001M*0000700003"
         "101",
         "D400ABCE000000FF03FF0000040000",
         {},
         {}},
        {"write D330 x2",
         F::kBinary4E,
         "54 00 37 12 00 00 00 FF FF 03 00 10 00 10 00 01 14 00 00 4A 01 00 A8 02 00 EF BE 42 00",
         "D4 00 37 12 00 00 00 FF FF 03 00 02 00 00 00",
         {},
         {}},
        // What the writes above left: M64..M79 = 0145 (M64, M66, M70, M72),
        // D310 = 1A2B, D330 = BEEF, D313:D312 = 89ABCDEF.
        {"random read M64 D310 D330 dword D312",
         F::kAscii4E,
         "5400ABCF000000FF03FF000030001004030000"
         "0301M*000064D*000310D*000330D*000312",
         "D400ABCF000000FF03FF0000180000"
         "01451A2BBEEF89ABCDEF",
         {0x0145, 0x1A2B, 0xBEEF},
         {0x89ABCDEF}},
        // M73 on, Y30 (on since the 3E write) off.
        {"random write bits M73 Y30",
         F::kBinary4E,
         "54 00 38 12 00 00 00 FF FF 03 00 11 00 10 00 02 14 01 00 02 49 00 00 90 01 "
         "30 00 00 9D 00",
         "D4 00 38 12 00 00 00 FF FF 03 00 02 00 00 00",
         {},
         {}},
        {"random write D340 dword D342",
         F::kAscii4E,
         "5400ABD0000000FF03FF00002C001014020000"
         "0101D*0003400007D*00034200C0FFEE",
         "D400ABD0000000FF03FF0000040000",
         {},
         {}},
        // Word blocks only: the bit block count is 00.
        {"block write D344 x1 W110 x2",
         F::kAscii4E,
         "5400ABD1000000FF03FF000034001014060000"
         "0200D*00034400010102W*00011000025A5AA5A5",
         "D400ABD1000000FF03FF0000040000",
         {},
         {}},
        // Reads back the 3E and 4E writes: D320..D321, D340..D344, W110..W111,
        // then M64..M79 (M73 now on too), Y30..Y3F (all off), M32..M47 (M40).
        {"block read D320 x2 D340 x5 W110 x2 bits M64 Y30 M32 x1",
         F::kBinary4E,
         "54 00 39 12 00 00 00 FF FF 03 00 2C 00 10 00 06 04 00 00 03 03 40 01 00 A8 02 00 "
         "54 01 00 A8 05 00 10 01 00 B4 02 00 "
         "40 00 00 90 01 00 30 00 00 9D 01 00 20 00 00 90 01 00",
         "D4 00 39 12 00 00 00 FF FF 03 00 1A 00 00 00 02 01 04 03 07 00 00 00 EE FF C0 00 02 01 "
         "5A 5A A5 A5 45 03 00 00 00 01",
         {},
         {}},
        {"cpu model",
         F::kBinary4E,
         "54 00 3A 12 00 00 00 FF FF 03 00 06 00 10 00 01 01 00 00",
         "D4 00 3A 12 00 00 00 FF FF 03 00 14 00 00 00 "
         "51 30 33 55 44 45 43 50 55 20 20 20 20 20 20 20 68 02",
         {},
         {}},
        {"unknown command",
         F::kAscii3E,
         "500000FF03FF000018001009990000D*0000000001",
         "D00000FF03FF000016C05900FF03FF0009990000",
         {},
         {}},
    };
    return rows;
}

// The exchanges in format 5, on a serial line, in order.
inline const std::vector<McExample>& mc_format5_examples() {
    using F = ExampleFrame;
    static const std::vector<McExample> rows = {
        // Reference layout: format 5 (4C frame): DLE STX, number of data bytes,
        // frame ID F8, station, network, PC, I/O, module station, self-station,
        // command, subcommand, request data, DLE ETX. The response carries the
        // response ID code FF FF before its end code.
        {"read D100 x3",
         F::kFormat5,
         "10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 64 00 00 A8 03 00 10 03",
         "10 02 12 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 34 12 02 00 CD AB 10 03",
         {0x1234, 0x0002, 0xABCD},
         {}},
        // Word write of 0x1010 to D0: each 0x10 of the data goes on the line
        // twice. The request counts the doubled bytes (Kestrel's client does)...
        {"write D0 0x1010",
         F::kFormat5,
         "10 02 16 00 F8 00 00 FF FF 03 00 00 01 14 00 00 00 00 00 A8 01 00 10 10 10 10 10 03",
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 10 03",
         {},
         {}},
        // ... or counts the data before doubling, as other clients may: both are answered.
        {"write D0 0x1010, undoubled count",
         F::kFormat5,
         "10 02 14 00 F8 00 00 FF FF 03 00 00 01 14 00 00 00 00 00 A8 01 00 10 10 10 10 10 03",
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 10 03",
         {},
         {}},
        // Reading it back: 14 bytes of data before doubling, whatever the line carries.
        {"read D0 x1",
         F::kFormat5,
         "10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 00 00 00 A8 01 00 10 03",
         "10 02 0E 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 10 10 10 10 10 03",
         {0x1010},
         {}},
        // Bit units in format 5 as in binary code; a count of 16 is itself doubled.
        {"read bits M100 x8",
         F::kFormat5,
         "10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 01 00 64 00 00 90 08 00 10 03",
         "10 02 10 10 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 00 01 00 11 10 03",
         {0, 0, 0, 1, 0, 0, 1, 1},
         {}},
        // Bit units written: M110..M113 = 1, 0, 1, 1 as 10 11, its DLE doubled
        // and counted, as Kestrel's client counts it.
        {"write bits M110 x4",
         F::kFormat5,
         "10 02 15 00 F8 00 00 FF FF 03 00 00 01 14 01 00 6E 00 00 90 04 00 10 10 11 10 03",
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 10 03",
         {},
         {}},
        // Random write in word units: D300 = 0550, D201:D200 = 12021995.
        {"random write D300 dword D200",
         F::kFormat5,
         "10 02 1C 00 F8 00 00 FF FF 03 00 00 "
         "02 14 00 00 01 01 2C 01 00 A8 50 05 C8 00 00 A8 95 19 02 12 10 03",
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 10 03",
         {},
         {}},
        {"random write bits M50 Y2F",
         F::kFormat5,
         "10 02 17 00 F8 00 00 FF FF 03 00 00 02 14 01 00 02 32 00 00 90 01 2F 00 00 9D 01 10 03",
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 10 03",
         {},
         {}},
        // M96..M111 = 4C80 with M110 written above.
        {"random read M96 D100 dword D200",
         F::kFormat5,
         "10 02 1A 00 F8 00 00 FF FF 03 00 00 "
         "03 04 00 00 02 01 60 00 00 90 64 00 00 A8 C8 00 00 A8 10 03",
         "10 02 14 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 80 4C 34 12 95 19 02 12 10 03",
         {0x4C80, 0x1234},
         {0x12021995}},
        {"block write W100 x2 bits B0 x1",
         F::kFormat5,
         "10 02 20 00 F8 00 00 FF FF 03 00 00 "
         "06 14 00 00 01 01 00 01 00 B4 02 00 34 12 CD AB 00 00 00 A0 01 00 01 80 10 03",
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 10 03",
         {},
         {}},
        // One word block, two bit blocks: M48..M63 = 0004 (M50).
        {"block read W100 x2 bits B0 x1 M48 x1",
         F::kFormat5,
         "10 02 20 00 F8 00 00 FF FF 03 00 00 "
         "06 04 00 00 01 02 00 01 00 B4 02 00 00 00 00 A0 01 00 30 00 00 90 01 00 10 03",
         "10 02 14 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 34 12 CD AB 01 80 04 00 10 03",
         {},
         {}},
        {"cpu model",
         F::kFormat5,
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 01 01 00 00 10 03",
         "10 02 1E 00 F8 00 00 FF FF 03 00 00 "
         "FF FF 00 00 51 30 33 55 44 45 43 50 55 20 20 20 20 20 20 20 68 02 10 03",
         {},
         {}},
        // A refused request: the end code after FF FF, no data.
        {"unknown command",
         F::kFormat5,
         "10 02 12 00 F8 00 00 FF FF 03 00 00 99 09 00 00 00 00 00 A8 01 00 10 03",
         "10 02 0C 00 F8 00 00 FF FF 03 00 00 FF FF 59 C0 10 03",
         {},
         {}},
    };
    return rows;
}

}  // namespace kestrel
