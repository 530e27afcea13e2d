// kestrel-plcsim's request handling, fed what any client on the network may
// send, split at the input's chosen points as a network delivers it. Every
// response must be one whole frame of the request's kind, as Kestrel's own
// client scans it.
#include <algorithm>
#include <span>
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

// A 3E or 4E response: its subheader, and a data length that counts every
// byte from the end code on. Kestrel's client scans the 3E part too where it is
// short enough for the client's buffer; the simulator answers other clients'
// larger reads (7168 bits in ASCII) with longer frames.
void check_whole_response(bool binary, bool four_e, std::span<const uint8_t> r) {
    // A 4E response is a 3E response behind its serial number and reserved word.
    const std::size_t skip = four_e ? (binary ? 4 : 8) : 0;
    const std::size_t length_at = skip + (binary ? 7 : 14);
    const std::size_t counted_from = skip + (binary ? 9 : 18);
    FUZZ_CHECK(r.size() >= counted_from + (binary ? 2 : 4));
    std::size_t length = 0;
    if (binary) {
        FUZZ_CHECK(r[0] == (four_e ? 0xD4 : 0xD0) && r[1] == 0x00);
        length = static_cast<std::size_t>(r[length_at] | r[length_at + 1] << 8);
    } else {
        FUZZ_CHECK(std::equal(r.begin(), r.begin() + 4, four_e ? "D400" : "D000"));
        for (std::size_t i = 0; i < 4; ++i) {
            const uint8_t c = r[length_at + i];
            FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
            length = length << 4 | kestrel::hex_digit_value(c);
        }
    }
    FUZZ_CHECK(counted_from + length == r.size());
    const auto frame = r.subspan(skip);
    if (frame.size() <= kestrel::kMaxResponseBytes)
        check_whole_frame(
            kestrel::scan_response_3e(
                binary ? kestrel::FrameCode::kBinary : kestrel::FrameCode::kAscii, frame),
            frame.size());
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
        check_whole_response(scan.code == Code::kBinary, scan.frame == FrameKind::k4E, response);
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
