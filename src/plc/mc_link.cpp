/*
 * Runs the MC protocol exchanges of a link: batch, random and block reads, batch writes, and runs
 * of points in batch. When the log is not recording, a public call performs the checked exchange
 * and passes its result to finish. When it is recording, begin_log stamps the start and resets the
 * record, the exchange runs, and the record is filled and written by log. The checked exchanges
 * encode into request_ or the cached random_request_, then send it through the templated send,
 * which waits for a whole frame and decodes it. On success they store the values into the device
 * images.
 */
#include "plc/mc_link.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "plc/frames_3e.h"
#include "plc/frames_format5.h"

namespace kestrel {

// Only a success or an end-code failure updates end_code; transport and framing failures leave the
// last code in place.
PlcResult McLink::finish(PlcShared& plc, const Checked& checked) {
    if (checked.result == kResultOk)
        plc.end_code.store(0, std::memory_order_release);
    else if (checked.result == kResultReadEndCode || checked.result == kResultWriteEndCode)
        plc.end_code.store(checked.end_code, std::memory_order_release);
    return checked.result;
}

namespace {

// Format 5 goes to the DLE-framed encoder; other kinds use the 3E encoder in the form's code.
PlcResult encode_batch_read(const FrameForm& form, const CharReadEntry& e, RequestBuffer& out) {
    return form.kind == FrameKind::kFormat5 ? encode_batch_read_f5(e, out)
                                            : encode_batch_read_3e(form.code, e, out);
}

PlcResult encode_random_read(const FrameForm& form, const RandomReadPlan& p, RequestBuffer& out) {
    return form.kind == FrameKind::kFormat5 ? encode_random_read_f5(p, out)
                                            : encode_random_read_3e(form.code, p, out);
}

PlcResult encode_block_read(const FrameForm& form, const BlockReadPlan& p, RequestBuffer& out) {
    return form.kind == FrameKind::kFormat5 ? encode_block_read_f5(p, out)
                                            : encode_block_read_3e(form.code, p, out);
}

PlcResult encode_batch_write(const FrameForm& form, const WriteRequest& r, RequestBuffer& out) {
    return form.kind == FrameKind::kFormat5 ? encode_batch_write_f5(r, out)
                                            : encode_batch_write_3e(form.code, r, out);
}

}  // namespace

// Format 5 has one link whatever its code; the other kinds split by frame and code.
ExchangeLink exchange_link_of(const FrameForm& form) {
    const bool ascii = form.code == FrameCode::kAscii;
    switch (form.kind) {
        case FrameKind::k3E:
            return ascii ? ExchangeLink::k3eAscii : ExchangeLink::k3eBinary;
        case FrameKind::k4E:
            return ascii ? ExchangeLink::k4eAscii : ExchangeLink::k4eBinary;
        case FrameKind::kFormat5:
            break;
    }
    return ExchangeLink::kFormat5;
}

template <typename Decode>
Checked McLink::send(PlcShared& plc, std::span<const uint8_t> request, const FrameForm& form,
                     Decode decode) {
    // sent_ stays false until ready() succeeds, so log records bytes only for a request that went
    // out.
    rx_.clear();
    sent_ = false;
    if (const PlcResult r = ready(); r != kResultOk) return {r};
    sent_ = true;
    sent_bytes_ = request;
    const Gathered gathered =
        exchange_frame(transport_, request, form, timing_.clock(), timing_.response_timeout(), rx_);
    // Anything but a whole frame notes the transport step that failed and returns failure's result
    // without decoding.
    if (gathered.kind != Gathered::kWhole) {
        note_gathered_fault(gathered);
        return {failure(plc, gathered)};
    }
    answered(gathered);
    // The decoder sees just the frame found in rx_, without any noise before it or bytes after it.
    return decode(rx_.view().subspan(gathered.frame.begin, gathered.frame.length));
}

Checked McLink::send(PlcShared& plc, std::span<const uint8_t> request, const Expected& expected) {
    const FrameForm f = form();
    return send(plc, request, f, [&](std::span<const uint8_t> frame) {
        // Frames other than format 5 are decoded as received; a format 5 frame is first undoubled
        // into frame_ so that its fixed offsets hold.
        if (f.kind != FrameKind::kFormat5)
            return decode_response_3e(f.code, frame, expected, values_);
        undouble_dle(frame, frame_);
        return decode_response_f5(frame_.view(), expected, values_);
    });
}

PlcResult McLink::batch_write(PlcShared& plc, const WriteRequest& request) {
    sent_ = false;
    // Without recording there is no timing or record to fill, so the exchange goes straight to
    // finish.
    if (!plc.log.recording()) return finish(plc, write_checked(plc, request));
    begin_log();
    const Checked checked = write_checked(plc, request);
    rec_.kind = ExchangeKind::kBatchWrite;
    note_write(rec_, request);
    log(plc, rec_, checked, form());
    return finish(plc, checked);
}

Checked McLink::write_checked(PlcShared& plc, const WriteRequest& request) {
    // A text write is checked against the image for at least one word, so even empty text needs
    // its head device inside the image.
    if (request.req_kind == kReqChar &&
        !image_range_fits(request.device, std::max(char_write_words(request), 1u)))
        return {kResultBadRequest};
    if (const PlcResult r = encode_batch_write(form(), request, request_); r != kResultOk)
        return {r};
    return send(plc, request_.view(), {RequestType::kBatchWrite, 0, 0});
}

void McLink::begin_log() {
    // started_ comes from the link's own clock and gives the round trip; started_wall_us_ is the
    // wall time stamped on the record.
    started_ = timing_.clock()();
    started_wall_us_ = wall_clock_us();
    sent_ = false;
    // These are reset before each logged exchange, so no fault, sent flag or record field from the
    // previous exchange leaks into this one.
    fault_ = {};
    rec_ = ExchangeRecord{};
}

void McLink::note_gathered_fault(const Gathered& gathered) {
    switch (gathered.kind) {
        case Gathered::kSendFailed:
            note_fault(TransportStep::kSend, gathered.error);
            break;
        case Gathered::kError:
            note_fault(TransportStep::kReceive, gathered.error);
            break;
        case Gathered::kClosed:
            note_fault(TransportStep::kClosed, 0);
            break;
        case Gathered::kWhole:  // a time-out or a bad frame: the transport did its part
        case Gathered::kNoAnswer:
        case Gathered::kInterrupted:
        case Gathered::kMalformed:
            break;
    }
}

void McLink::log(PlcShared& plc, ExchangeRecord& rec, const Checked& checked,
                 const FrameForm& form) {
    rec.time_us = started_wall_us_;
    rec.round_trip_us = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(timing_.clock()() - started_)
            .count());
    rec.link = exchange_link_of(form);
    rec.result = checked.result;
    if (checked.result == kResultReadEndCode || checked.result == kResultWriteEndCode)
        rec.end_code = checked.end_code;
    // A fault is attached only to a failed exchange that noted a transport step, together with the
    // peer's address.
    if (checked.result != kResultOk && fault_.step != TransportStep::kNone) {
        rec.fault = fault_;
        const PeerAddress peer = transport_.peer();
        rec.fault.ip = peer.ip;
        rec.fault.port = peer.port;
    }
    // Bytes are logged only when a request was sent; rx_ then holds everything received, including
    // any noise before the frame.
    if (sent_) {
        rec.set_sent(sent_bytes_);
        rec.set_received(rx_.view());
    }
    plc.log.record(rec);
}

