// kestrel-plcsim against hostile clients: one that never reads its answers,
// too many clients, idle ones, no descriptors or threads left, a serial client
// that writes without reading, and header fields that are no hex digits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_server.h"
#include "tests_common/bytes.h"
#include "tests_common/fd_wait.h"
#include "tests_common/file_text.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/raw_socket.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

// An ASCII 3E read of D0, 1 word, and the length of its answer.
const Bytes kReadD0 = text_bytes("500000FF03FF000018001004010000D*0000000001");
constexpr std::size_t kReadD0Answer = 26;

// The simulator started through the shell, with resource limits set first.
class LimitedPlcsim : public ServerProcess {
  public:
    LimitedPlcsim(const std::string& limits, const std::string& options)
        : ServerProcess({"/bin/sh", "-c", limits + " && exec " + plcsim_path() + " " + options}) {}
};

// A line of /proc/<pid>/status, e.g. "VmHWM:", in kB.
long status_kb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// The fields of /proc/<pid>/stat after the command name: state first.
std::vector<std::string> stat_fields(pid_t pid, const std::string& task = "") {
    const std::string text = read_file("/proc/" + std::to_string(pid) + task + "/stat");
    std::istringstream rest(text.substr(text.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;)
        fields.push_back(f);
    return fields;
}

// Every thread of the process waits (state S): it did what it could.
bool all_threads_wait(pid_t pid, std::size_t threads) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::size_t waiting = 0, seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++seen;
        const auto f = stat_fields(pid, "/task/" + entry.path().filename().string());
        waiting += !f.empty() && f[0] == "S" ? 1 : 0;
    }
    return seen == threads && waiting == threads;
}

// Receives one answer to kReadD0 on a fresh connection.
bool served(int port) {
    RawSocket s(port);
    return s.ok() && s.send(kReadD0) && s.receive(kReadD0Answer, 2000).size() == kReadD0Answer;
}

TEST(PlcsimBounds, AClientThatNeverReadsHoldsLittleMemory) {
#ifdef __SANITIZE_THREAD__
    // The thread sanitizer adds a thread of its own to the simulator and
    // multiplies its memory: neither the thread count nor the peak means anything.
    GTEST_SKIP() << "not measurable under the thread sanitizer";
#endif
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    const long before = status_kb(sim.pid(), "VmHWM:");
    // While the simulator is paused, each client sends 64 KB of 960-word reads
    // (15 MB of answers) and never reads; a small receive buffer keeps the
    // answers from hiding in the kernel.
    constexpr int kClients = 24;
    const Bytes big_read = text_bytes("500000FF03FF000018001004010000D*00000003C0");
    Bytes burst;
    while (burst.size() < 65536)
        burst.insert(burst.end(), big_read.begin(), big_read.end());
    sim.signal(SIGSTOP);
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(sim.port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        (void)!::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
        clients.push_back(fd);
    }
    sim.signal(SIGCONT);
    // The main thread and one per client, all waiting: on the client, or on the bound.
    ASSERT_TRUE(wait_until(
        [&] {
            return all_threads_wait(sim.pid(), kClients + 1) &&
                   (std::this_thread::sleep_for(std::chrono::milliseconds(100)),
                    all_threads_wait(sim.pid(), kClients + 1));
        },
        std::chrono::milliseconds(20000)));
    const long grown_kb = status_kb(sim.pid(), "VmHWM:") - before;
    EXPECT_LT(grown_kb, kClients * 1024) << "kB for " << kClients << " clients";
    // A well-behaved client is served all the while.
    EXPECT_TRUE(served(sim.port()));
    for (int fd : clients)
        ::close(fd);
}

TEST(PlcsimBounds, ClientsBeyondTheLimitAreClosedAndIdleOnesLeave) {
    PlcsimProcess sim({"--port", "0", "--max-clients", "2", "--idle-timeout", "1"});
    ASSERT_TRUE(sim.started());
    RawSocket a(sim.port()), b(sim.port());
    for (RawSocket* s : {&a, &b}) {
        ASSERT_TRUE(s->send(kReadD0));
        ASSERT_EQ(s->receive(kReadD0Answer).size(), kReadD0Answer);
    }
    // A third is closed at once, its request unanswered.
    RawSocket c(sim.port());
    (void)c.send(kReadD0);
    EXPECT_TRUE(c.receive(kReadD0Answer).empty());
    EXPECT_TRUE(c.closed() || c.error() == ECONNRESET);
    // The two go quiet and are closed; then their places are free again.
    for (RawSocket* s : {&a, &b}) {
        EXPECT_TRUE(s->receive(1, 10000).empty());
        EXPECT_TRUE(s->closed());
    }
    EXPECT_TRUE(wait_until([&] { return served(sim.port()); }));
}

