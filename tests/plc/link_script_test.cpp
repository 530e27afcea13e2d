// The links' own behaviour on a scripted transport and a clock the test turns:
// time-outs, out-of-step streams, the one-connect-a-second retry, a reset and
// a serial line's stale bytes, each to the millisecond.
#include <gtest/gtest.h>

#include <cerrno>

#include "plc/exchange_text.h"
#include "plc/serial_link.h"
#include "plc/tcp_link.h"
#include "tests_common/scripted_plc.h"
#include "tests_common/scripted_transport.h"

namespace kestrel {
namespace {

using std::chrono::milliseconds;

CharReadEntry entry(const char* device, uint32_t words) {
    return {*parse_device(device), words};
}

Bytes request_of(const CharReadEntry& e) {
    RequestBuffer out;
    encode_batch_read_3e(FrameCode::kBinary, e, out);
    return {out.view().begin(), out.view().end()};
}

struct TcpScript {
    explicit TcpScript(std::vector<ScriptRow> rows) : transport(clock, std::move(rows)) {
        tcp.set_clock(clock.fn());
        plc->log.attach();
    }
    int32_t read(const char* device = "D0", uint32_t words = 1) {
        return tcp.binary().batch_read(*plc, entry(device, words));
    }
    ExchangeRecord last() {
        ExchangeRecord r;
        plc->log.drain([&](const ExchangeRecord& x) { r = x; });
        return r;
    }
    TestClock clock;
    ScriptedTransport transport;
    TcpLink tcp{transport};
    std::unique_ptr<PlcShared> plc = make_plc_shared();
};

TEST(TcpLinkScript, AnAnswerCountsUntilTheResponseTimeOutAndNotAfter) {
    TcpScript s({{request_of(entry("D0", 1)), {response_3e({7})}, milliseconds(3000)},
                 {{}, {response_3e({8})}, milliseconds(3001)},
                 {{}, {response_3e({9})}}});
    EXPECT_EQ(s.read(), kResultOk);
    EXPECT_EQ(s.plc->images.load('D', 0), 7);
    EXPECT_EQ(s.last().round_trip_us, 3'000'000u);
    EXPECT_EQ(s.clock.ms(), 3'600'000 + 3000);

    // One millisecond late: no answer, and the late bytes are never taken for
    // the next request's answer: the stream is opened again first.
    EXPECT_EQ(s.read(), kResultTimeout);
    EXPECT_EQ(s.last().round_trip_us, 3'000'000u);
    EXPECT_TRUE(s.transport.reopened_at().empty());
    EXPECT_EQ(s.read(), kResultOk);
    EXPECT_EQ(s.plc->images.load('D', 0), 9);
    EXPECT_EQ(s.transport.reopened_at().size(), 1u);
    EXPECT_EQ(s.transport.mismatches(), 0);
}

// A PLC that never answers: the request times out exactly three seconds after
// it went out, and the end code of an earlier answer is left as it was.
TEST(TcpLinkScript, ASilentPlcTimesOutAfterThreeSeconds) {
    TcpScript s({});
    s.plc->end_code = 0x77;
    EXPECT_EQ(s.read(), kResultTimeout);
    EXPECT_EQ(s.clock.ms(), 3'600'000 + 3000);
    EXPECT_EQ(s.last().round_trip_us, 3'000'000u);
    EXPECT_EQ(s.plc->end_code.load(), 0x77);
}

TEST(TcpLinkScript, AnOutageIsRetriedOnceASecondUntilThePlcAnswers) {
    TcpScript s({{{}, {response_3e({1})}, milliseconds(0), ScriptRow::kClose},
                 {{}, {}, milliseconds(0), ScriptRow::kClose},
                 {{}, {response_3e({2})}}});
    EXPECT_EQ(s.read(), kResultOk);
    s.transport.reopen_results = {ECONNREFUSED, ECONNREFUSED, 0};
    EXPECT_EQ(s.read(), kResultTimeout);  // the PLC closed its side
    const long long lost = s.clock.ms();
    // A refused connect is a request the PLC did not answer; each request in
    // the second after it is not sent at all, and is logged as such.
    const struct {
        long long at;  // ms after the connection was lost
        std::size_t reopens;
        int32_t result;
        const char* outcome;
    } steps[] = {{0, 1, kResultTimeout, "03 応答なし 0.00 ms"},
                 {999, 1, kResultNotSent, "未送信 (再接続待ち)"},
                 {1000, 2, kResultTimeout, "03 応答なし 0.00 ms"},
                 {1500, 2, kResultNotSent, "未送信 (再接続待ち)"},
                 {2000, 3, kResultOk, "正常 0.00 ms"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        s.clock.advance_to(Clock::time_point(milliseconds(lost + step.at)));
        EXPECT_EQ(s.read(), step.result);
        EXPECT_EQ(s.transport.reopened_at().size(), step.reopens);
        const ExchangeRecord r = s.last();
        EXPECT_EQ(describe_outcome(r), step.outcome);
        EXPECT_EQ(r.sent_size, step.result == kResultOk ? s.transport.sent().back().size() : 0u);
    }
    EXPECT_EQ(s.plc->images.load('D', 0), 2);
    EXPECT_EQ(s.transport.sent().size(), 3u);  // only the requests that had a connection
    EXPECT_EQ(s.plc->disconnect_request.load(), 0);
}

TEST(TcpLinkScript, AResetAsksToDisconnectAndClosesTheConnection) {
    TcpScript s({{{}, {}, milliseconds(5), ScriptRow::kReset}});
    EXPECT_EQ(s.read(), kResultReceiveError);
    EXPECT_EQ(s.plc->disconnect_request.load(), ECONNRESET);
    EXPECT_TRUE(s.transport.dropped());
    EXPECT_EQ(s.clock.ms(), 3'600'000 + 5);
}

TEST(TcpLinkScript, BytesThatAreNoFrameFailAtOnceAndPutTheStreamOutOfStep) {
    TcpScript s({{{}, {hex_bytes("D0 00 00 FF FF 03 00 FF FF 00 00")}}, {{}, {response_3e({3})}}});
    EXPECT_EQ(s.read(), kResultMalformed);
    EXPECT_EQ(s.clock.ms(), 3'600'000);
    EXPECT_EQ(s.read(), kResultOk);
    EXPECT_EQ(s.transport.reopened_at().size(), 1u);
}

TEST(SerialLinkScript, StaleBytesAndLineNoiseAreNoAnswer) {
    TestClock clock;
    // The first answer comes 200 ms late; before the second request the line
    // holds it, and noise comes before the second answer.
    Bytes noisy = hex_bytes("00 FF 10 03");
    const Bytes second = response_f5({222});
    noisy.insert(noisy.end(), second.begin(), second.end());
    ScriptedTransport line(
        clock, {{{}, {response_f5({111})}, milliseconds(300)}, {{}, {noisy}, milliseconds(40)}});
    SerialLink link(line);
    link.set_clock(clock.fn());
    link.set_response_timeout(milliseconds(100));
    auto plc = make_plc_shared();
    EXPECT_EQ(link.batch_read(*plc, entry("D1", 1)), kResultPcNumber);
    EXPECT_EQ(clock.ms(), 3'600'000 + 100);
    clock.advance(milliseconds(250));
    EXPECT_EQ(link.batch_read(*plc, entry("D2", 1)), kResultOk);
    EXPECT_EQ(plc->images.load('D', 2), 222);
    EXPECT_EQ(plc->images.load('D', 1), 0);
}

}  // namespace
}  // namespace kestrel
