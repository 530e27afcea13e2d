// FTP throughput: a 100 MB file downloaded and uploaded by our client against
// the test FTP server on 127.0.0.1, side by side with the curl command line
// against the same server in the same run. Each side runs three times, taking
// turns, and its best time counts; ratio = ours / curl (goal: at least 0.8),
// printed as a RATIO line for the table of bench/run-all.sh. Our download ends
// with the file flushed to disk before it takes the file's name, so curl's
// download is followed by a sync of its file: both sides end with the same
// file on disk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "ftp/ftp_client.h"
#include "ratio.h"
#include "tests_common/ftp_server.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 100 * 1024 * 1024;
constexpr int kRounds = 3;

double seconds_of(const std::function<bool()>& run, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool curl_command(const std::string& args) {
    // The test server's account; this server exists only for the run.
    const std::string command = "curl -sS --fail -u MELSEC:QTRVXK " + args + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

void run_transfer(benchmark::State& state, bool upload) {
    FtpServer server;
    TempDir local;
    if (!server.started()) {
        state.SkipWithError("the FTP server (/usr/bin/python3 with pyftpdlib) did not start");
        return;
    }
    {
        std::string block(1024 * 1024, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + i / 977);
        std::ofstream out(upload ? local.path() / "MAIN1.QPG" : server.home() / "MAIN1.QPG",
                          std::ios::binary);
        for (std::size_t i = 0; i < kFileBytes / block.size(); ++i)
            out << block;
    }
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/";
    FtpClient client;
    bool ok = client.connect({.host = server.host(), .user = "MELSEC", .password = "QTRVXK"}).ok();
    double ours = 1e9, curl = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && ok; ++round) {
            const fs::path down = local.path() / "down.bin";
            fs::remove(down);
            fs::remove(server.home() / "UP.QPG");
            ours = std::min(
                ours, seconds_of(
                          [&] {
                              return upload
                                         ? client.upload(local.path() / "MAIN1.QPG", "UP.QPG").ok()
                                         : client.download("MAIN1.QPG", down).ok();
                          },
                          ok));
            fs::remove(down);
            fs::remove(server.home() / "UP.QPG");
            curl = std::min(
                curl, seconds_of(
                          [&] {
                              return upload ? curl_command("-T " +
                                                           (local.path() / "MAIN1.QPG").string() +
                                                           " " + url + "UP.QPG")
                                            : curl_command(url + "MAIN1.QPG -o " + down.string() +
                                                           " && sync " + down.string());
                          },
                          ok));
        }
    }
    if (!ok) {
        state.SkipWithError("a transfer failed (is curl installed?)");
        return;
    }
    const double megabytes = static_cast<double>(kFileBytes) / (1024.0 * 1024.0);
    state.counters["ours_MB_per_s"] = megabytes / ours;
    state.counters["curl_MB_per_s"] = megabytes / curl;
    state.counters["ratio"] = curl / ours;
    report_ratio(upload ? "ftp_upload_vs_curl" : "ftp_download_vs_curl", curl / ours, ">=", 0.8);
}

void BM_Download100MB(benchmark::State& state) {
    run_transfer(state, false);
}
void BM_Upload100MB(benchmark::State& state) {
    run_transfer(state, true);
}
BENCHMARK(BM_Download100MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
