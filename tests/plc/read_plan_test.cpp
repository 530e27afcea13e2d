// The read plan: which requests a cycle makes for the read lists, and that
// each request, sent over every framing to kestrel-plcsim, brings every shown
// device's value into the images.
#include "plc/read_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "plc/serial_link.h"
#include "plc/tcp_link.h"
#include "tests_common/device_fields.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/write_requests.h"

namespace kestrel {
namespace {

// Spells a framed device the way `shown` prints it: the letter, then either the text the device
// carries, kept as written, or its number formatted for that letter.
std::string device_text(const FramedDevice& d) {
    std::string s(1, d.info->letter);
    if (d.has_text) return s + std::string(d.text.begin(), d.text.end());
    return s + format_device_number(d.info->letter, static_cast<int32_t>(d.number));
}

// A request as one line: "random M000000 | D000100 D000101 | D000200",
// "blocks D000100x3 W000010x2 | M000000x1", "batch D016380x5".
std::string shown(const PlannedRead& r) {
    // Builds a one-line form of a request. The " |" separators are always written, so an empty
    // group still shows, as in "random | D000001 |". Random reads list bits, words and double
    // words; block reads list word blocks before bit blocks, each as head "x" length.
    std::string s;
    const auto list = [&](const std::vector<FramedDevice>& points) {
        for (const FramedDevice& d : points)
            s += " " + device_text(d);
    };
    const auto blocks = [&](const std::vector<ReadBlock>& bs) {
        for (const ReadBlock& b : bs)
            s += " " + device_text(b.head) + "x" + std::to_string(b.words);
    };
    switch (r.kind) {
        case PlannedRead::Kind::kRandom:
            s = "random";
            list(r.random.bits);
            s += " |";
            list(r.random.words);
            s += " |";
            list(r.random.dwords);
            break;
        case PlannedRead::Kind::kBlocks:
            s = "blocks";
            blocks(r.blocks.word_blocks);
            s += " |";
            blocks(r.blocks.bit_blocks);
            break;
        case PlannedRead::Kind::kBatch:
            s = "batch " + r.batch.device.text() + "x" + std::to_string(r.batch.word_count);
            break;
    }
    return s;
}

// One line per request, in plan order, so a whole plan compares against a vector of expected
// strings.
std::vector<std::string> shown(const ReadPlan& plan) {
    std::vector<std::string> out;
    for (const PlannedRead& r : plan.requests)
        out.push_back(shown(r));
    return out;
}

DeviceField dev(char letter, int number) {
    return DeviceField::of(letter, number);
}

// 50 words in a row, then 30 character outputs of 5 words 10 apart, ten
// double words in a row and four lamp words: 214 points.
ReadLists larger_than_one_random_read() {
    // The ten double words start at D300, D302 … D318 and take two words each, so they touch and
    // form the single block D000300x20. The character outputs are 10 apart with 5 words each, so
    // each stays a block of its own.
    ReadLists l;
    for (int i = 0; i < 50; ++i)
        l.words.push_back(dev('D', 100 + i));
    for (int i = 0; i < 30; ++i)
        l.chars.push_back({dev('D', 1000 + 10 * i), 5});
    for (int i = 0; i < 10; ++i)
        l.dwords.push_back(dev('D', 300 + 2 * i));
    for (uint32_t i = 0; i < 4; ++i)
        l.bits.push_back({'M', i});
    return l;
}

TEST(ReadPlan, FewestRequestsForEachKindOfPage) {
    struct Row {
        const char* what;
        std::function<ReadLists()> lists;
        std::vector<std::string> requests;
    };
    // Each row gives a builder for the lists and the lines the fewest-requests plan must produce,
    // in order.
    const Row rows[] = {
        {"nothing shown: nothing asked", [] { return ReadLists{}; }, {}},
        {"lamps and numeric outputs: one random read, each device shown twice asked once",
         [] {
             ReadLists l;
             // Bit entries name a word index, not a bit: {'X', 2} covers bits 0x20 to 0x2F and
             // prints as X000020.
             l.bits = {{'M', 0}, {'X', 2}};
             l.words = {dev('D', 100), dev('W', 0x1F), dev('D', 100)};
             l.dwords = {dev('D', 200)};
             return l;
         },
         {"random M000000 X000020 | D000100 W00001F | D000200"}},
        {"character outputs: their words are word points of the same random read",
         [] {
             ReadLists l;
             l.words = {dev('D', 5)};
             // Character outputs expand into one word point per word. W 0xE for 3 words gives
             // W00000E, W00000F and W000010 in hex, and D10 for 1 word gives D000010.
             l.chars = {{dev('W', 0xE), 3}, {dev('D', 10), 1}};
             return l;
         },
         {"random | D000005 W00000E W00000F W000010 D000010 |"}},
        {"214 points: one multiple-block read, neighbours in one block, word blocks first",
         larger_than_one_random_read,
         [] {
             std::string blocks = "blocks D000100x50 D000300x20";
             for (int i = 0; i < 30; ++i)
                 blocks += " " + dev('D', 1000 + 10 * i).text() + "x5";
             return std::vector<std::string>{blocks + " | M000000x4"};
         }()},
        {"a text that is not its number keeps a block of its own",
         [] {
             ReadLists l = larger_than_one_random_read();
             l.words.push_back(field("D00150A"));  // read as D150, the text sent in ASCII
             l.words.push_back(dev('D', 151));
             return l;
         },
         [] {
             // D00150A lands between D100x50 and D151 and is not merged with D151, although both
             // are read as D150 and D151.
             std::string blocks = "blocks D000100x50 D00150Ax1 D000151x1 D000300x20";
             for (int i = 0; i < 30; ++i)
                 blocks += " " + dev('D', 1000 + 10 * i).text() + "x5";
             return std::vector<std::string>{blocks + " | M000000x4"};
         }()},
        {"a character output past the image is read alone, as before; one of 0 words not at all",
         [] {
             ReadLists l;
             l.words = {dev('D', 1)};
             // D16380 with 5 words runs past D16383, so it becomes a batch read after the random
             // read, and the 0-word entry adds no request.
             l.chars = {{dev('D', 16380), 5}, {dev('D', 20), 0}};
             return l;
         },
         {"random | D000001 |", "batch D016380x5"}},
    };
    // SCOPED_TRACE puts the row's description on any failure inside this iteration.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ReadPlan plan = plan_reads(row.lists(), ReadScheme::kFewest);
        EXPECT_EQ(plan.scheme, ReadScheme::kFewest);
        EXPECT_EQ(shown(plan), row.requests);
    }
}

TEST(ReadPlan, MoreThanOneRequestOnlyWhereTheLimitsForceIt) {
    // 192 points are still one random read.
    ReadLists most;
    // 19 outputs of 10 words give 190 word points; with the two double words that makes the 192
    // devices of one random read.
    for (int i = 0; i < 19; ++i)
        most.chars.push_back({dev('R', 100 * i), 10});
    most.dwords = {dev('D', 0), dev('D', 2)};
    const ReadPlan m = plan_reads(most, ReadScheme::kFewest);
    ASSERT_EQ(m.requests.size(), 1u);
    EXPECT_EQ(m.requests[0].kind, PlannedRead::Kind::kRandom);
    EXPECT_EQ(m.requests[0].random.devices(), 192u);

    // 200 words two apart: 200 blocks, two requests of at most 120 blocks.
    ReadLists apart;
    // Words two apart never touch, so each is its own block: 200 blocks split into 120 and 80.
    for (int i = 0; i < 200; ++i)
        apart.words.push_back(dev('D', 2 * i));
    const ReadPlan a = plan_reads(apart, ReadScheme::kFewest);
    ASSERT_EQ(a.requests.size(), 2u);
    EXPECT_EQ(a.requests[0].blocks.blocks(), 120u);
    EXPECT_EQ(a.requests[1].blocks.blocks(), 80u);

    // 100 character outputs of 10 words: 1000 words, two requests of at most 960.
    ReadLists long_texts;
    // Outputs 20 apart with 10 words each leave 10-word gaps, so there are 100 blocks and 1000
    // points, and neither request may pass kMaxBlockReadPoints.
    for (int i = 0; i < 100; ++i)
        long_texts.chars.push_back({dev('R', 20 * i), 10});
    const ReadPlan t = plan_reads(long_texts, ReadScheme::kFewest);
    ASSERT_EQ(t.requests.size(), 2u);
    EXPECT_EQ(t.requests[0].blocks.points() + t.requests[1].blocks.points(), 1000u);
    for (const PlannedRead& r : t.requests)
        EXPECT_LE(r.blocks.points(), kMaxBlockReadPoints);

    // Neighbours merge only up to what one request carries.
    ReadLists row;
    // Outputs 10 apart with 10 words each join into one run D0 to D999, which is cut at 960 words:
    // D0x960, then D960x40.
    for (int i = 0; i < 100; ++i)
        row.chars.push_back({dev('D', 10 * i), 10});
    const ReadPlan r = plan_reads(row, ReadScheme::kFewest);
    ASSERT_EQ(r.requests.size(), 2u);
    EXPECT_EQ(shown(r.requests[0]), "blocks D000000x960 |");
    EXPECT_EQ(shown(r.requests[1]), "blocks D000960x40 |");
}

TEST(ReadPlan, EntryByEntryIsOneRandomReadAndABatchReadPerCharacterOutput) {
    ReadLists l;
    for (uint32_t i = 0; i < 120; ++i)
        l.bits.push_back({'M', i});
    l.words = {dev('D', 1)};
    l.dwords = {dev('D', 10)};
    l.chars = {{dev('D', 20), 3}, {dev('D', 16380), 5}};
    // Per entry, the 120 bit entries are capped at 99 in the one random read, and each character
    // output gets its own batch read, including the one inside the image.
    const ReadPlan plan = plan_reads(l, ReadScheme::kPerEntry);
    EXPECT_EQ(plan.scheme, ReadScheme::kPerEntry);
    ASSERT_EQ(plan.requests.size(), 3u);
    // The caps of that random read: 99 bit entries, one word, the double word.
    EXPECT_EQ(plan.requests[0].random.bits.size(), 99u);
    EXPECT_EQ(plan.requests[0].random.words.size(), 1u);
    EXPECT_EQ(plan.requests[0].random.dwords.size(), 1u);
    EXPECT_EQ(shown(plan.requests[1]), "batch D000020x3");
    EXPECT_EQ(shown(plan.requests[2]), "batch D016380x5");

    // Eight character words are the 3 words at D20 plus the 5 at D16380.
    const ReadPlanCounts c = count_plan(l, plan);
    EXPECT_TRUE(c.per_entry);
    EXPECT_EQ(c.requests, 3);
    EXPECT_EQ(c.batch_reads, 2);
    EXPECT_EQ(c.char_words, 8);
}

TEST(ReadPlan, RefusalsThatMeanTooLargeOrUnknown) {
    for (uint16_t code : {0xC051, 0xC052, 0xC053, 0xC054, 0xC059})
        EXPECT_TRUE(refuses_large_requests(code)) << std::hex << code;
    for (uint16_t code : {0x0000, 0xC050, 0xC055, 0xC056, 0xC05C, 0xC061})
        EXPECT_FALSE(refuses_large_requests(code)) << std::hex << code;
}

// ---- Against the simulator ----

// Puts a distinct value into each word of the lists through `link`, and
// returns the words with their values.
struct Expected {
    // One word put into the PLC: its image letter, its word index in the image, and the value
    // written there.
    char letter;
    uint32_t word;
    uint16_t value;
};
// Covers every word the lists read: bit entries, both words of each double word, and each word of
// every character output, in that order.
std::vector<Expected> fill_plc(PlcLink& link, PlcShared& plc, const ReadLists& lists) {
    std::vector<Expected> words;
    const auto put = [&](char letter, uint32_t word) {
        // Values step by 37 from 0x1000 with the number of words already written, e.g. the third
        // word gets 0x1000 + 74 = 0x104A, so a word read from the wrong place shows a wrong value.
        const auto value = static_cast<uint16_t>(0x1000 + 37 * words.size());
        WriteRequest w = word_write("D0", value);
        // The request is built as a word write and then pointed at the device. Bit letters are
        // numbered by bit, so word index w is written at bit 16 * w, e.g. M word 1 at M16.
        w.device =
            DeviceField::of(letter, static_cast<int32_t>(is_bit_device(letter) ? 16 * word : word));
        EXPECT_EQ(link.batch_write(plc, w), kResultOk) << w.device.text();
        words.push_back({letter, word, value});
    };
    for (const BitReadEntry& e : lists.bits)
        put(e.dev_letter, e.word_index);
    for (const DeviceField& f : lists.words)
        put(f.letter(), static_cast<uint32_t>(device_number(f)));
    for (const DeviceField& f : lists.dwords)
        for (uint32_t k = 0; k < 2; ++k)
            put(f.letter(), static_cast<uint32_t>(device_number(f)) + k);
    for (const CharReadEntry& e : lists.chars)
        for (uint32_t k = 0; k < e.word_count; ++k)
            put(e.device.letter(), static_cast<uint32_t>(device_number(e.device)) + k);
    return words;
}

// Every framing: 3E binary and ASCII over TCP, format 5 on a pty.
struct Framing {
    const char* name;
    std::function<PlcLink&()> link;
};

// Starts from fresh shared state, fills the PLC through the same link, then runs every planned
// request and checks the exchange kinds sent and every word's value in the images.
void reads_every_shown_device(const char* what, const ReadLists& lists, PlcLink& link,
                              const std::vector<ExchangeKind>& kinds) {
    SCOPED_TRACE(what);
    auto plc = make_plc_shared();
    const std::vector<Expected> words = fill_plc(link, *plc, lists);
    const ReadPlan plan = plan_reads(lists, ReadScheme::kFewest);
    // The log is attached only after filling, so the batch writes of fill_plc are not among the
    // recorded kinds.
    plc->log.attach();
    for (const PlannedRead& r : plan.requests)
        EXPECT_EQ(link.read(*plc, r), kResultOk) << shown(r);
    std::vector<ExchangeKind> sent;
    plc->log.drain([&](const ExchangeRecord& rec) { sent.push_back(rec.kind); });
    EXPECT_EQ(sent, kinds);
    for (const Expected& w : words)
        EXPECT_EQ(plc->images.load(w.letter, w.word), w.value) << w.letter << w.word;
}

TEST(ReadPlan, EveryShownDeviceGetsItsValueOverEveryFraming) {
    // Port 0 lets the simulator take a free port, which port() then reports to the connect call.
    PlcsimProcess tcp_sim({"--port", "0"});
    ASSERT_TRUE(tcp_sim.started());
    TcpTransport transport;
    ASSERT_TRUE(transport.connect({127, 0, 0, 1}, tcp_sim.port()).ok);
    TcpLink tcp(transport);
    PlcsimProcess serial_sim({"--pty"});
    ASSERT_TRUE(serial_sim.started());
    // Port 201 is opened through the variable pointing at the simulator's pty line. The variable
    // is set only around open, so later opens in the process do not see it.
    setenv("KESTREL_COM201", serial_sim.line().c_str(), 1);
    SerialPort port;
    ASSERT_EQ(port.open(201), kSerialOpened);
    unsetenv("KESTREL_COM201");
    SerialLink serial(port);

    ReadLists words_only;
    words_only.bits = {{'M', 1}, {'Y', 2}};  // M16 and 0x1010-like numbers carry DLEs
    words_only.words = {dev('D', 16), dev('W', 0x10)};
    words_only.dwords = {dev('R', 4112)};
    ReadLists with_chars = words_only;
    with_chars.chars = {{dev('D', 1000), 10}, {dev('W', 0x1F0), 3}};
    ReadLists more = larger_than_one_random_read();
    ReadLists two_requests;
    // 130 words three apart and 70 double words five apart never touch, making 200 blocks, more
    // than the 120 one request carries, hence two block reads.
    for (int i = 0; i < 130; ++i)
        two_requests.words.push_back(dev('R', 3 * i));
    for (int i = 0; i < 70; ++i)
        two_requests.dwords.push_back(dev('D', 5 * i));

    // The same four sets of lists must give the same exchange kinds and values over binary TCP,
    // ASCII TCP and the serial link.
    for (PlcLink* link : {&tcp.binary(), &tcp.ascii(), static_cast<PlcLink*>(&serial)}) {
        reads_every_shown_device("only words", words_only, *link, {ExchangeKind::kRandomRead});
        reads_every_shown_device("with character outputs", with_chars, *link,
                                 {ExchangeKind::kRandomRead});
        reads_every_shown_device("more points than one random read takes", more, *link,
                                 {ExchangeKind::kBlockRead});
        reads_every_shown_device("more blocks than one request takes", two_requests, *link,
                                 {ExchangeKind::kBlockRead, ExchangeKind::kBlockRead});
    }
}

}  // namespace
}  // namespace kestrel
