// The communication log's ring (order, overwriting, losses, a reader racing a
// producer at full speed) and the words and text it shows a record in.
#include "plc/exchange_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "plc/mc_request.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

std::vector<uint64_t> drain_numbers(ExchangeLog& log) {
    std::vector<uint64_t> numbers;
    log.drain([&](const ExchangeRecord& r) { numbers.push_back(r.number); });
    return numbers;
}

void record_n(ExchangeLog& log, int n) {
    for (int i = 0; i < n; ++i) {
        ExchangeRecord r;
        log.record(r);
    }
}

TEST(ExchangeLog, RecordsAreNumberedAndReadOnceInOrder) {
    ExchangeLog log;
    EXPECT_FALSE(log.recording());
    log.attach();
    EXPECT_TRUE(log.recording());
    ExchangeRecord r;
    r.count = 20;
    r.set_sent(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(log.record(r), 1u);
    record_n(log, 2);
    EXPECT_EQ(log.last_number(), 3u);
    std::vector<ExchangeRecord> got;
    EXPECT_EQ(log.drain([&](const ExchangeRecord& x) { got.push_back(x); }), 3u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].count, 20u);
    EXPECT_EQ(got[0].sent_size, 3u);
    EXPECT_EQ(got[0].sent[2], 3);
    EXPECT_EQ(got[2].number, 3u);
    EXPECT_EQ(log.drain([](const ExchangeRecord&) {}), 0u);
    EXPECT_EQ(log.lost(), 0u);
    log.detach();
    EXPECT_FALSE(log.recording());
}

// A reader too slow for the producer finds the oldest records gone, counted as
// lost, and reads on from the oldest still there; a reader attached afresh
// starts at the oldest record kept, with nothing counted lost.
TEST(ExchangeLog, AFullRingLosesTheOldestAndCountsThem) {
    ExchangeLog log;
    log.attach();
    record_n(log, 10);
    ASSERT_EQ(drain_numbers(log).size(), 10u);
    record_n(log, static_cast<int>(ExchangeLog::kSlots) + 300);
    const auto numbers = drain_numbers(log);
    ASSERT_EQ(numbers.size(), ExchangeLog::kSlots);
    EXPECT_EQ(numbers.front(), 311u);
    EXPECT_EQ(numbers.back(), 10u + ExchangeLog::kSlots + 300);
    EXPECT_EQ(log.lost(), 300u);

    log.detach();
    record_n(log, 5000);
    log.attach();
    const auto fresh = drain_numbers(log);
    ASSERT_EQ(fresh.size(), ExchangeLog::kSlots);
    EXPECT_EQ(fresh.back(), log.last_number());
    EXPECT_EQ(log.lost(), 0u);
}

// Bytes beyond the kept 512 are not stored, but their length is; what a slot
// held of a longer, older record never shows behind a shorter one.
TEST(ExchangeLog, LongDirectionsKeepTheirLengthAndShortOnesNoStaleBytes) {
    ExchangeLog log;
    log.attach();
    ExchangeRecord big;
    big.set_sent(std::vector<uint8_t>(3000, 0xAA));
    big.set_received(std::vector<uint8_t>(600, 0xBB));
    log.record(big);
    record_n(log, static_cast<int>(ExchangeLog::kSlots) - 1);
    ExchangeRecord small;  // lands in the big record's slot
    small.set_sent(std::vector<uint8_t>{0x50, 0x00});
    log.record(small);
    std::vector<ExchangeRecord> got;
    log.drain([&](const ExchangeRecord& r) { got.push_back(r); });
    ASSERT_EQ(got.size(), ExchangeLog::kSlots);
    EXPECT_EQ(got.back().sent_size, 2u);
    EXPECT_EQ(got.back().sent[2], 0);
    EXPECT_EQ(got.back().received_size, 0u);
    EXPECT_EQ(got.back().received[0], 0);

    ExchangeRecord r;
    r.set_sent(std::vector<uint8_t>(3000, 0xAA));
    EXPECT_EQ(r.sent_size, 3000u);
    EXPECT_EQ(r.sent_kept(), kLoggedBytes);
    r.link = ExchangeLink::k3eBinary;
    const std::string text = bytes_text(r, true);
    EXPECT_EQ(text.rfind("AA AA", 0), 0u);
    EXPECT_NE(text.find("…(3000 bytes)"), std::string::npos);
}

