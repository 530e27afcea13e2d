// kestrel-cli plc, run as a program against the real kestrel-plcsim.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests_common/fd_wait.h"
#include "tests_common/plcsim_process.h"

namespace kestrel {
namespace {

// Exit status and whatever the command printed to the pipe, which by default is stdout and stderr
// together.
struct CliRun {
    int status;
    std::string out;  // stdout and stderr together
};

// stdout and stderr into out, unless `redirect` sends them elsewhere.
CliRun cli(const std::string& args, const std::string& redirect = "2>&1") {
    // The redirect goes after the arguments so the shell applies it to kestrel-cli; a caller can
    // replace it, for example to send stdout to /dev/full.
    const std::string command = std::string(KESTREL_BINARY_DIR) +
                                "/tools/kestrel-cli/kestrel-cli plc " + args + " " + redirect;
    FILE* p = ::popen(command.c_str(), "r");
    CliRun r{-1, {}};
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p))
        r.out += buf;
    r.status = WEXITSTATUS(::pclose(p));
    return r;
}

TEST(PlcCli, WritesAndReadsInBothCodesAndOnASerialLine) {
    PlcsimProcess sim({"--port", "0", "--set", "M100=1", "--set", "D100=1234"});
    ASSERT_TRUE(sim.started());
    const std::string port = " --port " + sim.line() + " ";
    EXPECT_EQ(cli("read" + port + "D100").out, "D000100 1234\n");
    // Bit devices are read as 16-bit words from a word boundary: M100 is bit 4 of the word from
    // M96, so M100=1 reads as 1 << 4 = 16, and the second word starts at M112.
    EXPECT_EQ(cli("read" + port + "--code ascii M100 2").out, "M000096 16\nM000112 0\n");
    // W numbers are hexadecimal and -1 is stored as 65535: the two values land in W1F and W20.
    EXPECT_EQ(cli("write" + port + "--code ascii W1F 0x10 -1").status, 0);
    EXPECT_EQ(cli("write" + port + "X1F 1").status, 0);
    EXPECT_EQ(cli("read" + port + "W1F 2").out, "W00001F 16\nW000020 65535\n");
    // X numbers are hexadecimal too: the word from X10 ends at X1F, its bit 15, so X1F=1 reads as
    // 32768.
    EXPECT_EQ(cli("read --host 127.0.0.1" + port + "X10").out, "X000010 32768\n");

    // With --pty the simulator serves a pseudo-terminal and prints its path, which --serial then
    // uses.
    PlcsimProcess pty({"--pty", "--set", "R7=77"});
    ASSERT_TRUE(pty.started());
    EXPECT_EQ(cli("write --serial " + pty.line() + " R8 88").status, 0);
    EXPECT_EQ(cli("read --serial " + pty.line() + " R7 2").out, "R000007 77\nR000008 88\n");
}

TEST(PlcCli, ConsecutiveValuesGoInOneBatchWriteInEveryFrame) {
    // A simulator that closes the connection instead of answering a second
    // request: a write of several values succeeds only as one request.
    PlcsimProcess sim({"--port", "0", "--close-after", "1"});
    ASSERT_TRUE(sim.started());
    const std::string port = " --port " + sim.line() + " ";
    // The same checks run for both codes in both frames; each cli call is a new process with a new
    // connection, so --close-after 1 allows one request per call.
    for (const char* form : {"", "--code ascii ", "--frame 4e ", "--frame 4e --code ascii "}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(cli("write" + port + form + "D10 1 2 0x1010 -1").status, 0);
        EXPECT_EQ(cli("read" + port + form + "D10 4").out,
                  "D000010 1\nD000011 2\nD000012 4112\nD000013 65535\n");
        // M5 1 0 1 sets M5, M6 and M7 in one request; the neighbours M4 and M8 read back 0.
        EXPECT_EQ(cli("write" + port + form + "M5 1 0 1").status, 0);
        EXPECT_EQ(cli("read" + port + form + "--bits M4 5").out,
                  "M000004 0\nM000005 1\nM000006 0\nM000007 1\nM000008 0\n");
        // In the word from M0, bits 5 and 7 give 32 + 128 = 160.
        EXPECT_EQ(cli("read" + port + form + "M0").out, "M000000 160\n");  // M5, M7
    }
    PlcsimProcess pty({"--pty"});
    ASSERT_TRUE(pty.started());
    const std::string serial = " --serial " + pty.line() + " ";
    // On the serial line a batch write of three words and one of two bits must round-trip as well.
    EXPECT_EQ(cli("write" + serial + "D16 16 0x1010 4096").status, 0);
    EXPECT_EQ(cli("read" + serial + "D16 3").out, "D000016 16\nD000017 4112\nD000018 4096\n");
    EXPECT_EQ(cli("write" + serial + "B10 1 1").status, 0);
    EXPECT_EQ(cli("read" + serial + "--bits B10 3").out, "B000010 1\nB000011 1\nB000012 0\n");
}

