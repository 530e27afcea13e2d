// A screen designed in the program through its editors and the mouse only:
// made, saved, dumped by kestrel-cli, opened again and run OFF-LINE.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QMenuBar>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "app/program.h"
#include "canvas/qt_canvas.h"
#include "runtime/keypad.h"
#include "runtime/tag_draw.h"
#include "screen/screen_file.h"
#include "tests_common/editor_widgets.h"
#include "tests_common/modal_script.h"
#include "tests_common/quiet_prompter.h"
#include "tests_common/tag_builder.h"
#include "tests_common/temp_dir.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

class OneFile : public FileChooser {
  public:
    explicit OneFile(QString path) : path_(std::move(path)) {}
    std::optional<QString> choose(QWidget*, const FileDialogOptions&) override { return path_; }

  private:
    QString path_;
};

std::string dump(const std::filesystem::path& file) {
    const std::string command = std::string(KESTREL_BINARY_DIR) +
                                "/tools/kestrel-cli/kestrel-cli screen dump " + file.string() +
                                " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    EXPECT_EQ(WEXITSTATUS(::pclose(p)), 0) << out;
    return out;
}

// What a mouse job does, from the menu command to the editor that opens again.
struct MouseJobRun {
    int command;
    ModalScript::Step hand_over;  // works the editor up to マウス, 移動 or 絵画
    std::vector<QPoint> drag;     // press, moves, release
    bool escape = false;          // Escape before the release
    std::vector<int> shown_ids;   // what the editor shows when it opens again
    ModalScript::Step finish;     // then works it
};

class DesignedScreen : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    void start() {
        program_ = std::make_unique<Program>(load_settings(dir_.path()));
        window_ = &program_->window();
        auto quiet = std::make_unique<QuietPrompter>();
        quiet_ = quiet.get();
        window_->set_prompter(std::move(quiet));
        window_->set_file_chooser(std::make_unique<OneFile>(QString::fromStdString(file_)));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    // A menu command, enabled as the menus show it; the script works the
    // dialogs it opens.
    void command(int id) {
        for (QAction* menu : window_->menuBar()->actions())
            if (menu->menu() != nullptr) emit menu->menu()->aboutToShow();
        ASSERT_TRUE(window_->action(id)->isEnabled()) << id;
        window_->action(id)->trigger();
    }
    QWidget* page() { return window_->page(); }
    std::optional<uint16_t> word(char letter, uint32_t index) {
        return program_->session().plc().images.load(letter, index);
    }
    // A key of a keypad whose tag is at (x, y), clicked on the page.
    void key(const KeypadLayout& layout, int x, int y, int code) {
        for (const KeypadKey& k : layout.keys) {
            if (k.code != code) continue;
            QTest::mouseClick(
                page(), Qt::LeftButton, {},
                QPoint(x + (k.area.left + k.area.right) / 2, y + (k.area.top + k.area.bottom) / 2));
            return;
        }
        ADD_FAILURE() << "no key " << code;
    }
    QImage area(QRect r) { return page()->grab(r).toImage().convertToFormat(QImage::Format_RGB32); }
    // The same area as it looks when only `draw` is drawn on a white page.
    QImage expected(QRect r, const std::function<void(QtCanvas&, const TagDrawContext&)>& draw) {
        QImage img(page()->size(), QImage::Format_RGB32);
        QtCanvas canvas(img);
        canvas.clear();
        const CharDisplay chars;
        const KeypadEntries entries;
        draw(canvas, TagDrawContext{chars, entries});
        return img.copy(r);
    }
    QImage numeric_output(QRect r, int32_t value) {
        return expected(r, [&](QtCanvas& c, const TagDrawContext& ctx) {
            draw_tag(c, ctx, kTagB5Output, r.x(), r.y(), r.width(), r.height(), value);
        });
    }
    std::vector<std::string> run(const MouseJobRun& job);
    DocumentTables& saved() {
        loaded_ = make_screen_document();
        EXPECT_EQ(read_dt3(file_, *loaded_), FileStatus::kOk);
        return *loaded_;
    }

    TempDir dir_;
    std::string file_ = (dir_.path() / "designed.dt3").string();
    std::unique_ptr<Program> program_;
    MainWindow* window_ = nullptr;
    QuietPrompter* quiet_ = nullptr;
    ModalScript script_;
    std::unique_ptr<ScreenDocument> loaded_;
};