// Every field of record n follows from n, so a record mixed from two writes
// of a slot shows.
ExchangeRecord patterned(uint64_t n) {
    ExchangeRecord r;
    r.time_us = static_cast<int64_t>(n);
    r.count = static_cast<uint32_t>(n * 7);
    r.end_code = static_cast<uint16_t>(n);
    r.sent_size = static_cast<uint32_t>(n % 600);
    r.sent.fill(static_cast<uint8_t>(n));
    r.received_size = static_cast<uint32_t>((n * 13) % 512);
    r.received.fill(static_cast<uint8_t>(~n));
    return r;
}

bool intact(const ExchangeRecord& r) {
    const uint64_t n = r.number;
    if (r.time_us != static_cast<int64_t>(n) || r.count != static_cast<uint32_t>(n * 7) ||
        r.end_code != static_cast<uint16_t>(n) || r.sent_size != n % 600 ||
        r.received_size != (n * 13) % 512)
        return false;
    for (std::size_t i = 0; i < r.sent_kept(); ++i)
        if (r.sent[i] != static_cast<uint8_t>(n)) return false;
    for (std::size_t i = 0; i < r.received_kept(); ++i)
        if (r.received[i] != static_cast<uint8_t>(~n)) return false;
    return true;
}

// The producer writes as fast as it can until the reader has drained 200
// times, each time only once the producer is more than a ring ahead, so records
// are overwritten while being read. Every record read is whole, numbers only
// rise, and every record is either read or counted lost.
TEST(ExchangeLog, AProducerAtFullSpeedNeverHandsTheReaderATornRecord) {
    ExchangeLog log;
    log.attach();
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (uint64_t n = 1; !stop.load(std::memory_order_relaxed); ++n) {
            ExchangeRecord r = patterned(n);
            log.record(r);
        }
    });
    uint64_t read = 0, last = 0, torn = 0;
    bool ordered = true;
    const auto check = [&](const ExchangeRecord& r) {
        if (!intact(r)) ++torn;
        if (r.number <= last) ordered = false;
        last = r.number;
    };
    for (int d = 0; d < 200; ++d) {
        const uint64_t seen = read + log.lost();
        ASSERT_TRUE(wait_until([&] { return log.last_number() > seen + 2 * ExchangeLog::kSlots; }));
        read += log.drain(check);
    }
    stop.store(true, std::memory_order_relaxed);
    producer.join();
    read += log.drain(check);
    EXPECT_EQ(torn, 0u);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(read + log.lost(), log.last_number());
    EXPECT_GT(log.lost(), 0u);
    EXPECT_EQ(last, log.last_number());
}

ExchangeRecord request(ExchangeKind kind, const char* device) {
    ExchangeRecord r;
    r.kind = kind;
    r.link = ExchangeLink::k3eBinary;
    if (device != nullptr) r.device = *parse_device(device);
    return r;
}

