#include "plc/worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "plc/image_store.h"
#include "plc/mc_link.h"

namespace kestrel {

namespace {

// The raw bits of each point as the images hold them: right after the trend's
// read ON-LINE, or the simulated PLC OFF-LINE.
void sample_images(const DeviceImages& images, const std::vector<TrendPoint>& points,
                   TrendSample& sample) {
    sample.raw.fill(0);
    const std::size_t n = std::min<std::size_t>(points.size(), kTrendTraces);
    for (std::size_t i = 0; i < n; ++i) {
        const auto place = image_place(points[i].device);
        if (!place) continue;
        const uint16_t low = images.load(place->letter, place->word_index).value_or(0);
        switch (points[i].kind) {
            case TrendKind::kBit:
                sample.raw[i] = (low & place->bit_mask) != 0;
                break;
            case TrendKind::kWord:
                sample.raw[i] = low;
                break;
            case TrendKind::kDoubleWord: {
                const uint16_t high = images.load(place->letter, place->word_index + 1).value_or(0);
                sample.raw[i] = low | (uint32_t{high} << 16);
                break;
            }
        }
    }
}

// The read lists of the one exchange that reads every point.
ReadLists trend_read_lists(const std::vector<TrendPoint>& points) {
    ReadLists lists;
    for (const TrendPoint& p : points) {
        const auto place = image_place(p.device);
        if (!place) continue;
        switch (p.kind) {
            case TrendKind::kBit: {
                const BitReadEntry e{place->letter, place->word_index};
                // Two bits of one word are one access point.
                if (std::find(lists.bits.begin(), lists.bits.end(), e) == lists.bits.end())
                    lists.bits.push_back(e);
                break;
            }
            case TrendKind::kWord:
                lists.words.push_back(p.device);
                break;
            case TrendKind::kDoubleWord:
                lists.dwords.push_back(p.device);
                break;
        }
    }
    return lists;
}

int ms_until(Clock::time_point t, Clock::time_point now) {
    if (t <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(t - now).count());
}

}  // namespace

std::string thread_error_text(int error_code) {
    char buf[48];
    std::snprintf(buf, sizeof buf, kThreadErrorFormat, error_code);
    return buf;
}

Worker::Worker(PlcShared& plc) : plc_(plc) {}

Worker::~Worker() {
    stop_worker();
}

void Worker::set_links(const LinkSet& links) {
    tcp_ascii_.store(links.tcp_ascii, std::memory_order_release);
    tcp_binary_.store(links.tcp_binary, std::memory_order_release);
    serial_.store(links.serial, std::memory_order_release);
    replan_.store(true, std::memory_order_release);
}

WorkerStart Worker::start_worker() {
    if (run_.load(std::memory_order_acquire)) return {};
    run_.store(true, std::memory_order_release);
    ended_.store(false, std::memory_order_release);
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error& e) {
        run_.store(false, std::memory_order_release);
        ended_.store(true, std::memory_order_release);
        return {false, e.code().value()};
    }
    return {};
}

void Worker::stop_worker() {
    run_.store(false, std::memory_order_seq_cst);
    plc_.wake.notify();
    if (thread_.joinable()) thread_.join();
}

std::optional<LinkKind> Worker::selected() const {
    const LinkKind kind = select_link(plc_.settings.connection_mode.load(std::memory_order_acquire),
                                      plc_.settings.ascii_code.load(std::memory_order_acquire));
    if (kind == LinkKind::kNone) return std::nullopt;
    return kind;
}

PlcLink* Worker::link(LinkKind kind) const {
    switch (kind) {
        case LinkKind::kTcpAscii:
            return tcp_ascii_.load(std::memory_order_acquire);
        case LinkKind::kTcpBinary:
            return tcp_binary_.load(std::memory_order_acquire);
        case LinkKind::kSerial:
            return serial_.load(std::memory_order_acquire);
        case LinkKind::kNone:
            break;
    }
    return nullptr;
}

std::optional<int32_t> Worker::send_write(const WriteRequest& request, Mode mode,
                                          CycleOutcome& out) {
    const auto kind = selected();
    if (!kind) return std::nullopt;
    if (mode == Mode::kOffline) {
        apply_write(plc_.images, request);
        log_unsent(request, ExchangeKind::kLocalWrite);
        return 0;
    }
    // ON-LINE with writing locked ("Monitor"): taken and dropped, nothing sent.
    if (plc_.settings.write_mode.load(std::memory_order_acquire) == 0) {
        log_unsent(request, ExchangeKind::kLockedWrite);
        return 0;
    }
    PlcLink* l = link(*kind);
    if (l == nullptr) return std::nullopt;
    out.exchanged = true;
    const int32_t result = l->batch_write(plc_, request);
    if (result == 0) {
        apply_write(plc_.images, request);
        plc_.end_code.store(0, std::memory_order_release);
    }
    return result;
}

