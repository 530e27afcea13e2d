#include "plc/read_plan.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace kestrel {

void take_read_lists(const PlcShared& plc, ReadLists& out) {
    const auto take = [](const auto& list, auto& into) {
        const int n = list.count();
        into.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            into[static_cast<std::size_t>(i)] = list.at(i);
    };
    take(plc.bit_list, out.bits);
    take(plc.word_list, out.words);
    take(plc.dword_list, out.dwords);
    take(plc.char_list, out.chars);
}

namespace {

// A device the page shows, as a run of image words.
struct Item {
    FramedDevice head;
    uint32_t first = 0;  // image word
    uint32_t words = 0;
    // ASCII code sends a device field's number text as it stands; a text that
    // is not its number (a D field "00001A") goes out in a block of its own,
    // so that the PLC judges that text and nothing else is read in its place.
    bool alone = false;
    uint32_t end() const { return first + words; }
};

// The number as the letter's numbering prints it in six characters.
bool text_is_number(const FramedDevice& d) {
    if (!d.has_text) return true;
    const std::string printed =
        format_device_number(d.info->letter, static_cast<int32_t>(d.number));
    return printed.size() == 6 && std::equal(printed.begin(), printed.end(), d.text.begin());
}

// The first image word of a device and the device a block of it starts at (a
// bit device's at a multiple of 16).
Item item_of(FramedDevice d, uint32_t words) {
    Item it{d, d.number, words, !text_is_number(d)};
    if (d.info->is_bit) {
        it.first = d.number / 16;
        it.head.number = it.first * 16;
        it.head.has_text = false;
    }
    return it;
}

// A character output's words as random-read access points: the head as its
// field stands, the words after it by number.
void add_char_words(const CharReadEntry& e, const FramedDevice& head, RandomReadPlan& plan) {
    plan.words.push_back(head);
    for (uint32_t k = 1; k < e.word_count; ++k)
        plan.words.push_back(FramedDevice{head.info, head.number + k});
}

using DeviceKey = std::tuple<char, uint32_t, std::array<char, 6>, bool>;
DeviceKey key_of(const FramedDevice& d) {
    return {d.info->letter, d.number, d.has_text ? d.text : std::array<char, 6>{}, d.has_text};
}

// The same device shown twice is asked for once.
void add_once(std::vector<FramedDevice>& points, std::set<DeviceKey>& seen, const FramedDevice& d) {
    if (seen.insert(key_of(d)).second) points.push_back(d);
}

struct Gathered {
    RandomReadPlan random;
    std::vector<Item> items;
    std::vector<CharReadEntry> unplannable;  // read one by one, as before
};

Gathered gather(const ReadLists& lists) {
    Gathered g;
    std::set<DeviceKey> seen_words, seen_dwords;
    for (const BitReadEntry& e : lists.bits) {
        if (const auto d = bit_entry_device(e)) {
            add_once(g.random.bits, seen_words, *d);
            g.items.push_back(item_of(*d, 1));
        }
    }
    for (const DeviceField& f : lists.words) {
        if (const auto d = frame_device(f)) {
            add_once(g.random.words, seen_words, *d);
            g.items.push_back(item_of(*d, 1));
        }
    }
    for (const CharReadEntry& e : lists.chars) {
        const auto head = frame_device(e.device);
        if (!head || head->info->is_bit || e.word_count == 0 ||
            !image_range_fits(e.device, e.word_count)) {
            if (e.word_count > 0) g.unplannable.push_back(e);
            continue;
        }
        add_char_words(e, *head, g.random);
        g.items.push_back(item_of(*head, e.word_count));
    }
    for (const DeviceField& f : lists.dwords) {
        if (const auto d = frame_device(f)) {
            add_once(g.random.dwords, seen_dwords, *d);
            g.items.push_back(item_of(*d, 2));
        }
    }
    return g;
}

// Devices of one letter whose words touch or overlap share a block, up to
// the words one request may carry.
std::vector<Item> merged_blocks(std::vector<Item> items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.head.info->letter, a.first) < std::tie(b.head.info->letter, b.first);
    });
    std::vector<Item> runs;
    for (const Item& it : items) {
        if (!runs.empty()) {
            Item& run = runs.back();
            const uint32_t end = std::max(run.end(), it.end());
            if (run.head.info == it.head.info && !run.alone && !it.alone && it.first <= run.end() &&
                end - run.first <= kMaxBlockReadPoints) {
                run.words = end - run.first;
                continue;
            }
        }
        runs.push_back(it);
    }
    return runs;
}