TEST(PlcCli, FailuresGoToStderrWithANonzeroStatus) {
    // Every request to this simulator gets end code C059: the CLI reports error number 06 for a
    // read and 25 for a write, with status 1.
    PlcsimProcess refusing({"--port", "0", "--end-code", "C059"});
    const CliRun refused = cli("read --port " + refusing.line() + " D0");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("error number 06, end code C059"), std::string::npos) << refused.out;
    EXPECT_NE(
        cli("write --port " + refusing.line() + " D0 1").out.find("error number 25, end code C059"),
        std::string::npos);

    int free_port;
    {
        // The simulator is stopped at the end of the block, leaving a port it no longer serves;
        // connecting there must fail with connect_Error.
        PlcsimProcess gone({"--port", "0"});
        free_port = gone.port();
    }
    const CliRun no_plc = cli("read --port " + std::to_string(free_port) + " D0");
    EXPECT_EQ(no_plc.status, 1);
    EXPECT_NE(no_plc.out.find("connect_Error"), std::string::npos);

    // Each of these must be refused as a usage error: missing or unknown devices and commands,
    // counts of 0, 961 or 1921 bits, ranges past D16383 or W3FFF, bad host, port, code or frame,
    // values out of range, and options that do not fit.
    for (const char* bad : {"read",
                            "read Q0",
                            "read D0 0",
                            "read D0 961",
                            "read D16383 2",
                            "read D999999 2",
                            "read W3FFF 2",
                            "read --host 1.2.3 D0",
                            "read --port 0 D0",
                            "read --code hex D0",
                            "write M0 2",
                            "write M0 1 2",
                            "write D0 65536",
                            "write D0",
                            "frobnicate",
                            "read --frame 5e D0",
                            "read --serial /dev/null --frame 4e D0",
                            "read --bits D0",
                            "read --bits M0 1921",
                            "write D16383 1 1"})
        EXPECT_EQ(cli(bad).status, 2) << bad;
}