std::optional<int32_t> Worker::planned_read(const PlannedRead& request, CycleOutcome& out) {
    const auto kind = selected();
    if (!kind) return std::nullopt;
    if (plc_.mode() != Mode::kOnline) return 0;
    PlcLink* l = link(*kind);
    if (l == nullptr) return std::nullopt;
    out.exchanged = true;
    return l->read(plc_, request);
}

std::optional<int32_t> Worker::batch_read(const CharReadEntry& entry, CycleOutcome& out) {
    const auto kind = selected();
    if (!kind) return std::nullopt;
    if (plc_.mode() != Mode::kOnline) return 0;
    PlcLink* l = link(*kind);
    if (l == nullptr) return std::nullopt;
    out.exchanged = true;
    return l->batch_read(plc_, entry);
}

void Worker::log_unsent(const WriteRequest& request, ExchangeKind kind) {
    if (!plc_.log.recording()) return;
    ExchangeRecord rec;
    rec.kind = kind;
    rec.time_us = wall_clock_us();
    note_write(rec, request);
    plc_.log.record(rec);
}

void Worker::note(std::optional<int32_t> result, CycleOutcome& out) {
    if (!result) return;  // no request made: the error number keeps its value
    if (*result == kResultNotSent) {
        out.failed = true;  // the status bar keeps the last real error
        return;
    }
    // The exchange just logged, if the log is read, is the one that set it.
    plc_.error_exchange.store(*result != 0 && plc_.log.recording() ? plc_.log.last_number() : 0,
                              std::memory_order_release);
    plc_.error_number.store(*result, std::memory_order_release);
    if (*result != 0) out.failed = true;
}

void Worker::run_write(CycleOutcome& out) {
    // At most one write per cycle; a write that finds drawing mode stays queued.
    const WriteRequest* request = plc_.queue.front();
    if (const Mode mode = plc_.mode(); request != nullptr && mode != Mode::kDrawing) {
        note(send_write(*request, mode, out), out);
        plc_.queue.pop();
        out.took_write = true;
    }
}

void Worker::run_writes(CycleOutcome& out) {
    while (plc_.queue.front() != nullptr && plc_.mode() != Mode::kDrawing)
        run_write(out);
}

void Worker::refresh_plan() {
    if (replan_.exchange(false, std::memory_order_acq_rel)) {
        scheme_ = ReadScheme::kFewest;
        refusal_ = 0;
        planned_ = false;
    }
    take_read_lists(plc_, lists_now_);
    if (planned_ && lists_now_ == lists_) return;
    std::swap(lists_, lists_now_);
    plan_ = plan_reads(lists_, scheme_);
    planned_ = true;
    plan_logged_ = false;
}

void Worker::log_plan() {
    const bool read = plc_.log.recording();
    // A reader who comes later learns the plan too.
    if (read && !log_was_read_) plan_logged_ = false;
    log_was_read_ = read;
    if (!read || plan_logged_ || plan_.requests.empty()) return;
    plan_logged_ = true;
    ExchangeRecord rec;
    rec.kind = ExchangeKind::kReadPlan;
    rec.time_us = wall_clock_us();
    switch (selected().value_or(LinkKind::kNone)) {
        case LinkKind::kTcpAscii:
            rec.link = ExchangeLink::k3eAscii;
            break;
        case LinkKind::kTcpBinary:
            rec.link = ExchangeLink::k3eBinary;
            break;
        case LinkKind::kSerial:
            rec.link = ExchangeLink::kFormat5;
            break;
        case LinkKind::kNone:
            break;
    }
    rec.end_code = refusal_;
    rec.plan = count_plan(lists_, plan_);
    plc_.log.record(rec);
}

bool Worker::fall_back(const PlannedRead& request, std::optional<int32_t> result) {
    if (scheme_ != ReadScheme::kFewest || request.kind == PlannedRead::Kind::kBatch ||
        result != kResultReadEndCode)
        return false;
    const auto end_code = static_cast<uint16_t>(plc_.end_code.load(std::memory_order_acquire));
    if (!refuses_large_requests(end_code)) return false;
    scheme_ = ReadScheme::kPerEntry;
    refusal_ = end_code;
    plan_ = plan_reads(lists_, scheme_);
    plan_logged_ = false;
    log_plan();
    return true;
}

