// The worker's links against the real kestrel-plcsim: TCP on 127.0.0.1 in both
// codes and format 5 on a pty, including every failure the simulator can act.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "plc/exchange_text.h"
#include "plc/serial_link.h"
#include "plc/tcp_link.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/pty_link.h"
#include "tests_common/scripted_plc.h"
#include "tests_common/wait_until.h"
#include "tests_common/write_requests.h"

namespace kestrel {
namespace {

using std::chrono::milliseconds;

constexpr std::array<int32_t, 4> kLoopback{127, 0, 0, 1};

CharReadEntry entry(const char* device, uint32_t words) {
    return {*parse_device(device), words};
}

// A TCP link to a simulator started with the given options.
struct TcpFixture {
    explicit TcpFixture(std::vector<std::string> options) : sim(with_port(std::move(options))) {
        if (sim.started()) connected = transport.connect(kLoopback, sim.port()).ok;
    }
    static std::vector<std::string> with_port(std::vector<std::string> options) {
        options.insert(options.begin(), {"--port", "0"});
        return options;
    }
    PlcLink& link(FrameCode code) { return code == FrameCode::kAscii ? tcp.ascii() : tcp.binary(); }

    PlcsimProcess sim;
    TcpTransport transport;
    TcpLink tcp{transport};
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    bool connected = false;
};

class TcpLinkTest : public ::testing::TestWithParam<FrameCode> {};

TEST_P(TcpLinkTest, WritesReachThePlcAndReadsLandInTheImages) {
    TcpFixture f({"--set", "M100=1", "--set", "D10=1", "--set", "D11=2"});
    ASSERT_TRUE(f.connected);
    PlcLink& link = f.link(GetParam());
    PlcShared& plc = *f.plc;
    plc.end_code = 0x1234;  // a success clears it

    EXPECT_EQ(link.batch_write(plc, bit_write("M101", true)), kResultOk);
    EXPECT_EQ(link.batch_write(plc, word_write("W1F", 0xBEEF)), kResultOk);
    EXPECT_EQ(plc.end_code.load(), 0);
    // The links store what they read; applying a write is the worker's part.
    EXPECT_EQ(plc.images.load('W', 0x1F), 0);

    plc.bit_list.append({'M', 6});  // M96..M111
    plc.word_list.append(*parse_device("W1F"));
    plc.dword_list.append(*parse_device("D10"));
    EXPECT_EQ(link.random_read(plc), kResultOk);
    EXPECT_EQ(plc.images.load('M', 6), 0x0030);  // M100 and M101
    EXPECT_EQ(plc.images.load('W', 0x1F), 0xBEEF);
    EXPECT_EQ(plc.images.load('D', 10), 1);
    EXPECT_EQ(plc.images.load('D', 11), 2);

    EXPECT_EQ(link.batch_read(plc, entry("M100", 2)), kResultOk);  // from M96
    EXPECT_EQ(plc.images.load('M', 6), 0x0030);

    // A range past the end of the image is refused before anything is sent.
    EXPECT_EQ(link.batch_read(plc, entry("D16380", 5)), kResultBadRequest);
    EXPECT_EQ(link.batch_read(plc, entry("D16380", 4)), kResultOk);
}

TEST_P(TcpLinkTest, TheLargestRandomReadDecodesEveryValue) {
    // 199 access points are more than a PLC takes in one random read (192).
    TcpFixture f({"--random-read-limit", "199"});
    ASSERT_TRUE(f.connected);
    PlcLink& link = f.link(GetParam());
    PlcShared& plc = *f.plc;
    // 100 word access points (R0..R99) and 99 double words (D0..D197), all distinct.
    for (int i = 0; i < 100; ++i) {
        const auto device = "R" + std::to_string(i);
        ASSERT_EQ(
            link.batch_write(plc, word_write(device.c_str(), static_cast<uint16_t>(0x100 + i))), 0);
        plc.word_list.append(*parse_device(device));
    }
    for (int m = 0; m < 99; ++m) {
        const auto device = "D" + std::to_string(2 * m);
        WriteRequest w = dword_write(
            device.c_str(), 0x10000u * static_cast<uint32_t>(m + 1) + static_cast<uint32_t>(m));
        ASSERT_EQ(link.batch_write(plc, w), 0);
        plc.dword_list.append(w.device);
    }
    ASSERT_EQ(link.random_read(plc), kResultOk);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(plc.images.load('R', i), 0x100 + i) << i;  // 99 taken
    EXPECT_EQ(plc.images.load('R', 99), 0);
    for (int m = 0; m < 99; ++m) {
        EXPECT_EQ(plc.images.load('D', 2 * m), m);
        EXPECT_EQ(plc.images.load('D', 2 * m + 1), m + 1);
    }
}

TEST_P(TcpLinkTest, RefusalsAreEndCodesAndWrongNumbersAreTheirOwnCodes) {
    const bool ascii = GetParam() == FrameCode::kAscii;
    struct Row {
        std::vector<std::string> options;
        int32_t read_result;
        int32_t write_result;
        int32_t end_code;  // after both
    } rows[] = {
        {{"--end-code", "C059"}, kResultReadEndCode, kResultWriteEndCode, 0xC059},
        {{"--station", "1"}, kResultStation, ascii ? kResultTimeout : kResultStation, 0x77},
        {{"--pc", "0"}, kResultPcNumber, ascii ? kResultStation : kResultPcNumber, 0x77},
        {{"--garbage"}, kResultMalformed, kResultMalformed, 0x77},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options[0]);
        TcpFixture f(row.options);
        ASSERT_TRUE(f.connected);
        f.plc->end_code = 0x77;  // left alone by every failure but an end code
        EXPECT_EQ(f.link(GetParam()).batch_read(*f.plc, entry("D0", 1)), row.read_result);
        EXPECT_EQ(f.link(GetParam()).batch_write(*f.plc, word_write("D0", 1)), row.write_result);
        EXPECT_EQ(f.plc->end_code.load(), row.end_code);
        EXPECT_EQ(f.plc->disconnect_request.load(), 0);
    }
}

// The random read is framed once and sent again while the lists stay as they
// are; a list rebuilt in place (same count, other devices) is read anew.
TEST_P(TcpLinkTest, ARebuiltReadListIsReadAnew) {
    TcpFixture f({"--set", "D1=11", "--set", "D2=22", "--set", "M16=1", "--set", "M32=1"});
    ASSERT_TRUE(f.connected);
    PlcLink& link = f.link(GetParam());
    PlcShared& plc = *f.plc;
    plc.bit_list.append({'M', 1});
    plc.word_list.append(*parse_device("D1"));
    ASSERT_EQ(link.random_read(plc), kResultOk);
    ASSERT_EQ(link.random_read(plc), kResultOk);
    EXPECT_EQ(plc.images.load('D', 1), 11);
    EXPECT_EQ(plc.images.load('M', 1), 1);
    plc.bit_list.set(0, {'M', 2});
    plc.word_list.set(0, *parse_device("D2"));
    ASSERT_EQ(link.random_read(plc), kResultOk);
    EXPECT_EQ(plc.images.load('D', 2), 22);
    EXPECT_EQ(plc.images.load('M', 2), 1);
    plc.bit_list.clear();
    plc.word_list.clear();
    plc.images.store('D', 2, 0);
    EXPECT_EQ(link.random_read(plc), kResultOk);  // nothing to read: nothing sent
    EXPECT_EQ(plc.images.load('D', 2), 0);
}

// While someone reads the log, each request goes into it with the bytes sent
// and received and its outcome, a refusal with its end code; while no one
// reads, nothing does.
TEST_P(TcpLinkTest, ExchangesAreLoggedOnlyWhileSomeoneReads) {
    const bool ascii = GetParam() == FrameCode::kAscii;
    TcpFixture f({"--set", "D100=7"});
    ASSERT_TRUE(f.connected);
    PlcLink& link = f.link(GetParam());
    PlcShared& plc = *f.plc;
    EXPECT_EQ(link.batch_read(plc, entry("D100", 20)), kResultOk);
    EXPECT_EQ(plc.log.last_number(), 0u);

    plc.log.attach();
    plc.word_list.append(*parse_device("D100"));
    plc.bit_list.append({'M', 6});
    EXPECT_EQ(link.batch_read(plc, entry("D100", 20)), kResultOk);
    EXPECT_EQ(link.random_read(plc), kResultOk);
    EXPECT_EQ(link.batch_write(plc, bit_write("M100", true)), kResultOk);
    EXPECT_EQ(link.batch_read(plc, entry("D16380", 5)), kResultBadRequest);
    std::vector<ExchangeRecord> got;
    plc.log.drain([&](const ExchangeRecord& r) { got.push_back(r); });
    ASSERT_EQ(got.size(), 4u);

    RequestBuffer expected;
    encode_batch_read_3e(GetParam(), entry("D100", 20), expected);
    const ExchangeRecord& read = got[0];
    EXPECT_EQ(read.link, ascii ? ExchangeLink::k3eAscii : ExchangeLink::k3eBinary);
    ASSERT_EQ(read.sent_size, expected.size);
    EXPECT_TRUE(std::equal(expected.view().begin(), expected.view().end(), read.sent.begin()));
    // A 3E response to 20 words: 11 header bytes and 40 data bytes (doubled in ASCII).
    EXPECT_EQ(read.received_size, ascii ? 22u + 80u : 11u + 40u);
    EXPECT_GT(read.time_us, 0);
    EXPECT_EQ(describe_request(read), "一括読出 D000100 ×20");
    EXPECT_EQ(describe_request(got[1]), "ランダム読出 2点");
    EXPECT_EQ(describe_request(got[2]), "一括書込 M000100 ビット 1");
    EXPECT_EQ(got[2].result, kResultOk);
    EXPECT_EQ(got[3].result, kResultBadRequest);
    EXPECT_EQ(got[3].sent_size, 0u);  // refused before anything was sent

    TcpFixture refusing({"--end-code", "C059"});
    ASSERT_TRUE(refusing.connected);
    refusing.plc->log.attach();
    EXPECT_EQ(refusing.link(GetParam()).batch_write(*refusing.plc, word_write("D0", 1)),
              kResultWriteEndCode);
    ExchangeRecord refused;
    refusing.plc->log.drain([&](const ExchangeRecord& r) { refused = r; });
    EXPECT_EQ(refused.result, kResultWriteEndCode);
    EXPECT_EQ(refused.end_code, 0xC059);
    EXPECT_GT(refused.received_size, 0u);
    EXPECT_NE(describe_outcome(refused).find("終了コード C059"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothCodes, TcpLinkTest,
                         ::testing::Values(FrameCode::kBinary, FrameCode::kAscii),
                         [](const auto& info) {
                             return info.param == FrameCode::kAscii ? "Ascii" : "Binary";
                         });

// Over a real socket to a simulator that never answers, the wait ends at the
// link's own deadline, not at some later one: a short deadline ends far sooner
// than the usual three seconds (measured exactly on a turned clock in
// TcpLinkScript.ASilentPlcTimesOutAfterThreeSeconds), however slowly a
// sanitizer build runs.
TEST(TcpLink, ASilentPlcTimesOutAtTheLinksDeadline) {
    TcpFixture f({"--silent"});
    ASSERT_TRUE(f.connected);
    f.plc->end_code = 0x77;
    f.tcp.set_response_timeout(milliseconds(100));
    const auto start = Clock::now();
    EXPECT_EQ(f.tcp.binary().batch_read(*f.plc, entry("D0", 1)), kResultTimeout);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, milliseconds(100)) << "never gives up early";
    EXPECT_LT(waited, kResponseTimeout);
    EXPECT_EQ(f.plc->end_code.load(), 0x77);
}

// The tests shorten the wait while the worker runs; under ThreadSanitizer
// this is a data race unless the setting is safe to change meanwhile.
TEST(TcpLink, ResponseTimeoutMayChangeWhileRequestsWait) {
    TcpFixture f({"--silent"});
    ASSERT_TRUE(f.connected);
    f.tcp.set_response_timeout(milliseconds(30));
    std::thread worker([&] {
        // Timed out, then timed out on a new connection, then held back until
        // the second since that connect has passed.
        for (const int32_t result : {kResultTimeout, kResultTimeout, kResultNotSent})
            EXPECT_EQ(f.tcp.binary().batch_read(*f.plc, entry("D0", 1)), result);
    });
    for (int i = 0; i < 3; ++i)
        f.tcp.set_response_timeout(milliseconds(20 + i));
    worker.join();
}

TEST(TcpLink, ALateAnswerIsNeverTakenForTheNextRequest) {
    // The first answer comes after its request gave up; the second request must
    // get its own answer, not the late one.
    TcpFixture f({"--delay", "500", "--delay-count", "1", "--set", "D1=111", "--set", "D2=222"});
    ASSERT_TRUE(f.connected);
    f.tcp.set_response_timeout(milliseconds(200));
    PlcShared& plc = *f.plc;
    EXPECT_EQ(f.tcp.ascii().batch_read(plc, entry("D1", 1)), kResultTimeout);
    f.tcp.set_response_timeout(milliseconds(3000));
    EXPECT_EQ(f.tcp.ascii().batch_read(plc, entry("D2", 1)), kResultOk);
    EXPECT_EQ(plc.images.load('D', 2), 222);
    EXPECT_EQ(plc.images.load('D', 1), 0);
    EXPECT_EQ(f.tcp.ascii().batch_read(plc, entry("D1", 1)), kResultOk);
    EXPECT_EQ(plc.images.load('D', 1), 111);
}

// The PLC drops the connection after one answer: a reset asks to disconnect and
// later requests fail at once with the first error kept; a plain close times
// the next request out, and the one after it goes over a new connection.
TEST(TcpLink, AConnectionThePlcDropsAfterOneAnswer) {
    const struct {
        const char* fault;
        bool ascii;
        std::array<int32_t, 3> results;
        int disconnect_request;
    } cases[] = {
        {"--reset-after", false, {kResultOk, kResultReceiveError, kResultSendFailed}, ECONNRESET},
        {"--close-after", true, {kResultOk, kResultTimeout, kResultOk}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TcpFixture f({c.fault, "1", "--set", "D0=5"});
        ASSERT_TRUE(f.connected);
        for (const int32_t expected : c.results) {
            f.plc->images.store('D', 0, 0);
            PlcLink& link = c.ascii ? f.tcp.ascii() : f.tcp.binary();
            EXPECT_EQ(link.batch_read(*f.plc, entry("D0", 1)), expected);
            EXPECT_EQ(f.plc->images.load('D', 0), expected == kResultOk ? 5 : 0);
        }
        EXPECT_EQ(f.plc->disconnect_request.load(), c.disconnect_request);
    }
}

TEST(TcpLink, AnOutageTimesOutAndEndsWhenThePlcAnswersAgain) {
    auto f = std::make_unique<TcpFixture>(std::vector<std::string>{"--set", "D0=5"});
    ASSERT_TRUE(f->connected);
    const int port = f->sim.port();
    PlcLink& link = f->tcp.binary();
    PlcShared& plc = *f->plc;
    plc.log.attach();
    EXPECT_EQ(link.batch_read(plc, entry("D0", 1)), kResultOk);
    f->sim.stop();
    // The closed connection times out; connecting again is refused, which is
    // no reason to disconnect: the requests time out, tried again once a second
    // and not sent in between.
    EXPECT_EQ(link.batch_read(plc, entry("D0", 1)), kResultTimeout);
    EXPECT_EQ(link.batch_read(plc, entry("D0", 1)), kResultTimeout);
    const auto before = Clock::now();
    EXPECT_EQ(link.batch_read(plc, entry("D0", 1)), kResultNotSent);
    EXPECT_LT(Clock::now() - before, milliseconds(500));  // no new attempt within the second
    EXPECT_EQ(plc.disconnect_request.load(), 0);

    PlcsimProcess again({"--port", std::to_string(port), "--set", "D0=6"});
    ASSERT_TRUE(again.started());
    EXPECT_TRUE(wait_until([&] { return link.batch_read(plc, entry("D0", 1)) == kResultOk; }));
    EXPECT_EQ(plc.images.load('D', 0), 6);
    EXPECT_EQ(plc.disconnect_request.load(), 0);
    // The log says why each failed, and the answer that ends the outage
    // carries no reason left over from it.
    std::vector<ExchangeRecord> got;
    plc.log.drain([&](const ExchangeRecord& r) { got.push_back(r); });
    ASSERT_GE(got.size(), 5u);
    const std::string peer = " (127.0.0.1:" + std::to_string(port) + ")";
    EXPECT_EQ(fault_text(got[1]), "受信できません: 応答の前にPLCが接続を閉じました" + peer);
    EXPECT_EQ(fault_text(got[2]), "接続できません: 接続が拒否されました" + peer);
    EXPECT_EQ(fault_text(got[3]), "接続できません: 接続が拒否されました" + peer);
    EXPECT_EQ(got.back().result, kResultOk);
    EXPECT_EQ(fault_text(got.back()), "");
}

TEST(TcpLink, ResponsesAreGatheredAndSeparatedByTheirLength) {
    // Connection 0: the first answer comes one byte at a time; the second comes
    // with an extra response glued to it. Connection 1 answers the third request.
    ScriptedTcpPlc plc_end([](int connection, int request, const Bytes&) -> std::vector<Bytes> {
        if (connection == 0 && request == 0) {
            std::vector<Bytes> pieces;
            for (uint8_t b : response_3e({0x1234, 0xABCD}))
                pieces.push_back({b});
            return pieces;
        }
        if (connection == 0 && request == 1) {
            Bytes two = response_3e({111, 0});
            const Bytes extra = response_3e({999, 999});
            two.insert(two.end(), extra.begin(), extra.end());
            return {two};
        }
        return {response_3e({222, 0})};
    });
    TcpTransport transport;
    ASSERT_TRUE(transport.connect(kLoopback, plc_end.port()).ok);
    TcpLink tcp(transport);
    auto plc = make_plc_shared();
    EXPECT_EQ(tcp.binary().batch_read(*plc, entry("D0", 2)), kResultOk);
    EXPECT_EQ(plc->images.load('D', 0), 0x1234);
    EXPECT_EQ(plc->images.load('D', 1), 0xABCD);
    EXPECT_EQ(tcp.binary().batch_read(*plc, entry("D0", 2)), kResultOk);
    EXPECT_EQ(plc->images.load('D', 0), 111);
    // The extra response answers nothing: the stream is opened again instead.
    EXPECT_EQ(tcp.binary().batch_read(*plc, entry("D0", 2)), kResultOk);
    EXPECT_EQ(plc->images.load('D', 0), 222);
    EXPECT_EQ(plc_end.connections(), 2);
}

TEST(TcpTransport, ConnectFailuresAreMessagesAndBadSettingsNeverReachASocket) {
    TcpTransport t;
    // A port nobody listens on: take a free one from a simulator, then stop it.
    int port;
    {
        PlcsimProcess sim({"--port", "0"});
        port = sim.port();
    }
    TcpConnect c = t.connect(kLoopback, port);
    EXPECT_FALSE(c.ok);
    ASSERT_TRUE(c.message);
    EXPECT_EQ(c.message->caption, "connect_Error");
    // The system's text first, then where and what, in words.
    EXPECT_EQ(c.message->text, "err番号：" + std::to_string(ECONNREFUSED) + " (127.0.0.1:" +
                                   std::to_string(port) + " 接続が拒否されました)");
    const struct {
        std::array<int32_t, 4> ip;
        int32_t port;
        const char* detail;
    } rows[] = {
        {{127, 0, 0, 256}, 1050, "ip_no4=256 は 0..255 の範囲外です"},
        {{-1, 0, 0, 1}, 1050, "ip_no1=-1 は 0..255 の範囲外です"},
        {kLoopback, 0, "port_no=0 は 1..65535 の範囲外です"},
        {kLoopback, 65536, "port_no=65536 は 1..65535 の範囲外です"},
    };
    for (const auto& row : rows) {
        c = t.connect(row.ip, row.port);
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.message->text,
                  "err番号：" + std::to_string(EINVAL) + " (" + std::string(row.detail) + ")");
        EXPECT_FALSE(t.is_open());
    }
}

// A serial link to a simulator serving a new pty, reached as COM 200.
struct SerialFixture {
    explicit SerialFixture(std::vector<std::string> options) : sim(with_pty(std::move(options))) {
        if (!sim.started()) return;
        setenv("KESTREL_COM200", sim.line().c_str(), 1);
        opened = port.open(200);
    }
    ~SerialFixture() { unsetenv("KESTREL_COM200"); }
    static std::vector<std::string> with_pty(std::vector<std::string> options) {
        options.insert(options.begin(), "--pty");
        return options;
    }
    PlcsimProcess sim;
    SerialPort port;
    SerialLink link{port};
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    int opened = -1;
};

TEST(SerialLink, WritesAndReadsOverFormat5) {
    SerialFixture f({"--set", "D16=4112", "--set", "Y21=1"});
    ASSERT_EQ(f.opened, kSerialOpened);
    PlcShared& plc = *f.plc;
    // M16 and 0x1010 carry DLEs both ways.
    EXPECT_EQ(f.link.batch_write(plc, bit_write("M16", true)), kResultOk);
    EXPECT_EQ(f.link.batch_write(plc, word_write("D0", 0x1010)), kResultOk);
    plc.bit_list.append({'M', 1});
    plc.bit_list.append({'Y', 2});
    plc.word_list.append(*parse_device("D0"));
    plc.dword_list.append(*parse_device("D16"));
    EXPECT_EQ(f.link.random_read(plc), kResultOk);
    EXPECT_EQ(plc.images.load('M', 1), 0x0001);
    EXPECT_EQ(plc.images.load('Y', 2), 0x0002);
    EXPECT_EQ(plc.images.load('D', 0), 0x1010);
    EXPECT_EQ(plc.images.load('D', 16), 0x1010);
    EXPECT_EQ(f.link.batch_read(plc, entry("M20", 1)), kResultOk);
    EXPECT_EQ(plc.images.load('M', 1), 0x0001);
}

// The log keeps format 5 as the line carries it, DLEs doubled.
TEST(SerialLink, ExchangesAreLoggedAsTheLineCarriesThem) {
    SerialFixture f({});
    ASSERT_EQ(f.opened, kSerialOpened);
    f.plc->log.attach();
    EXPECT_EQ(f.link.batch_write(*f.plc, word_write("D0", 0x1010)), kResultOk);
    ExchangeRecord r;
    f.plc->log.drain([&](const ExchangeRecord& x) { r = x; });
    EXPECT_EQ(r.link, ExchangeLink::kFormat5);
    EXPECT_NE(bytes_text(r, true).find("10 10 10 10 10 03"), std::string::npos)
        << bytes_text(r, true);
    EXPECT_NE(bytes_text(r, true, true).find("10 10 10 03"), std::string::npos);
    EXPECT_GT(r.received_size, 0u);
}

TEST(SerialLink, Failures) {
    {
        SerialFixture f({"--end-code", "C056"});
        ASSERT_EQ(f.opened, kSerialOpened);
        EXPECT_EQ(f.link.batch_read(*f.plc, entry("D0", 1)), kResultReadEndCode);
        EXPECT_EQ(f.link.batch_write(*f.plc, word_write("D0", 1)), kResultWriteEndCode);
        EXPECT_EQ(f.plc->end_code.load(), 0xC056);
    }
    {
        SerialFixture f({"--silent"});
        f.link.set_response_timeout(milliseconds(200));
        f.plc->end_code = 0x77;
        EXPECT_EQ(f.link.batch_read(*f.plc, entry("D0", 1)), kResultPcNumber);
        EXPECT_EQ(f.plc->end_code.load(), 0x77);
    }
    {
        SerialFixture f({"--garbage"});
        EXPECT_EQ(f.link.batch_read(*f.plc, entry("D0", 1)), kResultStation);
    }
}

TEST(SerialLink, AnAnswerAfterAnUnansweredRequestIsKept) {
    // The unanswered request's answer never comes, or comes before the next request.
    for (const bool late_answer : {false, true}) {
        SCOPED_TRACE(late_answer ? "late answer" : "no answer");
        PtyLink f;
        ASSERT_EQ(f.opened, kSerialOpened);
        PtyPlc& plc_end = f.plc_end;
        SerialLink& link = f.link;
        PlcShared* plc = f.plc.get();
        link.set_response_timeout(milliseconds(200));
        EXPECT_EQ(link.batch_read(*plc, entry("D1", 1)), kResultPcNumber);
        ASSERT_EQ(plc_end.wait_for_requests(1), 1);
        if (late_answer) plc_end.send(response_f5({111}));
        std::thread answer([&] {
            if (plc_end.wait_for_requests(2) == 2) plc_end.send(response_f5({222}));
        });
        link.set_response_timeout(milliseconds(3000));
        EXPECT_EQ(link.batch_read(*plc, entry("D2", 1)), kResultOk);
        answer.join();
        EXPECT_EQ(plc->images.load('D', 2), 222);
        EXPECT_EQ(plc->images.load('D', 1), 0);
    }
}

TEST(SerialPort, PortNumbersAndDevicePaths) {
    SerialPort port;
    EXPECT_EQ(port.open(0), kSerialBadPortNumber);
    EXPECT_EQ(port.open(256), kSerialBadPortNumber);
    setenv("KESTREL_COM201", "/nonexistent/tty", 1);
    EXPECT_EQ(port.open(201), kSerialCannotOpen);
    unsetenv("KESTREL_COM201");
    EXPECT_EQ(port.open(200), kSerialCannotOpen);  // beyond the rule, without an override
    const struct {
        int n;
        const char* path;
    } rows[] = {{1, "/dev/ttyS0"},
                {32, "/dev/ttyS31"},
                {33, "/dev/ttyUSB0"},
                {64, "/dev/ttyUSB31"},
                {65, "/dev/ttyACM0"},
                {96, "/dev/ttyACM31"},
                {97, ""},
                {0, ""}};
    for (const auto& row : rows)
        EXPECT_EQ(com_device_path(row.n), row.path) << row.n;
}

}  // namespace
}  // namespace kestrel
