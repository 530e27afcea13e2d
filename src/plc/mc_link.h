// The three requests the worker makes, done the same way on every transport:
// build the request, exchange it, check the response, store its values and
// keep the end code. The transports differ only in framing and exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "plc/mc_request.h"
#include "plc/plc_link.h"
#include "plc/transport.h"

namespace kestrel {

// How long a request waits for its response.
constexpr std::chrono::milliseconds kResponseTimeout{3000};

class McLink : public PlcLink {
  public:
    int32_t batch_write(PlcShared& plc, const WriteRequest& request) override;
    int32_t random_read(PlcShared& plc) override;
    int32_t batch_read(PlcShared& plc, const CharReadEntry& entry) override;
    int32_t read(PlcShared& plc, const PlannedRead& request) override;

  protected:
    virtual int32_t encode_batch_read(const CharReadEntry& entry, RequestBuffer& out) = 0;
    virtual int32_t encode_random_read(const RandomReadPlan& plan, RequestBuffer& out) = 0;
    virtual int32_t encode_block_read(const BlockReadPlan& plan, RequestBuffer& out) = 0;
    virtual int32_t encode_batch_write(const WriteRequest& request, RequestBuffer& out) = 0;
    // Sends the request, gathers its whole response and checks it.
    virtual Checked exchange(PlcShared& plc, std::span<const uint8_t> request,
                             const Expected& expected, ResponseValues& values) = 0;
    // For the log: the frame and code of the bytes, and what the last
    // exchange received (whole or not).
    virtual ExchangeLink log_link() const = 0;
    virtual std::span<const uint8_t> received() const = 0;

  private:
    // Keeps the end code: the PLC's on an end-code failure, 0 on success,
    // unchanged on every other failure.
    static int32_t finish(PlcShared& plc, const Checked& checked);

    // The three requests before the end code is kept.
    Checked write_checked(PlcShared& plc, const WriteRequest& request);
    Checked random_read_checked(PlcShared& plc);
    Checked read_checked(PlcShared& plc, const CharReadEntry& entry);
    Checked planned_random_checked(PlcShared& plc, const RandomReadPlan& plan);
    Checked block_read_checked(PlcShared& plc, const BlockReadPlan& plan);
    // Sends a request, noting it for the log.
    Checked send(PlcShared& plc, std::span<const uint8_t> request, const Expected& expected);
    // Notes the start of a request to be logged.
    void begin_log();
    // Completes the log's record of the request just made and stores it.
    void log(PlcShared& plc, ExchangeRecord& rec, const Checked& checked);

    // What the log needs of the request in progress, when someone reads the log.
    bool sent_ = false;
    std::span<const uint8_t> sent_bytes_;
    Clock::time_point started_{};
    int64_t started_wall_us_ = 0;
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
