// Responses to Kestrel's requests, as the links meet them: a request of the
// kind the input chooses (batch read, random read, batch write) in 3E binary,
// 3E ASCII or format 5, then the input's bytes as what arrived. The scan never
// points outside what arrived, the result is one of the documented codes, an
// ASCII answer with a byte that is no hexadecimal digit and a read answer whose
// data is not exactly what was asked for are refused with nothing decoded, a
// successful read decodes exactly the values asked for, and storing them never
// goes outside the device images.
#include "fuzz_input.h"
#include "plc/frames_3e.h"
#include "plc/frames_format5.h"
#include "plc/mc_link.h"

namespace kestrel {
namespace {

DeviceField device_from(fuzz::FuzzInput& in) {
    static constexpr char kLetters[] = "XYMLBDWR";
    const char letter = kLetters[in.byte() % 8];
    // Mostly inside the images, sometimes far beyond them.
    const uint32_t raw = in.number(3);
    const int32_t number = static_cast<int32_t>((raw & 0x800000) ? raw % 1000000 : raw % 0x4000);
    return DeviceField::of(letter, number);
}

bool documented(int32_t result) {
    switch (result) {
        case kResultOk:
        case kResultTimeout:
        case kResultStation:
        case kResultPcNumber:
        case kResultReadEndCode:
        case kResultMalformed:
        case kResultWriteEndCode:
            return true;
        default:
            return false;
    }
}

struct Request {
    RequestType type = RequestType::kBatchRead;
    CharReadEntry batch;
    RandomReadPlan plan;
    Expected expected;
};

Request request_from(fuzz::FuzzInput& in) {
    Request r;
    switch (in.byte() % 3) {
        case 0:
            r.type = RequestType::kBatchRead;
            r.batch = {device_from(in),
                       static_cast<uint32_t>(1 + in.number(2) % kMaxBatchReadPoints)};
            r.expected = expected_of(r.batch);
            break;
        case 1: {
            r.type = RequestType::kRandomRead;
            const int bits = in.byte() % 8, words = in.byte() % 8, dwords = in.byte() % 8;
            for (int i = 0; i < bits; ++i)
                r.plan.add_bit({"XYMLB"[in.byte() % 5], in.number(2) % 0x4000u});
            for (int i = 0; i < words; ++i)
                r.plan.add_word(device_from(in));
            for (int i = 0; i < dwords; ++i)
                r.plan.add_dword(device_from(in));
            r.expected = expected_of(r.plan);
            break;
        }
        default:
            r.type = RequestType::kBatchWrite;
            r.expected = Expected{RequestType::kBatchWrite, 0, 0};
            break;
    }
    return r;
}

}  // namespace
}  // namespace kestrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kestrel;
    fuzz::FuzzInput in(data, size);
    const int link = in.byte() % 3;  // 3E binary, 3E ASCII, format 5
    const Request request = request_from(in);
    const auto received = in.rest();

    FrameScan scan;
    if (link == 2)
        scan = scan_response_f5(received);
    else
        scan = scan_response_3e(link == 0 ? FrameCode::kBinary : FrameCode::kAscii, received);
    FUZZ_CHECK(scan.begin <= received.size());
    if (scan.status != FrameScan::kComplete) return 0;
    FUZZ_CHECK(scan.length <= received.size() - scan.begin);
    const auto frame = received.subspan(scan.begin, scan.length);

    ResponseValues values;
    Checked checked;
    // The frame as decoded, where its data starts and how long a word is there.
    std::span<const uint8_t> decoded = frame;
    std::size_t data_at = 11, word_size = 2;
    ResponseBuffer undoubled;
    if (link == 2) {
        undouble_dle(frame, undoubled);
        FUZZ_CHECK(undoubled.size <= frame.size());
        checked = decode_response_f5(undoubled.view(), request.expected, values);
        decoded = undoubled.view();
        data_at = 16;
    } else {
        checked = decode_response_3e(link == 0 ? FrameCode::kBinary : FrameCode::kAscii, frame,
                                     request.expected, values);
        if (link == 1) data_at = 22, word_size = 4;
    }
    FUZZ_CHECK(documented(checked.result));
    if (link == 1 && !all_hex(frame)) FUZZ_CHECK(checked.result == kResultMalformed);
    if (checked.result != kResultOk) {
        FUZZ_CHECK(values.word_count == 0 && values.dword_count == 0);
        return 0;
    }
    if (request.type != RequestType::kBatchWrite) {
        const std::size_t data = (request.expected.words + 2 * request.expected.dwords) * word_size;
        const std::size_t trailer = link == 2 ? 2 : 0;  // DLE ETX
        FUZZ_CHECK(decoded.size() == data_at + data + trailer);
    }
    FUZZ_CHECK(values.word_count == request.expected.words);
    FUZZ_CHECK(values.dword_count == request.expected.dwords);

    auto plc = make_plc_shared();
    if (request.type == RequestType::kBatchRead)
        store_batch_read(plc->images, request.batch, values);
    else if (request.type == RequestType::kRandomRead)
        store_random_read(plc->images, request.plan, values);
    return 0;
}