// The blocks in the fewest requests: the largest first, each into the first
// request with room for it.
std::vector<PlannedRead> packed(std::vector<Item> runs) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Item& a, const Item& b) { return a.words > b.words; });
    std::vector<std::vector<Item>> bins;
    std::vector<std::size_t> bin_points;
    for (const Item& run : runs) {
        std::size_t i = 0;
        while (i < bins.size() && (bins[i].size() >= kMaxReadBlocks ||
                                   bin_points[i] + run.words > kMaxBlockReadPoints))
            ++i;
        if (i == bins.size()) {
            bins.emplace_back();
            bin_points.push_back(0);
        }
        bins[i].push_back(run);
        bin_points[i] += run.words;
    }
    std::vector<PlannedRead> requests;
    for (std::vector<Item>& bin : bins) {
        std::stable_sort(bin.begin(), bin.end(), [](const Item& a, const Item& b) {
            return std::tie(a.head.info->letter, a.first) < std::tie(b.head.info->letter, b.first);
        });
        PlannedRead r;
        r.kind = PlannedRead::Kind::kBlocks;
        for (const Item& run : bin)
            (run.head.info->is_bit ? r.blocks.bit_blocks : r.blocks.word_blocks)
                .push_back(ReadBlock{run.head, run.words});
        requests.push_back(std::move(r));
    }
    return requests;
}

PlannedRead batch_read_of(const CharReadEntry& e) {
    PlannedRead r;
    r.kind = PlannedRead::Kind::kBatch;
    r.batch = e;
    return r;
}

ReadPlan plan_per_entry(const ReadLists& lists) {
    ReadPlan plan{ReadScheme::kPerEntry, {}};
    PlannedRead random;
    for (const BitReadEntry& e : lists.bits)
        random.random.add_bit(e);
    for (const DeviceField& f : lists.words)
        random.random.add_word(f);
    for (const DeviceField& f : lists.dwords)
        random.random.add_dword(f);
    if (!random.random.empty()) plan.requests.push_back(std::move(random));
    for (const CharReadEntry& e : lists.chars)
        plan.requests.push_back(batch_read_of(e));
    return plan;
}

}  // namespace

ReadPlan plan_reads(const ReadLists& lists, ReadScheme scheme) {
    if (scheme == ReadScheme::kPerEntry) return plan_per_entry(lists);
    ReadPlan plan{ReadScheme::kFewest, {}};
    Gathered g = gather(lists);
    if (g.random.devices() <= kMaxRandomReadPoints) {
        if (!g.random.empty()) {
            PlannedRead r;
            r.random = std::move(g.random);
            plan.requests.push_back(std::move(r));
        }
    } else {
        plan.requests = packed(merged_blocks(std::move(g.items)));
    }
    for (const CharReadEntry& e : g.unplannable)
        plan.requests.push_back(batch_read_of(e));
    return plan;
}

ReadPlanCounts count_plan(const ReadLists& lists, const ReadPlan& plan) {
    const auto u16 = [](std::size_t n) {
        return static_cast<uint16_t>(std::min<std::size_t>(n, 0xFFFF));
    };
    ReadPlanCounts c;
    std::size_t random_points = 0, blocks = 0, block_words = 0, char_words = 0;
    for (const PlannedRead& r : plan.requests) {
        switch (r.kind) {
            case PlannedRead::Kind::kRandom:
                random_points += r.random.devices();
                break;
            case PlannedRead::Kind::kBlocks:
                ++c.block_reads;
                blocks += r.blocks.blocks();
                block_words += r.blocks.points();
                break;
            case PlannedRead::Kind::kBatch:
                ++c.batch_reads;
                break;
        }
    }
    for (const CharReadEntry& e : lists.chars)
        char_words += e.word_count;
    c.requests = u16(plan.requests.size());
    c.random_points = u16(random_points);
    c.blocks = u16(blocks);
    c.block_words = u16(block_words);
    c.lamp_words = u16(lists.bits.size());
    c.numeric_points = u16(lists.words.size() + lists.dwords.size());
    c.char_outputs = u16(lists.chars.size());
    c.char_words = u16(char_words);
    c.per_entry = plan.scheme == ReadScheme::kPerEntry;
    return c;
}

bool refuses_large_requests(uint16_t end_code) {
    return (end_code >= 0xC051 && end_code <= 0xC054) || end_code == 0xC059;
}

}  // namespace kestrel