// Every kind of tag and picture made in the editors, then saved.
void design(ModalScript& script) {
    script.then([](QDialog& d) {  // Bit入出力: a push button with its lamp
        choose(d, 601, "PBL-緑");
        type(d, 402, "16");
        type(d, 403, "16");
        choose(d, 602, "64");
        choose(d, 603, "32");
        type(d, 405, "運転");
        choose(d, 604, "M");
        type(d, 406, "100");
        choose(d, 605, "SET");
        choose(d, 606, "M");
        type(d, 407, "100");
        choose(d, 607, "ON ");
        click(d, 302);
    });
    script.then([](QDialog& d) {  // 数値入出力: a B5 input, 次, a B5 output of the same word
        choose(d, 601, "B5数入 ");
        type(d, 402, "16");
        type(d, 403, "80");
        type(d, 406, "100");
        click(d, 306);
        EXPECT_EQ(shown(d, 401), "2");
        choose(d, 601, "B5数出 ");
        type(d, 402, "200");
        type(d, 403, "80");
        type(d, 407, "100");
        click(d, 302);
    });
    script.then([](QDialog& d) {  // 文字入出力: eight characters from D200
        choose(d, 601, "文字出 ");
        type(d, 436, "8");
        type(d, 402, "200");
        type(d, 403, "120");
        type(d, 407, "200");
        click(d, 302);
    });
    script.then([](QDialog& d) {  // 数値設定: writes 1234 into D100
        choose(d, 601, "数設定");
        type(d, 402, "200");
        type(d, 403, "160");
        choose(d, 602, "64");
        choose(d, 603, "24");
        type(d, 405, "SET");
        type(d, 406, "100");
        type(d, 408, "1234");
        click(d, 302);
    });
    script.then([](QDialog& d) {  // 絵画: a text, 次, a line, 次, a box
        choose(d, 601, "文字   ");
        type(d, 402, "300");
        type(d, 403, "20");
        type(d, 435, "Kestrel");
        click(d, 306);
        choose(d, 601, "ライン ");
        type(d, 402, "300");
        type(d, 403, "50");
        type(d, 440, "500");
        type(d, 441, "50");
        click(d, 306);
        choose(d, 601, "ＢＯＸ ");
        type(d, 402, "300");
        type(d, 403, "60");
        type(d, 440, "400");
        type(d, 441, "100");
        click(d, 301);
        click(d, 302);
    });
}

// What the file holds, in the dump's field order.
const char* const kExpectedDump =
    R"({"layout":"dt3","current_page":0,)"
    "\n"
    R"("tags":[)"
    "\n"
    R"({"page":0,"slot":0,"tag_type":4,"type_name":"PBL-緑",)"
    R"("in_action":3,"in_dev_letter":"M","in_dev_no":"000100",)"
    R"("out_action":1,"out_dev_letter":"M","out_dev_no":"000100","auto_flag":0,"off_flag":0,)"
    R"("time_value":0,"page_flag":0,"page_no":0,"x":16,"y":16,"width":64,"height":32,"x2":80,)"
    R"("y2":48,"comment_no":0,"char_count":0},)"
    "\n"
    R"({"page":0,"slot":1,"tag_type":21,"type_name":"B5数入",)"
    R"("in_action":5,"in_dev_letter":"D","in_dev_no":"000100",)"
    R"("out_action":0,"out_dev_letter":"D","out_dev_no":"000000","auto_flag":0,"off_flag":0,)"
    R"("time_value":0,"page_flag":0,"page_no":0,"x":16,"y":80,"width":140,"height":170,"x2":156,)"
    R"("y2":250,"comment_no":0,"char_count":0},)"
    "\n"
    R"({"page":0,"slot":2,"tag_type":25,"type_name":"B5数出",)"
    R"("in_action":0,"in_dev_letter":"D","in_dev_no":"000000",)"
    R"("out_action":3,"out_dev_letter":"D","out_dev_no":"000100","auto_flag":0,"off_flag":0,)"
    R"("time_value":0,"page_flag":0,"page_no":0,"x":200,"y":80,"width":48,"height":16,"x2":248,)"
    R"("y2":96,"comment_no":0,"char_count":0},)"
    "\n"
    R"({"page":0,"slot":3,"tag_type":32,"type_name":"文字出",)"
    R"("in_action":0,"in_dev_letter":"D","in_dev_no":"000000",)"
    R"("out_action":7,"out_dev_letter":"D","out_dev_no":"000200","auto_flag":0,"off_flag":0,)"
    R"("time_value":0,"page_flag":0,"page_no":0,"x":200,"y":120,"width":64,"height":16,"x2":264,)"
    R"("y2":136,"comment_no":0,"char_count":8},)"
    "\n"
    R"({"page":0,"slot":4,"tag_type":51,"type_name":"数設定",)"
    R"("in_action":10,"in_dev_letter":"D","in_dev_no":"000100",)"
    R"("out_action":0,"out_dev_letter":"","out_dev_no":"","auto_flag":0,"off_flag":0,)"
    R"("time_value":1234,"page_flag":0,"page_no":0,"x":200,"y":160,"width":64,"height":24,"x2":264,)"
    R"("y2":184,"comment_no":1,"char_count":0})"
    "\n"
    R"(],)"
    "\n"
    R"("pictures":[)"
    "\n"
    R"({"page":0,"slot":0,"pic_kind":1,"pic_text":"Kestrel","x1":300,"y1":20,"x2":0,"y2":0},)"
    "\n"
    R"({"page":0,"slot":1,"pic_kind":2,"pic_text":"","x1":300,"y1":50,"x2":500,"y2":50},)"
    "\n"
    R"({"page":0,"slot":2,"pic_kind":3,"pic_text":"","x1":300,"y1":60,"x2":400,"y2":100})"
    "\n"
    R"(],)"
    "\n"
    R"("comments":[)"
    "\n"
    R"({"no":0,"text":"運転"},)"
    "\n"
    R"({"no":1,"text":"SET"})"
    "\n"
    R"(]})"
    "\n";

