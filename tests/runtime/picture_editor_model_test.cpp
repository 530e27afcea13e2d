/*
 * Drives a PictureEditorModel over a fresh ScreenDocument the way the dialog would: set_text fills
 * fields by id, press returns an EditorAnswer carrying an outcome, a message and a question, and
 * reply answers a pending question. The fixture opens the model either from the menu, which lets
 * open() choose the first free slot, or on slot n after copying that slot's stored record into
 * editing.picture_work, which open() reads. Each test then compares the current page's stored
 * PictureRecord with what was typed, and checks that refused input leaves storage as it was.
 */
#include "runtime/picture_editor_model.h"

#include <gtest/gtest.h>

#include <string_view>

#include <cstring>

#include "screen/cp932.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

// Compared verbatim with EditorAnswer::message, so it has to match the model's refusal wording
// byte for byte.
constexpr std::string_view kShiftJisRefusal =
    "シフトJISで表せない文字があるため登録できません。その文字を直して下さい。";

class PictureEditorTest : public ::testing::Test {
  protected:
    std::unique_ptr<ScreenDocument> doc = make_screen_document();

    PictureEditorModel open_from_menu() {
        // With kFirstFreeSlot, open() picks the slot itself instead of using current_pic_no; the
        // first test shows it skipping slots 0 and 1 when both hold pictures.
        doc->editing.request.picture_start = EditorStart::kFirstFreeSlot;
        PictureEditorModel m(*doc);
        m.open();
        return m;
    }
    PictureEditorModel open_on(int n) {
        doc->current_pic_no = n;
        // The work copy must hold the stored record before open(), because open() fills the fields
        // from picture_work rather than from the slot.
        doc->editing.picture_work = doc->picture(doc->page(), n);
        PictureEditorModel m(*doc);
        m.open();
        return m;
    }
    // Returns a reference into the document, so reading it after a press sees whatever the model
    // stored there.
    const PictureRecord& stored(int n) { return doc->picture(doc->page(), n); }
};

std::string text(const PictureEditorModel& m, int id) {
    return m.texts().text(id);
}

TEST_F(PictureEditorTest, MenuOpensOnTheFirstFreePicture) {
    place_picture(*doc, 0, 0, kPicBox, 0, 0, 10, 10);
    place_picture(*doc, 0, 1, kPicLine, 0, 0, 10, 10);
    const PictureEditorModel m = open_from_menu();
    // Slots 0 and 1 are taken, so the first free slot is 2, and an empty slot shows the undefined
    // kind.
    EXPECT_EQ(text(m, kIdTagNo), "2");
    EXPECT_EQ(text(m, kIdType), "未定義 ");
}

