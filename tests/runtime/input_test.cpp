/*
 * Tests pointer and keyboard input on a screen document: pressing and releasing tags queues writes
 * for the PLC, keypads gather an entry and write it at CR, typed keys drive the last clicked
 * keypad, pressed button faces are drawn and repainted, refused writes carry a reason, and a press
 * may switch page. The fixture holds the document, the shared PLC state, the keypad entries and
 * the input state, and is itself the host that records page switches. Each press bundles these
 * into an InputTarget for press_tags, release_tags then acts on the same state, and take_writes
 * reads back the queued writes as text.
 */
#include "runtime/input.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/keypad.h"
#include "tests_common/keypad_press.h"
#include "tests_common/keypad_sequences.h"
#include "tests_common/recording_canvas.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

using Strings = std::vector<std::string>;

class InputTest : public ::testing::Test, public CanvasInputHost {
  protected:
    InputTest() : CanvasInputHost(recorder) {}
    // Records the page current at the moment of the call, so tests see where each switch landed.
    void page_switched() override { switched_to.push_back(doc->current_page); }

    void press(int x, int y) { press_tags(InputTarget{*doc, *plc, entries, state, *this}, x, y); }
    bool release() {
        // Clearing page_switch_done lets the next press switch page again; release_tags returns
        // whether a face was repainted.
        state.page_switch_done = false;
        return release_tags(*plc, state);
    }
    bool type(int typed) {
        return type_into_keypad(InputTarget{*doc, *plc, entries, state, *this}, typed);
    }
    void click(int x, int y) {
        press(x, y);
        release();
    }
    // Clicks the keys of a keypad tag at (x, y), by their codes.
    void keys(const KeypadLayout& layout, int x, int y, const std::vector<int>& codes) {
        // Each code clicks the centre of every key with that code; key areas are relative to the
        // tag, so a key spanning 0..40 by 0..30 on a tag at (100, 50) is clicked at (120, 65).
        for (int code : codes) {
            for (const KeypadKey& k : layout.keys) {
                if (k.code == code)
                    click(x + (k.area.left + k.area.right) / 2,
                          y + (k.area.top + k.area.bottom) / 2);
            }
        }
    }

    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    KeypadEntries entries;
    // Kept across presses: the refusal of the last write, the page-switch flag and the keypad that
    // takes typed keys.
    InputState state;
    RecordingCanvas recorder;
    std::vector<int> switched_to;
};

TEST_F(InputTest, SwitchesWriteAtPressAndMomentaryOnesAgainAtRelease) {
    struct Case {
        int32_t in_action;
        Strings at_press;
        Strings at_release;
    };
    // kInOn and kInOff are momentary and write again at release with the bit inverted; set, reset
    // and none write at most once, at the press.
    const Case cases[] = {
        {kInOn, {"M000100 bit 1"}, {"M000100 bit 0"}},
        {kInOff, {"M000100 bit 0"}, {"M000100 bit 1"}},
        {kInSet, {"M000100 bit 1"}, {}},
        {kInReset, {"M000100 bit 0"}, {}},
        {kInNone, {}, {}},
    };
    for (const Case& c : cases) {
        // Every case reuses slot 0 of page 0, replacing the previous case's tag; the box spans
        // 10..74 by 10..42.
        set_in(place_tag(*doc, 0, 0, kTagButton, 10, 10, 64, 32), c.in_action, "M000100");
        press(40, 20);
        EXPECT_EQ(take_writes(*plc), c.at_press) << c.in_action;
        release();
        EXPECT_EQ(take_writes(*plc), c.at_release) << c.in_action;
        // A second release with no press in between must write nothing.
        release();
        EXPECT_TRUE(take_writes(*plc).empty()) << "one release write per press";
    }
}

TEST_F(InputTest, EdgePixelsPressNothing) {
    set_in(place_tag(*doc, 0, 0, kTagButton, 10, 10, 64, 32), kInSet, "M000001");
    // The four points lie on the box's edges; only points strictly inside, such as (11, 11) and
    // (73, 41), press the tag.
    for (auto [x, y] : {std::pair{10, 20}, {40, 10}, {74, 20}, {40, 42}})
        click(x, y);
    EXPECT_TRUE(take_writes(*plc).empty());
    click(11, 11);
    click(73, 41);
    EXPECT_EQ(take_writes(*plc), (Strings{"M000001 bit 1", "M000001 bit 1"}));
}

