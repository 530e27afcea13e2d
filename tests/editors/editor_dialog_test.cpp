// The editor dialogs through their real widgets: the controls the user sees,
// and that typing, choosing and clicking reach the editor and come back. What
// the editors compute is tested on their models.
#include "editors/editor_dialog.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runtime/editor_model.h"
#include "screen/cp932.h"
#include "tests_common/editor_lists.h"
#include "tests_common/editor_widgets.h"
#include "tests_common/recording_prompter.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

using enum TagEditor;

void set_comment(ScreenDocument& doc, int k, const char* utf8) {
    ASSERT_EQ(store_text_field(utf8, doc.comments[static_cast<std::size_t>(k)]),
              StoreText::kStored);
}

class EditorDialogTest : public ::testing::Test {
  protected:
    // An editor as the menu opens it: on the first free slot of the current page.
    std::unique_ptr<EditorDialog> open(TagEditor editor) {
        // The request lives on the document and is set before the dialog is built, so the new
        // dialog starts on the first free slot of the current page, as it does when opened from
        // the menu.
        doc->editing.request.tag_start = EditorStart::kFirstFreeSlot;
        auto d = std::make_unique<EditorDialog>(*doc, editor, prompter, help());
        // Shown without exec(), so the test keeps control and can read isVisible() to tell whether
        // a button closed the dialog.
        d->show();
        return d;
    }
    std::unique_ptr<EditorDialog> open_picture() {
        doc->editing.request.picture_start = EditorStart::kFirstFreeSlot;
        auto d = std::make_unique<EditorDialog>(*doc, prompter, help());
        d->show();
        return d;
    }
    // Each help request the dialog makes is appended to topics, so a test sees how many were made
    // and for which topic.
    HelpRequest help() {
        return [this](int topic) { topics.push_back(topic); };
    }

    // Some tests assign a new document here between cases; a dialog opened afterwards works on the
    // new one.
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    RecordingPrompter prompter;
    std::vector<int> topics;
};

// Sixteen sizes in steps of 8, from 8 to 128, expected in the bit-I/O editor's list 602.
const std::vector<std::string> kSizes{"8",  "16", "24", "32", "40",  "48",  "56",  "64",
                                      "72", "80", "88", "96", "104", "112", "120", "128"};

