// kestrel-plcsim as a PLC: the protocol's example requests sent as raw bytes
// to the real program, over a socket on 127.0.0.1 and over a pty, and the
// answers checked byte for byte; then its fault options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests_common/bytes.h"
#include "tests_common/fd_wait.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/raw_socket.h"

namespace kestrel {
namespace {

std::string words_hex(std::initializer_list<uint16_t> words) {
    std::string s;
    char buf[8];
    for (uint16_t w : words) {
        std::snprintf(buf, sizeof buf, "%04X", w);
        s += buf;
    }
    return s;
}

// Sends a request and expects exactly this response.
void expect_answer(RawSocket& s, const Bytes& request, const Bytes& response) {
    ASSERT_TRUE(s.send(request));
    const Bytes got = s.receive(response.size());
    EXPECT_EQ(hex_text(got), hex_text(response));
}

TEST(Plcsim, AnswersTheExampleRequestsInAscii) {
    PlcsimProcess sim({"--port", "0", "--set", "D100=4660", "--set", "D119=43981", "--set", "X20=1",
                       "--set", "D5=7", "--set", "M51=1"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    ASSERT_TRUE(s.ok());

    // Batch read of D100, 20 words: 0x54 = 4 + 80 characters of response data.
    std::string data = words_hex({0x1234});
    for (int i = 1; i < 19; ++i)
        data += "0000";
    data += words_hex({0xABCD});
    expect_answer(s, text_bytes("500000FF03FF000018001004010000D*0001000014"),
                  text_bytes("D00000FF03FF0000540000" + data));
    // Random read of X word 2 (X20 on) and D5.
    expect_answer(s, text_bytes("500000FF03FF0000200010040300000200X*000020D*000005"),
                  text_bytes("D00000FF03FF00000C000000010007"));
    // Bit write of M10 on, then M0..M15 read as a word: M10 and nothing else.
    expect_answer(s, text_bytes("500000FF03FF000019001014010001M*00001000011"),
                  text_bytes("D00000FF03FF0000040000"));
    expect_answer(s, text_bytes("500000FF03FF000018001004010000M*0000000001"),
                  text_bytes("D00000FF03FF0000080000" + words_hex({0x0400})));
    // M48..M63 as one word: M51 preset on.
    expect_answer(s, text_bytes("500000FF03FF000018001004010000M*0000480001"),
                  text_bytes("D00000FF03FF0000080000" + words_hex({0x0008})));
    // Double-word write (high 2, low 1) to D0, read back as D0 and D1.
    expect_answer(s, text_bytes("500000FF03FF000020001014010000D*000000000200010002"),
                  text_bytes("D00000FF03FF0000040000"));
    expect_answer(s, text_bytes("500000FF03FF000018001004010000D*0000000002"),
                  text_bytes("D00000FF03FF00000C000000010002"));
    // Character write of ABC to W10: W10 = 0x4241, W11 = 0x0043.
    expect_answer(s, text_bytes("500000FF03FF000020001014010000W*000010000242410043"),
                  text_bytes("D00000FF03FF0000040000"));
    expect_answer(s, text_bytes("500000FF03FF000018001004010000W*0000100002"),
                  text_bytes("D00000FF03FF00000C000042410043"));
}

TEST(Plcsim, AnswersTheExampleRequestsInBinary) {
    PlcsimProcess sim(
        {"--port", "0", "--set", "D100=4660", "--set", "D101=43981", "--set", "M51=1"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    expect_answer(s, hex_bytes("50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 64 00 00 A8 02 00"),
                  hex_bytes("D0 00 00 FF FF 03 00 06 00 00 00 34 12 CD AB"));
    expect_answer(s, hex_bytes("50 00 00 FF FF 03 00 0D 00 10 00 01 14 01 00 0A 00 00 90 01 00 11"),
                  hex_bytes("D0 00 00 FF FF 03 00 02 00 00 00"));
    // Random read: bit entry M word 0 (M10 now on), M word 3 (M51), double word D100.
    expect_answer(
        s,
        hex_bytes("50 00 00 FF FF 03 00 14 00 10 00 03 04 00 00 02 01 00 00 00 90 30 00 00 90 "
                  "64 00 00 A8"),
        hex_bytes("D0 00 00 FF FF 03 00 0A 00 00 00 00 04 08 00 34 12 CD AB"));
    // Word write of 0x1010 to D0 and back.
    expect_answer(s,
                  hex_bytes("50 00 00 FF FF 03 00 0E 00 10 00 01 14 00 00 00 00 00 A8 01 00 10 10"),
                  hex_bytes("D0 00 00 FF FF 03 00 02 00 00 00"));
    expect_answer(s, hex_bytes("50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 00 00 00 A8 01 00"),
                  hex_bytes("D0 00 00 FF FF 03 00 04 00 00 00 10 10"));
}

TEST(Plcsim, RefusesWhatAPlcRefuses) {
    PlcsimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.started());
    RawSocket s(sim.port());
    struct Row {
        const char* what;
        const char* request;
        const char* end_code;
    } rows[] = {
        {"beyond the D memory", "500000FF03FF000018001004010000D*0163830002", "C056"},
        {"bit units on a word device", "500000FF03FF000019001014010001D*00001000011", "C05B"},
        {"unknown command", "500000FF03FF000018001099990000D*0000000001", "C059"},
        {"unknown device code", "500000FF03FF000018001004010000Q*0000000001", "C05C"},
        {"no points", "500000FF03FF000018001004010000D*0000000000", "C051"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(s.send(text_bytes(row.request)));
        const Bytes got = s.receive(40);  // an error response: 22 + 18 characters
        ASSERT_EQ(got.size(), 40u);
        EXPECT_EQ(std::string(got.begin() + 18, got.begin() + 22), row.end_code);
    }
}

TEST(Plcsim, FaultOptions) {
    const Bytes request = text_bytes("500000FF03FF000018001004010000D*0000000001");
    {
        PlcsimProcess sim({"--port", "0", "--end-code", "C059", "--station", "5", "--pc", "FE"});
        RawSocket s(sim.port());
        ASSERT_TRUE(s.send(request));
        const Bytes got = s.receive(40);
        EXPECT_EQ(std::string(got.begin(), got.begin() + 22), "D00000FE03FF050016C059");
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
        EXPECT_EQ(s.receive(26).size(), 26u);
        ASSERT_TRUE(s.send(request));
        EXPECT_TRUE(s.receive(26).empty());
        EXPECT_TRUE(s.closed());
    }
    {
        PlcsimProcess sim({"--port", "0", "--reset-after", "0"});
        RawSocket s(sim.port());
        ASSERT_TRUE(s.send(request));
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
        EXPECT_TRUE(l.receive(26, 100).empty());
        EXPECT_EQ(l.receive(26).size(), 26u);
        ASSERT_TRUE(l.send(request));  // only the first answer is late
        EXPECT_EQ(l.receive(26, 300).size(), 26u);
    }
}

// The test holds the master side of a pty; the simulator serves the slave.
class PtyLine {
  public:
    PtyLine() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
        path_ = name;
    }
    ~PtyLine() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& path() const { return path_; }
    void send(const Bytes& b) {
        ASSERT_EQ(::write(master_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    Bytes receive(std::size_t count, int timeout_ms = 5000) {
        Bytes got;
        const auto end = deadline_in(timeout_ms);
        while (got.size() < count) {
            if (!readable_before(master_, end)) break;
            uint8_t buf[512];
            const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

  private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

TEST(Plcsim, AnswersFormat5OnASerialLine) {
    PtyLine line;
    ASSERT_FALSE(line.path().empty());
    PlcsimProcess sim({"--serial", line.path(), "--set", "D100=4660", "--set", "D3=4112"});
    ASSERT_TRUE(sim.started());
    // Batch read of D100, 20 words: 16 header bytes, 40 data bytes, DLE ETX.
    line.send(hex_bytes("10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 64 00 00 A8 14 00 10 03"));
    const Bytes read = line.receive(58);
    ASSERT_EQ(read.size(), 58u);
    EXPECT_EQ(hex_text(std::span(read).first(18)),
              "10 02 34 00 F8 00 00 FF FF 03 00 00 01 04 00 00 34 12");
    EXPECT_EQ(hex_text(std::span(read).last(2)), "10 03");
    // Bit write of M16 on, its device number's DLE doubled; then M16..M31 as a
    // word (device number 10 00 00 again).
    line.send(
        hex_bytes("10 02 14 00 F8 00 00 FF FF 03 00 00 01 14 01 00 10 10 00 00 90 01 00 11 10 03"));
    EXPECT_EQ(hex_text(line.receive(18)), "10 02 0C 00 F8 00 00 FF FF 03 00 00 01 14 00 00 10 03");
    line.send(
        hex_bytes("10 02 13 00 F8 00 00 FF FF 03 00 00 01 04 00 00 10 10 00 00 90 01 00 10 03"));
    EXPECT_EQ(hex_text(line.receive(20)),
              "10 02 0E 00 F8 00 00 FF FF 03 00 00 01 04 00 00 01 00 10 03");
    // D3 = 0x1010: both data bytes doubled, and the count (16 = 0x10) too.
    line.send(hex_bytes("10 02 12 00 F8 00 00 FF FF 03 00 00 01 04 00 00 03 00 00 A8 01 00 10 03"));
    EXPECT_EQ(hex_text(line.receive(23)),
              "10 02 10 10 00 F8 00 00 FF FF 03 00 00 01 04 00 00 10 10 10 10 10 03");
}

TEST(Plcsim, HelpListsTheOptionsAndBadOptionsAreRefused) {
    const auto run = [](const std::string& args, std::string& out) {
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
         {"--port", "--serial", "--pty", "--set", "--end-code", "--station", "--pc", "--delay",
          "--silent", "--garbage", "--close-after", "--reset-after"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
    EXPECT_EQ(run("--port 0 --bogus", out), 2);
    EXPECT_EQ(run("--port 70000", out), 2);
    EXPECT_EQ(run("", out), 2);
}

}  // namespace
}  // namespace kestrel