TEST_F(InputTest, OverlappingSwitchesAreAllPressedAndTheLaterReleaseWins) {
    set_in(place_tag(*doc, 0, 2, kTagButton, 0, 0, 64, 32), kInOn, "M000002");
    set_in(place_tag(*doc, 0, 5, kTagButton, 0, 0, 64, 32), kInOff, "M000005");
    set_in(place_tag(*doc, 0, 9, kTagButton, 0, 0, 64, 32), kInSet, "Y000010");
    press(5, 5);
    // All three share one box, so one press writes each of them in slot order.
    EXPECT_EQ(take_writes(*plc), (Strings{"M000002 bit 1", "M000005 bit 0", "Y000010 bit 1"}));
    release();
    // Only slot 5 writes at release; slot 2's momentary release write is dropped and slot 9 is a
    // set.
    EXPECT_EQ(take_writes(*plc), (Strings{"M000005 bit 1"}));
}

// A keypad tag of the sequence's format at (100, 50), writing D000200.
TagRecord& place_keypad(ScreenDocument& doc, const KeypadSequence& s) {
    const struct {
        ValueFormat format;
        int32_t tag_type, in_action;
    } kinds[] = {
        {ValueFormat::kB5, kTagB5Input, kInB5},       {ValueFormat::kH4, kTagH4Input, kInH4},
        {ValueFormat::kB10, kTagB10Input, kInB10},    {ValueFormat::kH8, kTagH8Input, kInH8},
        {ValueFormat::kNone, kTagCharInput, kInChar},
    };
    // The sequence's format must be one of the five above, as the result of find_if is used
    // unchecked.
    const auto& kind = *std::find_if(std::begin(kinds), std::end(kinds),
                                     [&](const auto& k) { return k.format == s.format; });
    const KeypadLayout& layout = sequence_layout(s);
    // Sized to the layout so every key centre falls inside the tag.
    TagRecord& t = place_tag(doc, 0, 3, kind.tag_type, 100, 50, layout.width, layout.height);
    set_in(t, kind.in_action, "D000200");
    t.char_count = 4;
    return t;
}

TEST_F(InputTest, KeypadsWriteTheirEntryAtCrAndStartOver) {
    for (const KeypadSequence& s : keypad_sequences()) {
        SCOPED_TRACE(s.what);
        // Cleared so a sequence starts with no digits left over from the one before.
        entries = KeypadEntries{};
        place_keypad(*doc, s);
        keys(sequence_layout(s), 100, 50, s.keys);
        EXPECT_TRUE(take_writes(*plc).empty()) << "nothing is written before CR";
        keys(sequence_layout(s), 100, 50, {kKeyCr});
        EXPECT_EQ(take_writes(*plc), Strings{"D000200 " + s.written});
        // After CR every entry is back at zero, ready for the next value.
        EXPECT_EQ(entries.b5, 0);
        EXPECT_EQ(entries.h4, 0);
        EXPECT_EQ(entries.b10, 0);
        EXPECT_EQ(entries.h8, 0u);
        EXPECT_EQ(entry_length(entries), 0u);
    }
    keys(char_keypad(), 100, 50, {kKeyCr});
    // CR alone still writes, with nothing after the "text " prefix.
    EXPECT_EQ(take_writes(*plc), (Strings{"D000200 text "})) << "an empty entry is written too";
}