TEST_F(PictureEditorTest, RegisterStoresALineAsTypedAndCloseAsksAboutWhatIsNot) {
    PictureEditorModel m = open_on(5);
    m.set_text(kIdType, "ライン ");
    for (const auto& [id, value] :
         {std::pair{kIdX, "10"}, {kIdY, "10"}, {kIdX2, "200"}, {kIdY2, "10"}})
        m.set_text(id, value);
    // Register stores the record and keeps the editor open (kStay), marking the document modified.
    EXPECT_EQ(m.press(kIdRegister).outcome, EditorOutcome::kStay);
    EXPECT_TRUE(doc->modified);
    const PictureRecord& p = stored(5);
    EXPECT_EQ(+p.pic_kind, kPicLine);
    EXPECT_EQ(+p.x1, 10);
    EXPECT_EQ(+p.x2, 200);
    EXPECT_EQ(+p.y2, 10);

    // Nothing changed since: 閉じる closes without a question.
    EXPECT_EQ(m.press(kIdClose).outcome, EditorOutcome::kClose);
    // Pressing Close again on the unchanged editor still asks nothing.
    EXPECT_TRUE(m.press(kIdClose).question.empty());

    // Changed: 閉じる asks; Cancel stays, No closes and drops the change, Yes stores it.
    struct Case {
        EditorReply reply;
        EditorOutcome outcome;
        int32_t stored_x1;
    };
    // Each case opens a fresh editor on slot 5 (x1 stored as 10), types x1 = 99 and answers the
    // close question differently; only Yes writes 99.
    const Case cases[] = {
        {EditorReply::kCancel, EditorOutcome::kStay, 10},
        {EditorReply::kNo, EditorOutcome::kClose, 10},
        {EditorReply::kYes, EditorOutcome::kClose, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        // Reset so that each case shows on its own whether its reply marked the document.
        doc->modified = false;
        PictureEditorModel e = open_on(5);
        e.set_text(kIdX, "99");
        const EditorAnswer asked = e.press(kIdClose);
        EXPECT_EQ(asked.question, "登録しますか？");
        EXPECT_TRUE(asked.with_cancel);
        EXPECT_EQ(asked.outcome, EditorOutcome::kStay);
        // Asking the question must not store anything yet; storing happens only in reply().
        EXPECT_EQ(+stored(5).x1, 10) << "nothing stored before the reply";
        EXPECT_EQ(e.reply(c.reply).outcome, c.outcome);
        EXPECT_EQ(+stored(5).x1, c.stored_x1);
        EXPECT_EQ(doc->modified, c.stored_x1 == 99);
    }
}

// A typed slot number of -3 is out of range; clamping it would have written into slot 0, so slot 0
// holds a box that must stay untouched.
TEST_F(PictureEditorTest, ANegativeNumberIsRefusedNotHeldAtZero) {
    place_picture(*doc, 0, 0, kPicBox, 0, 0, 10, 10);
    const PictureRecord before = stored(0);
    PictureEditorModel m = open_on(5);
    m.set_text(kIdType, "ライン ");
    m.set_text(kIdTagNo, "-3");
    // Register, Next and Close all validate the slot number before acting, and each returns the
    // range message without leaving the editor.
    for (const int button : {kIdRegister, kIdNext, kIdClose}) {
        const EditorAnswer a = m.press(button);
        EXPECT_EQ(a.message, kNumberRangeText) << button;
        EXPECT_EQ(a.outcome, EditorOutcome::kStay);
    }
    // memcmp covers the whole record, padding included, so any write into slot 0 would show.
    EXPECT_EQ(std::memcmp(&stored(0), &before, sizeof before), 0);
}

TEST_F(PictureEditorTest, StepsStopAtTheEnds) {
    struct Case {
        const char* typed;
        int button;
        const char* shown;
        int registered;  // the slot the picture went to
    };
    // Steps stop at the ends of the 0..99 range, as in 99 with Next and 0 with Prev. Otherwise the
    // picture is stored under the typed number first and the shown number then moves by one: 41
    // with Next stores slot 41 and shows 42.
    const Case cases[] = {
        {"99", kIdNext, "99", 99},
        {"0", kIdPrev, "0", 0},
        {"41", kIdNext, "42", 41},
        {"77", kIdPrev, "76", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PictureEditorModel m = open_on(3);
        m.set_text(kIdType, "文字   ");
        // The newline typed in the text field is stored as CR LF in CP932, which the check on the
        // stored text confirms.
        m.set_text(kIdPictureText, "見出し\n二行目");
        m.set_text(kIdTagNo, c.typed);
        m.press(c.button);
        EXPECT_EQ(text(m, kIdTagNo), c.shown);
        EXPECT_EQ(+stored(c.registered).pic_kind, kPicText);
        EXPECT_EQ(cp932_to_utf8(stored(c.registered).pic_text), "見出し\r\n二行目");
    }
}

TEST_F(PictureEditorTest, CancelReloadsAndDrawHandsOver) {
    // The record's text is given as CP932 bytes; value() assumes that the conversion succeeds.
    place_picture(*doc, 0, 4, kPicBox, 1, 2, 3, 4, utf8_to_cp932("箱").value().c_str());
    PictureEditorModel m = open_on(4);
    EXPECT_EQ(text(m, kIdType), "ＢＯＸ ");
    EXPECT_EQ(text(m, kIdPictureText), "箱");
    m.set_text(kIdX, "300");
    // Cancel reloads the fields from the stored record, so the typed 300 goes back to the stored
    // 1.
    m.press(kIdCancel);
    EXPECT_EQ(text(m, kIdX), "1");

    m.set_text(kIdType, "文字   ");
    // Move copies the typed fields into picture_work and requests a drawing job; the slot keeps
    // its box.
    const EditorAnswer a = m.press(kIdMove);
    EXPECT_EQ(a.outcome, EditorOutcome::kHandOver);
    EXPECT_EQ(doc->editing.request.job, MouseJob::kDrawPicture);
    EXPECT_EQ(+doc->editing.picture_work.pic_kind, kPicText);
    EXPECT_EQ(+stored(4).pic_kind, kPicBox) << "絵画 stores nothing";
    // A new model on the same document opens from the work copy and ends the pending job, so the
    // kind typed before Move shows again.
    PictureEditorModel again(*doc);
    again.open();
    EXPECT_EQ(doc->editing.request.job, MouseJob::kNone);
    EXPECT_EQ(text(again, kIdType), "文字   ");
}

TEST_F(PictureEditorTest, TextsThatCannotBeStoredAreRefusedAndDamagedOnesKept) {
    // Bytes that are not CP932 show as stand-ins but stay as they are when the
    // text is not edited.
    PictureRecord& p = place_picture(*doc, 0, 0, kPicText, 0, 0, 50, 20);
    // Text bytes the editor cannot show as typed; registering without editing the text must write
    // them back unchanged.
    std::strcpy(p.pic_text, "A\x80Z");
    PictureEditorModel m = open_on(0);
    m.set_text(kIdX, "8");
    // An empty message means the register succeeded, changing x1 while the raw text bytes survive.
    EXPECT_TRUE(m.press(kIdRegister).message.empty());
    EXPECT_STREQ(stored(0).pic_text, "A\x80Z");
    EXPECT_EQ(+stored(0).x1, 8);

    // An emoji has no CP932 form, so Register, Next and Move each refuse with the message, and x1
    // stays at the 8 stored earlier.
    m.set_text(kIdPictureText, "😀");
    m.set_text(kIdX, "16");
    for (const int button : {kIdRegister, kIdNext, kIdMove}) {
        const EditorAnswer a = m.press(button);
        EXPECT_EQ(a.outcome, EditorOutcome::kStay);
        EXPECT_EQ(a.message, kShiftJisRefusal);
    }
    EXPECT_EQ(+stored(0).x1, 8);
    EXPECT_STREQ(stored(0).pic_text, "A\x80Z");
}

// A kind no entry has shows as the first entry; opening and registering keep
// it until another kind is chosen.
TEST_F(PictureEditorTest, ADamagedKindIsKeptUntilAnotherKindIsChosen) {
    // Kind code 7 matches no entry of the type list.
    place_picture(*doc, 0, 2, 7, 0, 0, 10, 10);
    PictureEditorModel m = open_on(2);
    EXPECT_EQ(text(m, kIdType), "未定義 ");
    EXPECT_EQ(+doc->editing.picture_work.pic_kind, 7) << "opening keeps it";
    m.set_text(kIdX, "4");
    // Registering with the type field untouched keeps kind 7 and still stores the new x1.
    ASSERT_TRUE(m.press(kIdRegister).message.empty());
    EXPECT_EQ(+stored(2).pic_kind, 7);
    EXPECT_EQ(+stored(2).x1, 4);
    // Choosing a listed kind is what replaces the kind code 7.
    m.set_text(kIdType, "ライン ");
    m.press(kIdRegister);
    EXPECT_EQ(+stored(2).pic_kind, kPicLine);
}

}  // namespace
}  // namespace kestrel
