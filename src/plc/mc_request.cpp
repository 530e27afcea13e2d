/*
 * Builds the binary request data that 3E binary and format 5 frames share, and decodes binary
 * response data. Device fields become FramedDevice values (the letter's codes plus a number)
 * through frame_device, while batch_read_head and bit_entry_device derive computed devices that
 * carry no text. RandomReadPlan's add methods enforce the random read's caps as entries are taken,
 * bits before words. The append functions then write command, subcommand and data least
 * significant byte first into a RequestBuffer, giving kResultBadRequest when a device cannot be
 * framed or the buffer overflowed. expected_of gives the counts that decode_binary_data checks a
 * response against.
 */
#include "plc/mc_request.h"

#include <cstring>

namespace kestrel {

namespace {

// The largest device number six characters hold in the letter's numbering.
uint32_t max_device_number(const DeviceInfo& info) {
    // Six hexadecimal digits reach 0xFFFFFF (16777215); six decimal digits reach 999999.
    return info.numbering == Numbering::kHexadecimal ? 0xFFFFFFu : 999999u;
}

// Three number bytes, least significant first, then the letter's code: device 100 (0x64) goes out
// as 64 00 00 and then the code.
void push_device(RequestBuffer& out, const FramedDevice& d) {
    out.push_le24(d.number);
    out.push(d.info->binary_code);
}

void push_command(RequestBuffer& out, uint16_t command, uint16_t subcommand) {
    out.push_le16(command);
    out.push_le16(subcommand);
}

// A push past capacity only sets overflow, so this one check at the end catches a request
// truncated anywhere.
PlcResult finish(const RequestBuffer& out) {
    return out.overflow ? kResultBadRequest : kResultOk;
}

}  // namespace

const char* result_text(int32_t result) {
    switch (result) {
        case kResultNotSent:
            return "未送信 (再接続待ち)";
        case kResultOk:
            return "正常";
        case kResultSendFailed:
            return "送信できません";
        case kResultReceiveError:
            return "接続が切れました";
        case kResultTimeout:
            return "応答なし";
        case kResultStation:
            return "局番異常";
        case kResultPcNumber:
            return "PC番号異常または応答なし";
        case kResultReadEndCode:
            return "読出しをPLCが拒否";
        case kResultMalformed:
            return "応答が不正";
        case kResultBadRequest:
            return "デバイスを送れません";
        case kResultWriteEndCode:
            return "書込みをPLCが拒否";
        // Any code not listed above, including unlisted positive ones, gets the generic text.
        default:
            return "不明なエラー";
    }
}

std::optional<FramedDevice> frame_device(const DeviceField& field) {
    const DeviceInfo* info = device_info(field.letter());
    if (info == nullptr) return std::nullopt;
    // device_number reads at most six digits, so it always fits the numbering.
    FramedDevice d{info, static_cast<uint32_t>(device_number(field))};
    // Copies the characters after the letter byte, as many as text holds, so ASCII frames can send
    // the number exactly as it was written.
    std::memcpy(d.text.data(), field.bytes.data() + 1, d.text.size());
    d.has_text = true;
    return d;
}

std::optional<FramedDevice> batch_read_head(const DeviceField& field) {
    auto d = frame_device(field);
    if (d && d->info->is_bit) {
        // Clears the low four bits: a bit head of 0x1A (26) becomes 0x10 (16). The text is dropped
        // because it no longer matches the number.
        d->number &= ~0xFu;
        d->has_text = false;
    }
    return d;
}

std::optional<FramedDevice> bit_entry_device(const BitReadEntry& e) {
    const DeviceInfo* info = device_info(e.dev_letter);
    if (info == nullptr) return std::nullopt;
    // Index 3 gives device 48; the product is computed in 64 bits so that a large index cannot
    // wrap before it is compared with the limit.
    const uint64_t number = static_cast<uint64_t>(e.word_index) * 16;
    if (number > max_device_number(*info)) return std::nullopt;
    return FramedDevice{info, static_cast<uint32_t>(number)};
}

bool RandomReadPlan::add_bit(const BitReadEntry& e) {
    // Refuses bits once any word is taken, which keeps the bits-first order that add_word's cap
    // relies on.
    if (bits.size() >= kMaxBitEntries || !words.empty()) return false;
    const auto d = bit_entry_device(e);
    if (!d) return false;
    bits.push_back(*d);
    return true;
}

bool RandomReadPlan::add_word(const DeviceField& f) {
    // Before each word entry the bit and word entries taken so far number at
    // most 99, so that together they stay within 100 access points.
    if (word_points() > kMaxWordPoints - 1 || words.size() >= kMaxWordEntries) return false;
    const auto d = frame_device(f);
    if (!d) return false;
    words.push_back(*d);
    return true;
}

bool RandomReadPlan::add_dword(const DeviceField& f) {
    // Double words have their own cap and do not count toward the word access points.
    if (dwords.size() >= kMaxDoubleWordPoints) return false;
    const auto d = frame_device(f);
    if (!d) return false;
    dwords.push_back(*d);
    return true;
}

std::size_t BlockReadPlan::points() const {
    std::size_t n = 0;
    // Sums the words of the word blocks and then of the bit blocks; each bit block's words are 16
    // bits apiece.
    for (const auto* blocks : {&word_blocks, &bit_blocks})
        for (const ReadBlock& b : *blocks)
            n += b.words;
    return n;
}

PlcResult append_batch_read_binary(RequestBuffer& out, const CharReadEntry& entry) {
    const auto head = batch_read_head(entry.device);
    // Only counts above 960 are refused; a count of zero is framed as it stands.
    if (!head || entry.word_count > kMaxBatchReadPoints) return kResultBadRequest;
    push_command(out, kMcBatchRead, kSubWordUnits);
    push_device(out, *head);
    out.push_le16(entry.word_count);
    return finish(out);
}

PlcResult append_random_read_binary(RequestBuffer& out, const RandomReadPlan& plan) {
    push_command(out, kMcRandomRead, kSubWordUnits);
    // Each count is one byte. The word-point count covers the bit entries and the word devices
    // together.
    out.push(static_cast<uint8_t>(plan.word_points()));
    out.push(static_cast<uint8_t>(plan.dwords.size()));
    // The devices go out as bits, then words, then double words, the same order expected_of counts
    // and the response answers.
    for (const auto* points : {&plan.bits, &plan.words, &plan.dwords})
        for (const FramedDevice& d : *points)
            push_device(out, d);
    return finish(out);
}

PlcResult append_block_read_binary(RequestBuffer& out, const BlockReadPlan& plan) {
    // Both limits are checked before anything is pushed, so a refused plan leaves nothing behind
    // in the buffer.
    if (plan.blocks() > kMaxReadBlocks || plan.points() > kMaxBlockReadPoints)
        return kResultBadRequest;
    push_command(out, kMcBlockRead, kSubWordUnits);
    out.push(static_cast<uint8_t>(plan.word_blocks.size()));
    out.push(static_cast<uint8_t>(plan.bit_blocks.size()));
    for (const auto* blocks : {&plan.word_blocks, &plan.bit_blocks}) {
        for (const ReadBlock& b : *blocks) {
            push_device(out, b.head);
            out.push_le16(b.words);
        }
    }
    return finish(out);
}

PlcResult append_batch_write_binary(RequestBuffer& out, const WriteRequest& request) {
    const auto device = frame_device(request.device);
    if (!device) return kResultBadRequest;
    push_command(out, kMcBatchWrite, request.req_kind == kReqBit ? kSubBitUnits : kSubWordUnits);
    push_device(out, *device);
    switch (request.req_kind) {
        case kReqBit:
            out.push_le16(1);
            // Bit units carry two points per byte, the first in the high nibble.
            out.push(request.bit_on ? 0x11 : 0x00);
            break;
        case kReqWord:
            out.push_le16(1);
            out.push_le16(request.word_value);
            break;
        case kReqDoubleWord:
            // A double word is two word points, sent low word first.
            out.push_le16(2);
            out.push_le32(request.dword_value);
            break;
        case kReqChar: {
            // Each word carries two characters, so n words send 2n bytes of text as they stand.
            const uint32_t n = char_write_words(request);
            out.push_le16(n);
            for (uint32_t i = 0; i < 2 * n; ++i)
                out.push(static_cast<uint8_t>(request.text[i]));
            break;
        }
        default:
            return kResultBadRequest;
    }
    return finish(out);
}

Expected expected_of(const CharReadEntry& entry) {
    return {RequestType::kBatchRead, entry.word_count, 0};
}

Expected expected_of(const RandomReadPlan& plan) {
    // Each bit entry comes back as one word of 16 bits, so bit entries count among the words.
    return {RequestType::kRandomRead, plan.word_points(), plan.dwords.size()};
}

Expected expected_of(const BlockReadPlan& plan) {
    return {RequestType::kBlockRead, plan.points(), 0};
}

PlcResult decode_binary_data(std::span<const uint8_t> data, const Expected& expected,
                             ResponseValues& values) {
    // Reads the bytes highest index first: {0x34, 0x12} gives 0x1234, and four bytes give a double
    // word the same way.
    const auto little_endian = [](std::span<const uint8_t> bytes) {
        uint32_t v = 0;
        for (std::size_t i = bytes.size(); i-- > 0;)
            v = v << 8 | bytes[i];
        return v;
    };
    // Binary words are two bytes each, so each double word is four.
    return decode_data(data, expected, 2, little_endian, values);
}

}  // namespace kestrel
