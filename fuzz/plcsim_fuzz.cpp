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
using kestrel::plcsim::FrameKind;
using kestrel::plcsim::RequestScan;
using kestrel::plcsim::Simulator;

void check_whole_frame(const FrameScan& scan, std::size_t size) {
    FUZZ_CHECK(scan.status == FrameScan::kComplete);
    FUZZ_CHECK(scan.begin == 0 && scan.length == size);
}

// The server's receive loop over one buffer, as it serves TCP or a serial line.
void serve(Simulator& sim, std::vector<uint8_t>& buffer, bool serial) {
    std::vector<uint8_t> response;
    for (;;) {
        const RequestScan scan = serial ? kestrel::plcsim::scan_request_f5(buffer)
                                        : kestrel::plcsim::scan_request_tcp(buffer);
        if (scan.status == RequestScan::kIncomplete) return;
        FUZZ_CHECK(scan.length > 0 && scan.length <= buffer.size());
        const std::vector<uint8_t> request(buffer.begin(), buffer.begin() + long(scan.length));
        buffer.erase(buffer.begin(), buffer.begin() + long(scan.length));
        if (scan.status == RequestScan::kNoise) continue;
        response.clear();
        kestrel::plcsim::Summary summary;
        sim.answer(scan, request, response, summary);
        if (serial) {
            check_whole_frame(kestrel::scan_response_f5(response), response.size());
            continue;
        }
        // A 4E response is a 3E response behind its serial number and reserved word.
        const bool binary = scan.code == Code::kBinary;
        const std::size_t skip = scan.frame == FrameKind::k4E ? (binary ? 4 : 8) : 0;
        FUZZ_CHECK(response.size() > skip);
        check_whole_frame(kestrel::scan_response_3e(
                              binary ? kestrel::FrameCode::kBinary : kestrel::FrameCode::kAscii,
                              std::span(response).subspan(skip)),
                          response.size() - skip);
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
        serve(sim, buffer, serial);
    }
    return 0;
}