TEST(PlcCli, BenchPrintsTheRateAndRoundTripsOrTheTimeOut) {
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    for (const std::string args :
         {"D100 10 --requests 50", "--code ascii --random 5 M0", "--requests 20 --random 3 W10"}) {
        SCOPED_TRACE(args);
        const CliRun r = cli("bench --port " + sim.line() + " " + args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("requests/s"), std::string::npos) << r.out;
        // The four round-trip figures are parsed from the report and must be positive and in
        // rising order, min ≤ median ≤ p99 ≤ max.
        double min = -1, median = -1, p99 = -1, max = -1;
        const auto at = r.out.find("round trip");
        ASSERT_NE(at, std::string::npos) << r.out;
        ASSERT_EQ(
            std::sscanf(r.out.c_str() + at, "round trip (ms): min %lf median %lf p99 %lf max %lf",
                        &min, &median, &p99, &max),
            4)
            << r.out;
        EXPECT_GT(min, 0);
        EXPECT_LE(min, median);
        EXPECT_LE(median, p99);
        EXPECT_LE(p99, max);
    }
    // A silent simulator never answers; with --timeout 200 the bench fails with error number 03
    // and the no-answer text.
    PlcsimProcess silent({"--port", "0", "--silent"});
    const CliRun r = cli("bench --timeout 200 --port " + silent.line() + " D0");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("error number 03"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(応答なし)"), std::string::npos) << r.out;
    // A zero request count, 100 random points, a count together with --random, a range past D16383
    // and --requests on read are all usage errors.
    for (const char* bad : {"bench D0 --requests 0", "bench --random 100 D0",
                            "bench --random 2 D0 5", "bench D16383 2", "read --requests 5 D0"})
        EXPECT_EQ(cli(bad).status, 2) << bad;
}

// --trace prints each exchange to stderr: the request and outcome in words,
// then the bytes each way (format 5 also with each DLE once).
TEST(PlcCli, TracePrintsEachExchangeDecodedWithItsBytes) {
    PlcsimProcess sim({"--port", "0", "--set", "D100=1"});
    ASSERT_TRUE(sim.started());
    const std::string port = " --port " + sim.line() + " ";
    // Only the start of the sent frame is matched; the received frame is matched whole, up to its
    // line end, along with the decoded summary line.
    const CliRun read = cli("read --trace" + port + "D100 2");
    EXPECT_EQ(read.status, 0);
    EXPECT_NE(read.out.find("3E バイナリ 一括読出 D000100 ×2 → 正常"), std::string::npos)
        << read.out;
    EXPECT_NE(read.out.find("  送信 50 00 00 FF FF 03 00 0C 00"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("  受信 D0 00 00 FF FF 03 00 06 00 00 00 01 00 00 00\n"),
              std::string::npos)
        << read.out;
    // The trace comes in addition to the read's normal output.
    EXPECT_NE(read.out.find("D000100 1\n"), std::string::npos);

    const CliRun ascii = cli("write --trace --code ascii" + port + "M5 1");
    EXPECT_NE(ascii.out.find("3E ASCII 一括書込 M000005 ビット ×1 → 正常"), std::string::npos)
        << ascii.out;
    EXPECT_NE(ascii.out.find("  送信 500000FF03FF00"), std::string::npos) << ascii.out;

    const CliRun bench = cli("bench --trace --requests 2 --random 3" + port + "D0");
    EXPECT_EQ(bench.status, 0);
    // In a bench each exchange is numbered, so the second of the two requests shows as #2.
    EXPECT_NE(bench.out.find("#2 "), std::string::npos) << bench.out;
    EXPECT_NE(bench.out.find("ランダム読出 3点 → 正常"), std::string::npos) << bench.out;

    PlcsimProcess refusing({"--port", "0", "--end-code", "C059"});
    const CliRun refused = cli("read --trace --port " + refusing.line() + " D0");
    // A refused read is traced with its error number, the end code and the end code's description.
    EXPECT_NE(refused.out.find("→ 06 読出しをPLCが拒否 終了コード C059 "
                               "(コマンド・サブコマンドの指定誤り)"),
              std::string::npos)
        << refused.out;

    PlcsimProcess pty({"--pty"});
    ASSERT_TRUE(pty.started());
    const CliRun serial = cli("write --trace --serial " + pty.line() + " D0 0x1010");
    EXPECT_NE(serial.out.find("形式5 一括書込 D000000 ×1 → 正常"), std::string::npos) << serial.out;
    // The value 0x1010 puts DLE bytes (0x10) into the data, so the trace adds the line of the sent
    // bytes with each DLE once.
    EXPECT_NE(serial.out.find("  送信(DLE 1個) "), std::string::npos) << serial.out;
}

TEST(PlcCli, WatchPrintsALinePerSampleInEveryFormat) {
    // D100=65531 prints as -5 plain, FFFB with :x and 65531 with :u; D200:d joins D200 and D201,
    // both 1, into 65537 (0x00010001); M5 prints 1.
    PlcsimProcess sim({"--port", "0", "--set", "D100=65531", "--set", "M5=1", "--set", "D201=1",
                       "--set", "D200=1"});
    ASSERT_TRUE(sim.started());
    const std::string port = " --port " + sim.line() + " ";
    const CliRun plain =
        cli("watch" + port + "D100 M5 D200:d D100:x D100:u --interval 10 --count 3");
    EXPECT_EQ(plain.status, 0) << plain.out;
    // One sample line: a date and time with milliseconds, then the values in the order the devices
    // were given.
    const std::regex sample(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} -5 1 65537 FFFB 65531\n)");
    const std::string three = "kestrel-cli plc: 3 samples, 0 failed\n";
    // The summary line comes last and is cut off before counting, so the three matches are the
    // three sample lines.
    ASSERT_TRUE(plain.out.ends_with(three)) << plain.out;
    const std::string lines = plain.out.substr(0, plain.out.size() - three.size());
    EXPECT_EQ(std::distance(std::sregex_iterator(lines.begin(), lines.end(), sample),
                            std::sregex_iterator()),
              3)
        << plain.out;

    const CliRun csv =
        cli("watch --code ascii" + port + "--csv D100 M5 --interval 20 --duration 1");
    EXPECT_EQ(csv.status, 0) << csv.out;
    EXPECT_TRUE(csv.out.starts_with("time,D000100,M000005\n")) << csv.out;
    // Searching from index 20, just past the header's text, finds a '.' only in a sample line's
    // time.
    EXPECT_NE(csv.out.find(".", 20), std::string::npos);
    EXPECT_NE(csv.out.find(",-5,1\n"), std::string::npos) << csv.out;

    // Refused as usage errors: no interval, an interval of 9, an unknown :q format, :d on a bit
    // device, both --count and --duration, a 4E frame, no device, nine devices, and --csv outside
    // watch.
    for (const char* bad :
         {"watch D100", "watch D100 --interval 9", "watch D100:q --interval 10",
          "watch M5:d --interval 10", "watch D100 --interval 10 --count 1 --duration 1",
          "watch --frame 4e D100 --interval 10", "watch --interval 10",
          "watch D1 D2 D3 D4 D5 D6 D7 D8 D9 --interval 10", "read --csv D0"})
        EXPECT_EQ(cli(bad).status, 2) << bad;
}

// A PLC that resets the connection ends the watch with status 1, as it ends
// ON-LINE in the program, instead of a '-' line for every sample from then on.
TEST(PlcCli, WatchEndsWhenThePlcResetsTheConnection) {
    // The simulator answers two requests and then resets the connection, so exactly two samples of
    // 7 are printed before the watch ends.
    PlcsimProcess sim({"--port", "0", "--reset-after", "2", "--set", "D100=7"});
    ASSERT_TRUE(sim.started());
    const CliRun r = cli("watch --port " + sim.line() + " D100 --interval 10 --count 50");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("kestrel-cli plc: the PLC closed the connection (Connection reset by "
                         "peer); watch ends\n"),
              std::string::npos)
        << r.out;
    const std::regex good(R"(T[\d:.]+ 7\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), good),
                            std::sregex_iterator()),
              2)
        << r.out;
    // No 50-sample summary: the watch stopped at the reset instead of running out its count.
    EXPECT_EQ(r.out.find(" 50 samples"), std::string::npos) << r.out;
}

