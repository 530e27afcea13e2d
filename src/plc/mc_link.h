// The requests the worker makes (and kestrel-cli's runs), done the same way on
// every transport: build the request, exchange it, check the response, store
// its values, keep the end code and log it. The links differ only in their
// frame and in what they do when no whole answer came.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

#include "plc/exchange.h"
#include "plc/frames_batch.h"
#include "plc/mc_request.h"
#include "plc/plc_link.h"
#include "plc/transport.h"

namespace kestrel {

// How long a request waits for its response.
constexpr std::chrono::milliseconds kResponseTimeout{3000};

// How long a link waits for a response and the clock it reads (the two codes
// of a TCP link share them).
class LinkTiming {
  public:
    // May be called while the worker waits: the next wait takes the new value.
    void set_response_timeout(std::chrono::milliseconds timeout) {
        timeout_ms_.store(timeout.count(), std::memory_order_relaxed);
    }
    std::chrono::milliseconds response_timeout() const {
        return std::chrono::milliseconds(timeout_ms_.load(std::memory_order_relaxed));
    }
    // Before the link is used; the transport must read the same clock.
    void set_clock(SteadyNow now) { now_ = std::move(now); }
    const SteadyNow& clock() const { return now_; }

  private:
    std::atomic<std::chrono::milliseconds::rep> timeout_ms_{kResponseTimeout.count()};
    SteadyNow now_ = system_now;
};

class McLink : public PlcLink {
  public:
    McLink(Transport& transport, LinkTiming& timing) : transport_(transport), timing_(timing) {}

    PlcResult batch_write(PlcShared& plc, const WriteRequest& request) override;
    PlcResult random_read(PlcShared& plc) override;
    PlcResult batch_read(PlcShared& plc, const CharReadEntry& entry) override;
    PlcResult read(PlcShared& plc, const PlannedRead& request) override;
    bool request_sent() const override { return sent_; }
    // kestrel-cli's requests beyond those three, in run_form(): a batch read
    // of a run into `read` (one word or bit per point), or a batch write of
    // `write` (one per point). Logged and checked as the others.
    int32_t batch_run(PlcShared& plc, RequestType type, const BatchRun& run,
                      std::span<const uint16_t> write, std::span<uint16_t> read);

  protected:
    // The frame of the worker's three requests, and of batch_run().
    virtual FrameForm form() const = 0;
    virtual FrameForm run_form() const { return form(); }
    // Before a request goes out: kResultOk to send it, else the result of a
    // request that is not sent (no connection yet).
    virtual PlcResult ready() { return kResultOk; }
    // The result code of an exchange that brought no whole frame, and what
    // the link does about it.
    virtual PlcResult failure(PlcShared& plc, const Gathered& gathered) = 0;
    // A whole frame came (with bytes after it, perhaps).
    virtual void answered(const Gathered&) {}
    // Why the request in progress failed before any response, for the log.
    void note_fault(TransportStep step, int error_code) { fault_ = {error_code, 0, {}, step}; }

  private:
    // Keeps the end code: the PLC's on an end-code failure, 0 on success,
    // unchanged on every other failure.
    static PlcResult finish(PlcShared& plc, const Checked& checked);

    // The three requests before the end code is kept.
    Checked write_checked(PlcShared& plc, const WriteRequest& request);
    Checked random_read_checked(PlcShared& plc);
    Checked read_checked(PlcShared& plc, const CharReadEntry& entry);
    Checked planned_random_checked(PlcShared& plc, const RandomReadPlan& plan);
    Checked block_read_checked(PlcShared& plc, const BlockReadPlan& plan);
    Checked run_checked(PlcShared& plc, RequestType type, const BatchRun& run,
                        std::span<const uint16_t> write, std::span<uint16_t> read);
    // Sends a request, noting it for the log, and checks the frame that
    // answers it with `decode(frame)`.
    template <typename Decode>
    Checked send(PlcShared& plc, std::span<const uint8_t> request, const FrameForm& form,
                 Decode decode);
    // The worker's three: checks the frame and decodes a read's values.
    Checked send(PlcShared& plc, std::span<const uint8_t> request, const Expected& expected);
    // Notes the start of a request to be logged.
    void begin_log();
    // Notes why an exchange brought no whole frame, when the transport failed.
    void note_gathered_fault(const Gathered& gathered);
    // Completes the log's record of the request just made and stores it.
    void log(PlcShared& plc, ExchangeRecord& rec, const Checked& checked, const FrameForm& form);

    Transport& transport_;
    LinkTiming& timing_;
    ReceiveBuffer rx_;
    ResponseBuffer frame_;  // a format 5 frame with each DLE once

    // What the log needs of the request in progress, when someone reads the log.
    bool sent_ = false;
    std::span<const uint8_t> sent_bytes_;
    Clock::time_point started_{};
    int64_t started_wall_us_ = 0;
    TransportFault fault_;
    ExchangeRecord rec_;

    // Whether the bit, word and double-word lists are as when the random read
    // was last planned; notes them as they are now.
    bool read_lists_unchanged(const PlcShared& plc);

    RequestBuffer request_;
    ResponseValues values_;
    // The random read is planned and framed again only when the lists change.
    RandomReadPlan plan_;
    RequestBuffer random_request_;
    bool random_request_valid_ = false;
    std::array<std::array<uint64_t, kListCapacity>, 3> lists_seen_{};
    std::array<int, 3> counts_seen_{};
};

// How the bytes of a frame form travel, for the log.
ExchangeLink exchange_link_of(const FrameForm& form);

// The plan of the three read lists as they are now.
void plan_random_read(const PlcShared& plc, RandomReadPlan& plan);

// Batch read: word k to the head device advanced k times (by 16 for bit letters).
void store_batch_read(DeviceImages& images, const CharReadEntry& entry,
                      const ResponseValues& values);
// Random read: words to their bit or word entries, double words to theirs.
void store_random_read(DeviceImages& images, const RandomReadPlan& plan,
                       const ResponseValues& values);
// Multiple-block batch read: each block's words from its head on, word blocks first.
void store_block_read(DeviceImages& images, const BlockReadPlan& plan,
                      const ResponseValues& values);

// The log's account of a write: its device and value.
void note_write(ExchangeRecord& rec, const WriteRequest& request);
// The wall clock now, in µs since 1970, as the log keeps it.
int64_t wall_clock_us();

// Whether a socket error means the connection is gone.
bool connection_lost(int error_code);

}  // namespace kestrel
