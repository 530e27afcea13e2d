// A MELSEC PLC as its MC protocol service answers: device memories of the
// sizes the screen uses, and the answers to batch read (0401), random read
// (0403) and batch write (1401) in 3E ASCII and binary code and in format 5.
// It parses requests on its own, field by field, so that it checks the client
// rather than mirroring it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrel::plcsim {

// End codes the simulator answers with.
constexpr uint16_t kEndPointsOutOfRange = 0xC051;  // 0 points, or more than one request holds
constexpr uint16_t kEndDeviceOutOfRange = 0xC056;  // a device beyond its memory
constexpr uint16_t kEndBadCommand = 0xC059;        // command or subcommand not served
constexpr uint16_t kEndBadUnits = 0xC05B;          // bit units on a word device
constexpr uint16_t kEndBadDevice = 0xC05C;         // unknown device code
constexpr uint16_t kEndBadLength = 0xC061;         // request data shorter or longer than its fields

// How the answers are spoiled, chosen by the simulator's options.
struct AnswerFaults {
    uint16_t end_code = 0;  // nonzero: answer every request with this end code
    uint8_t station = 0x00;
    uint8_t pc_number = 0xFF;
};

// The device memories: "X" and "Y" 8192 words, the others 16384, shared by
// every connection.
class Memory {
  public:
    Memory();
    // Word `index` of the letter's memory; empty beyond it or for an unknown letter.
    std::optional<uint16_t> word(char letter, uint32_t index) const;
    bool set_word(char letter, uint32_t index, uint16_t value);

  private:
    friend class Simulator;
    std::vector<uint16_t>* find(char letter);
    mutable std::mutex mutex_;
    std::array<std::vector<uint16_t>, 8> words_;
};

enum class Code { kBinary, kAscii };

class Simulator {
  public:
    Memory& memory() { return memory_; }
    AnswerFaults& faults() { return faults_; }

    // How many bytes the first 3E request in `received` takes: 0 while it is
    // incomplete. The code is told by the first byte ("5" ASCII, 0x50 binary).
    static std::optional<Code> code_of(uint8_t first_byte);
    static std::size_t request_length_3e(Code code, std::span<const uint8_t> received);
    // The response to one whole 3E request.
    std::vector<uint8_t> answer_3e(Code code, std::span<const uint8_t> request);
    // The response to one whole format 5 request (DLEs still doubled), doubled.
    std::vector<uint8_t> answer_f5(std::span<const uint8_t> frame);

  private:
    struct Outcome {
        uint16_t end_code = 0;
        std::vector<uint16_t> words;  // response data as words
        std::vector<uint32_t> dwords;
        uint16_t command = 0, subcommand = 0;
    };
    class Reader;
    Outcome serve(Reader& in, uint16_t command, uint16_t subcommand);

    Memory memory_;
    AnswerFaults faults_;
};

// Where the first format 5 frame in `received` ends (after its DLE ETX), 0 when
// incomplete; `skip` gets the noise bytes before its DLE STX.
std::size_t frame_length_f5(std::span<const uint8_t> received, std::size_t& skip);

}  // namespace kestrel::plcsim
