/*
 * Holds the state that the user-interface thread and the worker share: bounds-checked atomic
 * device images, read list entries packed into 64-bit words, a single-producer single-consumer
 * write ring, the monitor entry and the wake signal. Every image access goes through the const
 * image() lookup, which slices the flat word array by the device table's offset and length. A
 * write travels through queue_write, which fills a WriteRequest, pushes it and bumps the wake
 * sequence. The worker then takes it with front(), sends it, and pop()s it.
 */
#include "plc/plc_state.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kestrel {

uint32_t DeviceImages::size(char letter) {
    const DeviceInfo* d = device_info(letter);
    return d ? d->image_words : 0;
}

std::span<std::atomic<uint16_t>> DeviceImages::image(char letter) {
    // Reuses the const lookup and casts const away; words_ itself is not const, so writing through
    // the result is well defined.
    const auto img = std::as_const(*this).image(letter);
    return {const_cast<std::atomic<uint16_t>*>(img.data()), img.size()};
}

std::span<const std::atomic<uint16_t>> DeviceImages::image(char letter) const {
    const DeviceInfo* d = device_info(letter);
    if (d == nullptr) return {};
    return std::span<const std::atomic<uint16_t>>(words_).subspan(d->image_offset, d->image_words);
}

std::optional<uint16_t> DeviceImages::load(char letter, uint32_t word_index) const {
    const auto img = image(letter);
    if (word_index >= img.size()) return std::nullopt;
    return img[word_index].load(std::memory_order_relaxed);
}

bool DeviceImages::store(char letter, uint32_t word_index, uint16_t value) {
    const auto img = image(letter);
    if (word_index >= img.size()) return false;
    img[word_index].store(value, std::memory_order_relaxed);
    return true;
}

void DeviceImages::store_run(char letter, uint32_t first, std::span<const uint16_t> values) {
    const auto img = image(letter);
    if (first >= img.size()) return;
    // Clamps to the image's tail: with a 10-word image, first 8 and 5 values, n is 2, so only
    // words 8 and 9 are written.
    const std::size_t n = std::min<std::size_t>(values.size(), img.size() - first);
    for (std::size_t k = 0; k < n; ++k)
        img[first + k].store(values[k], std::memory_order_relaxed);
}

void DeviceImages::clear() {
    for (auto& word : words_)
        word.store(0, std::memory_order_relaxed);
}

namespace {

uint64_t field_bits(const DeviceField& f) {
    uint64_t bits = 0;
    // Only the field's bytes are copied, so the top byte stays 0 and leaves room for the character
    // count at bit 56.
    std::memcpy(&bits, f.bytes.data(), f.bytes.size());  // bytes 0..6, little-endian
    return bits;
}

DeviceField field_of(uint64_t bits) {
    DeviceField f;
    std::memcpy(f.bytes.data(), &bits, f.bytes.size());
    return f;
}

}  // namespace

uint64_t pack_entry(const BitReadEntry& e) {
    return static_cast<uint8_t>(e.dev_letter) | (static_cast<uint64_t>(e.word_index) << 8);
}
uint64_t pack_entry(const DeviceField& e) {
    return field_bits(e);
}
uint64_t pack_entry(const CharReadEntry& e) {
    // Clamped so the count fits the top byte: 300 is kept as 255.
    const uint64_t count = e.word_count > 255 ? 255 : e.word_count;
    return field_bits(e.device) | (count << 56);
}
void unpack_entry(uint64_t bits, BitReadEntry& e) {
    e.dev_letter = static_cast<char>(bits & 0xFF);
    e.word_index = static_cast<uint32_t>(bits >> 8);
}
void unpack_entry(uint64_t bits, DeviceField& e) {
    e = field_of(bits);
}
void unpack_entry(uint64_t bits, CharReadEntry& e) {
    e.device = field_of(bits);
    e.word_count = static_cast<uint32_t>(bits >> 56);
}

uint32_t char_write_words(const WriteRequest& request) {
    const std::size_t length = strnlen(request.text.data(), request.text.size());
    // Rounds up to whole words: "ABC" is 3 bytes, so (3+1)/2 gives 2 words, and an empty text
    // gives 0.
    return static_cast<uint32_t>((length + 1) / 2);
}

