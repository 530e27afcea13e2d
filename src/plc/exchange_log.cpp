#include "plc/exchange_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "plc/mc_request.h"

namespace kestrel {

void ExchangeRecord::set_sent(std::span<const uint8_t> bytes) {
    sent_size = static_cast<uint32_t>(bytes.size());
    std::memcpy(sent.data(), bytes.data(), sent_kept());
}

void ExchangeRecord::set_received(std::span<const uint8_t> bytes) {
    received_size = static_cast<uint32_t>(bytes.size());
    std::memcpy(received.data(), bytes.data(), received_kept());
}

// ---- The ring ----

namespace {

constexpr std::size_t kSentAt = offsetof(ExchangeRecord, sent);
constexpr std::size_t kReceivedAt = offsetof(ExchangeRecord, received);
static_assert(kSentAt % 8 == 0 && kReceivedAt % 8 == 0);

constexpr std::size_t words_for(std::size_t bytes) {
    return (bytes + 7) / 8;
}

}  // namespace

ExchangeLog::ExchangeLog() : slots_(std::make_unique<Slot[]>(kSlots)) {}

void ExchangeLog::attach() {
    if (readers_.fetch_add(1, std::memory_order_relaxed) == 0) rewind();
}

void ExchangeLog::detach() {
    readers_.fetch_sub(1, std::memory_order_relaxed);
}

void ExchangeLog::rewind() {
    const uint64_t head = head_.load(std::memory_order_acquire);
    next_ = head > kSlots ? head - kSlots : 0;
    gone_before_rewind_ = next_;
    lost_ = 0;
}

uint64_t ExchangeLog::record(ExchangeRecord& rec) {
    const uint64_t index = head_.load(std::memory_order_relaxed);  // the producer's own
    rec.number = index + 1;
    Slot& slot = slots_[index % kSlots];
    // Odd while written: a reader that sees any word of this record sees at
    // least this stamp afterwards (each word is stored with release).
    slot.stamp.store(2 * index + 1, std::memory_order_relaxed);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
    // Only the bytes kept are copied; the rest of a slot holds an older
    // record's bytes, which the reader clears.
    const auto store = [&](std::size_t from_word, std::size_t words) {
        for (std::size_t w = from_word; w < from_word + words; ++w) {
            uint64_t v;
            std::memcpy(&v, bytes + 8 * w, 8);
            slot.words[w].store(v, std::memory_order_release);
        }
    };
    store(0, kSentAt / 8);
    store(kSentAt / 8, words_for(rec.sent_kept()));
    store(kReceivedAt / 8, words_for(rec.received_kept()));
    slot.stamp.store(2 * index + 2, std::memory_order_release);
    head_.store(index + 1, std::memory_order_release);
    return index + 1;
}

bool ExchangeLog::read(uint64_t index, ExchangeRecord& out) {
    const Slot& slot = slots_[index % kSlots];
    const uint64_t whole = 2 * index + 2;
    if (slot.stamp.load(std::memory_order_acquire) != whole) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    for (std::size_t w = 0; w < kWords; ++w) {
        const uint64_t v = slot.words[w].load(std::memory_order_acquire);
        std::memcpy(bytes + 8 * w, &v, 8);
    }
    // Written over meanwhile: what was copied may be torn.
    if (slot.stamp.load(std::memory_order_relaxed) != whole) return false;
    // Beyond the kept bytes the slot held an older record's.
    std::fill(out.sent.begin() + static_cast<std::ptrdiff_t>(out.sent_kept()), out.sent.end(), 0);
    std::fill(out.received.begin() + static_cast<std::ptrdiff_t>(out.received_kept()),
              out.received.end(), 0);
    return true;
}

}  // namespace kestrel