TEST_F(InputTest, KeysTypedIntoTheClickedKeypadActAsItsKeys) {
    for (const KeypadSequence& s : keypad_sequences()) {
        SCOPED_TRACE(s.what);
        entries = KeypadEntries{};
        place_keypad(*doc, s);
        std::vector<int> clicked = s.keys;
        clicked.push_back(kKeyCr);
        keys(sequence_layout(s), 100, 50, clicked);
        const Strings clicked_writes = take_writes(*plc);
        const Strings clicked_lines = recorder.calls;

        entries = KeypadEntries{};
        // (105, 55) is on the entry window, not on a key, so only the keyboard focus is set.
        click(105, 55);  // on the entry window: the keypad takes the keys, no key is pressed
        recorder.calls.clear();
        // Sequences with no typed form are typed with their key codes.
        std::vector<int> typed = s.typed.empty() ? s.keys : s.typed;
        typed.push_back('\r');
        for (const int key : typed)
            EXPECT_TRUE(type(key)) << key;
        EXPECT_EQ(take_writes(*plc), clicked_writes);
        // Typing must match clicking both in the writes and in every drawing call.
        EXPECT_EQ(recorder.calls, clicked_lines);
        EXPECT_FALSE(clicked_writes.empty());
        recorder.calls.clear();
    }
}

TEST_F(InputTest, TypedKeysGoNowhereWithoutAClickedKeypadOrAKeyOfIt) {
    EXPECT_FALSE(type('1')) << "no keypad clicked yet";
    set_in(place_tag(*doc, 0, 0, kTagH4Input, 0, 0, 140, 238), kInH4, "W000001");
    set_in(place_tag(*doc, 0, 1, kTagButton, 200, 0, 64, 32), kInSet, "M000001");
    click(5, 5);
    // The switch writes M000001, yet the keypad keeps the keyboard.
    click(210, 10);  // a switch leaves the keyboard with the keypad
    // None of these is a key of the H4 keypad, so each is refused.
    for (const int not_a_key : {int{'G'}, int{'-'}, int{' '}, 0})
        EXPECT_FALSE(type(not_a_key)) << not_a_key;
    EXPECT_TRUE(type('e'));
    EXPECT_TRUE(type('1'));
    // Hex digits shift in from the right: 'e' then '1' gives 0xE1; Backspace shifts it right again
    // to 0xE.
    EXPECT_EQ(entries.h4, 0xE1);
    EXPECT_TRUE(type(kKeyBs)) << "Backspace takes the last digit off";
    EXPECT_EQ(entries.h4, 0xE);

    doc->current_page = 1;
    // Typed keys reach a keypad only while it is on the page shown and still has a keypad action.
    EXPECT_FALSE(type('1')) << "the keypad is not on the page shown";
    doc->current_page = 0;
    doc->tag(0, 0).in_action = kInSet;
    EXPECT_FALSE(type('1')) << "the tag is no keypad any more";
    take_writes(*plc);
}

TEST_F(InputTest, AButtonFaceIsDrawnPressedWhileHeldAndPaintedAgainAtTheRelease) {
    struct Case {
        int32_t tag_type;
        int32_t in_action;
        bool pressed;
    };
    const Case cases[] = {
        {kTagButton, kInOn, true},     {kTagPblGreen, kInSet, true},
        {kTagLampRed, kInReset, true}, {kTagNumericSet, kInNumericSet, true},
        {kTagB5Input, kInB5, false},   {kTagB5Output, kInOff, false},
        {kTagPblRed, kInNone, false},  {6, kInOn, false},  // a code no type has (a damaged file)
    };
    for (const Case& c : cases) {
        TagRecord& t = place_tag(*doc, 0, 0, c.tag_type, 10, 10, 64, 32);
        set_in(t, c.in_action, "M000100");
        // No page switch, so the face stays on the page that is drawn.
        t.page_flag = 0;
        recorder.calls.clear();
        press(40, 20);
        // The face is drawn pressed over the tag's own box, 10,10 to 74,42.
        const bool drawn = std::find(recorder.calls.begin(), recorder.calls.end(),
                                     "pressed 10,10-74,42") != recorder.calls.end();
        EXPECT_EQ(drawn, c.pressed) << c.tag_type;
        EXPECT_EQ(release(), c.pressed) << c.tag_type << ": the release repaints the face";
        EXPECT_FALSE(release()) << c.tag_type;
        take_writes(*plc);
    }
}

