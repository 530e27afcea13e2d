// Takes a fuzzer's input apart into the small values a harness chooses with
// (a layout, a request kind, split points) and the bytes it feeds in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace kestrel::fuzz {

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }
    std::size_t remaining() const { return size_ - at_; }
    // The next byte, 0 when the input is used up.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The next n bytes as a little-endian number (n <= 4).
    uint32_t number(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t{byte()} << (8 * i);
        return v;
    }
    // Up to n of the next bytes.
    std::span<const uint8_t> take(std::size_t n) {
        const std::size_t k = n < remaining() ? n : remaining();
        const std::span<const uint8_t> out(data_ + at_, k);
        at_ += k;
        return out;
    }
    std::span<const uint8_t> rest() { return take(remaining()); }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A failed check: the fuzzer records the input that led here.
[[noreturn]] inline void check_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

}  // namespace kestrel::fuzz

#define FUZZ_CHECK(cond) \
    ((cond) ? void(0) : ::kestrel::fuzz::check_failed(#cond, __FILE__, __LINE__))