TEST(PlcsimBounds, AcceptWaitsInsteadOfSpinningWhenDescriptorsRunOut) {
    LimitedPlcsim sim("ulimit -n 16", "--port 0");
    ASSERT_TRUE(sim.started());
    // More clients than descriptors: the last ones stay in the listen queue.
    std::vector<std::unique_ptr<RawSocket>> clients;
    std::size_t answered = 0;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<RawSocket>(sim.port()));
        ASSERT_TRUE(clients.back()->send(kReadD0));
        if (clients.back()->receive(kReadD0Answer, 300).size() == kReadD0Answer) ++answered;
    }
    ASSERT_LT(answered, clients.size()) << "the descriptor limit was never reached";
    // Over a second of waiting clients it takes next to no processor time
    // (utime and stime, in clock ticks).
    const auto cpu_ticks = [&] {
        const auto f = stat_fields(sim.pid());
        return std::atol(f[11].c_str()) + std::atol(f[12].c_str());
    };
    const long ticks_before = cpu_ticks();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpu_ticks() - ticks_before, ::sysconf(_SC_CLK_TCK) / 10);
    // A client leaves, and the first that waited is served.
    clients.front().reset();
    EXPECT_EQ(clients[answered]->receive(kReadD0Answer, 10000).size(), kReadD0Answer);
}

TEST(PlcsimBounds, AClientWithoutAThreadIsClosedAndTheSimulatorGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    // Each thread would take a 1 GB stack from a 768 MB address space.
    LimitedPlcsim sim("ulimit -s 1048576 && ulimit -v 786432", "--port 0");
    ASSERT_TRUE(sim.started());
    for (int i = 0; i < 2; ++i) {
        RawSocket s(sim.port());
        ASSERT_TRUE(s.ok());
        (void)s.send(kReadD0);
        EXPECT_TRUE(s.receive(kReadD0Answer).empty());
        EXPECT_TRUE(s.closed() || s.error() == ECONNRESET);
    }
    const auto f = stat_fields(sim.pid());
    ASSERT_FALSE(f.empty());
    EXPECT_NE(f[0], "Z") << "the simulator ended";
}

TEST(PlcsimBounds, ASerialClientThatWritesWithoutReadingGetsTheNewestAnswers) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    for (int fd : {master, slave}) {
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    ::fcntl(slave, F_SETFL, O_NONBLOCK);
    int trace_pipe[2];
    ASSERT_EQ(::pipe2(trace_pipe, O_CLOEXEC | O_NONBLOCK), 0);
    plcsim::Simulator sim;
    {
        const auto d0 = plcsim::parse_sim_address("D0");
        const auto lock = sim.memory().lock();
        sim.memory().set_word(*d0->device, 0, 0x1234);
    }
    plcsim::Server server(sim, {}, plcsim::Trace::kLines, trace_pipe[1]);
    std::thread serving([&] { server.run_serial(master); });

    // 2000 reads of 960 words (3.9 MB of answers), then one of D0.
    const Bytes big =
        hex_bytes("10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 00 00 00 A8 C0 03 10 03");
    const Bytes last =
        hex_bytes("10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 00 00 00 A8 01 00 10 03");
    Bytes requests;
    for (int i = 0; i < 2000; ++i)
        requests.insert(requests.end(), big.begin(), big.end());
    requests.insert(requests.end(), last.begin(), last.end());
    std::size_t written = 0;
    const auto end = deadline_in(20000);
    while (written < requests.size() && std::chrono::steady_clock::now() < end) {
        const ssize_t n = ::write(slave, requests.data() + written, requests.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(written, requests.size()) << "the simulator stopped reading";

    // What the line holds now ends with the answer to the last request.
    const Bytes answer_d0 =
        hex_bytes("10 02 0E 00 F8 00 00 FF FF 03 00 00 FF FF 00 00 34 12 10 03");
    Bytes got;
    const auto ends_right = [&] {
        return got.size() >= answer_d0.size() &&
               std::equal(answer_d0.begin(), answer_d0.end(), got.end() - answer_d0.size());
    };
    const auto read_end = deadline_in(20000);
    while (!ends_right() && std::chrono::steady_clock::now() < read_end) {
        uint8_t buf[65536];
        const ssize_t n = ::read(slave, buf, sizeof buf);
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ends_right());
    EXPECT_LT(got.size(), 512u * 1024) << "old answers were kept";
    std::string trace;
    char buf[4096];
    for (ssize_t n; (n = ::read(trace_pipe[0], buf, sizeof buf)) > 0;)
        trace.append(buf, static_cast<std::size_t>(n));
    EXPECT_NE(trace.find("serial dropped "), std::string::npos);

    server.stop();
    serving.join();
    for (int fd : {master, slave, trace_pipe[0], trace_pipe[1]})
        ::close(fd);
}

TEST(PlcsimBounds, HeaderFieldsThatAreNoHexDigitsAreRefused) {
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    struct Row {
        const char* what;
        const char* request;
        std::size_t end_code_at;  // 3E: 18, 4E: 8 characters more
    } rows[] = {
        {"monitoring timer", "500000FF03FF00001800G004010000D*0000000001", 18},
        {"PC number", "500000FG03FF000018001004010000D*0000000001", 18},
        {"I/O number", "500000FF03ZZ000018001004010000D*0000000001", 18},
        {"4E serial number", "5400KR31000000FF03FF000018001004010000D*0000000001", 26},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(s.send(text_bytes(r.request)));
        const Bytes got = s.receive(r.end_code_at + 22);
        ASSERT_EQ(got.size(), r.end_code_at + 22);
        EXPECT_EQ(std::string(got.begin() + static_cast<long>(r.end_code_at),
                              got.begin() + static_cast<long>(r.end_code_at) + 4),
                  "C050");
    }
}

}  // namespace
}  // namespace kestrel
