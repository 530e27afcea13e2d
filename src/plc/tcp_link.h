// The worker's LAN link: 3E frames in ASCII or binary code over the one TCP
// connection. Each request waits for its whole response (told by its response
// data length) for at most the response time-out. A stream that falls out of
// step (a time-out, a frame that makes no sense, the PLC closing its side) is
// reconnected before the next request, so that a late response is never taken
// as the answer to a later request. While the PLC cannot be reached, requests
// time out (result 3) and a new connection is tried at most once a second, so
// that an outage ends by itself when the PLC answers again; only an error on an
// established connection (a reset) asks the shell to disconnect.
#pragma once

#include <atomic>
#include <chrono>

#include "plc/frames_3e.h"
#include "plc/mc_link.h"
#include "plc/tcp_transport.h"

namespace kestrel {

class TcpLink {
  public:
    explicit TcpLink(TcpTransport& transport) : transport_(transport) {}

    PlcLink& ascii() { return ascii_; }
    PlcLink& binary() { return binary_; }
    // For tests of a silent PLC; the program keeps kResponseTimeout.
    // May be called while the worker waits: the next wait takes the new value.
    void set_response_timeout(std::chrono::milliseconds timeout) {
        timeout_ms_.store(timeout.count(), std::memory_order_relaxed);
    }
    // A fresh connection starts in step.
    void reset() {
        out_of_step_ = false;
        reconnect_tried_ = false;
    }

  private:
    class Coded : public McLink {
      public:
        Coded(TcpLink& owner, FrameCode code) : owner_(owner), code_(code) {}

      protected:
        int32_t encode_batch_read(const CharReadEntry& e, RequestBuffer& out) override {
            return encode_batch_read_3e(code_, e, out);
        }
        int32_t encode_random_read(const RandomReadPlan& p, RequestBuffer& out) override {
            return encode_random_read_3e(code_, p, out);
        }
        int32_t encode_block_read(const BlockReadPlan& p, RequestBuffer& out) override {
            return encode_block_read_3e(code_, p, out);
        }
        int32_t encode_batch_write(const WriteRequest& r, RequestBuffer& out) override {
            return encode_batch_write_3e(code_, r, out);
        }
        Checked exchange(PlcShared& plc, std::span<const uint8_t> request, const Expected& expected,
                         ResponseValues& values) override {
            return owner_.exchange(code_, plc, request, expected, values);
        }
        ExchangeLink log_link() const override {
            return code_ == FrameCode::kAscii ? ExchangeLink::k3eAscii : ExchangeLink::k3eBinary;
        }
        std::span<const uint8_t> received() const override { return owner_.rx_.view(); }

      private:
        TcpLink& owner_;
        FrameCode code_;
    };

    Checked exchange(FrameCode code, PlcShared& plc, std::span<const uint8_t> request,
                     const Expected& expected, ResponseValues& values);
    // Records a lost connection for the shell, keeping the first error seen.
    static void raise_disconnect(PlcShared& plc, int error_code);

    // Opens a new connection when the stream is out of step; false when there
    // is none (yet) and the request is not to be sent.
    bool back_in_step();

    TcpTransport& transport_;
    std::atomic<std::chrono::milliseconds::rep> timeout_ms_{kResponseTimeout.count()};
    std::chrono::milliseconds timeout() const {
        return std::chrono::milliseconds(timeout_ms_.load(std::memory_order_relaxed));
    }
    bool out_of_step_ = false;
    bool reconnect_tried_ = false;
    Clock::time_point last_reconnect_{};
    ResponseBuffer rx_;
    Coded ascii_{*this, FrameCode::kAscii};
    Coded binary_{*this, FrameCode::kBinary};
};

}  // namespace kestrel