TEST(ExchangeWords, RequestsAndOutcomes) {
    ExchangeRecord batch = request(ExchangeKind::kBatchRead, "D100");
    batch.count = 20;
    batch.round_trip_us = 1234;
    ExchangeRecord random = request(ExchangeKind::kRandomRead, nullptr);
    random.random_bits = 3;
    random.random_words = 7;
    random.random_dwords = 2;
    random.round_trip_us = 15250;
    ExchangeRecord bit = request(ExchangeKind::kBatchWrite, "M100");
    bit.write_value = WriteValue::kBit;
    bit.value = 1;
    bit.result = kResultWriteEndCode;
    bit.end_code = 0xC059;
    bit.round_trip_us = 3100;
    ExchangeRecord word = request(ExchangeKind::kLocalWrite, "D10");
    word.write_value = WriteValue::kWord;
    word.value = 1234;
    ExchangeRecord dword = request(ExchangeKind::kLockedWrite, "D0");
    dword.write_value = WriteValue::kDoubleWord;
    dword.value = 70000;
    ExchangeRecord text = request(ExchangeKind::kBatchWrite, "W10");
    text.write_value = WriteValue::kText;
    text.count = 2;
    std::memcpy(text.text.data(), "ABC", 3);
    text.result = kResultTimeout;
    text.round_trip_us = 3000000;
    ExchangeRecord run = request(ExchangeKind::kBatchWrite, "M0");
    run.write_value = WriteValue::kRun;
    run.bit_units = true;
    run.count = 3;
    ExchangeRecord unknown_end = request(ExchangeKind::kBatchRead, "X1F");
    unknown_end.count = 1;
    unknown_end.result = kResultReadEndCode;
    unknown_end.end_code = 0x4031;
    ExchangeRecord blocks = request(ExchangeKind::kBlockRead, nullptr);
    blocks.value = 62;
    blocks.count = 300;
    blocks.round_trip_us = 20100;
    ExchangeRecord plan = request(ExchangeKind::kReadPlan, nullptr);
    plan.plan = {1, 0, 1, 62, 300, 0, 0, 50, 50, 250, false};
    ExchangeRecord fallback = request(ExchangeKind::kReadPlan, nullptr);
    fallback.plan = {51, 50, 0, 0, 0, 50, 0, 50, 50, 250, true};
    fallback.end_code = 0xC059;

    const struct {
        const ExchangeRecord& rec;
        const char* words;
    } rows[] = {
        {batch, "一括読出 D000100 ×20 → 正常 1.23 ms"},
        {random, "ランダム読出 12点 → 正常 15.2 ms"},
        {bit,
         "一括書込 M000100 ビット 1 → 25 書込みをPLCが拒否 終了コード C059 "
         "(コマンド・サブコマンドの指定誤り) 3.10 ms"},
        {word, "内部書込 D000010 ワード 1234 → 正常"},
        {dword, "書込禁止 D000000 ダブルワード 70000 (送信せず) → 正常"},
        {text, "一括書込 W000010 文字 \"ABC\" → 03 応答なし 3000.0 ms"},
        {run, "一括書込 M000000 ビット ×3 → 正常 0.00 ms"},
        {unknown_end, "一括読出 X00001F ×1 → 06 読出しをPLCが拒否 終了コード 4031 0.00 ms"},
        {blocks, "複数ブロック一括読出 62ブロック 300語 → 正常 20.1 ms"},
        {plan,
         "読出計画 1要求/周期: 複数ブロック一括読出 62ブロック 300語 (ランプ 0語, 数値 50点, "
         "文字 50件 250語)"},
        {fallback,
         "読出計画 1件ずつ (PLCが終了コード C059 で大きな要求を拒否) 51要求/周期: ランダム読出 "
         "50点, 一括読出 ×50 (ランプ 0語, 数値 50点, 文字 50件 250語)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        EXPECT_EQ(describe(row.rec), row.words);
    }
}

TEST(ExchangeWords, BytesInEachCode) {
    ExchangeRecord r;
    r.link = ExchangeLink::k3eAscii;
    r.set_sent(std::vector<uint8_t>{'5', '0', '0', '0', 0x0D});
    EXPECT_EQ(bytes_text(r, true), "5000.");

    // A format 5 request with doubled DLEs: the device number 0x10 and a data
    // byte 0x10 each go twice on the line.
    const std::vector<uint8_t> line{0x10, 0x02, 0x12, 0x00, 0xF8, 0x10,
                                    0x10, 0x00, 0x10, 0x10, 0x10, 0x03};
    r.link = ExchangeLink::kFormat5;
    r.set_received(line);
    EXPECT_EQ(bytes_text(r, false), "10 02 12 00 F8 10 10 00 10 10 10 03");
    EXPECT_EQ(bytes_text(r, false, true), "10 02 12 00 F8 10 00 10 10 03");
    const std::string trace = trace_text(r);
    EXPECT_NE(trace.find("受信 10 02 12 00 F8 10 10"), std::string::npos);
    EXPECT_NE(trace.find("受信(DLE 1個) 10 02 12 00 F8 10 00"), std::string::npos);

    r.link = ExchangeLink::k3eBinary;
    EXPECT_EQ(bytes_text(r, false, true), hex_text(line));
    EXPECT_EQ(hex_text({}), "");
}

TEST(ExchangeWords, SavedLinesKeepEveryFieldApart) {
    ExchangeRecord r = request(ExchangeKind::kBatchWrite, "D0");
    r.number = 42;
    r.write_value = WriteValue::kText;
    std::memcpy(r.text.data(), "A,\"B", 4);
    r.result = kResultWriteEndCode;
    r.end_code = 0xC05C;
    r.round_trip_us = 1500;
    r.set_sent(std::vector<uint8_t>{0x50, 0x00});

    const std::string csv = log_line(r, true);
    EXPECT_EQ(csv.rfind("42,", 0), 0u);
    EXPECT_NE(csv.find(",3E バイナリ,\"一括書込 D000000 文字 \"\"A,\"\"B\"\"\","),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",25,C05C,1.500,50 00,"), std::string::npos) << csv;
    EXPECT_EQ(log_header(true).rfind("番号,時刻,接続,要求,結果", 0), 0u);

    const std::string tsv = log_line(r, false);
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\t'), 10);
    const std::string header = log_header(false);
    EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 10);
    EXPECT_TRUE(header.ends_with("\t送信\t受信\t原因"));
}