namespace {

template <typename Entry>
bool list_unchanged(const ReadList<Entry>& list, int& count_seen,
                    std::array<uint64_t, kListCapacity>& seen) {
    // Compares the list's count and each packed entry with the copy seen last time, updating the
    // copy as it goes, so the next call compares against this list. Any change in count or entry
    // makes the result false.
    const int n = list.count();
    bool same = n == count_seen;
    for (int i = 0; i < n; ++i) {
        const uint64_t packed = list.packed_at(i);
        if (packed != seen[static_cast<std::size_t>(i)]) {
            seen[static_cast<std::size_t>(i)] = packed;
            same = false;
        }
    }
    count_seen = n;
    return same;
}

}  // namespace

bool McLink::read_lists_unchanged(const PlcShared& plc) {
    // All three are noted, whichever differs.
    const bool bits = list_unchanged(plc.bit_list, counts_seen_[0], lists_seen_[0]);
    const bool words = list_unchanged(plc.word_list, counts_seen_[1], lists_seen_[1]);
    const bool dwords = list_unchanged(plc.dword_list, counts_seen_[2], lists_seen_[2]);
    return bits && words && dwords;
}

PlcResult McLink::random_read(PlcShared& plc) {
    if (!plc.log.recording()) return finish(plc, random_read_checked(plc));
    begin_log();
    const Checked checked = random_read_checked(plc);
    // Empty lists: nothing was asked.
    if (plan_.empty() && checked.result == kResultOk) return kResultOk;
    rec_.kind = ExchangeKind::kRandomRead;
    // The counts are those of the plan that was sent, which matches the lists as of its last
    // rebuild.
    rec_.random_bits = static_cast<uint16_t>(plan_.bits.size());
    rec_.random_words = static_cast<uint16_t>(plan_.words.size());
    rec_.random_dwords = static_cast<uint16_t>(plan_.dwords.size());
    log(plc, rec_, checked, form());
    return finish(plc, checked);
}