// One row per editor with its object name, its device letters where it has them, the text on a
// chosen set of buttons, and its group box titles. The window title and the type list 601 come
// from the shared editor_lists table instead.
TEST_F(EditorDialogTest, EachEditorShowsItsTitleListsAndButtons) {
    const struct {
        std::optional<TagEditor> editor;  // none: the picture editor
        const char* name;
        std::vector<std::string> letters;
        std::vector<std::pair<int, const char*>> buttons;
        std::vector<const char*> groups;
    } cases[] = {
        {kBitIo,
         "dlg202",
         {"X", "Y", "B", "M", "L"},
         {{305, "前"},
          {306, "次"},
          {314, "番号検索"},
          {623, "PAGE"},
          {621, "AUTO"},
          {622, "OFF"},
          {336, "Copy"},
          {337, "Paste"},
          {304, "マウス"},
          {326, "移動"},
          {301, "登録"},
          {313, "取消"},
          {302, "閉じる"},
          {303, "ﾍﾙﾌﾟ"}},
         {"スイッチ動作", "ランプ動作"}},
        {kNumericIo,
         "dlg203",
         {"D", "W", "R"},
         {{336, "Copy"}, {337, "Paste"}, {326, "移動"}, {301, "登録"}, {303, "ﾍﾙﾌﾟ"}},
         {"入力", "出力"}},
        {kCharIo,
         "dlg204",
         {"D", "W", "R"},
         {{315, "+"}, {316, "-"}, {326, "移動"}, {302, "閉じる"}},
         {"入力", "出力"}},
        {kNumericSet,
         "dlg212",
         {"D", "W", "R"},
         {{622, "HEX"}, {623, "符号付"}, {304, "マウス"}, {326, "移動"}, {303, "ﾍﾙﾌﾟ"}},
         {"スイッチ動作"}},
        {std::nullopt,
         "dlg210",
         {},
         {{305, "前"}, {306, "次"}, {326, "絵画"}, {301, "登録"}, {313, "取消"}, {302, "閉じる"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty editor stands for the picture editor, whose constructor takes no TagEditor.
        auto d = c.editor ? open(*c.editor) : open_picture();
        // The picture editor's entry is found by matching nullopt, the same way the tag editors
        // match their own kind.
        const EditorList& list =
            *std::find_if(editor_lists().begin(), editor_lists().end(),
                          [&](const EditorList& l) { return l.editor == c.editor; });
        EXPECT_EQ(d->objectName().toStdString(), c.name);
        EXPECT_EQ(d->windowTitle().toStdString(), list.title);
        EXPECT_EQ(items(*d, 601), list.types);
        // The picture row has no letters, so list 604 is only checked for the tag editors.
        if (!c.letters.empty()) {
            EXPECT_EQ(items(*d, 604), c.letters);
        }
        for (const auto& [id, text] : c.buttons)
            EXPECT_EQ(shown(*d, id), text) << id;
        // The vector comparison is order-sensitive, so the group titles must appear in the same
        // order as in the row.
        std::vector<std::string> groups;
        for (const QGroupBox* g : d->findChildren<QGroupBox*>())
            groups.push_back(g->title().toStdString());
        EXPECT_EQ(groups, std::vector<std::string>(c.groups.begin(), c.groups.end()));
    }
    // The bit-I/O editor's other lists are checked once, outside the table; its output letters
    // (606) are the same five as its input letters.
    auto bit_io = open(kBitIo);
    EXPECT_EQ(items(*bit_io, 602), kSizes);
    EXPECT_EQ(items(*bit_io, 605), kBitInActions);
    EXPECT_EQ(items(*bit_io, 607), kBitOutActions);
    EXPECT_EQ(items(*bit_io, 606), (std::vector<std::string>{"X", "Y", "B", "M", "L"}));
}

// Slots 0 to 3 are filled and comment 0 is marked used, so the editor opens on slot 4 with every
// field at its starting value.
TEST_F(EditorDialogTest, AFreeSlotIsShownAsTheEditorFillsIt) {
    for (int n = 0; n < 4; ++n)
        place_tag(*doc, 0, n, kTagButton, 0, 0, 8, 8);
    ASSERT_EQ(store_text_field("used", doc->comments[0]), StoreText::kStored);
    auto d = open(kBitIo);
    const std::pair<int, const char*> expected[] = {
        {401, "4"},      {601, "未定義"}, {602, "8"}, {603, "8"},      {604, "X"},
        {406, "000000"}, {605, "未 "},    {606, "X"}, {407, "000000"}, {607, "未 "},
        {408, "0"},      {435, "0"},      {404, "1"}, {405, ""},
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ(shown(*d, id), text) << id;
}

TEST_F(EditorDialogTest, WhatIsTypedAndChosenIsRegistered) {
    auto d = open(kBitIo);
    choose(*d, 601, "PBL-赤");
    type(*d, 402, "96");
    type(*d, 403, "40");
    choose(*d, 602, "48");
    choose(*d, 603, "24");
    type(*d, 405, "運転\n準備");
    choose(*d, 604, "M");
    type(*d, 406, "64");  // hexadecimal: M100
    choose(*d, 605, "SET");
    choose(*d, 606, "Y");
    type(*d, 407, "1a");  // shown in capitals as typed
    EXPECT_EQ(shown(*d, 407), "1A");
    choose(*d, 607, "ON ");
    click(*d, 621);
    // 301 is the 登録 button; pressing it writes the fields into slot 0, the first free slot when
    // the dialog opened.
    click(*d, 301);
    const TagRecord t = doc->tag(0, 0);
    EXPECT_EQ(int32_t{t.tag_type}, kTagPblRed);
    EXPECT_EQ(int32_t{t.x}, 96);
    // The far corner is the position plus the chosen size: x2 = 96 + 48 = 144, and y2 = 40 + 24 =
    // 64 below.
    EXPECT_EQ(int32_t{t.x2}, 144);
    EXPECT_EQ(int32_t{t.y2}, 64);
    // The typed device number is padded with zeros to six characters: "64" is stored as "000064".
    EXPECT_EQ(std::string(t.in_dev_no, 6), "000064");
    EXPECT_EQ(int32_t{t.in_action}, 3);
    EXPECT_EQ(t.out_dev_letter, 'Y');
    EXPECT_EQ(std::string(t.out_dev_no, 6), "00001A");
    EXPECT_EQ(int32_t{t.out_action}, 1);
    // Set by the earlier click on 621, the AUTO button.
    EXPECT_EQ(int32_t{t.auto_flag}, 1);
    // The comment keeps its two lines as CR LF.
    EXPECT_EQ(std::string(doc->comments[0].data()), "\x89\x5e\x93\x5d\r\n\x8f\x80\x94\xf5");
    // Registering marks the document modified but leaves the dialog open.
    EXPECT_TRUE(doc->modified);
    EXPECT_TRUE(d->isVisible());
    // Both the numeric and character editors take their types the same way.
    auto n = open(kNumericIo);
    choose(*n, 601, "H4数入 ");
    type(*n, 402, "100");
    type(*n, 403, "50");
    // After slot 0 was registered, slot 1 is the first free one, so the numeric tag closed by 302
    // is read back from there.
    click(*n, 302);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->result(), QDialog::Accepted);
    const TagRecord h = doc->tag(0, 1);
    EXPECT_EQ(int32_t{h.tag_type}, kTagH4Input);
    EXPECT_EQ(int32_t{h.x2}, 240);
    EXPECT_EQ(int32_t{h.y2}, 288);
}

TEST_F(EditorDialogTest, ButtonsAndBoxesShowWhatTheEditorMadeOfThem) {
    auto s = open(kNumericSet);
    type(*s, 408, "255");
    click(*s, 622);  // HEX
    // 622 switches the field to hexadecimal, and 255 is shown in lower case as ff; the second
    // click switches it back.
    EXPECT_EQ(shown(*s, 408), "ff");
    click(*s, 622);
    type(*s, 408, "40000");
    click(*s, 623);  // 符号付
    // 40000 does not fit a signed 16-bit word, so the signed view shows 40000 − 65536 = −25536.
    EXPECT_EQ(shown(*s, 408), "-25536");
    choose(*s, 604, "W");
    type(*s, 406, "ff");
    // Button 307 steps the device number up by one: 0xFF + 1 = 0x100, shown padded to six digits
    // as 000100.
    click(*s, 307);
    EXPECT_EQ(shown(*s, 406), "000100");

    auto c = open(kCharIo);
    type(*c, 436, "20");
    click(*c, 315);
    // Pressing + leaves 20 unchanged.
    EXPECT_EQ(shown(*c, 436), "20");
    type(*c, 401, "99");
    click(*c, 306);  // 次 on 99 stays on 99
    EXPECT_EQ(shown(*c, 401), "99");

    auto p = open_picture();
    type(*p, 435, "before");
    click(*p, 301);
    type(*p, 435, "after");
    // "before" was registered and "after" only typed, so 取消 discards the typed text and shows the
    // registered one again.
    click(*p, 313);  // 取消 shows the stored picture again
    EXPECT_EQ(shown(*p, 435), "before");
}

TEST_F(EditorDialogTest, HelpAsksForTheEditorsTopicAndStaysOpen) {
    const std::pair<std::optional<TagEditor>, int> cases[] = {{kBitIo, kHelpBitIo},
                                                              {kNumericIo, kHelpNumericIo},
                                                              {kCharIo, kHelpCharIo},
                                                              {kNumericSet, kHelpNumericSet},
                                                              {std::nullopt, kHelpPicture}};
    for (const auto& [editor, topic] : cases) {
        // Cleared for each editor, so the expected vector holds exactly one request, the one made
        // by that editor's 303 button.
        topics.clear();
        auto d = editor ? open(*editor) : open_picture();
        click(*d, 303);
        EXPECT_EQ(topics, std::vector<int>{topic});
        EXPECT_TRUE(d->isVisible());
    }
}

TEST_F(EditorDialogTest, EnterInAFieldNeitherClosesNorRegisters) {
    for (const std::optional<TagEditor> editor :
         {std::optional(kBitIo), std::optional(kNumericIo), std::optional(kCharIo),
          std::optional(kNumericSet), std::optional<TagEditor>()}) {
        auto d = editor ? open(*editor) : open_picture();
        // The window is activated first so that setFocus() on each line edit takes effect and the
        // key presses reach it.
        d->activateWindow();
        int fields = 0;
        for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
            e->setFocus();
            // Both Return and the keypad Enter are sent, since a QDialog reacts to either by
            // pressing its default button.
            QTest::keyClick(e, Qt::Key_Return);
            QTest::keyClick(e, Qt::Key_Enter);
            ++fields;
        }
        // At least four line edits per editor, so the loop is known to have gone through real
        // fields.
        EXPECT_GE(fields, 4);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(doc->modified);
        // Slot 0 is still free, so neither key registered anything.
        EXPECT_EQ(int32_t{doc->tag(0, 0).tag_type}, kTagFree);
    }
}

// Each of these buttons hands the job over to the mouse: the dialog closes, the request's job is
// set, and the typed position reaches the document's work record without anything being
// registered.
TEST_F(EditorDialogTest, HandOverButtonsSetTheRequestAndClose) {
    const struct {
        std::optional<TagEditor> editor;
        int button;
        MouseJob job;
    } cases[] = {
        {kBitIo, 304, MouseJob::kPlaceTag},
        {kNumericSet, 326, MouseJob::kMoveTag},
        {kCharIo, 326, MouseJob::kMoveTag},
        {std::nullopt, 326, MouseJob::kDrawPicture},
    };
    for (const auto& c : cases) {
        auto d = c.editor ? open(*c.editor) : open_picture();
        type(*d, 402, "24");
        click(*d, c.button);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(doc->editing.request.job, c.job);
        // Tag editors copy the field into tag_work.x, and the picture editor copies it into
        // picture_work.x1.
        EXPECT_EQ(
            c.editor ? int32_t{doc->editing.tag_work.x} : int32_t{doc->editing.picture_work.x1},
            24);
        EXPECT_FALSE(doc->modified);
    }
}

TEST_F(EditorDialogTest, TextShiftJisCannotHoldIsRefusedWithAMessage) {
    auto d = open(kBitIo);
    choose(*d, 601, "BUTTON");
    // The emoji has no Shift_JIS form, so the text cannot be stored in the comment field.
    type(*d, 405, "ok \xF0\x9F\x98\x80");  // an emoji
    // On 閉じる the dialog shows one message box captioned Kestrel, stays open, and stores neither
    // the tag nor the comment.
    click(*d, 302);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].caption.toStdString(), "Kestrel");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(int32_t{doc->tag(0, 0).tag_type}, kTagFree);
    EXPECT_EQ(doc->comments[0][0], '\0');
}

