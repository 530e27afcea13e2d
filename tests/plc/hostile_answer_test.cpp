// Answers a PLC should never give, from a PLC played by the test over real
// TCP and a real pty: nothing of them is stored, each is result 07.
#include <gtest/gtest.h>

#include <thread>

#include "plc/tcp_link.h"
#include "tests_common/pty_link.h"
#include "tests_common/scripted_plc.h"

namespace kestrel {
namespace {

// An ASCII 3E answer: the header, the data length and then `rest` (end code and data).
Bytes ascii_answer(const std::string& rest) {
    // Four upper-case hex digits plus the terminating NUL fill the buffer; for example, a
    // 16-character rest such as "0000GHIJ00010002" gives "0010".
    char length[5];
    std::snprintf(length, sizeof length, "%04X", static_cast<unsigned>(rest.size()));
    return text_bytes("D00000FF03FF00" + std::string(length) + rest);
}

// A binary 3E answer of `words` words 0x1111, 0x2222...
Bytes binary_answer(int words) {
    // Starts from an answer that carries no data, then appends the words.
    Bytes r = response_3e({});
    for (int k = 1; k <= words; ++k) {
        // Both bytes of word k are 0x11 * k, so byte order cannot change the value; word 3 reads
        // as 0x3333.
        r.push_back(static_cast<uint8_t>(0x11 * k));
        r.push_back(static_cast<uint8_t>(0x11 * k));
    }
    // Rewrites the length byte at index 7 to cover the two end-code bytes plus two per word, so a
    // 3-word answer gets 8 and stays self-consistent.
    r[7] = static_cast<uint8_t>(2 + 2 * words);
    return r;
}

// Reads D0..D2 over TCP from a PLC that answers every request with `answer`:
// the result and whether anything reached the images.
std::pair<int32_t, bool> read_three(FrameCode code, const Bytes& answer) {
    // Every request, on any connection, gets the same answer.
    ScriptedTcpPlc plc_end([&](int, int, const Bytes&) -> std::vector<Bytes> { return {answer}; });
    TcpTransport transport;
    EXPECT_TRUE(transport.connect({127, 0, 0, 1}, plc_end.port()).ok);
    TcpLink tcp(transport);
    auto plc = make_plc_shared();
    // Seeds each word with 0x7777 so that any value taken from the answer shows up as a change.
    for (uint32_t i = 0; i < 3; ++i)
        plc->images.store('D', i, 0x7777);
    // Asks for exactly three words from D0, so an answer with more or fewer words is malformed.
    const int32_t result = tcp.coded(code).batch_read(*plc, {*parse_device("D0"), 3});
    bool stored = false;
    for (uint32_t i = 0; i < 3; ++i)
        stored = stored || plc->images.load('D', i) != 0x7777;
    return {result, stored};
}

TEST(HostileAnswer, AsciiAnswersTakeOnlyHexadecimalDigits) {
    const struct {
        const char* what;
        Bytes answer;
        int32_t result;
    } rows[] = {
        {"letters beyond F in the data", ascii_answer("0000GHIJ00010002"), kResultMalformed},
        {"a blank in the data", ascii_answer("0000 12300010002"), kResultMalformed},
        {"a sign in the end code", ascii_answer("-000000100010002"), kResultMalformed},
        {"a letter in the station", text_bytes("D00000FF03FF0G0010000000010002"), kResultMalformed},
        {"a letter in the subheader", text_bytes("DX0000FF03FF00001000000001000200"),
         kResultMalformed},
        {"a letter in the data length", text_bytes("D00000FF03FF00001G000000010002"),
         kResultMalformed},
        {"lower-case digits are digits", ascii_answer("0000abcd00010002"), kResultOk},
    };
    // Each row runs over a fresh simulated PLC and connection.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto [result, stored] = read_three(FrameCode::kAscii, row.answer);
        EXPECT_EQ(result, row.result);
        // An answer counts as stored only when it is accepted; a refused answer must leave all
        // three seeds untouched.
        EXPECT_EQ(stored, row.result == kResultOk);
    }
}

TEST(HostileAnswer, AReadAnswerCarriesExactlyTheWordsAskedFor) {
    const struct {
        FrameCode code;
        Bytes answer;
        int32_t result;
    } rows[] = {
        {FrameCode::kBinary, binary_answer(13), kResultMalformed},
        {FrameCode::kBinary, binary_answer(4), kResultMalformed},
        {FrameCode::kBinary, binary_answer(2), kResultMalformed},
        {FrameCode::kBinary, binary_answer(3), kResultOk},
        {FrameCode::kAscii, ascii_answer("0000" + std::string(13 * 4, '1')), kResultMalformed},
        {FrameCode::kAscii, ascii_answer("0000" + std::string(3 * 4 + 1, '1')), kResultMalformed},
        {FrameCode::kAscii, ascii_answer("0000" + std::string(3 * 4, '1')), kResultOk},
    };
    for (const auto& row : rows) {
        // The rows have no names, so the answer's size tells them apart in a failure.
        SCOPED_TRACE(row.answer.size());
        const auto [result, stored] = read_three(row.code, row.answer);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(stored, row.result == kResultOk);
    }
}

TEST(HostileAnswer, AFormat5ReadAnswerCarriesExactlyTheWordsAskedFor) {
    for (const bool extra : {true, false}) {
        PtyLink f;
        ASSERT_EQ(f.opened, kSerialOpened);
        std::thread answer([&] {
            // If the request never arrives, the thread returns without answering, so join below
            // cannot hang.
            if (f.plc_end.wait_for_requests(1) != 1) return;
            f.plc_end.send(extra ? response_f5({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
                                 : response_f5({1, 2, 3}));
        });
        EXPECT_EQ(f.link.batch_read(*f.plc, {*parse_device("D0"), 3}),
                  extra ? kResultMalformed : kResultOk);
        // Joining first ensures the reply thread has finished before the images are checked.
        answer.join();
        // Each pass makes its own PtyLink, so D2 stays 0 when the thirteen-word answer is refused
        // and becomes 3 only when the three-word answer is accepted.
        EXPECT_EQ(f.plc->images.load('D', 2), extra ? 0 : 3);
    }
}

}  // namespace
}  // namespace kestrel