Checked McLink::random_read_checked(PlcShared& plc) {
    // The plan and its encoding are rebuilt only when a read list changed or the last encoding
    // failed. The flag is cleared first, so a failed encode is retried on the next call.
    if (!read_lists_unchanged(plc) || !random_request_valid_) {
        random_request_valid_ = false;
        plan_random_read(plc, plan_);
        if (plan_.empty()) return {kResultOk};
        if (const PlcResult r = encode_random_read(form(), plan_, random_request_); r != kResultOk)
            return {r};
        random_request_valid_ = true;
    }
    // This check also covers the cached path: lists still empty since the last rebuild send
    // nothing.
    if (plan_.empty()) return {kResultOk};
    const Checked checked = send(plc, random_request_.view(), expected_of(plan_));
    if (checked.result == kResultOk) store_random_read(plc.images, plan_, values_);
    return checked;
}

PlcResult McLink::batch_read(PlcShared& plc, const CharReadEntry& entry) {
    if (!plc.log.recording()) return finish(plc, read_checked(plc, entry));
    begin_log();
    const Checked checked = read_checked(plc, entry);
    rec_.kind = ExchangeKind::kBatchRead;
    rec_.device = entry.device;
    rec_.count = entry.word_count;
    log(plc, rec_, checked, form());
    return finish(plc, checked);
}

Checked McLink::read_checked(PlcShared& plc, const CharReadEntry& entry) {
    // A range that runs past the image would bring back words with nowhere to go.
    if (!image_range_fits(entry.device, entry.word_count)) return {kResultBadRequest};
    if (const PlcResult r = encode_batch_read(form(), entry, request_); r != kResultOk) return {r};
    const Checked checked = send(plc, request_.view(), expected_of(entry));
    // Values are stored only on success, so a failed read leaves the images as they were.
    if (checked.result == kResultOk) store_batch_read(plc.images, entry, values_);
    return checked;
}

