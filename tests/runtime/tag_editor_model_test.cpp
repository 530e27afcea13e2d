/*
 * Drives TagEditorModel for each TagEditor kind (bit, numeric, character and numeric setting) over
 * a ScreenDocument through set_text, set_checked, press and reply. The checks cover the stored
 * TagRecord, the shared comment table and the mouse hand-over request in doc->editing. As with
 * pictures, open() fills the fields from editing.tag_work, or from the first free slot when the
 * menu asked for that. Register writes back into the current page's slot, while Move and Mouse
 * only record a MouseJob. Out-of-range numbers and text with no CP932 form come back as a message
 * and leave storage as it was.
 */
#include "runtime/tag_editor_model.h"

#include <gtest/gtest.h>

#include <string_view>

#include <cstring>
#include <string>

#include "runtime/picture_editor_model.h"
#include "runtime/refresh.h"
#include "screen/cp932.h"
#include "screen/tag_fields.h"
#include "tests_common/editor_lists.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

// Compared verbatim with EditorAnswer::message, so it must match the model's refusal wording
// exactly.
constexpr std::string_view kShiftJisRefusal =
    "シフトJISで表せない文字があるため登録できません。その文字を直して下さい。";

using enum TagEditor;

// store_text_field stores the UTF-8 text into the numbered comment. An ASSERT inside a void helper
// returns only from the helper, so the calling test carries on after a failure.
void set_comment(ScreenDocument& doc, int k, const char* utf8) {
    ASSERT_EQ(store_text_field(utf8, doc.comments[static_cast<std::size_t>(k)]),
              StoreText::kStored);
}

class TagEditorTest : public ::testing::Test {
  protected:
    std::unique_ptr<ScreenDocument> doc = make_screen_document();

    // Opens an editor as the menu does: on the first free slot of the current page.
    TagEditorModel open_from_menu(TagEditor editor) {
        // kFirstFreeSlot makes open() pick the slot and the comment number itself instead of using
        // current_tag_no and the work copy.
        doc->editing.request.tag_start = EditorStart::kFirstFreeSlot;
        TagEditorModel m(*doc, editor);
        m.open();
        return m;
    }
    // Opens an editor on tag n of the current page.
    TagEditorModel open_on(TagEditor editor, int n) {
        doc->current_tag_no = n;
        // open() fills the fields from tag_work, so this copy has to be made before the model
        // opens.
        doc->editing.tag_work = doc->tag(doc->page(), n);
        TagEditorModel m(*doc, editor);
        m.open();
        return m;
    }
    // Returns a reference into the document, so it reflects whatever a press has just stored.
    const TagRecord& stored(int n) { return doc->tag(doc->page(), n); }
};

std::string text(const TagEditorModel& m, int id) {
    return m.texts().text(id);
}

TEST_F(TagEditorTest, MenuOpensOnTheFirstFreeSlotWithTheFirstEmptyComment) {
    doc->current_page = 4;
    for (int n = 0; n < 4; ++n)
        place_tag(*doc, 4, n, kTagButton, 0, 0, 8, 8);
    for (int k = 0; k < 3; ++k)
        set_comment(*doc, k, "used");
    // The comment shown is the first empty one (3, since 0 to 2 hold text), not the number left
    // behind in free slot 4.
    doc->tag(4, 4).comment_no = 1;  // a stale number in the free slot
    for (const TagEditor e : {kBitIo, kNumericSet}) {
        SCOPED_TRACE(static_cast<int>(e));
        const TagEditorModel m = open_from_menu(e);
        EXPECT_EQ(doc->current_tag_no, 4);
        EXPECT_EQ(text(m, kIdTagNo), "4");
        EXPECT_EQ(text(m, kIdCommentNo), "3");
        EXPECT_EQ(text(m, kIdComment), "");
        EXPECT_EQ(comment_text(*doc, 1), "used") << "opening writes no comment";
    }
}

TEST_F(TagEditorTest, AnEmptySlotShowsTheDefaultsAndRegistersAnEightByEightButton) {
    TagEditorModel m = open_on(kBitIo, 0);
    // An empty slot shows these defaults: type undefined, size 8x8, X000000 devices, no actions
    // and zeros.
    const std::pair<int, const char*> shown[] = {
        {kIdType, "未定義"},    {kIdWidth, "8"},     {kIdHeight, "8"},        {kIdInLetter, "X"},
        {kIdInDevNo, "000000"}, {kIdOutLetter, "X"}, {kIdOutDevNo, "000000"}, {kIdInAction, "未 "},
        {kIdOutAction, "未 "},  {kIdTime, "0"},      {kIdPageNo, "0"},        {kIdCommentNo, "0"},
    };
    for (const auto& [id, expected] : shown)
        EXPECT_EQ(text(m, id), expected) << id;
    m.set_text(kIdType, "BUTTON");
    EXPECT_EQ(m.press(kIdRegister).outcome, EditorOutcome::kStay);
    const TagRecord& t = stored(0);
    EXPECT_EQ(+t.tag_type, kTagButton);
    EXPECT_EQ(+t.width, 8);
    EXPECT_EQ(+t.height, 8);
    // x2 is derived as x + width, here 0 + 8.
    EXPECT_EQ(+t.x2, 8);
    EXPECT_EQ(std::string(t.in_dev_no, 6), "000000");
    EXPECT_TRUE(doc->modified);
}

