#include "plc/worker.h"

#include <gtest/gtest.h>

#include "tests_common/device_fields.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plc/exchange_text.h"
#include "plc/tcp_link.h"
#include "tests_common/counting_link.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/scripted_link.h"
#include "tests_common/test_clock.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

class WorkerTest : public ::testing::Test {
  protected:
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    ScriptedLink binary, ascii, serial;
    Worker worker{*plc};

    void SetUp() override { worker.set_links({&ascii, &binary, &serial}); }
    void settings(int32_t conection, int32_t asc, int32_t debris) {
        plc->settings.connection_mode = conection;
        plc->settings.ascii_code = asc;
        plc->settings.write_mode = debris;
    }
    uint16_t word(char letter, uint32_t index) { return plc->images.load(letter, index).value(); }
    bool drained() {
        return wait_until([&] { return plc->queue.empty(); });
    }
    static bool has_write(ScriptedLink& link) {
        for (const auto& c : link.calls())
            if (c.rfind("write", 0) == 0) return true;
        return false;
    }
};

TEST_F(WorkerTest, OfflineAppliesEveryKindOfWriteAndSendsNothing) {
    plc->error_number = 3;
    plc->images.store('W', 0x12, 0x7777);
    ASSERT_TRUE(worker.start_worker().started);
    plc->set_mode(Mode::kOffline);

    ASSERT_TRUE(queue_write(*plc, field("M000005"), NewValue::bit(true)));
    ASSERT_TRUE(drained());
    EXPECT_EQ(word('M', 0), 1 << 5);
    EXPECT_EQ(plc->error_number, 0);
    ASSERT_TRUE(queue_write(*plc, field("M000005"), NewValue::bit(false)));
    ASSERT_TRUE(queue_write(*plc, field("X000010"), NewValue::word_value(0x1234)));
    ASSERT_TRUE(queue_write(*plc, field("D000000"), NewValue::dword_value(0x00020001)));
    ASSERT_TRUE(queue_write(*plc, field("W000010"), NewValue::chars("ABC")));
    ASSERT_TRUE(queue_write(*plc, field("D099999"), NewValue::word_value(0xFFFF)));
    ASSERT_TRUE(drained());
    EXPECT_EQ(word('M', 0), 0);
    EXPECT_EQ(word('X', 1), 0x1234);
    EXPECT_EQ(word('D', 0), 1);
    EXPECT_EQ(word('D', 1), 2);
    EXPECT_EQ(word('W', 0x10), 0x4241);
    EXPECT_EQ(word('W', 0x11), 0x0043);
    EXPECT_EQ(word('W', 0x12), 0x7777);
    EXPECT_EQ(binary.total() + ascii.total() + serial.total(), 0u);
    worker.stop_worker();
    EXPECT_FALSE(worker.running());
}

TEST_F(WorkerTest, OnlineWithWritesLockedTakesAndDropsThem) {
    settings(0, 0, 0);
    plc->error_number = 9;
    plc->set_mode(Mode::kOnline);
    ASSERT_TRUE(worker.start_worker().started);
    ASSERT_TRUE(queue_write(*plc, field("M000005"), NewValue::bit(true)));
    ASSERT_TRUE(drained());
    ASSERT_TRUE(wait_until([&] { return worker.read_cycles() >= 2; }));  // the reads go on
    EXPECT_FALSE(has_write(binary));
    EXPECT_EQ(word('M', 0), 0);
    EXPECT_TRUE(wait_until([&] { return plc->error_number == 0; }));
}

TEST_F(WorkerTest, OnlineSendsWritesOnTheSelectedTransportAndAppliesOnlySuccess) {
    const struct {
        int32_t conection, asc;
        ScriptedLink* link;
    } cases[] = {{0, 1, &ascii}, {0, 0, &binary}, {1, 7, &serial}};
    for (const auto& c : cases) {
        settings(c.conection, c.asc, 1);
        plc->set_mode(Mode::kOnline);
        c.link->write_result = kResultWriteEndCode;
        plc->end_code = 0xC051;
        ASSERT_TRUE(queue_write(*plc, field("M000001"), NewValue::bit(true)));
        worker.run_cycle();
        EXPECT_EQ(word('M', 0), 0);  // a failed write changes nothing
        EXPECT_EQ(plc->end_code, 0xC051);
        c.link->write_result = kResultOk;
        ASSERT_TRUE(queue_write(*plc, field("M000001"), NewValue::bit(true)));
        worker.run_cycle();
        EXPECT_EQ(word('M', 0), 2);
        EXPECT_EQ(plc->end_code, 0);
        EXPECT_EQ(c.link->calls().front(), "write M000001");
        plc->images.store('M', 0, 0);
    }
}