// Why the transport failed an exchange, in the words each step's failure
// takes; the TCP peer when there is one. An exchange that failed otherwise has
// no reason to give, and its saved line ends with an empty field.
TEST(ExchangeWords, TransportFailuresSayWhy) {
    const auto fault = [](TransportStep step, int error, uint16_t port) {
        ExchangeRecord r = request(ExchangeKind::kBatchRead, "D0");
        r.result = kResultTimeout;
        r.fault = {error, port, {127, 0, 0, 1}, step};
        return r;
    };
    const struct {
        ExchangeRecord rec;
        const char* text;
    } rows[] = {
        {fault(TransportStep::kConnect, ECONNREFUSED, 1050),
         "接続できません: 接続が拒否されました (127.0.0.1:1050)"},
        {fault(TransportStep::kSend, EPIPE, 0), "送信できません: Broken pipe"},  // serial line
        {fault(TransportStep::kReceive, ECONNRESET, 5000),
         "受信できません: 接続がリセットされました (127.0.0.1:5000)"},
        {fault(TransportStep::kClosed, 0, 1050),
         "受信できません: 応答の前にPLCが接続を閉じました (127.0.0.1:1050)"},
        {fault(TransportStep::kNone, 0, 0), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(fault_text(row.rec), row.text);
        EXPECT_TRUE(log_line(row.rec, false).ends_with(std::string("\t") + row.text));
        // The outcome keeps its words and number: the reason comes beside them.
        EXPECT_EQ(describe_outcome(row.rec).rfind("03 応答なし ", 0), 0u);
    }
    const std::string trace = trace_text(rows[0].rec);
    EXPECT_NE(trace.find("応答なし 0.00 ms\n  接続できません: 接続が拒否されました"),
              std::string::npos)
        << trace;
}

}  // namespace
}  // namespace kestrel