TEST_F(DesignedScreen, EveryKindMadeInTheEditorsIsSavedAndRunsOffLine) {
    design(script_);
    for (const int id : {kCmdBitIo, kCmdNumericIo, kCmdCharIo, kCmdNumericSet, kCmdPicture})
        command(id);
    EXPECT_TRUE(script_.done());
    EXPECT_EQ(script_.unexpected(), 0);
    EXPECT_TRUE(window_->status_part(2)->text().endsWith(QStringLiteral(" *")));
    command(kCmdSaveAs);
    EXPECT_EQ(dump(file_), kExpectedDump);

    // Opened again in a new program and run OFF-LINE.
    program_.reset();
    start();
    window_->shell().open_file(file_);
    command(kCmdOffline);
    ASSERT_EQ(window_->shell().mode(), Mode::kOffline);
    window_->refresh_timer().stop();
    window_->shell().timer_tick();

    // The SET switch lights its own lamp: the lit push-button lamp under its label.
    const QRect button(16, 16, 64, 32);
    const auto lamp = [&](bool lit) {
        return expected(button, [&](QtCanvas& c, const TagDrawContext& ctx) {
            draw_tag(c, ctx, kTagPblGreen + (lit ? kLitTypeOffset : 0), 16, 16, 64, 32, 0);
            draw_label(c, program_->document(), 16, 16, 64, 32, 0);
        });
    };
    EXPECT_TRUE(area(button) == lamp(false)) << "unlit before the press";
    QTest::mouseClick(page(), Qt::LeftButton, {}, QPoint(48, 32));
    ASSERT_TRUE(wait_until([&] { return (word('M', 6).value_or(0) & 0x0010) != 0; }));
    window_->shell().timer_tick();
    EXPECT_TRUE(area(button) == lamp(true)) << "lit after it";

    // 42 typed on the keypad reaches D100 and the numeric output shows it.
    const QRect output(200, 80, 48, 16);
    EXPECT_TRUE(area(output) == numeric_output(output, 0)) << "+00000";
    for (const int code : {int{'4'}, int{'2'}, int{kKeyCr}})
        key(decimal_keypad(), 16, 80, code);
    ASSERT_TRUE(wait_until([&] { return word('D', 100) == 42; }));
    window_->shell().timer_tick();
    EXPECT_TRUE(area(output) == numeric_output(output, 42)) << "+00042";

    // The numeric-setting button writes its value as a double word.
    QTest::mouseClick(page(), Qt::LeftButton, {}, QPoint(232, 172));
    ASSERT_TRUE(wait_until([&] { return word('D', 100) == 1234; }));
    EXPECT_EQ(word('D', 101), 0);
    window_->shell().timer_tick();
    EXPECT_TRUE(area(output) == numeric_output(output, 1234)) << "+01234";
}

// 登録, then 閉じる.
void register_and_close(QDialog& d) {
    click(d, 301);
    click(d, 302);
}

std::vector<std::string> DesignedScreen::run(const MouseJobRun& job) {
    std::vector<std::string> fields;
    script_.then(job.hand_over).then([&](QDialog& d) {
        for (const int id : job.shown_ids)
            fields.push_back(shown(d, id));
        job.finish(d);
    });
    command(job.command);
    QTest::mousePress(page(), Qt::LeftButton, {}, job.drag.front());
    for (std::size_t i = 1; i < job.drag.size(); ++i) {
        QTest::mouseMove(page(), job.drag[i]);
        window_->shell().timer_tick();  // a picture's preview follows the timer
    }
    if (job.escape) QTest::keyClick(window_, Qt::Key_Escape);
    QTest::mouseRelease(page(), Qt::LeftButton, {}, job.drag.back());
    EXPECT_TRUE(script_.done());
    return fields;
}