// A tag of another editor shows "定義済" and registering leaves it as it was.
TEST_F(TagEditorTest, AnotherEditorsTagIsShownAsDefinedAndKeptAsItIs) {
    struct Case {
        TagEditor editor;
        int32_t foreign_type;
        const char* shown;
    };
    // The padding of the shown text follows each editor's type list. Code 7 is not a type of any
    // editor, yet it is treated as foreign in the same way.
    const Case cases[] = {
        {kBitIo, kTagB5Output, "定義済"},           {kNumericIo, kTagButton, "定義済 "},
        {kCharIo, kTagH4Input, "定義済 "},          {kNumericSet, kTagLampRed, "定義済"},
        {kBitIo, 7, "定義済"} /* a damaged code */, {kNumericIo, kTagCharOutput, "定義済 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + std::to_string(c.foreign_type));
        // Slot 5 is rebuilt on each pass, so the previous case's register cannot carry over.
        TagRecord& t = place_tag(*doc, 0, 5, c.foreign_type, 10, 20, 48, 16);
        set_in(t, kInNone, "W000002");
        set_out(t, kOutB5, "D000100");
        t.comment_no = 2;
        const TagRecord before = t;
        doc->modified = false;
        // Shown as defined, or under a typed text that names no type.
        for (const char* type_text : {c.shown, "ZZZ"}) {
            // Both the shown text and an unlisted type must keep the foreign record whole.
            TagEditorModel m = open_on(c.editor, 5);
            EXPECT_EQ(text(m, kIdType), c.shown);
            m.set_text(kIdType, type_text);
            m.set_text(kIdX, "300");
            m.set_text(kIdInLetter, "M");
            m.press(kIdRegister);
            // memcmp over the whole record shows that neither the typed x nor the typed input
            // letter reached the foreign tag.
            EXPECT_EQ(std::memcmp(&stored(5), &before, sizeof before), 0) << type_text;
            EXPECT_TRUE(doc->modified) << "registering marks the document all the same";
        }
    }
}

// A typed tag number addresses another slot: one that holds a tag of another
// editor is written over only when the user says so.
TEST_F(TagEditorTest, StoringOverAnotherEditorsTagAsksFirst) {
    struct Case {
        TagEditor editor;
        const char* type;  // chosen in the editor
        int32_t there;     // the tag in slot 2
        int button;
        const char* question;  // empty: stored without one
    };
    // Prev, Register, Close and Next all ask before storing over a type from another editor,
    // naming that type. A free slot, a type this editor owns, or the same type is stored with no
    // question.
    const Case cases[] = {
        {kBitIo, "BUTTON", kTagB5Input, kIdPrev, "TAG 2 は B5数入です。上書きしますか？"},
        {kBitIo, "BUTTON", kTagB5Input, kIdRegister, "TAG 2 は B5数入です。上書きしますか？"},
        {kBitIo, "BUTTON", kTagCharOutput, kIdClose, "TAG 2 は 文字出です。上書きしますか？"},
        {kNumericIo, "B5数入 ", kTagButton, kIdNext, "TAG 2 は BUTTONです。上書きしますか？"},
        {kNumericSet, "数設定", kTagH4Input, kIdRegister, "TAG 2 は H4数入です。上書きしますか？"},
        {kBitIo, "BUTTON", kTagFree, kIdRegister, ""},
        {kBitIo, "BUTTON", kTagLampRed, kIdRegister, ""},   // this editor's own
        {kNumericIo, "B5数入 ", kTagB5Input, kIdPrev, ""},  // the same type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " over " + std::to_string(c.there));
        // A fresh document for each case, so slot 2 and slot 0 start from known contents.
        doc = make_screen_document();
        if (c.there != kTagFree) place_tag(*doc, 0, 2, c.there, 10, 20, 48, 16);
        const TagRecord before = stored(2);
        TagEditorModel m = open_on(c.editor, 0);
        // No is tried first and must leave both slots untouched; then the same press is repeated
        // and Yes writes over slot 2.
        for (const EditorReply reply : {EditorReply::kNo, EditorReply::kYes}) {
            m.set_text(kIdType, c.type);
            m.set_text(kIdTagNo, "2");
            const EditorAnswer asked = m.press(c.button);
            EXPECT_EQ(asked.question, c.question);
            // No question means the store already happened, so there is nothing to reply to.
            if (asked.question.empty()) break;
            EXPECT_EQ(asked.outcome, EditorOutcome::kStay);
            EXPECT_EQ(std::memcmp(&stored(2), &before, sizeof before), 0) << "stored before Yes";
            const EditorAnswer replied = m.reply(reply);
            if (reply == EditorReply::kNo) {
                EXPECT_EQ(replied.outcome, EditorOutcome::kStay);
                EXPECT_EQ(std::memcmp(&stored(2), &before, sizeof before), 0);
                EXPECT_EQ(+stored(0).tag_type, kTagFree);
            } else {
                EXPECT_EQ(replied.outcome,
                          c.button == kIdClose ? EditorOutcome::kClose : EditorOutcome::kStay);
            }
        }
        // Only cases that asked are expected to have replaced the type in slot 2.
        if (c.question[0] != '\0') {
            EXPECT_NE(+stored(2).tag_type, c.there) << "written over after Yes";
        }
    }
}

// Slot 0 holds a tag so that a clamp of -1 to 0 would show; every storing button must refuse
// instead.
TEST_F(TagEditorTest, ANegativeTagNumberIsRefusedNotHeldAtZero) {
    place_tag(*doc, 0, 0, kTagB5Input, 10, 20, 140, 170);
    const TagRecord before = stored(0);
    for (const int button : {kIdRegister, kIdPrev, kIdNext, kIdClose}) {
        SCOPED_TRACE(button);
        TagEditorModel m = open_on(kBitIo, 5);
        m.set_text(kIdType, "BUTTON");
        m.set_text(kIdTagNo, "-1");
        const EditorAnswer a = m.press(button);
        EXPECT_EQ(a.message, kNumberRangeText);
        EXPECT_EQ(a.outcome, EditorOutcome::kStay);
        EXPECT_EQ(std::memcmp(&stored(0), &before, sizeof before), 0);
        EXPECT_EQ(+stored(5).tag_type, kTagFree);
    }
}

TEST_F(TagEditorTest, ActionsTheTypeCannotHaveAreStoredAsNone) {
    struct Case {
        const char* type;
        const char* in_action;
        const char* out_action;
        int32_t in;
        int32_t out;
    };
    // Actions a type cannot have are stored as none: a lamp has no input action, a button no
    // output action, and the undefined type neither. A PBL keeps both actions.
    const Case cases[] = {
        {"LAMP緑", "SET", "ON ", kInNone, kOutLampOn},
        {"BUTTON", "RST", "ON ", kInReset, kOutNone},
        {"PBL-赤", "OFF", "OFF", kInOff, kOutLampOff},
        {"未定義", "ON ", "ON ", kInNone, kOutNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TagEditorModel m = open_on(kBitIo, 1);
        m.set_text(kIdType, c.type);
        m.set_text(kIdInAction, c.in_action);
        m.set_text(kIdOutAction, c.out_action);
        m.press(kIdRegister);
        EXPECT_EQ(+stored(1).in_action, c.in);
        EXPECT_EQ(+stored(1).out_action, c.out);
    }
}

// A width of 20 and a height of 300 show as the list entries 16 and 128, and registering stores
// those sizes, so x2 becomes 0 + 16.
TEST_F(TagEditorTest, StoredValuesShowAsTheNearestEntryAndSurviveRegistering) {
    TagRecord& t = place_tag(*doc, 0, 2, kTagPblGreen, 0, 0, 20, 300);
    // An input action the list cannot show is stored back as it was, while the output action of -3
    // shows as none and is stored as kOutNone.
    t.in_action = 7;  // no switch action: shown as "済 "
    t.out_action = -3;
    const TagRecord before = t;
    TagEditorModel m = open_on(kBitIo, 2);
    EXPECT_EQ(text(m, kIdWidth), "16");
    EXPECT_EQ(text(m, kIdHeight), "128");
    EXPECT_EQ(text(m, kIdInAction), "済 ");
    EXPECT_EQ(text(m, kIdOutAction), "未 ");
    m.press(kIdRegister);
    EXPECT_EQ(+stored(2).width, 16);
    EXPECT_EQ(+stored(2).x2, 16);
    EXPECT_EQ(+stored(2).height, 128);
    EXPECT_EQ(+stored(2).in_action, before.in_action);
    EXPECT_EQ(+stored(2).out_action, kOutNone);
}

// Stepping buttons and typed numbers never leave their ranges.
TEST_F(TagEditorTest, NumbersStayInTheirRanges) {
    struct Case {
        TagEditor editor;
        int field;
        const char* typed;
        int button;  // 0: registered as typed
        const char* shown;
    };
    // Buttons stop at each range's ends and otherwise step by one. The page + reads only two
    // characters, so 999 is taken as 99. With button 0 the value is registered, then read back by
    // opening again: comments are clamped to 0..2999, pages to 0..99, time to at least 0 and
    // character counts to 1..20.
    const Case cases[] = {
        {kBitIo, kIdCommentNo, "0", kIdCommentDown, "0"},
        {kBitIo, kIdCommentNo, "2999", kIdCommentUp, "2999"},
        {kBitIo, kIdCommentNo, "41", kIdCommentUp, "42"},
        {kBitIo, kIdPageNo, "99", kIdPageUp, "99"},
        {kBitIo, kIdPageNo, "0", kIdPageDown, "0"},
        {kBitIo, kIdPageNo, "999", kIdPageUp, "99"},  // the page "+" reads two characters
        {kCharIo, kIdCharCount, "20", kIdCountUp, "20"},
        {kCharIo, kIdCharCount, "1", kIdCountDown, "1"},
        {kCharIo, kIdCharCount, "7", kIdCountDown, "6"},
        {kCharIo, kIdCharCount, "0", kIdCountUp, "1"},
        {kCharIo, kIdCharCount, "25", kIdCountUp, "20"},
        {kBitIo, kIdTagNo, "99", kIdNext, "99"},
        {kBitIo, kIdTagNo, "0", kIdPrev, "0"},
        {kBitIo, kIdCommentNo, "9999", 0, "2999"},
        {kBitIo, kIdCommentNo, "-12", 0, "0"},
        {kBitIo, kIdPageNo, "250", 0, "99"},
        {kBitIo, kIdTime, "-5", 0, "0"},
        {kCharIo, kIdCharCount, "0", 0, "1"},
        {kCharIo, kIdCharCount, "99", 0, "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.typed + " " + std::to_string(c.button));
        // A fresh document, so slot 50 starts free for every case.
        doc = make_screen_document();
        TagEditorModel m = open_on(c.editor, 50);
        if (c.editor == kCharIo) m.set_text(kIdType, "文字出 ");
        if (c.editor == kBitIo) m.set_text(kIdType, "BUTTON");
        m.set_text(c.field, c.typed);
        if (c.button != 0) {
            m.press(c.button);
            EXPECT_EQ(text(m, c.field), c.shown);
        } else {
            m.press(kIdRegister);
            // Opening again on the same slot shows the value as stored after clamping, not as
            // typed.
            EXPECT_EQ(text(open_on(c.editor, doc->current_tag_no), c.field), c.shown);
        }
    }
}

TEST_F(TagEditorTest, CopyNextPasteRegisterCopiesATag) {
    TagRecord& t3 = place_tag(*doc, 0, 3, kTagLampRed, 40, 48, 64, 32);
    set_out(t3, kOutLampOff, "Y00001F");
    t3.comment_no = 9;
    TagEditorModel m = open_on(kBitIo, 3);
    // Copy takes the tag as stored in slot 3, not the fields on screen.
    m.set_text(kIdX, "500");  // typed but never registered: Copy takes the stored tag
    m.press(kIdCopy);
    m.set_text(kIdX, "40");
    m.press(kIdNext);
    EXPECT_EQ(doc->current_tag_no, 4);
    // Paste fills the fields only; the stored record is written by the register that follows.
    m.press(kIdPaste);
    EXPECT_EQ(text(m, kIdX), "40");
    EXPECT_EQ(+stored(4).tag_type, kTagFree) << "nothing stored before 登録";
    m.press(kIdRegister);
    // After the register, slot 4 equals slot 3 byte for byte, including type, output device and
    // comment number.
    EXPECT_EQ(std::memcmp(&stored(4), &stored(3), sizeof(TagRecord)), 0);
}

TEST_F(TagEditorTest, NumericSettingCopyAndPasteUseTheTagClipboard) {
    TagRecord& t = place_tag(*doc, 0, 0, kTagNumericSet, 8, 8, 64, 32);
    t.in_action = kInNumericSet;
    t.time_value = 1234;
    TagEditorModel m = open_on(kNumericSet, 0);
    // The numeric-setting editor also copies time_value, which the later Paste and Register carry
    // to slot 1.
    m.press(kIdCopy);
    m.press(kIdNext);
    m.press(kIdPaste);
    EXPECT_EQ(text(m, kIdTime), "1234");
    m.press(kIdRegister);
    EXPECT_EQ(+stored(1).time_value, 1234);
    EXPECT_EQ(+stored(1).tag_type, kTagNumericSet);
}

TEST_F(TagEditorTest, TheCommentWrittenByMoveSurvivesCancel) {
    TagRecord& t = place_tag(*doc, 0, 6, kTagButton, 16, 16, 64, 32);
    t.comment_no = 12;
    set_comment(*doc, 12, "旧");
    TagEditorModel m = open_on(kBitIo, 6);
    m.set_text(kIdComment, "新しい\n名前");
    m.set_text(kIdX, "200");
    // Move writes the typed comment into comment 12 straight away, in CP932 with CR LF, but stores
    // no tag; the typed x goes only into tag_work.
    const EditorAnswer a = m.press(kIdMove);
    EXPECT_EQ(a.outcome, EditorOutcome::kHandOver);
    EXPECT_EQ(doc->editing.request.job, MouseJob::kMoveTag);
    EXPECT_EQ(doc->editing.request.job_editor, kBitIo);
    EXPECT_EQ(+doc->editing.tag_work.x, 200);
    EXPECT_EQ(+stored(6).x, 16) << "移動 stores nothing";
    EXPECT_EQ(cp932_to_utf8(comment_text(*doc, 12)), "新しい\r\n名前");

    // The mouse editing moves the work copy and opens the editor again.
    doc->editing.tag_work.x = 96;
    // Opening again reads the work copy that the mouse job moved and clears the job.
    TagEditorModel again(*doc, kBitIo);
    again.open();
    EXPECT_EQ(doc->editing.request.job, MouseJob::kNone) << "opening ends the job";
    EXPECT_EQ(text(again, kIdX), "96");
    // Cancel reloads the stored tag, so x returns to 16, but the comment stays as Move wrote it,
    // because comments live in the shared table rather than in the record.
    again.press(kIdCancel);
    EXPECT_EQ(text(again, kIdX), "16");
    EXPECT_EQ(text(again, kIdComment), "新しい\r\n名前");
}

TEST_F(TagEditorTest, MouseHandsOverThePlacementWithoutStoring) {
    for (const TagEditor e : {kBitIo, kNumericSet}) {
        TagEditorModel m = open_from_menu(e);
        m.set_text(kIdType, e == kBitIo ? "BUTTON" : "数設定");
        // Mouse requests a placement and sets tag_start to kWorkCopy, so the next open starts from
        // the typed fields; slot 0 stays free.
        const EditorAnswer a = m.press(kIdMouse);
        EXPECT_EQ(a.outcome, EditorOutcome::kHandOver);
        EXPECT_EQ(doc->editing.request.job, MouseJob::kPlaceTag);
        EXPECT_EQ(doc->editing.request.job_editor, e);
        EXPECT_EQ(doc->editing.request.tag_start, EditorStart::kWorkCopy);
        EXPECT_EQ(+stored(0).tag_type, kTagFree);
    }
    // The word editors have no "マウス".
    TagEditorModel m = open_from_menu(kNumericIo);
    // Here Mouse does nothing and the editor stays open.
    EXPECT_EQ(m.press(kIdMouse).outcome, EditorOutcome::kStay);
}

TEST_F(TagEditorTest, WordEditorsSetTypeActionsAndSize) {
    struct Case {
        TagEditor editor;
        const char* type;
        const char* count;
        int32_t code, in, out, width, height;
    };
    // The size comes from the type. The H4 keypad input is 140x238 and char input is 295x154,
    // while outputs are 16 high and widen with their digits. Char output takes 8 per character, so
    // 12 gives 96 and 5 gives 40.
    const Case cases[] = {
        {kNumericIo, "H4数入 ", "", kTagH4Input, kInH4, kOutNone, 140, 238},
        {kNumericIo, "B10数出", "", kTagB10Output, kInNone, kOutB10, 88, 16},
        {kNumericIo, "B5数出 ", "", kTagB5Output, kInNone, kOutB5, 48, 16},
        {kCharIo, "文字出 ", "12", kTagCharOutput, kInNone, kOutChar, 96, 16},
        {kCharIo, "文字出 ", "5", kTagCharOutput, kInNone, kOutChar, 40, 16},
        {kCharIo, "文字入 ", "3", kTagCharInput, kInChar, kOutNone, 295, 154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        doc = make_screen_document();
        TagEditorModel m = open_on(c.editor, 8);
        m.set_text(kIdType, c.type);
        m.set_text(kIdX, "100");
        m.set_text(kIdY, "50");
        m.set_text(kIdCharCount, c.count);
        m.press(kIdRegister);
        const TagRecord& t = stored(8);
        EXPECT_EQ(+t.tag_type, c.code);
        EXPECT_EQ(+t.in_action, c.in);
        EXPECT_EQ(+t.out_action, c.out);
        EXPECT_EQ(+t.width, c.width);
        EXPECT_EQ(+t.height, c.height);
        EXPECT_EQ(+t.x2, 100 + c.width);
        EXPECT_EQ(+t.y2, 50 + c.height);
    }
    // Moving a stored output keeps its size.
    place_tag(*doc, 0, 9, kTagB5Output, 10, 0, 48, 16).out_action = kOutB5;
    // Registering a stored output with a new x keeps its width of 48, so x2 = 30 + 48 = 78.
    TagEditorModel m = open_on(kNumericIo, 9);
    m.set_text(kIdX, "30");
    m.press(kIdRegister);
    EXPECT_EQ(+stored(9).x2, 78);
}

TEST_F(TagEditorTest, CharacterCountOutOfRangeShowsAsOne) {
    for (const int32_t count : {0, 25, -3}) {
        // Counts outside 1..20 show as 1, as the count field's lowest entry.
        place_tag(*doc, 0, 9, kTagCharOutput, 0, 0, 8, 16).char_count = count;
        const TagEditorModel m = open_on(kCharIo, 9);
        EXPECT_EQ(text(m, kIdCharCount), "1") << count;
    }
}

TEST_F(TagEditorTest, UnregisteredFreeSlotKeepsPositionAndDevices) {
    TagRecord& t = place_tag(*doc, 0, 3, kTagB5Input, 24, 32, 140, 170);
    set_in(t, kInB5, "D000010");
    TagEditorModel m = open_on(kNumericIo, 3);
    // Registering the undefined type clears the type and the input action, but keeps the position
    // and the full device text.
    m.set_text(kIdType, "未定義 ");
    m.press(kIdRegister);
    EXPECT_EQ(+stored(3).tag_type, kTagFree);
    EXPECT_EQ(+stored(3).in_action, kInNone);
    EXPECT_EQ(+stored(3).x, 24);
    EXPECT_EQ(std::string(&stored(3).in_dev_letter, 7), "D000010");
}

TEST_F(TagEditorTest, DevicesAreReadAsHexadecimalAndStepped) {
    struct Case {
        TagEditor editor;
        const char* letter;
        const char* typed;
        int button;
        const char* shown;  // after the button; 0 button: the stored number
    };
    // Stepping follows the letter: X counts in hexadecimal (00000F up gives 000010), while M and D
    // count in decimal (000100 down gives 000099, 9 up gives 000010); D000000 down stays put.
    // Typed numbers are stored uppercase and zero-padded to six characters. Reading stops at the
    // first non-hex character, so 12G4 stores 000012, and -1 stores 000000.
    const Case cases[] = {
        {kBitIo, "X", "00000F", kIdInDevUp, "000010"},
        {kBitIo, "M", "000100", kIdInDevDown, "000099"},
        {kNumericIo, "D", "9", kIdOutDevUp, "000010"},
        {kNumericIo, "D", "000000", kIdInDevDown, "000000"},
        {kBitIo, "X", "1f", 0, "00001F"},
        {kBitIo, "M", "100", 0, "000100"},  // stored as typed, read by the letter later
        {kBitIo, "M", "-1", 0, "000000"},
        {kBitIo, "M", "12G4", 0, "000012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + c.typed);
        TagEditorModel m = open_on(c.editor, 0);
        // Only the output-device buttons act on the output fields; all other cases use the input
        // device.
        const bool out = c.button == kIdOutDevUp || c.button == kIdOutDevDown;
        m.set_text(out ? kIdOutLetter : kIdInLetter, c.letter);
        m.set_text(out ? kIdOutDevNo : kIdInDevNo, c.typed);
        if (c.button != 0) {
            m.press(c.button);
            EXPECT_EQ(text(m, out ? kIdOutDevNo : kIdInDevNo), c.shown);
        } else {
            m.set_text(kIdType, "BUTTON");
            m.press(kIdRegister);
            EXPECT_EQ(std::string(stored(0).in_dev_no, 6), c.shown);
            EXPECT_EQ(stored(0).in_dev_letter, c.letter[0]);
        }
    }
}

TEST_F(TagEditorTest, CheckBoxesSetTheFlags) {
    TagEditorModel m = open_on(kBitIo, 0);
    // Page is checked and then unchecked, so only the auto flag ends up set and off_flag is
    // untouched.
    m.set_checked(kIdAuto, true);
    m.set_checked(kIdPage, true);
    m.set_checked(kIdPage, false);
    m.set_text(kIdType, "LAMP緑");
    m.press(kIdRegister);
    EXPECT_EQ(+stored(0).auto_flag, 1);
    EXPECT_EQ(+stored(0).page_flag, 0);
    EXPECT_EQ(+stored(0).off_flag, 0);
}

// The set value as typed, converted by the HEX and 符号付 boxes, and stored.
TEST_F(TagEditorTest, NumericSettingValueFollowsTheBoxes) {
    struct Step {
        int box;  // 0: type the text
        bool on;
        const char* text;  // typed, or expected after the box
    };
    struct Case {
        std::vector<Step> steps;
        int32_t stored;
    };
    // 40000 with Signed checked shows -25536 (40000 - 65536), then back again. 255 under HEX shows
    // ff. -1 and -32768 are stored as their 16-bit patterns 65535 and 32768. In the last case,
    // 8000 typed under HEX keeps its text when Signed is checked, and turning HEX off shows
    // -32768, still stored as 32768.
    const Case cases[] = {
        {{{0, false, "40000"}, {kIdSetSigned, true, "-25536"}, {kIdSetSigned, false, "40000"}},
         40000},
        {{{0, false, "255"}, {kIdSetHex, true, "ff"}}, 255},
        {{{0, false, "255"}, {kIdSetHex, true, "ff"}, {kIdSetHex, false, "255"}}, 255},
        {{{0, false, "-1"}}, 65535},
        {{{0, false, "-32768"}}, 32768},  // the widest signed text is read whole
        {{{0, false, "0"},
          {kIdSetHex, true, "0"},
          {0, false, "8000"},
          {kIdSetSigned, true, "8000"},
          {kIdSetHex, false, "-32768"}},
         32768},
    };
    for (const Case& c : cases) {
        TagEditorModel m = open_on(kNumericSet, 0);
        m.set_text(kIdType, "数設定");
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.text);
            if (s.box == 0) {
                m.set_text(kIdSetValue, s.text);
            } else {
                m.set_checked(s.box, s.on);
                EXPECT_EQ(text(m, kIdSetValue), s.text);
            }
        }
        m.press(kIdRegister);
        EXPECT_EQ(numeric_set_value(stored(0)), c.stored);
        EXPECT_EQ(+stored(0).in_action, kInNumericSet);
        EXPECT_EQ(+stored(0).out_action, kOutNone);
    }
    // Filled again: unsigned decimal, or hexadecimal when the HEX box starts checked.
    EXPECT_EQ(text(open_on(kNumericSet, 0), kIdSetValue), "32768");
    // With off_flag set the field opens in hexadecimal, showing 8000 for the stored 32768.
    doc->tag(0, 0).off_flag = 1;
    EXPECT_EQ(text(open_on(kNumericSet, 0), kIdSetValue), "8000");
    TagEditorModel m = open_on(kNumericSet, 0);
    m.press(kIdRegister);
    EXPECT_EQ(numeric_set_value(stored(0)), 32768) << "text and box agree, so the value survives";
}

TEST_F(TagEditorTest, TextCP932CannotHoldIsRefusedWithAMessage) {
    TagRecord& t = place_tag(*doc, 0, 0, kTagButton, 0, 0, 64, 32);
    t.comment_no = 3;
    set_comment(*doc, 3, "運転");
    const TagRecord before = t;
    TagEditorModel m = open_on(kBitIo, 0);
    // The emoji has no CP932 form, so every storing or hand-over button refuses, leaving the tag,
    // comment 3, the mouse job and modified as they were.
    m.set_text(kIdComment, "運転 😀");
    m.set_text(kIdX, "80");
    for (const int button : {kIdRegister, kIdClose, kIdNext, kIdMove, kIdMouse}) {
        const EditorAnswer a = m.press(button);
        EXPECT_EQ(a.outcome, EditorOutcome::kStay) << button;
        EXPECT_EQ(a.message, kShiftJisRefusal);
    }
    EXPECT_EQ(std::memcmp(&stored(0), &before, sizeof before), 0);
    EXPECT_EQ(cp932_to_utf8(comment_text(*doc, 3)), "運転");
    EXPECT_EQ(doc->editing.request.job, MouseJob::kNone);
    EXPECT_FALSE(doc->modified);
}

// Typing the number of another comment shows that comment's text when
// registered instead of overwriting it with the text shown before.
TEST_F(TagEditorTest, TypingAnotherCommentNumberKeepsThatComment) {
    set_comment(*doc, 5, "停止");
    TagEditorModel m = open_from_menu(kBitIo);
    m.set_text(kIdType, "BUTTON");
    // Typing another comment number and registering keeps comment 5's text and shows it, instead
    // of writing over it with the empty text shown before.
    m.set_text(kIdCommentNo, "5");
    m.press(kIdRegister);
    EXPECT_EQ(+stored(0).comment_no, 5);
    EXPECT_EQ(cp932_to_utf8(comment_text(*doc, 5)), "停止");
    EXPECT_EQ(text(m, kIdComment), "停止");
}

// Comments are shared by number: the editor names the other tags that show the
// number typed before its text is changed, and 空き番号 offers one nobody shows.
TEST_F(TagEditorTest, ACommentNumberUsedByAnotherTagIsNamedAndAFreeOneOffered) {
    set_comment(*doc, 0, "運転");
    set_comment(*doc, 1, "停止");
    set_comment(*doc, 2, "old label of a deleted tag");
    place_tag(*doc, 0, 3, kTagPblGreen, 0, 0, 64, 32).comment_no = 0;
    place_tag(*doc, 7, 5, kTagButton, 0, 0, 64, 32).comment_no = 1;
    place_tag(*doc, 0, 4, kTagB5Output, 0, 0, 48, 16).comment_no = 4;  // draws no label
    place_tag(*doc, 0, 6, kTagLampRed, 0, 0, 32, 32).comment_no = 1;

    TagEditorModel m = open_from_menu(kNumericSet);
    ASSERT_EQ(text(m, kIdTagNo), "0");
    // Comment 1 is shown by tag 6 on page 0 and by tag 5 on page 7, so from page 0 the tag on this
    // page is named and the rest is counted. Comment 4 is used only by an output that draws no
    // label, so no user is listed.
    const struct {
        const char* typed;
        const char* users;
    } cases[] = {
        {"0", "他のタグでも使用中: TAG 3 PBL-緑"},
        {"1", "他のタグでも使用中: TAG 6 LAMP赤 他1件"},  // this page's first
        {"2", ""},
        {"4", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m.set_text(kIdCommentNo, c.typed);
        EXPECT_EQ(text(m, kIdCommentUsers), c.users);
    }
    doc->current_page = 7;
    TagEditorModel other = open_on(kBitIo, 0);
    other.set_text(kIdCommentNo, "1");
    EXPECT_EQ(text(other, kIdCommentUsers), "他のタグでも使用中: TAG 5 BUTTON 他1件");
    // Editing tag 5 itself leaves only page 0's tag 6 as another user, named with its page.
    other.set_text(kIdTagNo, "5");  // the tag itself is no other user
    EXPECT_EQ(text(other, kIdCommentUsers), "他のタグでも使用中: Page:00 TAG 6 LAMP赤");

    // Comment 2 is nobody's but holds a text; 3 is the first that is empty and unused.
    doc->current_page = 0;
    TagEditorModel free = open_on(kBitIo, 3);
    // The free-comment button skips 0 and 1, which tags use, and 2, which holds text, and offers
    // 3.
    free.press(kIdFreeComment);
    EXPECT_EQ(text(free, kIdCommentNo), "3");
    EXPECT_EQ(text(free, kIdComment), "");
    EXPECT_EQ(text(free, kIdCommentUsers), "");
    free.set_text(kIdComment, "非常停止");
    free.press(kIdRegister);
    EXPECT_EQ(+stored(3).comment_no, 3);
    // The register writes the new text into comment 3; comment 0, the slot's old number, keeps its
    // text.
    EXPECT_EQ(cp932_to_utf8(comment_text(*doc, 0)), "運転") << "the old number's text stays";
}

TEST_F(TagEditorTest, NumericSettingShowsTheTwoWordsItWrites) {
    TagEditorModel m = open_from_menu(kNumericSet);
    // Numeric setting writes two words: D100 and D101 in decimal, while W is hexadecimal, so 1FF
    // is followed by 200.
    m.set_text(kIdInLetter, "D");
    m.set_text(kIdInDevNo, "100");
    EXPECT_EQ(text(m, kIdWriteRange), "D100–D101 に書込");
    m.set_text(kIdInLetter, "W");
    m.set_text(kIdInDevNo, "1FF");
    EXPECT_EQ(text(m, kIdWriteRange), "W1FF–W200 に書込");
    m.press(kIdInDevUp);
    EXPECT_EQ(text(m, kIdWriteRange), "W200–W201 に書込");
}

TEST(WrittenDevices, WhatAPressWritesByTheTagsAction) {
    // Bit actions write one device and B5 writes one word, while B10, H8 and numeric setting write
    // two words. A character input writes (count + 1) / 2 words, so 9 characters give D10 to D14.
    // No input action gives an empty text.
    const struct {
        int32_t action;
        const char* device;
        int32_t chars;
        const char* text;
    } cases[] = {
        {kInSet, "M000100", 0, "M100"},     {kInOn, "X00001F", 0, "X1F"},
        {kInB5, "D000100", 0, "D100"},      {kInB10, "D000100", 0, "D100–D101"},
        {kInH8, "W0000FF", 0, "WFF–W100"},  {kInNumericSet, "R000009", 0, "R9–R10"},
        {kInChar, "D000010", 9, "D10–D14"}, {kInNone, "D000100", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TagRecord t{};
        set_in(t, c.action, c.device);
        t.char_count = c.chars;
        EXPECT_EQ(written_devices_text(t), c.text);
    }
}

TEST_F(TagEditorTest, EachEditorHasItsTitleHelpAndTypeList) {
    // Copies the span into a vector so it can be compared with the expected list.
    auto list = [](std::span<const std::string> items) {
        return std::vector<std::string>(items.begin(), items.end());
    };
    // An entry with no editor is the picture editor, which has no Help press checked here.
    for (const EditorList& c : editor_lists()) {
        SCOPED_TRACE(c.title);
        if (c.editor) {
            TagEditorModel m(*doc, *c.editor);
            EXPECT_EQ(m.title(), c.title);
            EXPECT_EQ(m.help_topic(), c.help);
            EXPECT_EQ(m.press(kIdHelp).outcome, EditorOutcome::kHelp);
            EXPECT_EQ(list(m.texts().items(kIdType)), c.types);
        } else {
            const PictureEditorModel m(*doc);
            EXPECT_EQ(m.title(), c.title);
            EXPECT_EQ(m.help_topic(), c.help);
            EXPECT_EQ(list(m.texts().items(kIdType)), c.types);
        }
    }
    const TagEditorModel bit(*doc, kBitIo);
    EXPECT_EQ(list(bit.texts().items(kIdInAction)), kBitInActions);
    EXPECT_EQ(list(bit.texts().items(kIdOutAction)), kBitOutActions);
}

}  // namespace
}  // namespace kestrel