void Worker::run_reads(CycleOutcome& out) {
    if (plc_.mode() == Mode::kOnline) {
        refresh_plan();
        log_plan();
        // Nothing to read: as a read that asked for nothing, it succeeded.
        if (plan_.requests.empty() && selected() && link(*selected()) != nullptr) note(0, out);
        for (std::size_t i = 0; i < plan_.requests.size(); ++i) {
            // A write queued meanwhile waited for the exchange just made, no more.
            run_writes(out);
            const auto result = planned_read(plan_.requests[i], out);
            note(result, out);
            // Refused as too large: the same cycle reads entry by entry from the start.
            if (fall_back(plan_.requests[i], result)) i = static_cast<std::size_t>(-1);
        }
        run_writes(out);
    } else if (selected()) {
        note(0, out);  // nothing is read OFF-LINE
    }
    // The monitor's range is read in every cycle, whatever the page lists.
    if (const auto monitor = plc_.monitor_entry.get()) note(batch_read(*monitor, out), out);
    read_cycles_.fetch_add(1, std::memory_order_release);
}

CycleOutcome Worker::run_cycle() {
    CycleOutcome out;
    if (plc_.mode() == Mode::kDrawing) return out;
    run_writes(out);
    run_reads(out);
    return out;
}

int Worker::run_trend(CycleOutcome& out) {
    if (const uint64_t generation = plc_.trend_entry.generation(); generation != trend_planned_) {
        if (!plc_.trend_entry.get(trend_)) {
            trend_.points.clear();
            // Caught while being set: look again in a moment.
            if (generation % 2 != 0 || plc_.trend_entry.generation() != generation) return 1;
        }
        trend_planned_ = generation;
        trend_scheme_ = ReadScheme::kFewest;
        trend_plan_ = plan_reads(trend_read_lists(trend_.points), trend_scheme_);
        next_trend_ = now_();  // new points: the first sample at once
    }
    if (trend_.points.empty()) return kUntilWoken;
    const auto started = now_();
    if (started < next_trend_) return ms_until(next_trend_, started);
    next_trend_ = started + std::chrono::milliseconds(trend_.interval_ms);
    TrendSample sample;
    sample.generation = trend_.generation;
    sample.time_us = wall_us_ ? wall_us_() : wall_clock_us();
    sample.ok = true;
    if (plc_.mode() == Mode::kOnline) {
        for (const PlannedRead& request : trend_plan_.requests) {
            run_writes(out);
            const auto result = planned_read(request, out);
            note(result, out);
            if (result == 0) continue;
            sample.ok = false;
            // A PLC that refuses the larger requests is asked point by point from the next sample
            // on.
            const auto end_code =
                static_cast<uint16_t>(plc_.end_code.load(std::memory_order_acquire));
            if (result == kResultReadEndCode && trend_scheme_ == ReadScheme::kFewest &&
                refuses_large_requests(end_code)) {
                trend_scheme_ = ReadScheme::kPerEntry;
                trend_plan_ = plan_reads(trend_read_lists(trend_.points), trend_scheme_);
            }
            break;
        }
    }
    if (sample.ok) sample_images(plc_.images, trend_.points, sample);
    plc_.trend_samples.push(sample);
    return ms_until(next_trend_, now_());
}

void Worker::loop() {
    for (;;) {
        // Taken before the turn looks at the queue and the mode, so that a
        // write queued or a mode changed during the turn ends the wait at once;
        // and before the run flag, so that a stop between the two still ends it
        // (stop_worker clears the flag, then wakes).
        const uint64_t seen = plc_.wake.sequence();
        if (!run_.load(std::memory_order_seq_cst)) break;
        if (const int wait_ms = turn(); wait_ms != 0) plc_.wake.wait(seen, wait_ms);
    }
    ended_.store(true, std::memory_order_release);
}

int Worker::turn() {
    const Mode mode = plc_.mode();
    if (mode == Mode::kDrawing) return kUntilWoken;
    if (mode == Mode::kOffline) {
        CycleOutcome out = run_cycle();
        const int trend_wait = run_trend(out);
        return plc_.queue.empty() ? trend_wait : 0;
    }
    CycleOutcome out;
    run_writes(out);
    const auto started = now_();
    if (started >= next_read_) {
        // From start to start: a page whose reads take longer runs back to back.
        next_read_ =
            started + std::chrono::milliseconds(std::max(
                          0, plc_.settings.read_interval_ms.load(std::memory_order_acquire)));
        run_reads(out);
    }
    const int trend_wait = run_trend(out);
    if (!plc_.queue.empty()) return 0;
    int wait_ms = ms_until(next_read_, now_());
    if (!out.exchanged || out.failed) wait_ms = std::max(wait_ms, kIdlePauseMs);
    if (trend_wait != kUntilWoken) wait_ms = std::min(wait_ms, trend_wait);
    return wait_ms;
}

}  // namespace kestrel