bool WriteQueue::push(const WriteRequest& request) {
    const uint8_t q = queued_.load(std::memory_order_relaxed);
    // Acquire: the worker is done with the record we are about to reuse.
    if (static_cast<uint8_t>(q + 1) == sent_.load(std::memory_order_acquire)) return false;
    ring_[q] = request;
    // Release publishes the record written just above, so the worker never sees the count before
    // the contents.
    queued_.store(static_cast<uint8_t>(q + 1), std::memory_order_release);
    return true;
}

const WriteRequest* WriteQueue::front() const {
    const uint8_t s = sent_.load(std::memory_order_relaxed);
    // Acquire pairs with the release in push, so the returned record is complete.
    if (s == queued_.load(std::memory_order_acquire)) return nullptr;
    return &ring_[s];
}

void WriteQueue::pop() {
    const uint8_t s = sent_.load(std::memory_order_relaxed);
    if (s == queued_.load(std::memory_order_acquire)) return;
    // Release tells push that the slot may be reused only after the worker is done with it.
    sent_.store(static_cast<uint8_t>(s + 1), std::memory_order_release);
}

bool WriteQueue::taken(uint8_t mark) const {
    const uint8_t s = sent();
    const uint8_t q = queued();
    // Records still waiting, against those queued since the mark.
    return static_cast<uint8_t>(q - s) <= static_cast<uint8_t>(q - mark);
}

bool MonitorEntry::set(const CharReadEntry& entry) {
    // Refusing counts above 255 keeps pack_entry from clamping them silently.
    if (!image_range_fits(entry.device, entry.word_count) || entry.word_count > 255) return false;
    bits_.store(pack_entry(entry), std::memory_order_release);
    return true;
}

std::optional<CharReadEntry> MonitorEntry::get() const {
    const uint64_t bits = bits_.load(std::memory_order_acquire);
    if (bits == 0) return std::nullopt;
    CharReadEntry e;
    unpack_entry(bits, e);
    return e;
}

void WorkerWake::notify() {
    {
        // Taking the mutex orders the bump against a waiter that has checked the
        // sequence but not yet gone to sleep, so no wake-up is lost.
        std::lock_guard lock(mutex_);
        sequence_.fetch_add(1, std::memory_order_acq_rel);
    }
    cv_.notify_all();
}

void WorkerWake::wait(uint64_t seen, int deadline_ms) {
    std::unique_lock lock(mutex_);
    const auto changed = [&] { return sequence_.load(std::memory_order_acquire) != seen; };
    if (deadline_ms < 0) {
        // The predicate is checked under the mutex, so a spurious wake-up waits again and a bump
        // made before sleeping returns at once.
        cv_.wait(lock, changed);
    } else {
        // A timeout returns silently; the caller compares sequence() itself.
        cv_.wait_for(lock, std::chrono::milliseconds(deadline_ms), changed);
    }
}

void PlcShared::set_mode(Mode mode) {
    settings.mode.store(mode, std::memory_order_release);
    // The store comes before notify, so the woken worker reads the new mode.
    wake.notify();
}

std::unique_ptr<PlcShared> make_plc_shared() {
    return std::make_unique<PlcShared>();
}

bool queue_write(PlcShared& plc, const DeviceField& device, const NewValue& value) {
    WriteRequest r;
    r.device = device;
    r.req_kind = value.kind;
    switch (value.kind) {
        case kReqBit:
            r.bit_on = value.bit_on;
            break;
        case kReqWord:
            r.word_value = value.word;
            break;
        case kReqDoubleWord:
            r.dword_value = value.dword;
            break;
        case kReqChar:
            std::memcpy(r.text.data(), value.text.data(),
                        std::min<std::size_t>(value.text.size(), kWriteTextBytes - 1));
            break;
    }
    if (!plc.queue.push(r)) return false;
    // Wakes the worker only when a record was actually queued.
    plc.wake.notify();
    return true;
}

}  // namespace kestrel