TEST_F(WorkerTest, UnusableTransportSettingMakesNoRequestAndDropsWrites) {
    for (const auto& [conection, asc] : {std::pair{0, 2}, std::pair{5, 0}}) {
        for (Mode mode : {Mode::kOnline, Mode::kOffline}) {
            settings(conection, asc, 1);
            plc->set_mode(mode);
            plc->error_number = 7;
            ASSERT_TRUE(queue_write(*plc, field("M000001"), NewValue::bit(true)));
            plc->char_list.append({field("D000000"), 2});
            worker.run_cycle();
            EXPECT_TRUE(plc->queue.empty());
            EXPECT_EQ(word('M', 0), 0);
            EXPECT_EQ(plc->error_number, 7);
        }
    }
    EXPECT_EQ(binary.total() + ascii.total() + serial.total(), 0u);
}

TEST_F(WorkerTest, CycleSendsTheQueuedWritesThenThePlannedReads) {
    settings(0, 1, 1);
    plc->set_mode(Mode::kOnline);
    plc->char_list.append({field("D000000"), 3});
    plc->char_list.append({field("W000010"), 10});
    plc->char_list.append({field("M000005"), 20});  // the monitor's entry
    ASSERT_TRUE(queue_write(*plc, field("D000001"), NewValue::word_value(1)));
    ASSERT_TRUE(queue_write(*plc, field("D000002"), NewValue::word_value(1)));
    ascii.read_result = kResultReadEndCode;
    worker.run_cycle();
    // The two character outputs of word devices are words of the random read;
    // the one of a bit device is read as before.
    const std::vector<std::string> one_cycle{"write D000001", "write D000002", "random",
                                             "batch M000005 20"};
    EXPECT_EQ(ascii.calls(), one_cycle);
    EXPECT_EQ(plc->error_number, 6);  // the last request's result
    EXPECT_TRUE(plc->queue.empty());
    // OFF-LINE the reads make no request and report success.
    plc->set_mode(Mode::kOffline);
    worker.run_cycle();
    EXPECT_EQ(plc->error_number, 0);
    EXPECT_EQ(ascii.total(), one_cycle.size());
}

// A request held back while the connection waits to be opened again was never
// sent: the status bar keeps the error that the last request sent came back with.
TEST_F(WorkerTest, ARequestNotSentKeepsTheLastRealError) {
    settings(0, 0, 1);
    plc->set_mode(Mode::kOnline);
    plc->char_list.append({field("D000000"), 3});  // something to read
    binary.read_result = kResultMalformed;
    EXPECT_TRUE(worker.run_cycle().failed);
    EXPECT_EQ(plc->error_number, kResultMalformed);
    binary.read_result = kResultNotSent;
    EXPECT_TRUE(worker.run_cycle().failed);
    EXPECT_EQ(plc->error_number, kResultMalformed);
    binary.read_result = kResultOk;
    EXPECT_FALSE(worker.run_cycle().failed);
    EXPECT_EQ(plc->error_number, kResultOk);
}

TEST_F(WorkerTest, WriteQueuedInDrawingModeWaitsForTheNextRunningMode) {
    ASSERT_TRUE(queue_write(*plc, field("B00000F"), NewValue::bit(true)));
    worker.run_cycle();  // a drawing-mode cycle does nothing
    EXPECT_FALSE(plc->queue.empty());
    ASSERT_TRUE(worker.start_worker().started);
    ASSERT_TRUE(worker.start_worker().started);  // running already: goes on running
    EXPECT_FALSE(plc->queue.empty());
    EXPECT_EQ(word('B', 0), 0);
    plc->set_mode(Mode::kOffline);
    // The record leaves the queue only after the write is done.
    ASSERT_TRUE(drained());
    EXPECT_EQ(word('B', 0), 0x8000);
}