PlcResult McLink::read(PlcShared& plc, const PlannedRead& request) {
    if (request.kind == PlannedRead::Kind::kBatch) return batch_read(plc, request.batch);
    const bool random = request.kind == PlannedRead::Kind::kRandom;
    const auto checked_read = [&] {
        // The lambda lets the same exchange run with or without the log around it.
        return random ? planned_random_checked(plc, request.random)
                      : block_read_checked(plc, request.blocks);
    };
    if (!plc.log.recording()) return finish(plc, checked_read());
    begin_log();
    const Checked checked = checked_read();
    if (random) {
        rec_.kind = ExchangeKind::kRandomRead;
        rec_.random_bits = static_cast<uint16_t>(request.random.bits.size());
        rec_.random_words = static_cast<uint16_t>(request.random.words.size());
        rec_.random_dwords = static_cast<uint16_t>(request.random.dwords.size());
    } else {
        rec_.kind = ExchangeKind::kBlockRead;
        // A block read logs its block count in value and its point count in count.
        rec_.value = static_cast<uint32_t>(request.blocks.blocks());
        rec_.count = static_cast<uint32_t>(request.blocks.points());
    }
    log(plc, rec_, checked, form());
    return finish(plc, checked);
}

Checked McLink::planned_random_checked(PlcShared& plc, const RandomReadPlan& plan) {
    if (plan.empty()) return {kResultOk};
    // Encodes into request_, leaving the cached random_request_ of the read lists intact.
    if (const PlcResult r = encode_random_read(form(), plan, request_); r != kResultOk) return {r};
    const Checked checked = send(plc, request_.view(), expected_of(plan));
    if (checked.result == kResultOk) store_random_read(plc.images, plan, values_);
    return checked;
}

Checked McLink::block_read_checked(PlcShared& plc, const BlockReadPlan& plan) {
    // With no blocks there is nothing to ask, so this is a success without an exchange.
    if (plan.blocks() == 0) return {kResultOk};
    if (const PlcResult r = encode_block_read(form(), plan, request_); r != kResultOk) return {r};
    const Checked checked = send(plc, request_.view(), expected_of(plan));
    if (checked.result == kResultOk) store_block_read(plc.images, plan, values_);
    return checked;
}

int32_t McLink::batch_run(PlcShared& plc, RequestType type, const BatchRun& run,
                          std::span<const uint16_t> write, std::span<uint16_t> read) {
    if (!plc.log.recording()) return finish(plc, run_checked(plc, type, run, write, read));
    begin_log();
    const Checked checked = run_checked(plc, type, run, write, read);
    rec_.kind =
        type == RequestType::kBatchWrite ? ExchangeKind::kBatchWrite : ExchangeKind::kBatchRead;
    rec_.device = run.head;
    rec_.count = run.points;
    rec_.bit_units = run.bit_units;
    rec_.write_value = WriteValue::kRun;
    // The record is logged under run_form(), the same form run_checked framed the request with.
    log(plc, rec_, checked, run_form());
    return finish(plc, checked);
}

Checked McLink::run_checked(PlcShared& plc, RequestType type, const BatchRun& run,
                            std::span<const uint16_t> write, std::span<uint16_t> read) {
    const FrameForm f = run_form();
    const PlcResult r = type == RequestType::kBatchWrite
                            ? kestrel::encode_batch_write(f, run, write, request_)
                            : kestrel::encode_batch_read(f, run, request_);
    if (r != kResultOk) return {r};
    // The raw frame goes to decode_batch_response, which does its own undoubling for format 5 and
    // its own 4E serial check.
    return send(plc, request_.view(), f, [&](std::span<const uint8_t> frame) {
        return decode_batch_response(f, frame, type, run, read);
    });
}

void note_write(ExchangeRecord& rec, const WriteRequest& request) {
    rec.device = request.device;
    switch (request.req_kind) {
        case kReqBit:
            rec.write_value = WriteValue::kBit;
            rec.value = request.bit_on ? 1 : 0;
            break;
        case kReqWord:
            rec.write_value = WriteValue::kWord;
            rec.value = request.word_value;
            break;
        case kReqDoubleWord:
            rec.write_value = WriteValue::kDoubleWord;
            rec.value = request.dword_value;
            break;
        default:
            rec.write_value = WriteValue::kText;
            rec.count = char_write_words(request);
            // The text is logged only up to kLoggedText bytes, with a terminating zero after them.
            std::memcpy(rec.text.data(), request.text.data(), kLoggedText);
            rec.text[kLoggedText] = 0;
            break;
    }
}

