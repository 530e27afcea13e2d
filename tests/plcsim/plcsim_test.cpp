// kestrel-plcsim as a PLC: the protocol's example exchanges sent as raw bytes
// to the real program, over a socket on 127.0.0.1 and over a pty, and the
// answers checked byte for byte; its devices, its refusals, its fault options;
// then several clients at once and the trace, with the server in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sim_server.h"
#include "tests_common/bytes.h"
#include "tests_common/fd_wait.h"
#include "tests_common/mc_examples.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/raw_socket.h"

namespace kestrel {
namespace {

// Renders ASCII frames as their characters and binary frames as hex text, so a failed comparison
// prints something a reader can check against the protocol's examples.
std::string shown(ExampleFrame f, const Bytes& b) {
    return example_is_ascii(f) ? std::string(b.begin(), b.end()) : hex_text(b);
}

// Concatenates the parts in the order given; an empty list yields an empty frame.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A device in binary code: its number in 3 bytes, then its device code.
Bytes binary_device(uint32_t n, uint8_t code) {
    // Little-endian, lowest byte first. For example, n = 16383 (0x003FFF) with code 0xA8 gives FF
    // 3F 00 A8. Bits of n above the 24th are dropped by the casts.
    return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
            code};
}

// Sends a request and expects exactly this response.
void expect_answer(RawSocket& s, const Bytes& request, const Bytes& response, bool ascii) {
    // Reads only as many bytes as the expected response holds, so a longer answer leaves its tail
    // for the next receive on the same socket, and a shorter one fails the comparison.
    ASSERT_TRUE(s.send(request));
    const Bytes got = s.receive(response.size());
    if (ascii)
        EXPECT_EQ(std::string(got.begin(), got.end()),
                  std::string(response.begin(), response.end()));
    else
        EXPECT_EQ(hex_text(got), hex_text(response));
}

// The example presets go onto the same command line after the port, so the simulator starts with
// the device values that the example responses show.
TEST(Plcsim, AnswersTheExampleExchangesOverTcp) {
    std::vector<std::string> options = {"--port", "0"};
    options.insert(options.end(), kExamplePresets.begin(), kExamplePresets.end());
    PlcsimProcess sim(options);
    ASSERT_TRUE(sim.started());
    // One connection for 3E and 4E, ASCII and binary: each request is told by its first bytes.
    RawSocket s(sim.port());
    ASSERT_TRUE(s.ok());
    // All examples share one socket, so an answer read short or long would shift every later
    // comparison, not just its own.
    for (const McExample& e : mc_tcp_examples()) {
        SCOPED_TRACE(std::string(e.name) + ": " + e.request);
        const Bytes response = example_bytes(e.frame, e.response);
        ASSERT_TRUE(s.send(example_bytes(e.frame, e.request)));
        EXPECT_EQ(shown(e.frame, s.receive(response.size())), shown(e.frame, response));
    }
}

// The test holds the master side of a pty; the simulator serves the slave.
class PtyLine {
  public:
    // If openpty fails, path_ stays empty, which the tests check before starting the simulator.
    // Raw mode turns off echo and line editing on the master, so binary frame bytes such as 10 02
    // and 10 03 pass through unchanged.
    PtyLine() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
        path_ = name;
    }
    // A descriptor still at -1 was never opened and is not closed.
    ~PtyLine() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& path() const { return path_; }
    // The assertion returns only from send, not from the calling test: a short write records a
    // failure, but the test goes on.
    void send(const Bytes& b) {
        ASSERT_EQ(::write(master_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    // Stops early when nothing arrives before the deadline or on end of file or an error, and
    // returns what it has; callers tell a short answer by its size.
    Bytes receive(std::size_t count, int timeout_ms = 5000) {
        Bytes got;
        const auto end = deadline_in(timeout_ms);
        while (got.size() < count) {
            if (!readable_before(master_, end)) break;
            uint8_t buf[512];
            // Never asks for more than is still missing, so bytes of a later answer stay in the
            // pty.
            const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

  private:
    // -1 marks a side that is not open.
    int master_ = -1, slave_ = -1;
    std::string path_;
};

TEST(Plcsim, AnswersTheFormat5ExamplesOnASerialLine) {
    PtyLine line;
    ASSERT_FALSE(line.path().empty());
    // The simulator opens the pty slave by the name openpty returned.
    std::vector<std::string> options = {"--serial", line.path()};
    options.insert(options.end(), kExamplePresets.begin(), kExamplePresets.end());
    PlcsimProcess sim(options);
    ASSERT_TRUE(sim.started());
    for (const McExample& e : mc_format5_examples()) {
        SCOPED_TRACE(e.name);
        const Bytes response = hex_bytes(e.response);
        line.send(hex_bytes(e.request));
        EXPECT_EQ(hex_text(line.receive(response.size())), hex_text(response));
    }
}

// Each device is written at its last point and one point past it in binary, then read back at the
// last point in ASCII, all on one connection.
TEST(Plcsim, AnswersEveryDeviceToItsLastPointAndNoFurther) {
    struct Row {
        const char* ascii_code;
        uint8_t binary_code;
        uint32_t last;
        bool bit;
        bool hex;  // numbered in hexadecimal
    } rows[] = {
        {"X*", 0x9C, 0x1FFF, true, true},  {"Y*", 0x9D, 0x1FFF, true, true},
        {"M*", 0x90, 16383, true, false},  {"L*", 0x92, 16383, true, false},
        {"F*", 0x93, 2047, true, false},   {"V*", 0x94, 2047, true, false},
        {"B*", 0xA0, 0x3FFF, true, true},  {"SM", 0x91, 2047, true, false},
        {"SB", 0xA1, 0x7FF, true, true},   {"TS", 0xC1, 2047, true, false},
        {"TC", 0xC0, 2047, true, false},   {"CS", 0xC4, 1023, true, false},
        {"CC", 0xC3, 1023, true, false},   {"D*", 0xA8, 16383, false, false},
        {"W*", 0xB4, 0x3FFF, false, true}, {"R*", 0xAF, 32767, false, false},
        {"ZR", 0xB0, 0xFFFF, false, true}, {"SD", 0xA9, 2047, false, false},
        {"SW", 0xB5, 0x7FF, false, true},  {"TN", 0xC2, 2047, false, false},
        {"CN", 0xC5, 1023, false, false},
    };
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ascii_code);
        // Binary: write the last point (bit units for bits: 0x10 = on), then one past it.
        const Bytes write = hex_bytes(r.bit ? "50 00 00 FF FF 03 00 0D 00 10 00 01 14 01 00"
                                            : "50 00 00 FF FF 03 00 0E 00 10 00 01 14 00 00");
        // The point count 1, then the value. For bits, 0x10 sets the point on; for words, A5 5A is
        // little-endian 0x5AA5, which the ASCII read below must return as "5AA5".
        const Bytes data = r.bit ? hex_bytes("01 00 10") : hex_bytes("01 00 A5 5A");
        // A binary 3E success: data length 2, end code 0000, and no data, since this was a write.
        expect_answer(s, joined({write, binary_device(r.last, r.binary_code), data}),
                      hex_bytes("D0 00 00 FF FF 03 00 02 00 00 00"), false);
        ASSERT_TRUE(s.send(joined({write, binary_device(r.last + 1, r.binary_code), data})));
        // In hex text each byte takes three characters, so position 27 is byte 9, where the 2-byte
        // end code starts: C056 sent low byte first. The 20 bytes are an 11-byte header with its
        // end code plus 9 bytes of error information.
        EXPECT_EQ(hex_text(s.receive(20)).substr(27, 5), "56 C0");
        // ASCII: read the last point back by its two-character code and numbering.
        char text[64];
        // Hex-numbered devices print with %06X and the others with %06u. For example, X* at 0x1FFF
        // becomes "X*001FFF" and M* at 16383 becomes "M*016383". Subcommand 0001 reads in bit
        // units and 0000 in word units.
        std::snprintf(text, sizeof text,
                      r.hex ? "500000FF03FF00001800100401%s%s%06X0001"
                            : "500000FF03FF00001800100401%s%s%06u0001",
                      r.bit ? "0001" : "0000", r.ascii_code, r.last);
        // The data length counts the 4-character end code plus the data: 0005 for one bit
        // character, 0008 for the four characters "5AA5".
        expect_answer(s, text_bytes(text),
                      text_bytes(r.bit ? "D00000FF03FF0000050000"
                                         "1"
                                       : "D00000FF03FF0000080000"
                                         "5AA5"),
                      true);
    }
}

// The largest reads come back as one frame whose data length counts every
// character, even where the answer is longer than Kestrel's own client reads.
TEST(Plcsim, TheLargestReadsComeBackWhole) {
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    struct Row {
        const char* request;
        std::size_t data_chars;
    } rows[] = {
        {"500000FF03FF000018001004010001M*0000001C00", 7168},  // bits, one character each
        {"500000FF03FF000018001004010001B*0001081000", 4096},  // found by fuzzing
        {"500000FF03FF000018001004010000D*00000003C0", 960 * 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.request);
        ASSERT_TRUE(s.send(text_bytes(r.request)));
        // 22 header characters, end code included, then the data.
        const Bytes got = s.receive(22 + r.data_chars);
        ASSERT_EQ(got.size(), 22 + r.data_chars);
        char header[32];
        // The data length is the data characters plus the 4-character end code, in four upper-case
        // hex digits. For example, 7168 + 4 = 7172 = 0x1C04 gives "D00000FF03FF001C040000", and
        // 3840 + 4 = 0x0F04.
        std::snprintf(header, sizeof header, "D00000FF03FF00%04zX0000", r.data_chars + 4);
        EXPECT_EQ(std::string(got.begin(), got.begin() + 22), header);
    }
}

// The rows share one connection, so a refusal that left part of its request unread would break the
// answer to the next row.
TEST(Plcsim, RefusesWhatAPlcRefuses) {
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    struct Row {
        const char* what;
        const char* request;
        const char* end_code;
    } rows[] = {
        {"unknown device code", "500000FF03FF000018001004010000Q*0000000001", "C05C"},
        {"bit units on a word device", "500000FF03FF000018001004010001D*0000000001", "C05C"},
        {"bit units written to a word device", "500000FF03FF000019001014010001D*00000000011",
         "C05C"},
        {"random write of a bit to a word device",
         "500000FF03FF000018001014020001"
         "01D*00000001",
         "C05C"},
        {"a word block naming a bit device",
         "500000FF03FF00001C001004060000"
         "0100M*0000000001",
         "C05C"},
        {"no points", "500000FF03FF000018001004010000D*0000000000", "C051"},
        {"961 words", "500000FF03FF000018001004010000D*00000003C1", "C051"},
        {"7169 bits", "500000FF03FF000018001004010001M*0000001C01", "C051"},
        {"random read of 193 points", "500000FF03FF000010001004030000C100", "C051"},
        {"beyond the D memory", "500000FF03FF000018001004010000D*0163830002", "C056"},
        {"bits beyond the M memory", "500000FF03FF000018001004010001M*0163830002", "C056"},
        {"a random read beyond SD",
         "500000FF03FF000018001004030000"
         "0100SD002048",
         "C056"},
        {"unknown command", "500000FF03FF000018001099990000D*0000000001", "C059"},
        {"unknown subcommand", "500000FF03FF000018001004010002D*0000000001", "C059"},
        {"lower-case hex", "500000FF03FF000018001004010000D*000000000a", "C050"},
        {"a decimal device number with a hex digit", "500000FF03FF000018001004010000D*00001A0001",
         "C050"},
        {"request data longer than its fields", "500000FF03FF00001A001004010000D*000000000100",
         "C061"},
        {"request data shorter than its fields", "500000FF03FF000016001004010000D*00000000",
         "C061"},
        {"CPU model read with data", "500000FF03FF00000E00100101000000", "C061"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(s.send(text_bytes(row.request)));
        const Bytes got = s.receive(40);  // an error response: 22 + 18 characters
        ASSERT_EQ(got.size(), 40u);
        // The end code follows the subheader (4), network (2), PC (2), I/O (4), station (2) and
        // data length (4): 18 characters in all.
        EXPECT_EQ(std::string(got.begin() + 18, got.begin() + 22), row.end_code);
    }
}

TEST(Plcsim, ARefusedWriteChangesNothing) {
    // D16383 starts at 5, so a refused write that changed it anyway would show.
    PlcsimProcess sim({"--port", "0", "--set", "D16383=5"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    // Two words from the last D: the first would fit, the second does not.
    // Then a random write whose second device lies beyond D.
    for (const char* request : {"500000FF03FF000020001014010000D*0163830002"
                                "00010002",
                                "500000FF03FF000028001014020000"
                                "0200D*0000000007D*0163840007"}) {
        SCOPED_TRACE(request);
        ASSERT_TRUE(s.send(text_bytes(request)));
        const Bytes refused = s.receive(40);
        ASSERT_EQ(refused.size(), 40u);
        // Both requests are refused with C056 even though part of each fits.
        EXPECT_EQ(std::string(refused.begin() + 18, refused.begin() + 22), "C056");
    }
    // Neither D0 nor D16383 changed.
    expect_answer(s, text_bytes("500000FF03FF000018001004010000D*0000000001"),
                  text_bytes("D00000FF03FF00000800000000"), true);
    // D0 still reading 0000 above means the random write's first entry, value 7, was not applied.
    // D16383 still reading 0005 means the block write's first word, which fit, was dropped as
    // well.
    expect_answer(s, text_bytes("500000FF03FF000018001004010000D*0163830001"),
                  text_bytes("D00000FF03FF00000800000005"), true);
}

TEST(Plcsim, FaultOptions) {
    const Bytes request = text_bytes("500000FF03FF000018001004010000D*0000000001");
    {
        PlcsimProcess sim({"--port", "0", "--end-code", "C059", "--station", "5", "--pc", "FE"});
        RawSocket s(sim.port());
        ASSERT_TRUE(s.send(request));
        const Bytes got = s.receive(40);
        // PC FE and station 05 come from the options. The data length 0016 (22) counts the end
        // code plus 18 characters of error information.
        EXPECT_EQ(std::string(got.begin(), got.begin() + 22), "D00000FE03FF050016C059");
        // In a 4E frame as well, with the serial number echoed.
        ASSERT_TRUE(s.send(hex_bytes(
            "54 00 07 00 00 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 00 00 00 A8 01 00")));
        // The serial number 07 00 comes back unchanged. The data length 0B 00 (11) is the 2-byte
        // end code, C059 sent low byte first, plus 9 bytes of error information.
        EXPECT_EQ(hex_text(s.receive(24)),
                  "D4 00 07 00 00 00 00 FE FF 03 05 0B 00 59 C0 00 FF FF 03 00 01 04 00 00");
    }
    {
        PlcsimProcess sim({"--port", "0", "--garbage"});
        RawSocket s(sim.port());
        ASSERT_TRUE(s.send(request));
        EXPECT_EQ(s.receive(64), Bytes(64, 'Z'));
    }
    {
        PlcsimProcess sim({"--port", "0", "--close-after", "1"});
        RawSocket s(sim.port());
        ASSERT_TRUE(s.send(request));
        // The first request is answered in full; the connection is then closed without answering
        // the second.
        EXPECT_EQ(s.receive(26).size(), 26u);
        ASSERT_TRUE(s.send(request));
        EXPECT_TRUE(s.receive(26).empty());
        EXPECT_TRUE(s.closed());
    }
    {
        PlcsimProcess sim({"--port", "0", "--reset-after", "0"});
        RawSocket s(sim.port());
        ASSERT_TRUE(s.send(request));
        // With a count of 0 the first request is never answered, and the connection is reset
        // rather than closed.
        EXPECT_TRUE(s.receive(26).empty());
        EXPECT_EQ(s.error(), ECONNRESET);
    }
    {
        // Silent: nothing within the wait. Late: the answer comes, but only after a while.
        PlcsimProcess silent({"--port", "0", "--silent"});
        RawSocket s(silent.port());
        ASSERT_TRUE(s.send(request));
        EXPECT_TRUE(s.receive(26, 300).empty());
        PlcsimProcess late({"--port", "0", "--delay", "400", "--delay-count", "1"});
        RawSocket l(late.port());
        ASSERT_TRUE(l.send(request));
        // The 400 ms delay outlasts this 100 ms wait, so the answer shows up only on the longer
        // default wait that follows.
        EXPECT_TRUE(l.receive(26, 100).empty());
        EXPECT_EQ(l.receive(26).size(), 26u);
        ASSERT_TRUE(l.send(request));  // only the first answer is late
        EXPECT_EQ(l.receive(26, 300).size(), 26u);
    }
    {
        // Format 5 keeps them too: the end code after the response ID code.
        PtyLine line;
        PlcsimProcess sim({"--serial", line.path(), "--end-code", "C051", "--pc", "FE"});
        ASSERT_TRUE(sim.started());
        line.send(
            hex_bytes("10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 00 00 00 A8 01 00 10 03"));
        // The error answer's data length is 0C 00, and the end code C051 is sent low byte first.
        EXPECT_EQ(hex_text(line.receive(18)),
                  "10 02 0C 00 F8 00 00 FE FF 03 00 00 FF FF 51 C0 10 03");
    }
}

TEST(Plcsim, HelpListsTheOptionsAndBadOptionsAreRefused) {
    const auto run = [](const std::string& args, std::string& out) {
        // Stderr is merged into the output, so text printed there is captured as well.
        FILE* p = ::popen((plcsim_path() + " " + args + " 2>&1").c_str(), "r");
        char buf[4096];
        out.clear();
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        return WEXITSTATUS(::pclose(p));
    };
    std::string out;
    EXPECT_EQ(run("--help", out), 0);
    for (const char* option :
         {"--port", "--serial", "--pty", "--set", "--random-read-limit", "--trace", "--end-code",
          "--station", "--pc", "--delay", "--silent", "--garbage", "--close-after", "--reset-after",
          "--max-clients", "--idle-timeout"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
    // Refused options end with exit status 2: an unknown option, a port above 65535, D16384 (one
    // past D's last point), an S device, and no options at all.
    EXPECT_EQ(run("--port 0 --bogus", out), 2);
    EXPECT_EQ(run("--port 70000", out), 2);
    EXPECT_EQ(run("--port 0 --set D16384=1", out), 2);
    EXPECT_EQ(run("--port 0 --set S1=1", out), 2);
    EXPECT_EQ(run("", out), 2);
}

// The server on a thread of this process, so that the thread sanitizer sees
// its connections; the trace goes to a pipe the test reads.
class InProcessSim {
  public:
    explicit InProcessSim(plcsim::Trace trace = plcsim::Trace::kOff) {
        // If the pipe can't be made, no server is created and port_ stays -1, which the tests
        // check with ASSERT_GT.
        if (::pipe2(trace_pipe_, O_CLOEXEC) != 0) return;
        server_ =
            std::make_unique<plcsim::Server>(sim_, plcsim::LinkFaults{}, trace, trace_pipe_[1]);
        std::string error;
        port_ = server_->listen_tcp(0, error);
        // The serving thread starts only when listening succeeded, so the destructor joins only a
        // thread that was started.
        if (port_ > 0) thread_ = std::thread([this] { server_->run_tcp(); });
    }
    ~InProcessSim() {
        // Stop is called before the join so the serving thread can finish. The pipe is closed only
        // after the join, so the server never writes to a closed descriptor.
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        for (int fd : trace_pipe_)
            if (fd >= 0) ::close(fd);
    }
    int port() const { return port_; }
    plcsim::Simulator& sim() { return sim_; }
    // The trace lines written so far, waiting up to the deadline for `lines` of them.
    std::string trace_lines(int lines) {
        const auto end = deadline_in(5000);
        // Counts newlines across everything read so far, so a line split over two reads is counted
        // once it is complete.
        while (std::count(trace_.begin(), trace_.end(), '\n') < lines &&
               readable_before(trace_pipe_[0], end)) {
            char buf[4096];
            const ssize_t n = ::read(trace_pipe_[0], buf, sizeof buf);
            if (n <= 0) break;
            trace_.append(buf, static_cast<std::size_t>(n));
        }
        return trace_;
    }

  private:
    plcsim::Simulator sim_;
    // Both ends stay at -1 when pipe2 fails, and the destructor skips them.
    int trace_pipe_[2] = {-1, -1};
    std::unique_ptr<plcsim::Server> server_;
    int port_ = -1;
    std::thread thread_;
    // Keeps what was read across calls; trace_lines returns all of it, not just the new part.
    std::string trace_;
};

// A word write and a word read of D n, binary 3E or ASCII 3E.
Bytes word_write(bool ascii, uint32_t n, uint16_t value) {
    char text[80];
    if (ascii) {
        // Data length 0x1C (28 characters): timer 4, command 4, subcommand 4, device 8, count 4
        // and value 4.
        std::snprintf(text, sizeof text, "500000FF03FF00001C001014010000D*%06u0001%04X", n, value);
        return text_bytes(text);
    }
    // Data length 0x0E (14 bytes); the value follows the point count, low byte first.
    return joined({hex_bytes("50 00 00 FF FF 03 00 0E 00 10 00 01 14 00 00"),
                   binary_device(n, 0xA8),
                   {0x01, 0x00, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}});
}

Bytes word_read(bool ascii, uint32_t n) {
    char text[80];
    if (ascii) {
        // Data length 0x18 (24 characters): the write's layout without the 4-character value.
        std::snprintf(text, sizeof text, "500000FF03FF000018001004010000D*%06u0001", n);
        return text_bytes(text);
    }
    return joined({hex_bytes("50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00"),
                   binary_device(n, 0xA8),
                   {0x01, 0x00}});
}

TEST(PlcsimClients, EightClientsAtOnceAreNotStalledByASilentNinth) {
    InProcessSim sim;
    ASSERT_GT(sim.port(), 0);
    // The ninth client connects first, sends half a request and then nothing.
    RawSocket silent(sim.port());
    ASSERT_TRUE(silent.ok());
    ASSERT_TRUE(silent.send(hex_bytes("50 00 00 FF FF 03 00 0C")));

    constexpr int kClients = 8, kPairs = 1000;
    std::atomic<int> failed{0}, wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Odd-numbered clients speak ASCII and even-numbered ones binary, so both codes run at
            // once.
            const bool ascii = c % 2 == 1;
            RawSocket s(sim.port());
            // ASCII answers are 22 characters plus 4 for a read's word; binary answers are 11
            // bytes plus 2.
            const std::size_t write_answer = ascii ? 22 : 11, read_answer = ascii ? 26 : 13;
            for (int k = 0; k < kPairs; ++k) {
                // Each client writes only D1000c to D1000c+99, so no two clients touch the same
                // word, and a read must return the client's own last write.
                const auto n = static_cast<uint32_t>(1000 * c + k % 100);
                // c is at most 7 and k at most 999, below 4096, so the value is unique for each
                // write; for example, c=1, k=999 gives 0x13E7.
                const auto value = static_cast<uint16_t>(c << 12 | k);
                if (!s.send(word_write(ascii, n, value)) ||
                    s.receive(write_answer).size() != write_answer ||
                    !s.send(word_read(ascii, n))) {
                    ++failed;
                    return;
                }
                const Bytes got = s.receive(read_answer);
                if (got.size() != read_answer) {
                    ++failed;
                    return;
                }
                const uint32_t v =
                    ascii ? std::stoul(std::string(got.end() - 4, got.end()), nullptr, 16)
                          : static_cast<uint32_t>(got[11] | got[12] << 8);
                if (v != value) ++wrong;
            }
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // The silent client is still served once it completes its request.
    // Its read of D1099 sees what client 1 wrote last: memory is shared.
    ASSERT_TRUE(silent.send(hex_bytes("00 10 00 01 04 00 00 4B 04 00 A8 01 00")));
    // The tail completes the binary header: length 000C, command 0401, device 0x00044B = 1099,
    // code A8, one point. Client 1's last write had k = 999, so n = 1000 + 999 % 100 = 1099 and
    // value 1 << 12 | 999 = 0x13E7, which comes back as E7 13.
    EXPECT_EQ(hex_text(silent.receive(13)), "D0 00 00 FF FF 03 00 04 00 00 00 E7 13");
}

TEST(PlcsimClients, TraceHasOneLinePerExchange) {
    InProcessSim sim(plcsim::Trace::kBytes);
    ASSERT_GT(sim.port(), 0);
    RawSocket s(sim.port());
    // Three words of D100 in ASCII: 22 characters plus 3 × 4 = 34.
    ASSERT_TRUE(s.send(text_bytes("500000FF03FF000018001004010000D*0001000003")));
    ASSERT_EQ(s.receive(34).size(), 34u);
    // A 4E binary bit read with serial number 0x1234 of 8 points at 0x000064 = 100, device code
    // 90; the answer is 15 header bytes plus 4 bytes of bits.
    ASSERT_TRUE(s.send(
        hex_bytes("54 00 34 12 00 00 00 FF FF 03 00 0C 00 10 00 01 04 01 00 64 00 00 90 08 00")));
    ASSERT_EQ(s.receive(19).size(), 19u);
    // An unknown command, refused with a 40-character error answer, which should still make a
    // trace line.
    ASSERT_TRUE(s.send(text_bytes("500000FF03FF000018001099990000D*0000000001")));
    ASSERT_EQ(s.receive(40).size(), 40u);
    const std::string trace = sim.trace_lines(3);
    // Exactly three lines: one for each exchange, refused ones included, and none for anything
    // else.
    ASSERT_EQ(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
    for (const char* part :
         {" 127.0.0.1:",
          " 3E ascii 0401/0000 batch-read D100 points=3 end=0000 "
          "request=500000FF03FF000018001004010000D*0001000003 "
          "response=D00000FF03FF0000100000000000000000\n",
          " 4E binary 0401/0001 batch-read M100 points=8 end=0000 request=54 00 34 12",
          "response=D4 00 34 12 00 00 00 FF FF 03 00 06 00 00 00 00 00 00 00\n",
          " 3E ascii 9999/0000 unknown end=C059 "})
        EXPECT_NE(trace.find(part), std::string::npos) << part << "\nin\n" << trace;
}

}  // namespace
}  // namespace kestrel
