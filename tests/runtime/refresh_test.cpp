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

    void SetUp() override { plc->set_mode(Mode::kOffline); }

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
            out.push_back(r->device.text() + "=" + (r->bit_on ? "1" : "0"));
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

TEST_F(RefreshTest, ErrorTextShowsUntilTheWorkerReportsSuccess) {
    doc->file_name = "/tmp/a.dt3";
    plc->error_number = 3;
    plc->end_code = 0;
    EXPECT_FALSE(tick());
    plc->error_number = 25;
    plc->end_code = 0xC051;
    tick();
    plc->error_number = 0;
    tick();
    tick();  // nothing shown any more: the file name is not set again
    const std::vector<std::string> expected{"PLC通信異常 エラー番号:03:0000 応答なし",
                                            "PLC通信異常 エラー番号:25:C051 書込みをPLCが拒否",
                                            "/tmp/a.dt3"};
    EXPECT_EQ(host.status, expected);
    EXPECT_FALSE(rt.error_shown);
}

// From the first failed exchange until the next good one, the values shown are
// old: the page is repainted whole in the stale look, and again when it clears.
TEST_F(RefreshTest, ValuesLookStaleWhileTheLinkHasFailed) {
    plc->set_mode(Mode::kOnline);
    output(0, 0, kOutLampOn, "M000005");
    output(0, 3, kOutB5, "D000010", kTagB5Output);
    TagRecord& still = doc->tag(0, 5);  // a switch shows no PLC value
    still.tag_type = kTagButton;
    enter_page();
    struct Step {
        int32_t error;
        int repaints;  // asked for so far
        bool stale;
    };
    const Step steps[] = {{0, 0, false}, {3, 1, true},  {3, 1, true},
                          {25, 1, true}, {0, 2, false}, {0, 2, false}};
    for (const Step& s : steps) {
        plc->error_number = s.error;
        tick();
        EXPECT_EQ(host.repaints, s.repaints) << s.error;
        EXPECT_EQ(rt.stale, s.stale) << s.error;
    }
    // The drawn look: a value tag drawn again is hatched over its own area (the
    // changed output only; the whole page was hatched by the repaint above).
    plc->error_number = 3;
    tick();
    canvas.calls.clear();
    plc->images.store('D', 10, 7);
    ASSERT_TRUE(tick());
    std::vector<std::string> hatched;
    for (const std::string& c : canvas.calls)
        if (c.starts_with("stale")) hatched.push_back(c);
    EXPECT_EQ(hatched, (std::vector<std::string>{"stale 30,20-94,52"}));
    // OFF-LINE never looks stale: the simulation is the PLC.
    plc->set_mode(Mode::kOffline);
    plc->error_number = 3;
    tick();
    EXPECT_FALSE(rt.stale);
}

TEST_F(RefreshTest, LampsAreDrawnLitOrUnlitWithTheirLabelsWhenAWordChanges) {
    doc->comments[4] = CommentText{"RUN"};
    output(0, 0, kOutLampOn, "M000005").comment_no = 4;
    output(0, 1, kOutLampOff, "M000003", kTagLampRed);
    output(0, 3, kOutH8, "D000010", kTagH8Output);
    enter_page();
    EXPECT_FALSE(tick());  // nothing changed: nothing drawn
    EXPECT_TRUE(canvas.calls.empty());

    plc->images.store('M', 0, 1 << 5);
    plc->images.store('D', 11, 2);
    ASSERT_TRUE(tick());
    // M3 is still off: the OFF lamp, lit since the page was drawn, is not drawn again.
    const std::vector<std::string> drawn{"bitmap 122 0,20 64x32",
                                         "label 4,24-60,48 \"RUN\"",  // M5 on: lit green
                                         "text 30,20 \"00020000\""};
    EXPECT_EQ(canvas.calls, drawn);
    EXPECT_TRUE(queued().empty());  // no AUTO

    canvas.calls.clear();
    plc->images.store('M', 0, 1 << 3 | 1 << 5);
    ASSERT_TRUE(tick());
    EXPECT_EQ(canvas.calls,
              (std::vector<std::string>{"bitmap 125 10,20 64x32", "label 14,24-70,48 \"\""}));
}