// Output that cannot be written fails the command: it ends a watch with
// status 1 (a reader gone from a pipe where SIGPIPE is ignored would otherwise
// leave it running for ever), and a read is no success either.
TEST(PlcCli, OutputThatCannotBeWrittenFailsTheCommand) {
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    const std::string port = " --port " + sim.line() + " ";
    for (const char* csv : {"", "--csv "}) {
        // The redirects apply left to right: stderr first goes where stdout points, the pipe, then
        // stdout alone goes to /dev/full, so out holds only the error messages.
        const CliRun r = cli("watch " + std::string(csv) + port + "D100 --interval 10 --count 3",
                             "2>&1 >/dev/full");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(r.out.starts_with("kestrel-cli plc: standard output: No space left on device"))
            << r.out;
    }
    // read and bench report the failed output with a different message from the one watch gives.
    for (const std::string& args : {"read" + port + "D100 3", "bench" + port + "--requests 5 D0"}) {
        const CliRun r = cli(args, "2>&1 >/dev/full");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_TRUE(r.out.starts_with("kestrel-cli: standard output could not be written"))
            << r.out;
    }
}

// Ctrl+C ends a watch without a count between two samples, with status 0.
TEST(PlcCli, WatchEndsCleanlyOnCtrlC) {
    PlcsimProcess sim({"--port", "0", "--set", "D100=7"});
    ASSERT_TRUE(sim.started());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args{
        std::string(KESTREL_BINARY_DIR) + "/tools/kestrel-cli/kestrel-cli",
        "plc",
        "watch",
        "--port",
        sim.line(),
        "D100",
        "--interval",
        "10"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    // The child holds the pipe's write end; the test closes its own copy, so a read gets end of
    // file when the child exits instead of blocking.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    const auto end = deadline_in(10000);
    // Reads until the first sample of 7 arrives, so SIGINT is sent while the watch runs between
    // samples; the 10-second deadline or end of file also stop the loop.
    while (text.find(" 7\n") == std::string::npos && readable_before(out[0], end)) {
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_NE(text.find(" 7\n"), std::string::npos) << text;
    ::kill(pid, SIGINT);
    int status = -1;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    // Ctrl+C must end the watch by a normal exit with status 0, not by death from the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PlcCli, HelpOnEveryLevel) {
    for (const char* args :
         {"--help", "read --help", "write --help", "bench --help", "watch --help"}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("usage: kestrel-cli plc"), std::string::npos) << args;
    }
    EXPECT_NE(cli("--help").out.find("--serial PATH"), std::string::npos);
    // The commands' descriptions start in one column.
    std::istringstream lines(cli("--help").out);
    // Skips ahead to the commands: heading; the command lines follow it up to a blank line.
    std::string line;
    while (std::getline(lines, line) && line != "commands:") {
    }
    std::set<std::size_t> columns;
    while (std::getline(lines, line) && !line.empty()) {
        // From index 2 on, the first double space ends a command's name and the first non-space
        // after it is where its description starts; every line must give the same column.
        const std::size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        columns.insert(line.find_first_not_of(' ', gap));
    }
    EXPECT_EQ(columns.size(), 1u) << cli("--help").out;
}

}  // namespace
}  // namespace kestrel
