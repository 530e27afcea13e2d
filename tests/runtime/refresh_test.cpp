#include "runtime/refresh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests_common/recording_canvas.h"

namespace kestrel {
namespace {

class RecordingHost : public RefreshHost {
  public:
    std::vector<std::string> status;
    int repaints = 0;
    void set_status_text(const std::string& text) override { status.push_back(text); }
    void full_repaint() override { ++repaints; }
};

class RefreshTest : public ::testing::Test {
  protected:
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    RuntimeState rt;
    RecordingCanvas canvas;
    CharDisplay char_display;
    KeypadEntries entries;
    RecordingHost host;
    RefreshTarget target{canvas, char_display, entries, host};

    void SetUp() override { plc->set_mode(kModeOffline); }

    // An output tag in slot `slot` of page `page` with its device given as "M000005".
    TagRecord& output(int page, int slot, int32_t out_action, const char* device,
                      int32_t tag_type = kTagLampGreen) {
        TagRecord& t = doc->tag(page, slot);
        t.out_action = out_action;
        t.out_dev_letter = device[0];
        std::memcpy(t.out_dev_no, device + 1, kDevNoChars);
        t.tag_type = tag_type;
        t.x = 10 * slot;
        t.y = 20;
        t.width = 64;
        t.height = 32;
        return t;
    }
    void input(TagRecord& t, const char* device) {
        t.in_dev_letter = device[0];
        std::memcpy(t.in_dev_no, device + 1, kDevNoChars);
    }
    bool tick() { return refresh_tick(*doc, *plc, rt, target); }
    void enter_page() {
        prepare_page(*doc, *plc);
        build_display_table(*doc, rt);
    }
    std::vector<std::string> queued() {
        std::vector<std::string> out;
        for (; plc->queue.front() != nullptr; plc->queue.pop()) {
            const WriteRequest* r = plc->queue.front();
            out.push_back(r->device.text() + "=" + r->bit_char);
        }
        return out;
    }
};

TEST_F(RefreshTest, ReadListsMergeLampsOnOneWordAndKeepOutputsInSlotOrder) {
    output(0, 0, kOutLampOn, "M000000");
    output(0, 1, kOutLampOff, "M000005");  // same word as M0
    output(0, 2, kOutLampOn, "M000015");
    output(0, 3, kOutLampOn, "M000016");  // next word
    output(0, 4, kOutLampOn, "X00001F");
    output(0, 5, kOutLampOn, "X000020");  // hexadecimal: word 2
    output(0, 6, kOutLampOn, "D000001");  // a lamp on a word letter is not read
    output(0, 7, kOutH4, "W000010", kTagH4Output);
    output(0, 8, kOutB5, "M000010", kTagB5Output);  // numeric output on a bit letter: not read
    output(0, 9, kOutB5, "W000010", kTagB5Output);  // duplicates kept for words
    output(0, 10, kOutH8, "D000100", kTagH8Output);
    output(0, 11, kOutChar, "R000000", kTagCharOutput).char_count = 5;
    output(0, 12, kOutChar, "D000050", kTagCharOutput).char_count = 9999;  // damaged count
    output(1, 0, kOutLampOn, "B000000");                                   // another page
    prepare_page(*doc, *plc);

    const std::vector<BitReadEntry> bits{{'M', 0}, {'M', 1}, {'X', 1}, {'X', 2}};
    ASSERT_EQ(plc->bit_list.count(), bits.size());
    for (std::size_t i = 0; i < bits.size(); ++i)
        EXPECT_EQ(plc->bit_list.at(i), bits[i]);
    ASSERT_EQ(plc->word_list.count(), 2);
    EXPECT_EQ(plc->word_list.at(0).text(), "W000010");
    EXPECT_EQ(plc->word_list.at(1).text(), "W000010");
    ASSERT_EQ(plc->dword_list.count(), 1);
    EXPECT_EQ(plc->dword_list.at(0).text(), "D000100");
    ASSERT_EQ(plc->char_list.count(), 2);
    EXPECT_EQ(plc->char_list.at(0).word_count, 3u);
    EXPECT_EQ(plc->char_list.at(1).word_count, 10u);

    // A page switch rebuilds every list from scratch.
    doc->current_page = 1;
    prepare_page(*doc, *plc);
    EXPECT_EQ(plc->bit_list.count(), 1);
    EXPECT_EQ(plc->word_list.count(), 0);
    EXPECT_EQ(plc->char_list.count(), 0);
}

TEST_F(RefreshTest, DisplayTableEntries) {
    output(0, 2, kOutLampOn, "M000100");
    output(0, 3, kOutH8, "W000010", kTagH8Output);
    output(0, 4, kOutChar, "D000007", kTagCharOutput).char_count = 5;
    output(0, 6, kOutB5, "R000001", kTagB5Output);
    build_display_table(*doc, rt);
    EXPECT_EQ(rt.display_count, 7);
    EXPECT_EQ(rt.display[0].kind, 0);
    const DisplayEntry& lamp = rt.display[2];
    EXPECT_EQ(lamp.word_index, 6);
    EXPECT_EQ(lamp.bit_mask, 1 << 4);
    EXPECT_EQ(lamp.word_count, 1);
    EXPECT_EQ(rt.display[3].word_index, 16);
    EXPECT_EQ(rt.display[3].word_count, 2);
    EXPECT_EQ(rt.display[4].word_count, 3);
    EXPECT_EQ(rt.display[6].bit_mask, 0);

    doc->current_page = 1;
    build_display_table(*doc, rt);
    EXPECT_EQ(rt.display_count, 0);
    EXPECT_EQ(rt.display[2].kind, 0);
}

}  // namespace
}  // namespace kestrel
