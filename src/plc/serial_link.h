// The worker's RS-232C link: format 5 frames on the serial line. Each request
// first drops what the line has received (a late answer to an earlier request
// answers nothing now), then is written and waits for its whole response (up
// to the closing DLE ETX) for at most the response time-out; the first whole
// frame after the request is its answer.
#pragma once

#include <atomic>
#include <chrono>

#include "plc/frames_format5.h"
#include "plc/mc_link.h"
#include "plc/serial_transport.h"

namespace kestrel {

class SerialLink : public McLink {
  public:
    explicit SerialLink(SerialPort& port) : port_(port) {}

    // May be called while the worker waits: the next wait takes the new value.
    void set_response_timeout(std::chrono::milliseconds timeout) {
        timeout_ms_.store(timeout.count(), std::memory_order_relaxed);
    }

  protected:
    int32_t encode_batch_read(const CharReadEntry& e, RequestBuffer& out) override {
        return encode_batch_read_f5(e, out);
    }
    int32_t encode_random_read(const RandomReadPlan& p, RequestBuffer& out) override {
        return encode_random_read_f5(p, out);
    }
    int32_t encode_block_read(const BlockReadPlan& p, RequestBuffer& out) override {
        return encode_block_read_f5(p, out);
    }
    int32_t encode_batch_write(const WriteRequest& r, RequestBuffer& out) override {
        return encode_batch_write_f5(r, out);
    }
    Checked exchange(PlcShared& plc, std::span<const uint8_t> request, const Expected& expected,
                     ResponseValues& values) override;
    ExchangeLink log_link() const override { return ExchangeLink::kFormat5; }
    std::span<const uint8_t> received() const override { return rx_.view(); }

  private:
    SerialPort& port_;
    std::atomic<std::chrono::milliseconds::rep> timeout_ms_{kResponseTimeout.count()};
    std::chrono::milliseconds timeout() const {
        return std::chrono::milliseconds(timeout_ms_.load(std::memory_order_relaxed));
    }
    ByteBuffer<2 * kMaxResponseBytes> rx_;  // doubled DLEs take up to twice the room
    ResponseBuffer frame_;
};

}  // namespace kestrel