// Returns microseconds since the system clock's epoch, the wall time stamped on a record.
int64_t wall_clock_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void plan_random_read(const PlcShared& plc, RandomReadPlan& plan) {
    plan = RandomReadPlan{};
    // Bits come first, then words, then double words, the same order in which store_random_read
    // takes the response values.
    for (int i = 0, n = plc.bit_list.count(); i < n; ++i)
        plan.add_bit(plc.bit_list.at(i));
    for (int i = 0, n = plc.word_list.count(); i < n; ++i)
        plan.add_word(plc.word_list.at(i));
    for (int i = 0, n = plc.dword_list.count(); i < n; ++i)
        plan.add_dword(plc.dword_list.at(i));
}

void store_batch_read(DeviceImages& images, const CharReadEntry& entry,
                      const ResponseValues& values) {
    // Stored by image word from the head on: the words of one read are
    // consecutive in the image, and a range past its end is dropped, never wrapped.
    const auto head = image_place(entry.device);
    // A head with no image place stores nothing.
    if (!head) return;
    images.store_run(head->letter, head->word_index,
                     std::span(values.words).first(values.word_count));
}

void store_random_read(DeviceImages& images, const RandomReadPlan& plan,
                       const ResponseValues& values) {
    std::size_t j = 0;
    // Bit and word points share one index j into the response words, bits first. A bit point
    // stores the whole image word that holds it, so M35 fills word 2. Storing stops early if the
    // response has fewer words.
    for (const auto* points : {&plan.bits, &plan.words}) {
        for (std::size_t i = 0; i < points->size() && j < values.word_count; ++i, ++j) {
            const FramedDevice& d = (*points)[i];
            images.store(d.info->letter, d.info->is_bit ? d.number / 16 : d.number,
                         values.words[j]);
        }
    }
    // Each double word fills its word and the next, low half first: 0x00012345 at D10 gives D10 =
    // 0x2345 and D11 = 0x0001.
    for (std::size_t m = 0; m < plan.dwords.size() && m < values.dword_count; ++m) {
        const FramedDevice& d = plan.dwords[m];
        if (d.info->is_bit) continue;  // a double word lives in word devices only
        images.store(d.info->letter, d.number, static_cast<uint16_t>(values.dwords[m] & 0xFFFF));
        images.store(d.info->letter, d.number + 1, static_cast<uint16_t>(values.dwords[m] >> 16));
    }
}

void store_block_read(DeviceImages& images, const BlockReadPlan& plan,
                      const ResponseValues& values) {
    std::span<const uint16_t> words = std::span(values.words).first(values.word_count);
    // Word blocks take response words first, then bit blocks. Each block takes its own count,
    // fewer if the response ran short, and the remaining words move on to the next block.
    for (const auto* blocks : {&plan.word_blocks, &plan.bit_blocks}) {
        for (const ReadBlock& b : *blocks) {
            const std::size_t n = std::min<std::size_t>(b.words, words.size());
            const uint32_t first = b.head.info->is_bit ? b.head.number / 16 : b.head.number;
            images.store_run(b.head.info->letter, first, words.first(n));
            words = words.subspan(n);
        }
    }
}

// True for errno values that mean the connection is gone or the peer is unreachable; any other
// error is not taken as a lost connection.
bool connection_lost(int error_code) {
    switch (error_code) {
        case EPIPE:
        case ECONNRESET:
        case ECONNABORTED:
        case ENOTCONN:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ETIMEDOUT:
            return true;
        default:
            return false;
    }
}

}  // namespace kestrel
