// The worker's RS-232C link: format 5 frames on the serial line. Each request
// first drops what the line has received (a late answer to an earlier request
// answers nothing now), then is written and waits for its whole response (up
// to the closing DLE ETX) for at most the response time-out; the first whole
// frame after the request is its answer.
#pragma once

#include <chrono>

#include "plc/mc_link.h"
#include "plc/serial_transport.h"

namespace kestrel {

class SerialLink : public McLink {
  public:
    // `line` is a serial port (or a test's script of one).
    explicit SerialLink(Transport& line) : McLink(line, timing_) {}

    // May be called while the worker waits: the next wait takes the new value.
    void set_response_timeout(std::chrono::milliseconds timeout) {
        timing_.set_response_timeout(timeout);
    }
    // The clock of the time-outs; before first use.
    void set_clock(SteadyNow now) { timing_.set_clock(std::move(now)); }

  protected:
    FrameForm form() const override { return {FrameKind::kFormat5, FrameCode::kBinary, 0}; }
    // No whole response: checked as an empty one, it fails on the PC number.
    PlcResult failure(PlcShared&, const Gathered& gathered) override {
        return gathered.kind == Gathered::kSendFailed ? kResultSendFailed : kResultPcNumber;
    }

  private:
    LinkTiming timing_;
};

}  // namespace kestrel