// 前 from the first free slot to the stored tag 0, then 移動.
void move_tag_0(QDialog& d) {
    click(d, 305);
    click(d, 326);
}

// Slot 0 of the saved file's page 0, in a line: "tag <type> x,y-x2,y2" or
// "picture <kind> x1,y1-x2,y2".
std::string slot_0(const DocumentTables& saved, bool picture) {
    char line[96];
    if (picture) {
        const PictureRecord p = saved.pictures[0];
        std::snprintf(line, sizeof line, "picture %d %d,%d-%d,%d", int{p.pic_kind}, int{p.x1},
                      int{p.y1}, int{p.x2}, int{p.y2});
    } else {
        const TagRecord t = saved.tags[0];
        std::snprintf(line, sizeof line, "tag %d %d,%d-%d,%d", int{t.tag_type}, int{t.x}, int{t.y},
                      int{t.x2}, int{t.y2});
    }
    return line;
}

// A mouse job from the menu to the saved file: what the editor shows when it
// opens again, and what is saved.
struct MouseJobCase {
    const char* name;
    bool stored_button;  // a 32x32 button at (96, 96) in slot 0 beforehand
    MouseJobRun job;
    std::vector<std::string> shown;
    std::string saved;
};

void PrintTo(const MouseJobCase& c, std::ostream* os) {
    *os << c.name;
}

class DesignedScreenMouseJob : public DesignedScreen,
                               public ::testing::WithParamInterface<MouseJobCase> {};

TEST_P(DesignedScreenMouseJob, IsRegisteredAndSaved) {
    const MouseJobCase& c = GetParam();
    if (c.stored_button) place_tag(program_->document(), 0, 0, kTagButton, 96, 96, 32, 32);
    EXPECT_EQ(run(c.job), c.shown);
    command(kCmdSaveAs);
    EXPECT_EQ(slot_0(saved(), c.job.command == kCmdPicture), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, DesignedScreenMouseJob,
    ::testing::Values(
        // マウス: a BUTTON placed by a drag; the editor opens again on the result.
        MouseJobCase{"ATagPlaced",
                     false,
                     {kCmdBitIo,
                      [](QDialog& d) {
                          choose(d, 601, "BUTTON");
                          type(d, 405, "START");
                          click(d, 304);
                      },
                      {{13, 21}, {40, 40}, {60, 53}},
                      false,
                      {401, 601, 402, 403, 602, 603},
                      register_and_close},
                     {"0", "BUTTON", "8", "16", "48", "32"},
                     "tag 1 8,16-56,48"},
        // 移動: a stored button moved by a drag from a point inside it.
        MouseJobCase{"ATagMoved",
                     true,
                     {kCmdBitIo,
                      move_tag_0,
                      {{100, 100}, {113, 95}},
                      false,
                      {401, 402, 403},
                      register_and_close},
                     {"0", "112", "96"},
                     "tag 1 112,96-144,128"},
        // 絵画: a box drawn by a drag, without the tag grid.
        MouseJobCase{"APictureDrawn",
                     false,
                     {kCmdPicture,
                      [](QDialog& d) {
                          choose(d, 601, "ＢＯＸ ");
                          click(d, 326);
                      },
                      {{21, 301}, {90, 340}, {123, 357}},
                      false,
                      {401, 601, 402, 403, 440, 441},
                      register_and_close},
                     {"0", "ＢＯＸ ", "21", "301", "123", "357"},
                     "picture 3 21,301-123,357"}),
    [](const ::testing::TestParamInfo<MouseJobCase>& info) {
        return std::string(info.param.name);
    });

// Escape in the middle of a move: the editor opens again on the tag as it
// was, and the table is what it was.
TEST_F(DesignedScreen, EscapeDuringADragLeavesTheTagTableUnchanged) {
    place_tag(program_->document(), 0, 0, kTagButton, 96, 96, 32, 32);
    auto before = program_->document().tags;
    const auto move = [&](QDialog& d) {
        click(d, 305);
        before = program_->document().tags;  // as 前 registered the free slot
        click(d, 326);
    };
    const auto close_box = [](QDialog& d) { d.reject(); };
    EXPECT_EQ(run({kCmdBitIo, move, {{100, 100}, {180, 150}}, true, {401, 402, 403}, close_box}),
              (std::vector<std::string>{"0", "96", "96"}));
    const auto& after = program_->document().tags;
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.bytes()), 0);
}

}  // namespace
}  // namespace kestrel