// The thread ends when stopped in every mode, also while its next read is a
// minute away on its clock, and only then.
TEST_F(WorkerTest, StopsPromptlyFromEveryMode) {
    TestClock clock;
    worker.set_clock(clock.fn());
    settings(0, 0, 1);
    plc->settings.read_interval_ms = 60000;
    plc->word_list.append(field("D000000"));  // a page with something to read
    EXPECT_TRUE(worker.thread_ended());
    for (Mode mode : {Mode::kDrawing, Mode::kOffline, Mode::kOnline}) {
        plc->set_mode(mode);
        ASSERT_TRUE(worker.start_worker().started);
        EXPECT_FALSE(worker.thread_ended());
        if (mode == Mode::kOnline) {
            ASSERT_TRUE(binary.wait_calls(1));  // in its wait now
        }
        const auto asked = std::chrono::steady_clock::now();
        worker.stop_worker();
        EXPECT_TRUE(worker.thread_ended());
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
    }
    EXPECT_EQ(binary.total(), 1u);  // the clock never turned: one read cycle
    // A queued write after the stop stays queued.
    ASSERT_TRUE(queue_write(*plc, field("M000001"), NewValue::bit(true)));
    EXPECT_FALSE(plc->queue.empty());
}

// ON-LINE a read cycle starts once per read interval on the worker's clock,
// counted from the start of the last one; a queued write goes out at the next
// turn without a read cycle; a failed or empty cycle pauses briefly.
TEST_F(WorkerTest, ReadsArePacedByTheIntervalOnTheClock) {
    TestClock clock;
    worker.set_clock(clock.fn());
    settings(0, 0, 1);
    plc->settings.read_interval_ms = 100;
    plc->set_mode(Mode::kOnline);
    plc->word_list.append(field("D000000"));
    const auto reads = [&] {
        std::size_t n = 0;
        for (const auto& c : binary.calls())
            n += c == "random";
        return n;
    };
    const struct {
        int advance_ms;
        bool queue;  // a write queued before the turn
        std::size_t reads;
        int wait_ms;
    } turns[] = {
        // a turn that makes no exchange pauses at least kIdlePauseMs
        {0, false, 1, 100},           {40, false, 1, 60}, {0, true, 1, 60},
        {59, false, 1, kIdlePauseMs}, {1, false, 2, 100}, {250, false, 3, 100},
        {99, false, 3, kIdlePauseMs}, {1, false, 4, 100},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(clock.ms());
        clock.advance(std::chrono::milliseconds(t.advance_ms));
        if (t.queue) {
            ASSERT_TRUE(queue_write(*plc, field("D000001"), NewValue::word_value(5)));
        }
        EXPECT_EQ(worker.turn(), t.wait_ms);
        EXPECT_EQ(reads(), t.reads);
        EXPECT_TRUE(plc->queue.empty());
    }
    EXPECT_TRUE(has_write(binary));
    binary.read_result = kResultTimeout;
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(worker.turn(), 100);  // a failure waits for the interval all the same
    plc->settings.read_interval_ms = 0;
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(worker.turn(), kIdlePauseMs);  // back to back, but not spinning on failures
    binary.read_result = kResultOk;
    EXPECT_EQ(worker.turn(), 0);
    plc->set_mode(Mode::kDrawing);
    EXPECT_EQ(worker.turn(), Worker::kUntilWoken);
}

// The user-interface thread queues faster than the worker takes: every write
// arrives whole and in order, and a refused one is queued again.
TEST_F(WorkerTest, QueueCarriesEveryWriteWholeAndInOrderUnderLoad) {
    ASSERT_TRUE(worker.start_worker().started);
    plc->set_mode(Mode::kOffline);
    constexpr int kWrites = 5000;
    int refused = 0;
    for (int i = 1; i <= kWrites; ++i) {
        const std::string text(2 * (i % 7), static_cast<char>('A' + i % 26));
        while (!queue_write(*plc, DeviceField::of('D', 10 * (i % 100)), NewValue::chars(text)))
            ++refused;
    }
    ASSERT_TRUE(drained());
    for (int i = kWrites - 99; i <= kWrites; ++i) {
        const uint16_t letter = static_cast<uint16_t>('A' + i % 26);
        const uint32_t head = 10 * (i % 100);
        for (int k = 0; k < i % 7; ++k)
            EXPECT_EQ(word('D', head + k), letter * 257) << i;
    }
    RecordProperty("refused", refused);
}

