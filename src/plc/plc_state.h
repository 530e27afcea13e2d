// What the user-interface thread and the communication worker share: the
// device images, the read lists, the write request queue and the error state.
// No locks guard the data: counters, flags, list entries and image words are
// atomics. One PlcShared exists per running program; it is large (the images
// alone are about 230 KB), so make it with make_plc_shared().
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "plc/device.h"
#include "plc/exchange_log.h"
#include "plc/trend.h"

namespace kestrel {

constexpr int kListCapacity = 256;
constexpr int kQueueCapacity = 256;  // the two 8-bit counters wrap at 256
constexpr int kWriteTextBytes = 256;

// The program's one mode: drawing (no worker), OFF-LINE (the worker simulates
// the PLC on the images) or ON-LINE (the worker talks to the PLC).
enum class Mode : int32_t { kDrawing = 0, kOffline = 1, kOnline = 2 };

struct BitReadEntry {
    char dev_letter = 0;
    uint32_t word_index = 0;
    bool operator==(const BitReadEntry&) const = default;
};

struct CharReadEntry {
    DeviceField device{};
    uint32_t word_count = 0;
    bool operator==(const CharReadEntry&) const = default;
};

enum ReqKind : int32_t { kReqBit = 0, kReqWord = 1, kReqDoubleWord = 2, kReqChar = 3 };

struct WriteRequest {
    DeviceField device{};
    int32_t req_kind = kReqBit;
    bool bit_on = false;  // a bit write: true sets, false resets
    uint16_t word_value = 0;
    uint32_t dword_value = 0;
    std::array<char, kWriteTextBytes> text{};  // NUL-terminated and NUL-padded
};

// Words a character write carries: the text's length rounded up to whole words
// (an odd length sends the terminating 0 as the last high byte).
uint32_t char_write_words(const WriteRequest& request);

// One device image per letter, 16-bit words, bounds-checked: a word beyond the
// image reads as nothing and is never written.
class DeviceImages {
  public:
    std::optional<uint16_t> load(char letter, uint32_t word_index) const;
    bool store(char letter, uint32_t word_index, uint16_t value);
    // Consecutive words from `first` on; words beyond the image are dropped.
    void store_run(char letter, uint32_t first, std::span<const uint16_t> values);
    // Every word of every image back to 0.
    void clear();
    // Number of words of the letter's image; 0 for an unknown letter.
    static uint32_t size(char letter);

  private:
    // The letter's image; empty for an unknown letter.
    std::span<std::atomic<uint16_t>> image(char letter);
    std::span<const std::atomic<uint16_t>> image(char letter) const;

    // Every letter's image, one after the other where the device table puts them.
    std::array<std::atomic<uint16_t>, kAllImageWords> words_{};
};

// Read list entries travel as one 64-bit word each, so that the worker reads an
// entry whole while the user-interface thread rewrites the list.
uint64_t pack_entry(const BitReadEntry& e);
uint64_t pack_entry(const DeviceField& e);
// word_count is kept in 8 bits: a character read never asks for more than 255 words.
uint64_t pack_entry(const CharReadEntry& e);
void unpack_entry(uint64_t bits, BitReadEntry& e);
void unpack_entry(uint64_t bits, DeviceField& e);
void unpack_entry(uint64_t bits, CharReadEntry& e);

// A read list: 256 entries and an 8-bit count. Written by the user-interface
// thread only (reset the count, then append); the worker reads the count, then
// the entries below it. A cycle that overlaps a rebuild may see a short or
// partly rebuilt list; the next cycle sees the complete one.
template <typename Entry>
class ReadList {
  public:
    uint8_t count() const { return count_.load(std::memory_order_acquire); }
    void set_count(uint8_t n) { count_.store(n, std::memory_order_release); }
    void clear() { set_count(0); }
    Entry at(int i) const {
        Entry e{};
        unpack_entry(entries_[static_cast<uint8_t>(i)].load(std::memory_order_relaxed), e);
        return e;
    }
    // Entry i as it travels, for telling cheaply whether the list changed.
    uint64_t packed_at(int i) const {
        return entries_[static_cast<uint8_t>(i)].load(std::memory_order_relaxed);
    }
    void set(int i, const Entry& e) {
        entries_[static_cast<uint8_t>(i)].store(pack_entry(e), std::memory_order_relaxed);
    }
    // Appends at the count; false when the 8-bit count cannot grow any more.
    bool append(const Entry& e) {
        const uint8_t n = count_.load(std::memory_order_relaxed);
        if (n == 255) return false;
        set(n, e);
        set_count(static_cast<uint8_t>(n + 1));
        return true;
    }

  private:
    std::array<std::atomic<uint64_t>, kListCapacity> entries_{};
    std::atomic<uint8_t> count_{0};
};

// The write request queue: a single-producer (user-interface thread),
// single-consumer (worker) ring of 256 records with two 8-bit counters. A
// record is complete before the queued count that publishes it is released,
// and the worker releases the sent count only after it is done with a record.
class WriteQueue {
  public:
    // Producer. False when the ring is full: the record is refused rather than
    // written over one the worker has not sent yet.
    bool push(const WriteRequest& request);
    // Consumer: the oldest unsent record, or nullptr when the queue is empty.
    // It stays valid until pop().
    const WriteRequest* front() const;
    void pop();