// One value changed: only its tag is drawn again, ON-LINE and OFF-LINE alike.
TEST_F(RefreshTest, OnlyTheTagsWhoseValueChangedAreDrawnAgain) {
    for (const Mode mode : {Mode::kOffline, Mode::kOnline}) {
        SCOPED_TRACE(static_cast<int>(mode));
        plc->set_mode(mode);
        plc->images.clear();
        output(0, 0, kOutLampOn, "M000000");
        output(0, 1, kOutLampOn, "M000001");  // the same image word as M0
        output(0, 2, kOutB5, "D000010", kTagB5Output);
        output(0, 3, kOutB5, "D000011", kTagB5Output);
        output(0, 4, kOutChar, "D000020", kTagCharOutput).char_count = 4;
        enter_page();
        plc->images.store('M', 0, 0b11);
        for (uint32_t w = 10; w < 22; ++w)
            plc->images.store('D', w, static_cast<uint16_t>(w));
        ASSERT_TRUE(tick());
        canvas.calls.clear();

        plc->images.store('D', 11, 99);
        ASSERT_TRUE(tick());
        EXPECT_EQ(canvas.calls, std::vector<std::string>{"text 30,20 \"+00099\""});

        canvas.calls.clear();
        plc->images.store('M', 0, 0b01);  // M1 off, M0 still on
        plc->images.store('D', 21, 0x4241);
        ASSERT_TRUE(tick());
        ASSERT_EQ(canvas.calls.size(), 3u);
        EXPECT_EQ(canvas.calls[0], "bitmap 123 10,20 64x32");
        EXPECT_EQ(canvas.calls[2].rfind("text 40,20 ", 0), 0u) << canvas.calls[2];

        canvas.calls.clear();
        EXPECT_FALSE(tick());
        EXPECT_TRUE(canvas.calls.empty());
    }
}

TEST_F(RefreshTest, AutoWritesImmediateAndDelayed) {
    TagRecord& now = output(0, 0, kOutLampOn, "M000000");
    now.auto_flag = 1;
    now.off_flag = 1;
    input(now, "Y000010");
    TagRecord& later = output(0, 1, kOutLampOn, "M000001");
    later.auto_flag = 1;
    later.time_value = 3;
    input(later, "B000002");
    enter_page();

    plc->images.store('M', 0, 0b11);
    tick();
    EXPECT_EQ(queued(), std::vector<std::string>{"Y000010=0"});  // TIME 0: in the same pass
    tick();
    tick();
    EXPECT_TRUE(queued().empty());
    tick();  // the third tick after the one it lit on
    EXPECT_EQ(queued(), std::vector<std::string>{"B000002=1"});
    tick();
    EXPECT_TRUE(queued().empty());
}

TEST_F(RefreshTest, EleventhDelayedWriteReusesTheSlotAtThePosition) {
    for (int i = 0; i < 11; ++i) {
        TagRecord& t = output(0, i, kOutLampOn, "M000000");
        t.auto_flag = 1;
        t.time_value = 5;
        input(t, DeviceField::of('D', 100 + i).text().c_str());
    }
    enter_page();
    plc->images.store('M', 0, 1);
    tick();
    EXPECT_EQ(rt.delayed[0].device.text(), "D000110");  // the first one's write is gone
    EXPECT_EQ(rt.delayed[1].device.text(), "D000101");
    EXPECT_EQ(rt.delayed_position, 1);
    for (int i = 0; i < 5; ++i)
        tick();
    const std::vector<std::string> fired = queued();
    ASSERT_EQ(fired.size(), 10u);
    EXPECT_EQ(fired.front(), "D000110=1");
}

