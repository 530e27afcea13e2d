// The page's reads as requests. The read lists say what the page shows; the
// plan says how each cycle asks the PLC for it: in as few requests as the
// protocol allows (one random read while the access points fit, else
// multiple-block batch reads), or entry by entry (one random read of the
// lamps and numeric outputs, one batch read per character output) for a PLC
// that refuses the larger requests. Planned when the lists change, never per
// cycle. Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <vector>

#include "plc/exchange_log.h"
#include "plc/mc_request.h"
#include "plc/plc_state.h"

namespace kestrel {

// The read lists as they stood when the worker looked (copied out of the
// shared lists, whose entries travel one by one).
struct ReadLists {
    std::vector<BitReadEntry> bits;
    std::vector<DeviceField> words;
    std::vector<DeviceField> dwords;
    std::vector<CharReadEntry> chars;
    bool operator==(const ReadLists&) const = default;
};
void take_read_lists(const PlcShared& plc, ReadLists& out);

enum class ReadScheme : uint8_t {
    kFewest,    // as few requests as the protocol allows
    kPerEntry,  // one random read, then one batch read per character output
};

// One request of a cycle.
struct PlannedRead {
    enum class Kind : uint8_t { kRandom, kBlocks, kBatch };
    Kind kind = Kind::kRandom;
    RandomReadPlan random;  // kRandom
    BlockReadPlan blocks;   // kBlocks
    CharReadEntry batch{};  // kBatch
};

struct ReadPlan {
    ReadScheme scheme = ReadScheme::kFewest;
    std::vector<PlannedRead> requests;  // in the order a cycle sends them
};

ReadPlan plan_reads(const ReadLists& lists, ReadScheme scheme);

// What the lists hold and how the plan asks for it, for the communication log.
ReadPlanCounts count_plan(const ReadLists& lists, const ReadPlan& plan);

// The end codes with which a PLC refuses a request larger than it takes, or a
// command it does not know: reason to read entry by entry.
bool refuses_large_requests(uint16_t end_code);

}  // namespace kestrel
