// What the communication worker asks of a transport: one MC protocol request
// per call, made over an open TCP connection (ASCII or binary code) or serial line.
#pragma once

#include <atomic>
#include <cstdint>

#include "plc/plc_state.h"
#include "plc/read_plan.h"

namespace kestrel {

// Each call makes one exchange and returns its result code (0 success; the
// codes of the frame layer otherwise). A link
//  - stores decoded values with store_read_word / store_bit_word /
//    store_double_word (plc/image_store.h) into plc.images;
//  - on success sets plc.end_code to 0; on a nonzero end code in the response
//    stores it in plc.end_code and returns 6 (reads) or 25 (writes); leaves
//    plc.end_code alone on every other failure;
//  - on a socket failure of a TCP exchange stores the socket error in
//    plc.disconnect_request.
// A link neither applies a write to the images nor looks at the mode or at the
// write lock: the worker does both (plc/worker.h). Links are called from the
// worker thread only.
class PlcLink {
  public:
    virtual ~PlcLink() = default;
    // Batch write (command 1401) of one request.
    virtual PlcResult batch_write(PlcShared& plc, const WriteRequest& request) = 0;
    // Random read (command 0403) of the bit, word and double-word read lists;
    // returns 0 at once, sending nothing, when all three lists are empty.
    virtual PlcResult random_read(PlcShared& plc) = 0;
    // Batch read (command 0401) of one character read list entry.
    virtual PlcResult batch_read(PlcShared& plc, const CharReadEntry& entry) = 0;
    // One request of the read plan: a random read (0403), a multiple-block
    // batch read (0406) or a batch read (0401); the values go to the images.
    virtual PlcResult read(PlcShared& plc, const PlannedRead& request) = 0;
};

// The transports the worker may be given; null = not open.
struct LinkSet {
    PlcLink* tcp_ascii = nullptr;
    PlcLink* tcp_binary = nullptr;
    PlcLink* serial = nullptr;
};

// Which transport the settings select.
enum class LinkKind { kNone, kTcpAscii, kTcpBinary, kSerial };
inline bool is_tcp(LinkKind kind) {
    return kind == LinkKind::kTcpAscii || kind == LinkKind::kTcpBinary;
}

// connection_mode 0 (LAN): ascii_code 1 ASCII, 0 binary, any other
// value none; connection_mode 1 (RS-232C): serial; any other value: none.
inline LinkKind select_link(int32_t connection_mode, int32_t ascii_code) {
    if (connection_mode == 1) return LinkKind::kSerial;
    if (connection_mode != 0) return LinkKind::kNone;
    if (ascii_code == 1) return LinkKind::kTcpAscii;
    if (ascii_code == 0) return LinkKind::kTcpBinary;
    return LinkKind::kNone;
}

}  // namespace kestrel
