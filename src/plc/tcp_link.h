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

#include <chrono>

#include "plc/frames_3e.h"
#include "plc/mc_link.h"
#include "plc/tcp_transport.h"

namespace kestrel {

// While the PLC cannot be reached, a new connection is tried at most this often.
constexpr std::chrono::milliseconds kReconnectPause{1000};

class TcpLink {
  public:
    // `transport` is a TCP connection (or a test's script of one).
    explicit TcpLink(Transport& transport) : transport_(transport) {}

    PlcLink& ascii() { return ascii_; }
    PlcLink& binary() { return binary_; }
    // The link of one code, for kestrel-cli's runs (McLink::batch_run).
    McLink& coded(FrameCode code) {
        return code == FrameCode::kAscii ? static_cast<McLink&>(ascii_) : binary_;
    }
    // kestrel-cli's runs may go in 4E frames, carrying `serial`; the worker's
    // requests are 3E frames whatever this says.
    void set_run_frame(FrameKind kind, uint16_t serial) {
        run_kind_ = kind;
        run_serial_ = serial;
    }
    // For tests of a silent PLC; the program keeps kResponseTimeout.
    // May be called while the worker waits: the next wait takes the new value.
    void set_response_timeout(std::chrono::milliseconds timeout) {
        timing_.set_response_timeout(timeout);
    }
    // The clock of the time-outs and of the reconnect pause; before first use.
    void set_clock(SteadyNow now) { timing_.set_clock(std::move(now)); }
    // A fresh connection starts in step.
    void reset() {
        out_of_step_ = false;
        reconnect_tried_ = false;
    }

  private:
    class Coded : public McLink {
      public:
        Coded(TcpLink& owner, FrameCode code)
            : McLink(owner.transport_, owner.timing_), owner_(owner), code_(code) {}

      protected:
        FrameForm form() const override { return {FrameKind::k3E, code_, 0}; }
        FrameForm run_form() const override {
            return {owner_.run_kind_, code_, owner_.run_serial_};
        }
        PlcResult ready() override {
            const PlcResult r = owner_.back_in_step();
            // Not sent within the second after a failed connect: that failure is why.
            if (r != kResultOk) note_fault(TransportStep::kConnect, owner_.reopen_error_);
            return r;
        }
        PlcResult failure(PlcShared& plc, const Gathered& gathered) override {
            return owner_.failure(plc, gathered);
        }
        void answered(const Gathered& gathered) override {
            // Bytes beyond the response are no answer to anything we asked.
            if (gathered.trailing) owner_.out_of_step_ = true;
        }

      private:
        TcpLink& owner_;
        FrameCode code_;
    };

    PlcResult failure(PlcShared& plc, const Gathered& gathered);
    // Records a lost connection for the shell, keeping the first error seen.
    static void raise_disconnect(PlcShared& plc, int error_code);

    // Opens a new connection when the stream is out of step: kResultOk when
    // the request may go out; kResultTimeout when connecting failed (the PLC
    // cannot be reached); kResultNotSent within the second after a failed
    // connect, when no new one is tried.
    PlcResult back_in_step();

    Transport& transport_;
    LinkTiming timing_;
    bool out_of_step_ = false;
    bool reconnect_tried_ = false;
    int reopen_error_ = 0;  // of the last attempt to connect again
    Clock::time_point last_reconnect_{};
    FrameKind run_kind_ = FrameKind::k3E;
    uint16_t run_serial_ = 0;
    Coded ascii_{*this, FrameCode::kAscii};
    Coded binary_{*this, FrameCode::kBinary};
};

}  // namespace kestrel
