// kestrel-plcsim's own cost: one client making 1-word batch reads in raw bytes
// (one send, one receive) against the simulator, beside the same client
// against a raw echo server that answers each request with a response of the
// same size, in interleaved rounds of one run; then the total rate of 8 such
// clients at once. Prints the ratio to the echo (goal: at least 0.85) as a
// RATIO line for the table of bench/run-all.sh.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ratio.h"
#include "tests_common/plcsim_process.h"

namespace kestrel {
namespace {

// A 1-word batch read of D0 in binary code, and the size of its response.
constexpr uint8_t kRequest[] = {0x50, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x0C, 0x00, 0x10, 0x00,
                                0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA8, 0x01, 0x00};
constexpr std::size_t kResponseBytes = 13;

using Clock = std::chrono::steady_clock;

int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// One exchange as a raw client makes it: one send, then receives until the
// whole response is there (one receive on loopback).
bool exchange(int fd) {
    if (::send(fd, kRequest, sizeof kRequest, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof kRequest))
        return false;
    uint8_t buf[64];
    std::size_t got = 0;
    while (got < kResponseBytes) {
        const ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Exchanges per second over `fd` for `exchanges` exchanges; 0 on a failure.
double rate(int fd, int exchanges) {
    const auto t0 = Clock::now();
    for (int i = 0; i < exchanges; ++i)
        if (!exchange(fd)) return 0;
    return exchanges / std::chrono::duration<double>(Clock::now() - t0).count();
}

// The reference: a process that answers every whole request with as many
// bytes as the simulator's response, by one receive and one send.
class EchoProcess {
  public:
    EchoProcess() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 16) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        pid_ = ::fork();
        if (pid_ == 0) serve();  // never returns
        ::close(listen_);
    }
    ~EchoProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return pid_ > 0 ? port_ : -1; }

  private:
    [[noreturn]] void serve() {
        for (;;) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (::fork() == 0) {
                uint8_t in[256], out[kResponseBytes] = {0xD0};
                std::size_t have = 0;
                for (;;) {
                    const ssize_t n = ::recv(fd, in + have, sizeof in - have, 0);
                    if (n <= 0) ::_exit(0);
                    have += static_cast<std::size_t>(n);
                    for (; have >= sizeof kRequest; have -= sizeof kRequest)
                        if (::send(fd, out, sizeof out, MSG_NOSIGNAL) <= 0) ::_exit(0);
                }
            }
            ::close(fd);
        }
    }
    int listen_ = -1;
    int port_ = -1;
    pid_t pid_ = -1;
};

void BM_SimulatorAgainstRawEcho(benchmark::State& state) {
    const OnOneCore pinned;
    PlcsimProcess sim({"--port", "0"});
    EchoProcess echo;
    if (!sim.started() || echo.port() < 0) {
        state.SkipWithError("the simulator or the echo did not start");
        return;
    }
    const int s = connect_to(sim.port()), e = connect_to(echo.port());
    if (s < 0 || e < 0) {
        state.SkipWithError("no connection");
        return;
    }
    constexpr int kRounds = 7, kExchanges = 3000;
    std::vector<double> sim_rates, echo_rates, ratios;
    for (auto _ : state) {
        rate(s, 500);  // warm both up
        rate(e, 500);
        for (int r = 0; r < kRounds; ++r) {
            const double a = rate(s, kExchanges);
            const double b = rate(e, kExchanges);
            sim_rates.push_back(a);
            echo_rates.push_back(b);
            ratios.push_back(b > 0 ? a / b : 0);
        }
    }
    ::close(s);
    ::close(e);
    state.counters["plcsim_per_second"] = median_of(sim_rates);
    state.counters["echo_per_second"] = median_of(echo_rates);
    state.counters["ratio_to_echo"] = median_of(ratios);
    std::printf(
        "plcsim one client: %.0f exchanges/s, raw echo of the same sizes: %.0f/s, "
        "ratio %.2f (goal >= 0.85; median of %d interleaved rounds)\n",
        median_of(sim_rates), median_of(echo_rates), median_of(ratios), kRounds);
    report_ratio("plcsim_vs_raw_echo", median_of(ratios), ">=", 0.85);
}

void BM_SimulatorEightClients(benchmark::State& state) {
    PlcsimProcess sim({"--port", "0"});
    if (!sim.started()) {
        state.SkipWithError("kestrel-plcsim did not start");
        return;
    }
    constexpr int kClients = 8;
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i)
        fds.push_back(connect_to(sim.port()));
    const int single = connect_to(sim.port());
    double total = 0, one = 0;
    for (auto _ : state) {
        one = rate(single, 3000);
        std::atomic<bool> stop{false};
        std::atomic<long> done{0};
        std::vector<std::thread> clients;
        for (int fd : fds) {
            clients.emplace_back([&, fd] {
                long n = 0;
                while (!stop.load(std::memory_order_relaxed) && exchange(fd))
                    ++n;
                done += n;
            });
        }
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        stop = true;
        for (auto& t : clients)
            t.join();
        total = static_cast<double>(done.load()) /
                std::chrono::duration<double>(Clock::now() - t0).count();
    }
    for (int fd : fds)
        ::close(fd);
    ::close(single);
    state.counters["one_client_per_second"] = one;
    state.counters["eight_clients_per_second"] = total;
    state.counters["ratio_to_one_client"] = one > 0 ? total / one : 0;
    std::printf("plcsim 8 clients: %.0f exchanges/s in total, %.2f x one client (%.0f/s)\n", total,
                one > 0 ? total / one : 0, one);
}

BENCHMARK(BM_SimulatorAgainstRawEcho)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulatorEightClients)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
