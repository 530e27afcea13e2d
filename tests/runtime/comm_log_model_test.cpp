// The log window's model over a real exchange log: rows as exchanges come,
// pausing, the failures-only filter, the oldest leaving, copying and saving.
#include "runtime/comm_log_model.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "plc/exchange_text.h"
#include "plc/mc_request.h"
#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "tests_common/loopback_listener.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

struct Fixture {
    ExchangeLog log;
    void read(const char* device, int32_t result = 0, uint16_t end_code = 0) {
        ExchangeRecord r;
        r.kind = ExchangeKind::kBatchRead;
        r.link = ExchangeLink::k3eBinary;
        r.device = *parse_device(device);
        r.count = 1;
        r.result = result;
        r.end_code = end_code;
        r.set_sent(std::vector<uint8_t>(30, 0x50));
        log.record(r);
    }
};

std::vector<uint64_t> numbers(const CommLogModel& m) {
    std::vector<uint64_t> n;
    for (std::size_t i = 0; i < m.rows(); ++i)
        n.push_back(m.record(i).number);
    return n;
}

TEST(CommLogModel, RowsComeAsExchangesAreMadeAndPauseHoldsThem) {
    Fixture f;
    f.read("D0");  // before the window: shown when it opens
    CommLogModel m(f.log);
    EXPECT_TRUE(f.log.recording());
    auto u = m.poll();
    EXPECT_EQ(u.appended, 1u);
    f.read("D1");
    f.read("D2", kResultReadEndCode, 0xC059);
    u = m.poll();
    EXPECT_EQ(u.appended, 2u);
    EXPECT_EQ(m.cell(2, CommLogModel::kRequest), "一括読出 D000002 ×1");
    EXPECT_EQ(m.cell(2, CommLogModel::kOutcome).rfind("06 読出しをPLCが拒否 終了コード C059", 0),
              0u);
    EXPECT_EQ(m.cell(0, CommLogModel::kSent).substr(0, 6), "50 50 ");
    EXPECT_NE(m.cell(0, CommLogModel::kSent).find(" …"), std::string::npos);  // 30 bytes cut
    EXPECT_EQ(m.row_of(3), 2u);
    EXPECT_FALSE(m.row_of(99));

    m.set_paused(true);
    f.read("D3");
    EXPECT_EQ(m.poll().appended, 0u);
    EXPECT_EQ(m.rows(), 3u);
    EXPECT_NE(m.summary().find("一時停止中"), std::string::npos);
    m.set_paused(false);
    EXPECT_EQ(m.poll().appended, 1u);
    EXPECT_EQ(numbers(m), (std::vector<uint64_t>{1, 2, 3, 4}));

    m.set_errors_only(true);
    EXPECT_EQ(numbers(m), (std::vector<uint64_t>{3}));
    f.read("D4");
    f.read("D5", kResultTimeout);
    EXPECT_EQ(m.poll().appended, 1u);
    EXPECT_EQ(numbers(m), (std::vector<uint64_t>{3, 6}));
    m.set_errors_only(false);
    EXPECT_EQ(m.rows(), 6u);
    EXPECT_EQ(m.summary(), "6件  失われた記録 0件");

    m.clear();
    EXPECT_EQ(m.rows(), 0u);
    f.read("D6");
    EXPECT_EQ(m.poll().appended, 1u);
}

// Beyond kMaxRows the oldest rows leave at the top, paused or not; records
// the ring lost before the window read them are counted.
TEST(CommLogModel, TheOldestLeaveAndLossesAreCounted) {
    Fixture f;
    CommLogModel m(f.log);
    for (std::size_t i = 0; i < CommLogModel::kMaxRows; ++i) {
        f.read("D0");
        if (i % 1000 == 999) m.poll();
    }
    m.poll();
    ASSERT_EQ(m.rows(), CommLogModel::kMaxRows);
    m.set_paused(true);
    f.read("D1");
    f.read("D2");
    const auto u = m.poll();
    EXPECT_EQ(u.removed_front, 2u);
    EXPECT_EQ(m.record(0).number, 3u);
    for (std::size_t i = 0; i < ExchangeLog::kSlots + 10; ++i)
        f.read("D3");
    m.set_paused(false);
    m.poll();
    EXPECT_EQ(m.rows(), CommLogModel::kMaxRows);
    EXPECT_EQ(m.record(m.rows() - 1).number, f.log.last_number());
    EXPECT_EQ(m.summary(), "5000件  失われた記録 10件");
}