// ON-LINE the worker reads the lists while the page is rebuilt under it.
TEST_F(WorkerTest, ListsRebuiltWhileTheWorkerReadsThem) {
    settings(0, 0, 1);
    plc->set_mode(Mode::kOnline);
    ASSERT_TRUE(worker.start_worker().started);
    int round = 0;
    const auto rebuild = [&] {
        plc->char_list.clear();
        plc->bit_list.clear();
        for (int i = 0; i < 1 + round % 5; ++i) {
            plc->char_list.append({DeviceField::of('D', i), static_cast<uint32_t>(i + 1)});
            plc->bit_list.append({'M', static_cast<uint32_t>(i)});
        }
        ++round;
        return binary.total() >= 500;
    };
    ASSERT_TRUE(wait_until(rebuild));
    worker.stop_worker();
    for (const auto& call : binary.calls()) {
        if (call.rfind("batch", 0) != 0) continue;
        // Every entry read is one that was written whole: D00000n with n + 1 words.
        const int n = call[12] - '0';
        EXPECT_EQ(call, "batch D00000" + std::to_string(n) + " " + std::to_string(n + 1));
    }
}

TEST_F(WorkerTest, MonitorRangeIsReadEveryCycleAfterThePagesEntries) {
    settings(0, 0, 1);
    plc->set_mode(Mode::kOnline);
    ASSERT_TRUE(plc->monitor_entry.set({field("M000100"), 20}));
    // Pages with more, fewer and no character outputs: the page's reads stay
    // whole and the monitor's comes last in each cycle.
    const std::vector<std::vector<CharReadEntry>> pages{
        {{field("D000000"), 3}},
        {{field("D000000"), 3}, {field("W000010"), 10}, {field("R000005"), 1}},
        {},
    };
    std::size_t seen = 0;
    for (const auto& page : pages) {
        plc->char_list.clear();
        for (const auto& e : page)
            plc->char_list.append(e);
        worker.run_cycle();
        const auto calls = binary.calls();
        std::vector<std::string> cycle(calls.begin() + static_cast<std::ptrdiff_t>(seen),
                                       calls.end());
        seen = calls.size();
        // The page's character outputs are words of its one random read.
        std::vector<std::string> expected;
        if (!page.empty()) expected.push_back("random");
        expected.push_back("batch M000100 20");
        EXPECT_EQ(cycle, expected);
    }
    plc->monitor_entry.clear();
    worker.run_cycle();
    EXPECT_EQ(binary.total(), seen);  // an empty page and no monitor: nothing to ask
}

// OFF-LINE the log shows the writes applied to the device copies, ON-LINE
// with writing locked those dropped; nothing is logged without a reader.
TEST_F(WorkerTest, WritesThatGoNowhereAreLoggedToo) {
    settings(0, 0, 0);
    ASSERT_TRUE(worker.start_worker().started);
    plc->set_mode(Mode::kOffline);
    ASSERT_TRUE(queue_write(*plc, field("M000005"), NewValue::bit(true)));
    ASSERT_TRUE(drained());
    EXPECT_EQ(plc->log.last_number(), 0u);
    plc->log.attach();
    ASSERT_TRUE(queue_write(*plc, field("D000010"), NewValue::word_value(1234)));
    ASSERT_TRUE(drained());
    plc->set_mode(Mode::kOnline);
    ASSERT_TRUE(queue_write(*plc, field("M000005"), NewValue::bit(false)));
    ASSERT_TRUE(drained());
    std::vector<std::string> words;
    plc->log.drain([&](const ExchangeRecord& r) { words.push_back(describe(r)); });
    EXPECT_EQ(words, (std::vector<std::string>{"内部書込 D000010 ワード 1234 → 正常",
                                               "書込禁止 M000005 ビット 0 (送信せず) → 正常"}));
    plc->log.detach();
}

// The error number set by a logged exchange names that exchange, so the
// window can open at it.
TEST(WorkerLog, TheErrorNamesTheExchangeThatSetIt) {
    PlcsimProcess sim({"--port", "0", "--end-code", "C059"});
    ASSERT_TRUE(sim.started());
    TcpTransport transport;
    ASSERT_TRUE(transport.connect({127, 0, 0, 1}, sim.port()).ok);
    TcpLink tcp(transport);
    auto plc = make_plc_shared();
    plc->log.attach();
    plc->word_list.append(field("D000000"));
    plc->settings.write_mode = 1;
    Worker worker(*plc);
    worker.set_links({&tcp.ascii(), &tcp.binary(), nullptr});
    plc->set_mode(Mode::kOnline);
    CycleOutcome out = worker.run_cycle();
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(plc->error_number.load(), kResultReadEndCode);
    ExchangeRecord last;
    plc->log.drain([&](const ExchangeRecord& r) { last = r; });
    EXPECT_EQ(plc->error_exchange.load(), last.number);
    EXPECT_EQ(last.end_code, 0xC059);
    plc->log.detach();
}