TEST_F(InputTest, NumericSettingButtonWritesItsValueAndAZeroHighWord) {
    TagRecord& t = place_tag(*doc, 0, 0, kTagNumericSet, 0, 0, 64, 32);
    set_in(t, kInNumericSet, "D000007");
    t.time_value = 65535;
    click(10, 10);
    // 65535 fits the low word as FFFF; the high word is written as zero.
    EXPECT_EQ(take_writes(*plc), (Strings{"D000007 dword 0000FFFF"}));
}

// A write that goes nowhere says why: ON-LINE with writing locked it is still
// queued (the worker logs and drops it), a full queue refuses it.
TEST_F(InputTest, ARefusedWriteIsNotedWithItsReason) {
    set_in(place_tag(*doc, 0, 0, kTagButton, 0, 0, 64, 32), kInSet, "M000100");
    const struct {
        Mode mode;
        int32_t write_mode;
        bool queue_full;
        WriteRefusal refusal;
        const char* text;
    } cases[] = {
        {Mode::kOnline, 1, false, WriteRefusal::kNone, ""},
        {Mode::kOffline, 0, false, WriteRefusal::kNone, ""},
        {Mode::kOnline, 0, false, WriteRefusal::kLocked, "書込禁止 (モニタモード)"},
        {Mode::kOnline, 1, true, WriteRefusal::kQueueFull, "書込待ちが一杯です"},
        {Mode::kOffline, 1, true, WriteRefusal::kQueueFull, "書込待ちが一杯です"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh shared state per case, so each starts with an empty queue.
        plc = make_plc_shared();
        plc->set_mode(c.mode);
        plc->settings.write_mode.store(c.write_mode);
        if (c.queue_full) {
            // Queues bit writes until queue_write refuses one, leaving the queue full.
            while (queue_write(*plc, DeviceField::of('M', 0), NewValue::bit(true))) {
            }
        }
        const uint8_t queued = plc->queue.queued();
        click(10, 10);
        EXPECT_EQ(state.refusal, c.refusal);
        EXPECT_EQ(write_refusal_text(state.refusal), c.text);
        // An ON-LINE locked write is still queued; only a full queue leaves the count unchanged.
        EXPECT_EQ(plc->queue.queued() != queued, !c.queue_full) << "queued unless full";
    }
    // The next press that writes starts afresh.
    plc = make_plc_shared();
    plc->set_mode(Mode::kOnline);
    plc->settings.write_mode.store(1);
    // A write that is accepted clears the earlier refusal.
    click(10, 10);
    EXPECT_EQ(state.refusal, WriteRefusal::kNone);
}

TEST_F(InputTest, PageSwitchOncePerPressAndTheScanGoesOnInTheNewPage) {
    TagRecord& from = place_tag(*doc, 0, 3, kTagButton, 0, 0, 64, 32);
    set_in(from, kInSet, "M000003");
    from.page_flag = 1;
    from.page_no = 5;
    // Slots 0 and 3 lie before the switching slot, 4 and 7 after it; only slot 7 switches on to
    // page 9.
    for (int slot : {0, 3, 4, 7}) {
        TagRecord& t = place_tag(*doc, 5, slot, kTagButton, 0, 0, 64, 32);
        set_in(t, kInSet, ("M00050" + std::to_string(slot)).c_str());
        t.page_flag = slot == 7;
        t.page_no = 9;
    }
    press(10, 10);
    // The press continues on page 5 past slot 3, so slots 4 and 7 write but 0 and 3 do not, and
    // slot 7's own switch waits for a later press.
    EXPECT_EQ(take_writes(*plc), (Strings{"M000003 bit 1", "M000504 bit 1", "M000507 bit 1"}));
    EXPECT_EQ(doc->current_page, 5);
    EXPECT_EQ(switched_to, std::vector<int>{5});
    release();
    press(10, 10);  // the next press on the new page may switch again
    EXPECT_EQ(switched_to, (std::vector<int>{5, 9}));

    // A page number from a damaged record stays within the pages.
    TagRecord& wild = place_tag(*doc, 9, 0, kTagButton, 0, 0, 64, 32);
    wild.page_flag = 1;
    wild.page_no = 12345;
    release();
    press(10, 10);
    // The out-of-range 12345 ends on page 99 here rather than past the pages.
    EXPECT_EQ(doc->current_page, 99);
}

}  // namespace
}  // namespace kestrel