// The program keeps the last exchanges in its ring from the start: those it
// let go before the window opened count as lost too, until a clear.
TEST(CommLogModel, RecordsGoneBeforeTheWindowOpenedAreCounted) {
    Fixture f;
    f.log.attach();  // as the program does when it starts
    for (std::size_t i = 0; i < ExchangeLog::kSlots + 7; ++i)
        f.read("D0");
    CommLogModel m(f.log);
    m.poll();
    EXPECT_EQ(m.record(0).number, 8u);
    EXPECT_EQ(m.summary(), "1024件  失われた記録 7件");
    m.clear();
    f.read("D1");
    m.poll();
    EXPECT_EQ(m.summary(), "1件  失われた記録 0件");
}

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CommLogModel, CopiesAndSavesTheRowsShown) {
    Fixture f;
    CommLogModel m(f.log);
    f.read("D10");
    f.read("D11", kResultWriteEndCode, 0xC05C);
    m.poll();
    const std::size_t picked[] = {1};
    std::istringstream copied(m.copy_text(picked));
    std::string header, row, rest;
    std::getline(copied, header);
    std::getline(copied, row);
    EXPECT_EQ(header, log_header(false));
    EXPECT_EQ(row, log_line(m.record(1), false));
    EXPECT_FALSE(std::getline(copied, rest));

    TempDir dir;
    const std::string csv = (dir.path() / "log.CSV").string();
    ASSERT_EQ(m.save(csv), "");
    auto lines = lines_of(csv);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF" + log_header(true));
    EXPECT_EQ(lines[2], log_line(m.record(1), true));

    m.set_errors_only(true);
    const std::string txt = (dir.path() / "log.txt").string();
    ASSERT_EQ(m.save(txt), "");
    lines = lines_of(txt);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], log_line(m.record(0), false));

    EXPECT_NE(m.save((dir.path() / "no" / "such.txt").string()), "");
}

// A PLC that goes away under the worker, over a real loopback connection: it
// closes its side before it answers, then nothing listens on its port. The
// rows keep the result code the status bar shows; the detail and the saved log
// add why, as the transport reported it.
TEST(CommLogModel, SaysWhyTheTransportFailedAnExchange) {
    int port = 0;
    const int listener = listen_on_loopback(port);
    TcpTransport transport;
    ASSERT_TRUE(transport.connect({127, 0, 0, 1}, port).ok);
    const int plc_end = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(plc_end, 0);
    TcpLink tcp(transport);
    auto plc = make_plc_shared();
    plc->word_list.append(*parse_device("D0"));
    Worker worker(*plc);
    worker.set_links({&tcp.ascii(), &tcp.binary(), nullptr});
    plc->set_mode(Mode::kOnline);
    CommLogModel m(plc->log);

    ::shutdown(plc_end, SHUT_WR);
    worker.run_cycle();
    ::close(plc_end);
    ::close(listener);
    worker.run_cycle();  // connecting again is refused
    worker.run_cycle();  // within the second after: not tried, for the same reason
    m.poll();
    m.set_errors_only(true);
    ASSERT_EQ(m.rows(), 3u);
    const std::string peer = " (127.0.0.1:" + std::to_string(port) + ")";
    const std::string refused = "接続できません: 接続が拒否されました" + peer;
    const struct {
        int32_t result;
        std::string fault;
    } rows[] = {
        {kResultTimeout, "受信できません: 応答の前にPLCが接続を閉じました" + peer},
        {kResultTimeout, refused},
        {kResultNotSent, refused},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.record(i).result, rows[i].result);
        EXPECT_EQ(fault_text(m.record(i)), rows[i].fault);
    }
    EXPECT_EQ(plc->error_number.load(), kResultTimeout);

    // The detail: the words with the unchanged outcome, the reason, and no
    // bytes for the request that never went out.
    std::istringstream detail(m.detail(1));
    std::string line;
    std::getline(detail, line);
    std::getline(detail, line);
    EXPECT_EQ(line.rfind("ランダム読出 1点 → 03 応答なし ", 0), 0u) << line;
    std::getline(detail, line);
    EXPECT_EQ(line, refused);
    EXPECT_FALSE(std::getline(detail, line)) << line;
    EXPECT_NE(m.detail(0).find("\n送信 ("), std::string::npos);  // the request went out

    TempDir dir;
    const std::string csv = (dir.path() / "log.csv").string();
    ASSERT_EQ(m.save(csv), "");
    const auto lines = lines_of(csv);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF" + log_header(true));
    EXPECT_TRUE(lines[2].ends_with("," + refused)) << lines[2];
}

}  // namespace
}  // namespace kestrel