TEST(WorkerText, ThreadErrorText) {
    EXPECT_EQ(thread_error_text(11), "Thread Error No.11");
}

// ON-LINE against the simulator: with reads a turned clock's interval apart,
// a queued write goes out at once and no read cycle comes with it.
TEST(WorkerPacing, AWriteGoesOutAtOnceBetweenReadCycles) {
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    TcpTransport transport;
    ASSERT_TRUE(transport.connect({127, 0, 0, 1}, sim.port()).ok);
    TcpLink tcp(transport);
    CountingLink counting(tcp.binary());
    auto plc = make_plc_shared();
    plc->bit_list.append({'M', 6});
    plc->word_list.append(field("D000000"));
    plc->settings.write_mode = 1;
    plc->settings.read_interval_ms = 100;
    TestClock clock;
    Worker worker(*plc);
    worker.set_clock(clock.fn());
    worker.set_links({&counting, &counting, nullptr});
    plc->set_mode(Mode::kOnline);
    ASSERT_TRUE(worker.start_worker().started);
    ASSERT_TRUE(wait_until([&] { return counting.cycles.load() == 1; }));
    ASSERT_TRUE(queue_write(*plc, field("D000000"), NewValue::word_value(4321)));
    ASSERT_TRUE(wait_until([&] { return counting.writes.load() == 1; }));
    EXPECT_EQ(counting.cycles.load(), 1u);  // the clock did not turn: no read cycle
    EXPECT_EQ(plc->error_number.load(), 0);
    // The interval passes: the next read cycle reads the value written.
    clock.advance(std::chrono::milliseconds(100));
    plc->wake.notify();
    ASSERT_TRUE(wait_until([&] { return counting.cycles.load() == 2; }));
    transport.interrupt();
    worker.stop_worker();
    EXPECT_EQ(counting.cycles.load(), 2u);
    EXPECT_EQ(plc->images.load('D', 0), 4321);
}

// A read that holds the worker inside its exchange until the test lets it go.
class GatedLink : public ScriptedLink {
  public:
    PlcResult read(PlcShared& plc, const PlannedRead& r) override {
        {
            std::unique_lock lock(gate_mutex_);
            inside_ = true;
            gate_cv_.notify_all();
            gate_cv_.wait(lock, [&] { return open_; });
        }
        return ScriptedLink::read(plc, r);
    }
    bool wait_inside() {
        std::unique_lock lock(gate_mutex_);
        return gate_cv_.wait_for(lock, std::chrono::seconds(5), [&] { return inside_; });
    }
    void open() {
        std::lock_guard lock(gate_mutex_);
        open_ = true;
        gate_cv_.notify_all();
    }

  private:
    std::mutex gate_mutex_;
    std::condition_variable gate_cv_;
    bool inside_ = false, open_ = false;
};

// Writes queued while a read is under way go out as soon as it is over, in
// the order they were queued, before the cycle's next read: a write waits for
// one exchange at most, however many requests the page takes.
TEST(WorkerWrites, AWriteWaitsForTheExchangeUnderWayAndNoMore) {
    auto plc = make_plc_shared();
    for (int i = 0; i < 200; ++i)  // 200 words apart: two multiple-block reads
        plc->word_list.append(DeviceField::of('D', 2 * i));
    plc->settings.write_mode = 1;
    GatedLink link;
    Worker worker(*plc);
    worker.set_links({&link, &link, nullptr});
    plc->set_mode(Mode::kOnline);
    ASSERT_TRUE(worker.start_worker().started);
    ASSERT_TRUE(link.wait_inside());  // the first read of the first cycle
    for (const char* device : {"D000500", "D000501", "D000502"})
        ASSERT_TRUE(queue_write(*plc, field(device), NewValue::word_value(1)));
    link.open();
    ASSERT_TRUE(link.wait_calls(5));
    worker.stop_worker();
    const auto calls = link.calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"blocks 120", "write D000500", "write D000501",
                                        "write D000502", "blocks 80"}));
}

