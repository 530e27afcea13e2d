// The communication log: one record per exchange with the PLC (what was asked,
// the bytes each way, the outcome and the round trip), kept in a bounded ring
// that the worker fills without ever waiting and one reader drains, and the
// words and hexadecimal text that show a record to the user.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "plc/device.h"

namespace kestrel {

// What an exchange was.
enum class ExchangeKind : uint8_t {
    kBatchRead,    // command 0401
    kRandomRead,   // command 0403
    kBatchWrite,   // command 1401
    kLocalWrite,   // OFF-LINE: a write applied to the device copies, nothing sent
    kLockedWrite,  // ON-LINE with writing locked: a write taken and dropped, nothing sent
    kBlockRead,    // command 0406
    kReadPlan,     // no exchange: the requests each read cycle makes from now on
};

// How the bytes travelled: the frame and its code.
enum class ExchangeLink : uint8_t { kNone, k3eAscii, k3eBinary, k4eAscii, k4eBinary, kFormat5 };

// What a write carried (the write request's kinds).
enum class WriteValue : uint8_t { kBit, kWord, kDoubleWord, kText, kRun };

// The step of the transport that failed an exchange before any response came.
enum class TransportStep : uint8_t {
    kNone,
    kConnect,  // connecting again failed (or failed within the last second)
    kSend,
    kReceive,
    kClosed,  // the peer closed the connection before it answered
};

// Why an exchange failed before any response: what the transport reported.
struct alignas(8) TransportFault {
    int32_t error = 0;  // the system error code; 0 for kClosed
    uint16_t port = 0;  // the TCP peer; 0 on a serial line
    std::array<uint8_t, 4> ip{};
    TransportStep step = TransportStep::kNone;
};

// The bytes kept of each direction; the whole lengths are kept beside them.
constexpr std::size_t kLoggedBytes = 512;
constexpr std::size_t kLoggedText = 20;  // fills the record up to its byte arrays

// What a read cycle asks for and in which requests, for the log's account of
// the read plan.
struct alignas(8) ReadPlanCounts {
    uint16_t requests = 0;  // per cycle
    uint16_t random_points = 0;
    uint16_t block_reads = 0;
    uint16_t blocks = 0;
    uint16_t block_words = 0;
    uint16_t batch_reads = 0;
    uint16_t lamp_words = 0;
    uint16_t numeric_points = 0;
    uint16_t char_outputs = 0;
    uint16_t char_words = 0;
    // Entry by entry: one random read, one batch read per character output
    // (after the PLC refused a larger request; `end_code` says how).
    bool per_entry = false;
};

struct alignas(8) ExchangeRecord {
    uint64_t number = 0;         // 1, 2, 3... in the order of the exchanges
    int64_t time_us = 0;         // when the request went out: wall clock, µs since 1970
    uint32_t round_trip_us = 0;  // from the request to the checked response
    int32_t result = 0;          // the result code (the status bar's error number)
    uint32_t sent_size = 0;      // whole lengths, even beyond the bytes kept
    uint32_t received_size = 0;  //
    uint32_t count = 0;     // batch and block read: words (bits in bit units); batch write: points
    uint32_t value = 0;     // single write: the bit (0/1), word or double word; block read: blocks
    uint16_t end_code = 0;  // the PLC's, when result is a refusal
    uint16_t random_bits = 0;    // random read: bit, word and double-word entries
    uint16_t random_words = 0;   //
    uint16_t random_dwords = 0;  //
    ExchangeKind kind = ExchangeKind::kBatchRead;
    ExchangeLink link = ExchangeLink::kNone;
    WriteValue write_value = WriteValue::kWord;
    bool bit_units = false;                    // a batch read or write of bits, one point each
    DeviceField device{};                      // first device; none for a random read
    std::array<char, kLoggedText + 1> text{};  // text write: its first bytes, NUL-terminated
    ReadPlanCounts plan{};                     // read plan
    TransportFault fault{};                    // a failure before any response
    std::array<uint8_t, kLoggedBytes> sent{};
    std::array<uint8_t, kLoggedBytes> received{};