    bool empty() const { return queued() == sent(); }
    // True once the worker has taken every record that was queued before the
    // queued count was `mark` (read it right after a push to wait for that write).
    bool taken(uint8_t mark) const;
    uint8_t queued() const { return queued_.load(std::memory_order_acquire); }
    uint8_t sent() const { return sent_.load(std::memory_order_acquire); }

  private:
    std::array<WriteRequest, kQueueCapacity> ring_{};
    std::atomic<uint8_t> queued_{0};
    std::atomic<uint8_t> sent_{0};
};

// The device monitor's own read entry, kept apart from the page's read lists:
// a page change never touches it, and while it is set the worker reads it in
// every cycle after the page's character entries. Its words always lie inside
// the letter's image.
class MonitorEntry {
  public:
    // False, leaving the entry as it was, when a word of the range lies beyond
    // the image or the letter is unknown.
    bool set(const CharReadEntry& entry);
    void clear() { bits_.store(0, std::memory_order_release); }
    std::optional<CharReadEntry> get() const;

  private:
    std::atomic<uint64_t> bits_{0};  // 0: no entry (a set entry has a letter)
};

// The settings the worker looks at before every request. The user-interface
// thread copies them in when the mode changes (settings change only in drawing mode).
struct WorkerSettings {
    std::atomic<Mode> mode{Mode::kDrawing};
    std::atomic<int32_t> connection_mode{0};  // 0 LAN, 1 RS-232C
    std::atomic<int32_t> ascii_code{0};       // 1 ASCII, 0 binary
    std::atomic<int32_t> write_mode{0};       // 0 writes locked
    // ON-LINE, a read cycle starts at most once per this many milliseconds (the
    // screen shows values no more often); 0 = back to back. Writes never wait.
    std::atomic<int32_t> read_interval_ms{0};
};

// Wakes the worker from its idle wait: a queued write, a mode change, a stop.
// The mutex only guards the sleep itself, never the shared data.
class WorkerWake {
  public:
    uint64_t sequence() const { return sequence_.load(std::memory_order_acquire); }
    void notify();
    // Waits until the sequence differs from `seen` or `deadline_ms` passes
    // (negative: no deadline).
    void wait(uint64_t seen, int deadline_ms);

  private:
    std::atomic<uint64_t> sequence_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
};

struct PlcShared {
    DeviceImages images;
    ReadList<BitReadEntry> bit_list;
    ReadList<DeviceField> word_list;
    ReadList<DeviceField> dword_list;
    ReadList<CharReadEntry> char_list;
    MonitorEntry monitor_entry;
    // The trend's points, read at their own interval, and their samples.
    TrendEntry trend_entry;
    TrendRing trend_samples;
    WriteQueue queue;

    // Written by the worker (and the frame code it calls), read by the UI thread.
    std::atomic<int32_t> error_number{0};        // result of the last request; 0 success
    std::atomic<int32_t> end_code{0};            // end code of the last response that had one
    std::atomic<int32_t> disconnect_request{0};  // socket error; nonzero asks to close
    // The log's number of the exchange that set a nonzero error number; 0 when
    // the error number is 0 or the exchange was not recorded.
    std::atomic<uint64_t> error_exchange{0};
    // Every exchange, while someone reads the log (the worker writes it).
    ExchangeLog log;

    WorkerSettings settings;
    WorkerWake wake;

    // The mode as the worker sees it; wakes the worker so that a write queued
    // in drawing mode is handled at once when the mode changes.
    void set_mode(Mode mode);
    Mode mode() const { return settings.mode.load(std::memory_order_acquire); }
};

std::unique_ptr<PlcShared> make_plc_shared();

// The value one write sets, made by the function of its kind:
// NewValue::bit(true), NewValue::word(1234), NewValue::dword(70000), NewValue::text("AB").
struct NewValue {
    ReqKind kind = kReqBit;
    bool bit_on = false;
    uint16_t word = 0;
    uint32_t dword = 0;
    std::string_view text;  // kReqChar: at most 255 bytes are sent

    static NewValue bit(bool on) { return {.kind = kReqBit, .bit_on = on}; }
    static NewValue word_value(uint16_t value) { return {.kind = kReqWord, .word = value}; }
    static NewValue dword_value(uint32_t value) { return {.kind = kReqDoubleWord, .dword = value}; }
    static NewValue chars(std::string_view text) { return {.kind = kReqChar, .text = text}; }
};

// Queues one write of `value` to `device`; the request's fields the kind does
// not use stay 0 and a text is zero-filled. False when the queue is full.
// User-interface thread only.
bool queue_write(PlcShared& plc, const DeviceField& device, const NewValue& value);

}  // namespace kestrel