// A typed TAG番号 with 前 once wiped the keypad in that slot: the dialog asks,
// いいえ stores nothing, はい writes over it.
TEST_F(EditorDialogTest, WritingOverAnotherEditorsTagAsksFirst) {
    // Slot 2 holds a tag made by another editor, so the bit-I/O editor must ask before writing
    // over it.
    place_tag(*doc, 0, 2, kTagB5Input, 10, 20, 140, 170);
    auto d = open(kBitIo);
    // The same dialog goes through both answers: いいえ first, which keeps the B5 tag, then はい, which
    // replaces it with the BUTTON.
    for (const Answer answer : {Answer::kNo, Answer::kYes}) {
        prompter.answers = {answer};
        prompter.boxes.clear();
        choose(*d, 601, "BUTTON");
        type(*d, 401, "2");
        click(*d, 305);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].text.toStdString(), "TAG 2 は B5数入です。上書きしますか？");
        // The unary plus promotes tag_type to a plain integer, so it compares directly with the
        // constants.
        EXPECT_EQ(+doc->tag(0, 2).tag_type, answer == Answer::kYes ? kTagButton : kTagB5Input);
    }
    EXPECT_EQ(shown(*d, 401), "1") << "stepped back once stored";

    prompter.boxes.clear();
    // -1 is outside the slot range, so registering shows the range message and slot 0 stays free.
    type(*d, 401, "-1");
    click(*d, 301);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text.toStdString(), kNumberRangeText);
    EXPECT_EQ(+doc->tag(0, 0).tag_type, kTagFree);
}

