// kestrel-plcsim's request handling, fed what any client on the network may
// send, split at the input's chosen points as a network delivers it. Every
// response must be one whole frame of the request's kind, as Kestrel's own
// client scans it.
#include <vector>

#include "fuzz_input.h"
#include "plc/frames_3e.h"
#include "plc/frames_format5.h"
#include "plc_simulator.h"

namespace {

using kestrel::FrameScan;
using kestrel::plcsim::Code;
using kestrel::plcsim::Simulator;

void check_whole_frame(const FrameScan& scan, std::size_t size) {
    FUZZ_CHECK(scan.status == FrameScan::kComplete);
    FUZZ_CHECK(scan.begin == 0 && scan.length == size);
}

// The server's receive loop for 3E requests, over one buffer.
void serve_3e(Simulator& sim, std::vector<uint8_t>& buffer) {
    for (;;) {
        while (!buffer.empty() && !Simulator::code_of(buffer[0]))
            buffer.erase(buffer.begin());
        if (buffer.empty()) return;
        const Code code = *Simulator::code_of(buffer[0]);
        const std::size_t len = Simulator::request_length_3e(code, buffer);
        if (len == 0) return;
        FUZZ_CHECK(len <= buffer.size());
        const std::vector<uint8_t> request(buffer.begin(), buffer.begin() + long(len));
        buffer.erase(buffer.begin(), buffer.begin() + long(len));
        const std::vector<uint8_t> response = sim.answer_3e(code, request);
        const auto frame_code =
            code == Code::kBinary ? kestrel::FrameCode::kBinary : kestrel::FrameCode::kAscii;
        check_whole_frame(kestrel::scan_response_3e(frame_code, response), response.size());
    }
}

void serve_f5(Simulator& sim, std::vector<uint8_t>& buffer) {
    for (;;) {
        std::size_t skip = 0;
        const std::size_t len = kestrel::plcsim::frame_length_f5(buffer, skip);
        FUZZ_CHECK(skip + len <= buffer.size());
        buffer.erase(buffer.begin(), buffer.begin() + long(skip));
        if (len == 0) return;
        const std::vector<uint8_t> frame(buffer.begin(), buffer.begin() + long(len));
        buffer.erase(buffer.begin(), buffer.begin() + long(len));
        const std::vector<uint8_t> response = sim.answer_f5(frame);
        check_whole_frame(kestrel::scan_response_f5(response), response.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Simulator sim;  // one memory, as a PLC keeps it between clients
    kestrel::fuzz::FuzzInput in(data, size);
    const bool serial = in.byte() & 1;
    std::vector<uint8_t> buffer;
    while (!in.empty()) {
        const auto chunk = in.take(1 + in.byte() % 64);
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
        if (serial)
            serve_f5(sim, buffer);
        else
            serve_3e(sim, buffer);
    }
    return 0;
}