TEST_F(RefreshTest, OnLampSwitchesThePageAndThePassGoesOnInTheNewPage) {
    TagRecord& off_lamp = output(0, 0, kOutLampOff, "M000001");
    off_lamp.page_flag = 1;
    off_lamp.page_no = 7;
    TagRecord& on_lamp = output(0, 1, kOutLampOn, "M000000");
    on_lamp.page_flag = 1;
    on_lamp.page_no = 3;
    output(0, 2, kOutLampOn, "M000000");  // behind the switch: not drawn
    output(3, 0, kOutLampOn, "X000000");
    output(3, 2, kOutB5, "D000004", kTagB5Output);
    enter_page();

    plc->images.store('M', 0, 1);
    tick();
    EXPECT_EQ(doc->current_page, 3);  // the OFF lamp, lit, did not switch
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(plc->bit_list.count(), 1);
    EXPECT_EQ(plc->bit_list.at(0), (BitReadEntry{'X', 0}));
    EXPECT_EQ(rt.display_count, 3);
    // The lamp that lit, up to the switch (the OFF lamp was lit before and
    // stays lit); the new page is its full repaint's.
    const std::vector<std::string> drawn{"bitmap 122 10,20 64x32", "label 14,24-70,48 \"\""};
    EXPECT_EQ(canvas.calls, drawn);
}

TEST_F(RefreshTest, CharacterOutputShowsControlBytesAsSpaces) {
    output(0, 0, kOutChar, "W000010", kTagCharOutput).char_count = 5;
    enter_page();
    EXPECT_EQ(rt.display[0].word_count, 3);
    plc->images.store('W', 0x10, 0x4241);
    plc->images.store('W', 0x11, 0x1B43);  // 0x1B: a control byte
    plc->images.store('W', 0x12, 0x1C00);  // 0x00 shows as a space, 0x1C as itself
    plc->images.store('W', 0x13, 0x4444);  // beyond the word count: not read
    ASSERT_TRUE(tick());
    EXPECT_EQ(canvas.calls, std::vector<std::string>{"text 0,20 \"ABC  \""});
    EXPECT_EQ(std::string(char_display.bytes.data(), 6), "ABC  \x1C");
    EXPECT_EQ(char_display.bytes[6], ' ');  // the unused words show as spaces
}

TEST_F(RefreshTest, DevicesBeyondTheImagesAreSkipped) {
    output(0, 0, kOutLampOn, "M999999");
    output(0, 1, kOutLampOn, "XFFFFFF");
    output(0, 2, kOutH8, "D016383", kTagH8Output);  // high word beyond the image
    output(0, 3, kOutChar, "R016380", kTagCharOutput).char_count = 20;
    output(0, 4, kOutB5, "D099999", kTagB5Output);
    output(0, 5, kOutB5, "Q000001", kTagB5Output);  // unknown letter
    enter_page();
    plc->images.store('D', 16383, 7);
    plc->images.store('R', 16383, 0x4141);
    ASSERT_TRUE(tick());
    EXPECT_EQ(rt.display[2].values[0], 7);
    EXPECT_EQ(rt.display[2].values[1], 0);
    EXPECT_EQ(rt.display[3].values[3], 0x4141);
    EXPECT_EQ(rt.display[3].values[4], 0);
    EXPECT_FALSE(tick());
}

TEST_F(RefreshTest, PageWithoutOutputsStillRunsTheDelayedWrites) {
    rt.delayed[4] = DelayedWrite{DeviceField::of('M', 9), true, 2};
    enter_page();
    EXPECT_EQ(rt.display_count, 0);
    EXPECT_FALSE(tick());
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(tick());
    EXPECT_EQ(queued(), std::vector<std::string>{"M000009=1"});
    // In drawing mode the tick only keeps the error text.
    rt.delayed[4].countdown = 1;
    plc->set_mode(Mode::kDrawing);
    tick();
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(rt.delayed[4].countdown, 1u);
}

}  // namespace
}  // namespace kestrel