TEST_F(EditorDialogTest, ClosingThePictureEditorAsksAboutAnUnregisteredPicture) {
    struct Case {
        Answer answer;
        bool open_after;
        int32_t stored_kind;
    };
    const Case cases[] = {{Answer::kCancel, true, kPicFree},
                          {Answer::kNo, false, kPicFree},
                          {Answer::kYes, false, kPicBox}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A fresh document for each case, so every answer starts from an empty picture slot 0.
        doc = make_screen_document();
        auto d = open_picture();
        choose(*d, 601, "ＢＯＸ ");
        type(*d, 440, "50");
        prompter.boxes.clear();
        prompter.answers = {c.answer};
        click(*d, 302);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].text.toStdString(), "登録しますか？");
        // 取消 (Cancel) keeps the editor open, いいえ closes it without storing, and はい stores the BOX
        // before closing.
        EXPECT_EQ(d->isVisible(), c.open_after);
        EXPECT_EQ(+doc->picture(0, 0).pic_kind, c.stored_kind);
    }
    // Nothing changed: no question.
    auto d = open_picture();
    prompter.boxes.clear();
    click(*d, 302);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_FALSE(d->isVisible());
}

// The labels follow what is typed at once, before any button reads the fields:
// the other tags showing the comment number typed, and the words a
// numeric-setting button writes.
TEST_F(EditorDialogTest, LabelsFollowTheFieldsAsTheyAreTyped) {
    set_comment(*doc, 0, "運転");
    // Tag 3 uses comment 0, so typing 0 as the comment number names that tag in the users label.
    place_tag(*doc, 0, 3, kTagPblGreen, 0, 0, 64, 32).comment_no = 0;
    auto d = open(kNumericSet);
    auto* users = find<QLabel>(*d, kIdCommentUsers);
    auto* range = find<QLabel>(*d, kIdWriteRange);
    ASSERT_NE(users, nullptr);
    ASSERT_NE(range, nullptr);
    // Empty while no comment number has been typed.
    EXPECT_EQ(users->text(), "");
    type(*d, kIdCommentNo, "0");
    EXPECT_EQ(users->text(), "他のタグでも使用中: TAG 3 PBL-緑");
    EXPECT_EQ(shown(*d, kIdComment), "") << "the text shown stays until a button";
    // kIdFreeComment moves the number to the first unused comment, 1, which no other tag uses, so
    // the label clears.
    click(*d, kIdFreeComment);
    EXPECT_EQ(shown(*d, kIdCommentNo), "1");
    EXPECT_EQ(users->text(), "");

    type(*d, kIdInDevNo, "100");
    // The label names two words starting at the typed number, and it changes at once when another
    // letter is chosen.
    EXPECT_EQ(range->text(), "D100–D101 に書込");
    choose(*d, kIdInLetter, "W");
    EXPECT_EQ(range->text(), "W100–W101 に書込");
}

TEST_F(EditorDialogTest, TabFollowsTheReadingOrder) {
    auto d = open(kBitIo);
    const int order[] = {401, 305, 306, 601, 402, 403, 602, 603, 404, 311, 312, 314, 405,
                         338, 604, 406, 307, 308, 605, 623, 435, 332, 333, 606, 407};
    QWidget* w = find<QWidget>(*d, order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // Skipped: widgets that take no focus, widgets that pass their focus to a proxy, and
        // widgets without a name, so only the named controls are compared against the order.
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || w->focusProxy() != nullptr ||
               w->objectName().isEmpty())
            w = w->nextInFocusChain();
        EXPECT_EQ(w->objectName(), name_of(order[i])) << i;
    }
}

}  // namespace
}  // namespace kestrel
