#include "plc/plc_state.h"

#include <gtest/gtest.h>

#include "tests_common/device_fields.h"

#include <cstring>

#include "plc/image_store.h"

namespace kestrel {
namespace {

class PlcStateTest : public ::testing::Test {
  protected:
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    DeviceImages& images = plc->images;
    uint16_t word(char letter, uint32_t index) { return images.load(letter, index).value(); }
};

TEST_F(PlcStateTest, QueueWriteFillsOnlyTheFieldsOfItsKind) {
    // Every field filled in: the request takes only those of the value's kind.
    const auto junk = [](ReqKind kind, uint16_t word, uint32_t dword, const char* text) {
        return NewValue{.kind = kind, .bit_on = true, .word = word, .dword = dword, .text = text};
    };
    ASSERT_TRUE(queue_write(*plc, field("M000005"), junk(kReqBit, 7, 8, "junk")));
    ASSERT_TRUE(queue_write(*plc, field("D000001"), junk(kReqWord, 0x1234, 8, "junk")));
    ASSERT_TRUE(queue_write(*plc, field("D000002"), junk(kReqDoubleWord, 7, 0x10002, "junk")));
    ASSERT_TRUE(queue_write(*plc, field("W000010"), junk(kReqChar, 7, 8, "ABC")));
    const std::string long_text(300, 'x');
    ASSERT_TRUE(queue_write(*plc, field("W000010"), NewValue::chars(long_text)));

    const WriteRequest* r = plc->queue.front();
    EXPECT_TRUE(r->bit_on);
    EXPECT_EQ(r->word_value, 0);
    EXPECT_EQ(r->dword_value, 0u);
    EXPECT_EQ(r->text[0], 0);
    plc->queue.pop();
    r = plc->queue.front();
    EXPECT_FALSE(r->bit_on);
    EXPECT_EQ(r->word_value, 0x1234);
    plc->queue.pop();
    r = plc->queue.front();
    EXPECT_EQ(r->word_value, 0);
    EXPECT_EQ(r->dword_value, 0x10002u);
    plc->queue.pop();
    r = plc->queue.front();
    EXPECT_STREQ(r->text.data(), "ABC");
    EXPECT_FALSE(r->bit_on);
    EXPECT_EQ(r->text[3], 0);
    plc->queue.pop();
    r = plc->queue.front();
    EXPECT_EQ(std::strlen(r->text.data()), 255u);  // the text always keeps its NUL
    plc->queue.pop();
    EXPECT_TRUE(plc->queue.empty());
}

TEST_F(PlcStateTest, FullQueueRefusesInsteadOfOverwritingUnsentRecords) {
    int accepted = 0;
    for (int i = 0; i < 300; ++i)
        accepted += queue_write(*plc, DeviceField::of('D', i), NewValue::word_value(1));
    EXPECT_EQ(accepted, 255);  // one record stays free to tell full from empty
    // The oldest unsent records are intact, in order.
    EXPECT_EQ(plc->queue.front()->device.text(), "D000000");
    plc->queue.pop();
    EXPECT_EQ(plc->queue.front()->device.text(), "D000001");
    // Taking one makes room for one; the counters wrap past 255.
    EXPECT_TRUE(queue_write(*plc, field("D000999"), NewValue::word_value(1)));
    EXPECT_FALSE(queue_write(*plc, field("D000998"), NewValue::word_value(1)));
    int drained = 0;
    std::string last;
    for (; plc->queue.front() != nullptr; plc->queue.pop(), ++drained)
        last = plc->queue.front()->device.text();
    EXPECT_EQ(drained, 255);
    EXPECT_EQ(last, "D000999");
}

TEST_F(PlcStateTest, MonitorEntryTakesOnlyRangesInsideTheImage) {
    EXPECT_FALSE(plc->monitor_entry.get());
    ASSERT_TRUE(plc->monitor_entry.set({field("M000100"), 20}));
    EXPECT_EQ(plc->monitor_entry.get(), (CharReadEntry{field("M000100"), 20}));
    // Refused ranges leave the entry as it was.
    for (const CharReadEntry& bad :
         {CharReadEntry{field("D016380"), 20}, CharReadEntry{field("Q000000"), 20},
          CharReadEntry{field("D000000"), 0}, CharReadEntry{field("D000000"), 300}})
        EXPECT_FALSE(plc->monitor_entry.set(bad)) << bad.device.text();
    EXPECT_EQ(plc->monitor_entry.get(), (CharReadEntry{field("M000100"), 20}));
    // The page's lists never touch it.
    plc->char_list.append({field("D000000"), 3});
    plc->char_list.clear();
    EXPECT_TRUE(plc->monitor_entry.get());
    plc->monitor_entry.clear();
    EXPECT_FALSE(plc->monitor_entry.get());
}

TEST_F(PlcStateTest, QueueTellsWhenAWriteWasTakenAcrossTheWrap) {
    // Move the counters close to the wrap first.
    for (int i = 0; i < 250; ++i) {
        ASSERT_TRUE(queue_write(*plc, field("D000000"), NewValue::word_value(1)));
        plc->queue.pop();
    }
    ASSERT_TRUE(queue_write(*plc, field("D000001"), NewValue::word_value(1)));
    ASSERT_TRUE(queue_write(*plc, field("D000002"), NewValue::word_value(1)));
    const uint8_t mark = plc->queue.queued();
    for (int i = 0; i < 6; ++i)  // queued after the mark, past 255
        ASSERT_TRUE(queue_write(*plc, field("D000003"), NewValue::word_value(1)));
    EXPECT_FALSE(plc->queue.taken(mark));
    plc->queue.pop();
    EXPECT_FALSE(plc->queue.taken(mark));
    plc->queue.pop();
    EXPECT_TRUE(plc->queue.taken(mark));
    while (!plc->queue.empty())
        plc->queue.pop();
    EXPECT_TRUE(plc->queue.taken(mark));
}

TEST_F(PlcStateTest, ReadListEntriesSurvivePacking) {
    plc->bit_list.append({'X', 0x1FF});
    plc->word_list.append(field("W00FFFF"));
    plc->char_list.append({field("D016383"), 20});
    plc->char_list.append({field("R000001"), 1000});  // more than a batch read carries
    EXPECT_EQ(plc->bit_list.at(0), (BitReadEntry{'X', 0x1FF}));
    EXPECT_EQ(plc->word_list.at(0).text(), "W00FFFF");
    EXPECT_EQ(plc->char_list.at(0), (CharReadEntry{field("D016383"), 20}));
    EXPECT_EQ(plc->char_list.at(1).word_count, 255u);
    EXPECT_EQ(plc->char_list.count(), 2);
    for (int i = 0; i < 300; ++i)
        plc->word_list.append(field("D000001"));
    EXPECT_EQ(plc->word_list.count(), 255);  // the 8-bit count never wraps to 0
}

TEST_F(PlcStateTest, StoresLandInTheRightWordAndNeverBeyondTheImage) {
    EXPECT_TRUE(store_read_word(images, field("M000100"), 0xAAAA));  // bit letter: word n / 16
    EXPECT_EQ(word('M', 6), 0xAAAA);
    EXPECT_TRUE(store_read_word(images, field("W000100"), 0x5555));
    EXPECT_EQ(word('W', 256), 0x5555);
    EXPECT_TRUE(store_bit_word(images, 'X', 2, 7));
    EXPECT_EQ(word('X', 2), 7);
    EXPECT_FALSE(store_bit_word(images, 'D', 2, 7));  // word letter: nothing
    EXPECT_EQ(word('D', 2), 0);
    EXPECT_TRUE(store_double_word(images, field("R000010"), 0x00020001));
    EXPECT_EQ(word('R', 10), 1);
    EXPECT_EQ(word('R', 11), 2);
    EXPECT_FALSE(store_double_word(images, field("M000010"), 0x00020001));
    EXPECT_EQ(word('M', 0), 0);

    // Out of the image: dropped, whatever the path.
    EXPECT_FALSE(store_read_word(images, field("D099999"), 1));
    EXPECT_FALSE(store_read_word(images, field("XFFFFFF"), 1));
    EXPECT_FALSE(store_read_word(images, field("Z000001"), 1));
    EXPECT_FALSE(store_bit_word(images, 'X', 8192, 1));
    EXPECT_FALSE(store_double_word(images, field("D099999"), 1));
    // A double word on the last word keeps the half that fits.
    EXPECT_TRUE(store_double_word(images, field("D016383"), 0x00090008));
    EXPECT_EQ(word('D', 16383), 8);
}

TEST_F(PlcStateTest, ApplyWriteOfEveryKind) {
    const auto write = [&](const char* dev, int32_t kind, char bit, uint16_t w, uint32_t dw,
                           const char* text) {
        WriteRequest r;
        r.device = field(dev);
        r.req_kind = kind;
        r.bit_on = bit == '1';
        r.word_value = w;
        r.dword_value = dw;
        std::strncpy(r.text.data(), text, r.text.size() - 1);
        apply_write(images, r);
    };
    write("M000005", kReqBit, '1', 0, 0, "");
    EXPECT_EQ(word('M', 0), 1 << 5);
    write("M000005", kReqBit, '0', 0, 0, "");
    EXPECT_EQ(word('M', 0), 0);
    write("D000005", kReqBit, '1', 0, 0, "");  // bit write to a word letter: nothing
    EXPECT_EQ(word('D', 5), 0);
    write("X000010", kReqWord, 0, 0x1234, 0, "");
    EXPECT_EQ(word('X', 1), 0x1234);
    write("D000000", kReqDoubleWord, 0, 0, 0x00020001, "");
    EXPECT_EQ(word('D', 0), 1);
    EXPECT_EQ(word('D', 1), 2);
    images.store('W', 0x12, 0x7777);
    write("W000010", kReqChar, 0, 0, 0, "ABC");
    EXPECT_EQ(word('W', 0x10), 0x4241);
    EXPECT_EQ(word('W', 0x11), 0x0043);
    EXPECT_EQ(word('W', 0x12), 0x7777);  // odd length: the next word is left alone

    // A text running past the end of the image stops at the end; a head beyond
    // it writes nothing and never wraps round to device 0.
    write("D016382", kReqChar, 0, 0, 0, "ABCDEF");
    EXPECT_EQ(word('D', 16382), 0x4241);
    EXPECT_EQ(word('D', 16383), 0x4443);
    write("D999999", kReqChar, 0, 0, 0, "ZZZZ");
    write("M099999", kReqBit, '1', 0, 0, "");
    write("Z000000", kReqWord, 0, 9, 0, "");
    EXPECT_EQ(word('D', 0), 1);
    EXPECT_EQ(word('M', 0), 0);
}

}  // namespace
}  // namespace kestrel