// Values written into the simulator through a link of its own, so that
// every word of the lists has its own value; returns them.
std::vector<std::pair<DeviceField, uint16_t>> fill_words(int port,
                                                         const std::vector<DeviceField>& words) {
    TcpTransport transport;
    EXPECT_TRUE(transport.connect({127, 0, 0, 1}, port).ok);
    TcpLink tcp(transport);
    auto scratch = make_plc_shared();
    std::vector<std::pair<DeviceField, uint16_t>> values;
    for (const DeviceField& f : words) {
        const auto value = static_cast<uint16_t>(0x2000 + 11 * values.size());
        WriteRequest w;
        w.device = f;
        w.req_kind = kReqWord;
        w.word_value = value;
        EXPECT_EQ(tcp.binary().batch_write(*scratch, w), kResultOk) << f.text();
        values.emplace_back(f, value);
    }
    return values;
}

// A PLC that refuses the larger requests (too many points, an unknown
// command) is read entry by entry from then on, in the same cycle, and the
// communication log says so once.
TEST(WorkerReadPlan, APlcRefusingLargerRequestsIsReadEntryByEntryAndTheLogSaysSoOnce) {
    struct Row {
        std::vector<std::string> options;
        uint16_t end_code;
        bool values_arrive;
    };
    const Row rows[] = {
        {{"--random-read-limit", "100"}, 0xC051, true},  // 140 points in one random read
        {{"--end-code", "C059"}, 0xC059, false},         // nothing is served
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.end_code);
        std::vector<std::string> options{"--port", "0"};
        options.insert(options.end(), row.options.begin(), row.options.end());
        PlcsimProcess sim(options);
        ASSERT_TRUE(sim.started());
        auto plc = make_plc_shared();
        std::vector<DeviceField> shown;
        for (int i = 0; i < 40; ++i) {
            plc->word_list.append(DeviceField::of('D', 3 * i));
            shown.push_back(DeviceField::of('D', 3 * i));
        }
        for (int i = 0; i < 10; ++i) {
            plc->char_list.append({DeviceField::of('R', 20 * i), 10});
            for (int k = 0; k < 10; ++k)
                shown.push_back(DeviceField::of('R', 20 * i + k));
        }
        const auto values = row.values_arrive ? fill_words(sim.port(), shown)
                                              : std::vector<std::pair<DeviceField, uint16_t>>{};
        TcpTransport transport;
        ASSERT_TRUE(transport.connect({127, 0, 0, 1}, sim.port()).ok);
        TcpLink tcp(transport);
        Worker worker(*plc);
        worker.set_links({&tcp.ascii(), &tcp.binary(), nullptr});
        plc->log.attach();
        plc->set_mode(Mode::kOnline);
        for (int cycle = 0; cycle < 3; ++cycle)
            worker.run_cycle();
        EXPECT_EQ(worker.read_scheme(), ReadScheme::kPerEntry);

        std::vector<std::string> plans;
        std::vector<ExchangeKind> kinds;
        plc->log.drain([&](const ExchangeRecord& r) {
            kinds.push_back(r.kind);
            if (r.kind == ExchangeKind::kReadPlan) plans.push_back(describe(r));
        });
        char refused[320];
        std::snprintf(refused, sizeof refused,
                      "読出計画 1件ずつ (PLCが終了コード %04X で大きな要求を拒否) 11要求/周期: "
                      "ランダム読出 40点, 一括読出 ×10 (ランプ 0語, 数値 40点, 文字 10件 100語)",
                      unsigned{row.end_code});
        EXPECT_EQ(plans, (std::vector<std::string>{
                             "読出計画 1要求/周期: ランダム読出 140点 (ランプ 0語, 数値 40点, "
                             "文字 10件 100語)",
                             refused}));
        // The refused random read, the plan, then three cycles of eleven requests.
        ASSERT_EQ(kinds.size(), 2u + 1u + 3u * 11u);
        EXPECT_EQ(kinds[1], ExchangeKind::kRandomRead);
        EXPECT_EQ(kinds[2], ExchangeKind::kReadPlan);
        for (const auto& [device, value] : values)
            EXPECT_EQ(
                plc->images.load(device.letter(), static_cast<uint32_t>(device_number(device))),
                value)
                << device.text();
        plc->log.detach();
    }
}

}  // namespace
}  // namespace kestrel