    bool failed() const { return result != 0; }
    std::size_t sent_kept() const { return sent_size < kLoggedBytes ? sent_size : kLoggedBytes; }
    std::size_t received_kept() const {
        return received_size < kLoggedBytes ? received_size : kLoggedBytes;
    }
    // Keeps the first bytes of each direction and their whole lengths.
    void set_sent(std::span<const uint8_t> bytes);
    void set_received(std::span<const uint8_t> bytes);
};
static_assert(std::is_trivially_copyable_v<ExchangeRecord>);
static_assert(sizeof(ExchangeRecord) % 8 == 0);

// A lossy single-producer, single-consumer ring of exchange records. The
// producer (the worker) never waits: when the ring is full it writes over the
// oldest record. The consumer (the log window, a trace) finds the records it
// was too slow for gone and counts them as lost. Each slot carries a stamp,
// odd while its record is written and even once it is whole; a reader takes a
// record only when the stamp is the one its number expects, before and after
// the copy, so a record overwritten meanwhile is never taken torn. The record
// travels in atomic words, so both sides may touch a slot at once.
// Nothing is recorded while no reader is attached: the worker then pays one
// relaxed load per exchange.
class ExchangeLog {
  public:
    static constexpr std::size_t kSlots = 1024;

    ExchangeLog();
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    // Whether the producer should record (someone reads).
    bool recording() const { return readers_.load(std::memory_order_relaxed) > 0; }
    // Readers come and go on the user-interface thread; recording runs while
    // at least one is attached. A reader attached afresh starts at the oldest
    // record still in the ring, with no loss counted.
    void attach();
    void detach();

    // Producer: numbers the record (number = one more than the last), stores it
    // and returns its number.
    uint64_t record(ExchangeRecord& rec);
    // The number of the last record stored; 0 before the first.
    uint64_t last_number() const { return head_.load(std::memory_order_acquire); }

    // Consumer: each record not yet read, oldest first, to `each(const
    // ExchangeRecord&)`; returns how many. Records overwritten before they were
    // read are skipped and counted in lost().
    template <typename Each>
    std::size_t drain(Each&& each) {
        const uint64_t head = head_.load(std::memory_order_acquire);
        if (head - next_ > kSlots) {
            lost_ += head - kSlots - next_;
            next_ = head - kSlots;
        }
        std::size_t n = 0;
        for (; next_ < head; ++next_) {
            if (!read(next_, scratch_)) {
                ++lost_;
                continue;
            }
            each(static_cast<const ExchangeRecord&>(scratch_));
            ++n;
        }
        return n;
    }
    uint64_t lost() const { return lost_; }
    // Starts reading at the oldest record still in the ring, loss count 0.
    void rewind();
    // The records the ring had let go before the last rewind: made, but no
    // longer there to be read.
    uint64_t gone_before_rewind() const { return gone_before_rewind_; }

  private:
    static constexpr std::size_t kWords = sizeof(ExchangeRecord) / 8;
    struct Slot {
        std::atomic<uint64_t> stamp{0};
        std::array<std::atomic<uint64_t>, kWords> words{};
    };
    // Record `index` (number index + 1) into `out`; false when it was overwritten.
    bool read(uint64_t index, ExchangeRecord& out);

    std::unique_ptr<Slot[]> slots_;
    alignas(64) std::atomic<uint64_t> head_{0};  // records stored; written by the producer
    alignas(64) std::atomic<int> readers_{0};
    // The consumer's own.
    alignas(64) uint64_t next_ = 0;
    uint64_t lost_ = 0;
    uint64_t gone_before_rewind_ = 0;
    ExchangeRecord scratch_;
};

}  // namespace kestrel
