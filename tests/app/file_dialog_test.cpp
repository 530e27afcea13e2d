/*
 * Tests the file dialogs and the main window's file commands without showing a real dialog. The
 * first test builds each QFileDialog from kFileDialogRows and inspects its child widgets. The
 * fixture swaps the window's prompter and file chooser for scripted ones that share one Script.
 * The script hands out queued paths and answers in order and records every dialog title, message
 * box and confirmation, so each test can check what was asked and how it was answered.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <deque>
#include <fstream>
#include <iterator>

#include "app/file_chooser.h"
#include "app/program.h"
#include "screen/screen_file.h"
#include "tests_common/file_dialog_rows.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

TEST(FileDialog, ShowsTitleDefaultNameAndFilterTextsButListsTheRealPattern) {
    for (const FileDialogRow& r : kFileDialogRows) {
        SCOPED_TRACE(r.title);
        const FileDialogOptions& options = file_dialog_options(r.kind);
        const std::unique_ptr<QFileDialog> d = make_file_dialog(nullptr, options);
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(r.title));
        EXPECT_EQ(d->acceptMode(), r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(d->fileMode(), QFileDialog::AnyFile) << "no must-exist check";
        // The filter list holds the row's display text first and the catch-all entry second, and
        // the display text starts selected.
        EXPECT_EQ(d->nameFilters(),
                  (QStringList{QString::fromUtf8(r.filter_text), QStringLiteral("ALLFile(*.*)")}));
        EXPECT_EQ(d->selectedNameFilter(), QString::fromUtf8(r.filter_text));
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString::fromUtf8(r.default_name));

        auto* model = d->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The file system model filters by the row's real pattern and not by the text shown in the
        // combo.
        EXPECT_EQ(model->nameFilters(), QStringList{QString::fromUtf8(r.pattern)});
        // Choosing "ALLFile(*.*)" and back again keeps text and pattern apart.
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        // setCurrentIndex alone emits no activated signals, so both are emitted by hand, as a
        // user's pick would emit them; index 1 is ALLFile(*.*).
        types->setCurrentIndex(1);
        emit types->activated(1);
        emit types->textActivated(types->itemText(1));
        EXPECT_EQ(model->nameFilters(), QStringList{QStringLiteral("*.*")});
        types->setCurrentIndex(0);
        emit types->activated(0);
        emit types->textActivated(types->itemText(0));
        // Back at index 0 the row's own pattern returns, not the display text.
        EXPECT_EQ(model->nameFilters(), QStringList{QString::fromUtf8(r.pattern)});
    }
}

// Answers file dialogs and message boxes from scripts and records them.
struct Script {
    // Paths that choose() hands out in order; an entry holding nullopt is returned as it is, just
    // like an empty queue.
    std::deque<std::optional<QString>> paths;
    // One queue shared by confirm and ask_yes_no_cancel, so the answers must be listed in the
    // order the questions come.
    std::deque<Answer> answers;
    QStringList dialog_titles;
    // One recorded box; owned tells whether a non-null owner widget was passed.
    struct Box {
        QString text, caption;
        MessageIcon icon;
        bool owned;
    };
    // Filled by tell and ask_yes_no_cancel.
    std::vector<Box> boxes;
    // Filled only by confirm.
    std::vector<Box> confirmed;
};

class ScriptedChooser : public FileChooser {
  public:
    explicit ScriptedChooser(Script& s) : s_(s) {}
    // The title is recorded even when the queue is empty, so a test sees every dialog that was
    // opened.
    std::optional<QString> choose(QWidget*, const FileDialogOptions& options) override {
        s_.dialog_titles.push_back(QString::fromUtf8(options.title));
        if (s_.paths.empty()) return std::nullopt;
        auto p = s_.paths.front();
        s_.paths.pop_front();
        return p;
    }

  private:
    Script& s_;
};

class ScriptedPrompter : public Prompter {
  public:
    explicit ScriptedPrompter(Script& s) : s_(s) {}
    void tell(QWidget* owner, const QString& text, const QString& caption,
              MessageIcon icon) override {
        s_.boxes.push_back({text, caption, icon, owner != nullptr});
    }
    // Always answers Yes and records nothing.
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    // The questions whose Enter answers No; answered from the script (No when it is empty).
    bool confirm(QWidget* owner, const QString& text, const QString& caption) override {
        s_.confirmed.push_back({text, caption, MessageIcon::kQuestion, owner != nullptr});
        if (s_.answers.empty()) return false;
        const Answer a = s_.answers.front();
        s_.answers.pop_front();
        return a == Answer::kYes;
    }
    Answer ask_yes_no_cancel(QWidget* owner, const QString& text, const QString& caption,
                             MessageIcon icon) override {
        s_.boxes.push_back({text, caption, icon, owner != nullptr});
        // An empty script answers Cancel.
        if (s_.answers.empty()) return Answer::kCancel;
        const Answer a = s_.answers.front();
        s_.answers.pop_front();
        return a;
    }

  private:
    Script& s_;
};

// Each test gets a fresh temporary folder whose settings the Program loads. The scripted prompter
// and chooser are installed before any command runs. Both hold references to script, which is
// declared before program and so is destroyed after it.
class MainWindowFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        program = std::make_unique<Program>(load_settings(dir.path()));
        window = &program->window();
        window->set_prompter(std::make_unique<ScriptedPrompter>(script));
        window->set_file_chooser(std::make_unique<ScriptedChooser>(script));
    }
    // Absolute path of `name` inside the test's folder.
    QString path(const char* name) const {
        return QString::fromStdString((dir.path() / name).string());
    }

    TempDir dir;
    Script script;
    std::unique_ptr<Program> program;
    MainWindow* window = nullptr;
};

TEST_F(MainWindowFiles, SaveAsWritesTheFileAndShowsItsName) {
    window->document().tag(0, 0).tag_type = kTagButton;
    window->document().modified = true;
    script.paths = {path("saved ファイル.dt3")};
    // The first menu's aboutToShow is emitted because QAction::trigger does nothing on a disabled
    // action.
    emit window->menuBar()->actions()[0]->menu()->aboutToShow();  // enabled once modified
    window->action(kCmdSaveAs)->trigger();
    EXPECT_EQ(script.dialog_titles, QStringList{QStringLiteral("書込ファイル名")});
    // Comparing with kDt3FileSize checks that a whole file was written and not just part of one.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "saved ファイル.dt3"), kDt3FileSize);
    EXPECT_EQ(window->status_part(2)->text(), path("saved ファイル.dt3"));
    EXPECT_FALSE(window->document().modified);
}

// Replacing a file is asked with いいえ as the default answer (Enter keeps the
// file), for 名前を付けて保存 and for 新規作成 alike.
TEST_F(MainWindowFiles, ReplacingAFileIsAskedWithNoAsTheDefault) {
    // A different document is saved to line1.dt3 first, and its bytes are kept so the test can
    // prove that neither command rewrites the file.
    const std::string existing = (dir.path() / "line1.dt3").string();
    auto other = make_screen_document();
    other->tag(0, 0).tag_type = kTagLampRed;
    ASSERT_EQ(save_dt3(existing, *other), FileStatus::kOk);
    const auto bytes = [&] {
        std::ifstream in(existing, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    for (const int command : {kCmdSaveAs, kCmdNew}) {
        SCOPED_TRACE(command);
        window->document().tag(0, 0).tag_type = kTagButton;
        window->document().modified = true;
        script.paths = {path("line1.dt3")};
        script.answers = {Answer::kNo};  // the save question of 新規作成
        script.confirmed.clear();
        emit window->menuBar()->actions()[0]->menu()->aboutToShow();
        window->action(command)->trigger();
        // Exactly one overwrite question per command; confirm answers No once the answer queue is
        // empty.
        ASSERT_EQ(script.confirmed.size(), 1u);
        EXPECT_EQ(script.confirmed[0].text,
                  QStringLiteral("line1.dt3 は既に存在します。\n上書きしますか?"));
        EXPECT_TRUE(script.confirmed[0].owned);
        EXPECT_EQ(bytes(), before) << "いいえ keeps the file";
        // Refusing the overwrite also keeps the document from taking the existing file's name.
        EXPECT_NE(window->document().file_name, existing);
    }
}

TEST_F(MainWindowFiles, CloseAsksTheSaveQuestionAndCancelKeepsTheWindow) {
    window->show();
    window->document().modified = true;
    script.answers = {Answer::kCancel};
    // close() returns false because the Cancel answer to the save question makes the window ignore
    // the close event.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, QStringLiteral("保存しますか?"));
    EXPECT_EQ(script.boxes[0].caption, QStringLiteral("修正されています"));
    EXPECT_EQ(script.boxes[0].icon, MessageIcon::kQuestion);
    EXPECT_TRUE(script.boxes[0].owned);

    // With No the document is dropped unsaved and the window closes.
    script.answers = {Answer::kNo};
    EXPECT_TRUE(window->close());
}

TEST_F(MainWindowFiles, UnreadableStartFileShowsTheFileErrorWithoutOwner) {
    // The file is opened through the shell alone, and its error box comes with a null owner.
    window->shell().open_file(path("missing.dt3").toStdString());
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, QStringLiteral("ﾌｧｲﾙが開けません"));
    EXPECT_EQ(script.boxes[0].caption, QStringLiteral("ﾌｧｲﾙｴﾗｰ"));
    EXPECT_EQ(script.boxes[0].icon, MessageIcon::kWarning);
    EXPECT_FALSE(script.boxes[0].owned);

    auto doc = make_screen_document();
    // Page 3 is saved so the status bar can show it, padded to two digits as Page:03.
    doc->current_page = 3;
    ASSERT_EQ(save_dt3(dir.path() / "start.dt3", *doc), FileStatus::kOk);
    window->shell().open_file(path("start.dt3").toStdString());
    EXPECT_EQ(window->status_part(1)->text(), QStringLiteral("Page:03"));
    EXPECT_EQ(window->status_part(2)->text(), path("start.dt3"));
}

}  // namespace
}  // namespace kestrel
