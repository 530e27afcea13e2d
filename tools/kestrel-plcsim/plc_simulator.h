// A MELSEC PLC as its MC protocol service answers: the common commands (batch
// read and write in word and bit units, random read, random write in word and
// bit units, multiple-block batch read and write, CPU model read) in 3E and 4E
// frames, ASCII and binary code, and in format 5, over the memories of
// sim_memory.h. It parses requests on its own, field by field, so that it
// checks a client rather than mirroring one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim_memory.h"

namespace kestrel::plcsim {

// End codes a PLC answers with.
constexpr uint16_t kEndBadAscii = 0xC050;          // ASCII request data that are no hex digits
constexpr uint16_t kEndPointsOutOfRange = 0xC051;  // 0 points, or more than one request may carry
constexpr uint16_t kEndDeviceOutOfRange = 0xC056;  // a device beyond its memory
constexpr uint16_t kEndBadCommand = 0xC059;        // command or subcommand not served
constexpr uint16_t kEndBadDevice = 0xC05C;  // unknown device code, or bit units on a word device
constexpr uint16_t kEndBadLength = 0xC061;  // request data shorter or longer than its fields

// The protocol's limits of one request.
constexpr uint32_t kMaxBatchWords = 960;        // batch read / write in word units
constexpr uint32_t kMaxBatchBits = 7168;        // batch read / write in bit units
constexpr uint32_t kMaxRandomReadPoints = 192;  // word plus double-word access points
constexpr uint32_t kMaxRandomWriteCost = 1920;  // 12 per word point + 14 per double word
constexpr uint32_t kMaxRandomWriteBits = 188;   // random write in bit units
constexpr uint32_t kMaxBlocks = 120;            // word plus bit blocks of a multiple-block access
constexpr uint32_t kMaxBlockPoints = 960;       // points of a multiple-block read
constexpr uint32_t kMaxBlockWriteCost = 960;    // 4 per block plus the points of a block write

// The CPU model the simulator reports: 16 characters and the model code.
constexpr char kCpuModelName[] = "Q03UDECPU       ";
constexpr uint16_t kCpuModelCode = 0x0268;

enum class Code { kBinary, kAscii };
enum class FrameKind { k3E, k4E, kFormat5 };

// How the answers are spoiled, chosen by the simulator's options.
struct AnswerFaults {
    uint16_t end_code = 0;             // nonzero: refuse every request with this end code
    std::optional<uint8_t> station;    // put this station number in every response
    std::optional<uint8_t> pc_number;  // put this PC number in every response
};

// What one exchange was, for the trace.
struct Summary {
    FrameKind frame = FrameKind::k3E;
    Code code = Code::kBinary;
    uint16_t command = 0, subcommand = 0;
    const SimDevice* device = nullptr;  // the first device the request names, if any
    uint32_t number = 0;                // ... and its number
    uint32_t points = 0;                // points (or access points, or blocks' points) it asks for
    uint16_t end_code = 0;
};

// Where the first request in a stream of received bytes lies.
struct RequestScan {
    enum Status { kIncomplete, kComplete, kNoise } status = kIncomplete;
    std::size_t length = 0;  // kComplete: bytes of the request; kNoise: bytes to drop
    FrameKind frame = FrameKind::k3E;
    Code code = Code::kBinary;
};
// A 3E or 4E request over TCP, told by its subheader: "5000" / "5400" in
// ASCII code, 50 00 / 54 00 in binary code.
RequestScan scan_request_tcp(std::span<const uint8_t> received);
// A format 5 frame: from DLE STX to DLE ETX; noise before DLE STX is dropped.
RequestScan scan_request_f5(std::span<const uint8_t> received);

class Simulator {
  public:
    Memory& memory() { return memory_; }
    AnswerFaults& faults() { return faults_; }
    // Access points one random read may carry; a larger number than the
    // protocol's lets a client's decoder be tried beyond what a PLC takes.
    void set_random_read_limit(uint32_t points) { random_read_limit_ = points; }

    // Appends the response to one whole request (as scan_request_* found it)
    // to `out`; a format 5 response with its DLEs doubled.
    void answer(const RequestScan& scan, std::span<const uint8_t> request,
                std::vector<uint8_t>& out, Summary& summary);

  private:
    void answer_tcp(const RequestScan& scan, std::span<const uint8_t> request,
                    std::vector<uint8_t>& out, Summary& summary);
    void answer_f5(std::span<const uint8_t> frame, std::vector<uint8_t>& out, Summary& summary);

    Memory memory_;
    AnswerFaults faults_;
    uint32_t random_read_limit_ = kMaxRandomReadPoints;
};

}  // namespace kestrel::plcsim
