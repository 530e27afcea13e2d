// The one top-level window: menu, page, status bar, keys and the refresh timer.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <array>
#include <map>
#include <memory>
#include <span>

#include "app/file_chooser.h"
#include "canvas/qt_canvas.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "widgets/prompter.h"

namespace kestrel {

class PageWidget;

class MainWindow : public QMainWindow, public ShellUi {
    Q_OBJECT
  public:
    // The window shows the document under the settings; it works once a shell
    // is attached (the shell needs the window as its ShellUi first).
    MainWindow(ScreenDocument& doc, Settings& settings);
    ~MainWindow() override;

    // Connects the menu, the keys, the mouse and the refresh timer to the shell.
    void attach(Shell& shell);
    // The program ends: stop the timer and let the shell close the connection
    // and save the settings (once, whether or not the window was closed first).
    void finish();

    Shell& shell() { return *shell_; }
    ScreenDocument& document() { return doc_; }
    Settings& settings() { return settings_; }
    QAction* action(int command_id) const;
    QLabel* status_part(int part) const { return status_parts_.at(part); }
    PageWidget* page() const { return page_; }
    QTimer& refresh_timer() { return timer_; }
    void set_prompter(std::unique_ptr<Prompter> prompter) { prompter_ = std::move(prompter); }
    Prompter& prompter() { return *prompter_; }
    void set_file_chooser(std::unique_ptr<FileChooser> chooser) {
        file_chooser_ = std::move(chooser);
    }
    // Draws the whole page into the page image (no screen update).
    void render_page();
    // A canvas over the page image, for drawing outside a full repaint.
    QtCanvas& canvas();
    // Shows what was drawn on the canvas since the last call.
    void flush_canvas();
    void refresh_status_for_test() { shell_->refresh_status(); }

    // ShellUi
    void tell(std::string_view text, std::string_view caption, MessageIcon icon,
              bool owned) override;
    bool ask_yes_no(std::string_view text, std::string_view caption) override;
    bool confirm(std::string_view text, std::string_view caption) override;
    Answer ask_yes_no_cancel(std::string_view text, std::string_view caption,
                             MessageIcon icon) override;
    std::optional<std::string> choose_file(const FileDialogOptions& options) override;
    void set_status_text(int part, const std::string& text) override;
    void show_note(std::string_view text) override;
    // Ends the note at once, as its time running out does.
    QTimer& note_timer() { return note_timer_; }
    void repaint() override;
    void close_window() override;
    Canvas& page_canvas() override;
    void show_drawn() override { flush_canvas(); }
    void show_mouse_job(bool waiting, bool active) override;
    void commands_changed() override { update_menu_enabling(); }
    void put_clipboard(const std::string& items, const std::string& text) override;
    std::optional<std::string> clipboard_items() override;

    // The page widget's size changed: nothing may be moved out of it.
    void page_resized(const QSize& size);
    // The right click's menu of drawing mode at a point of the screen.
    void show_context_menu(const QPoint& global);
    QMenu* page_context_menu() const { return context_menu_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // A double-click on the status bar's error text opens the communication log.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_menu();
    void fill_menu(QMenu* menu, std::span<const Command> items);
    void update_menu_enabling();

    ScreenDocument& doc_;
    Settings& settings_;
    Shell* shell_ = nullptr;
    std::unique_ptr<Prompter> prompter_;
    std::unique_ptr<FileChooser> file_chooser_;
    std::map<int, QAction*> actions_;
    std::array<QLabel*, 4> status_parts_{};
    // The file-name part's width and the last part's, as laid out at show; a
    // selection text wider than the last part takes the difference from the
    // file-name part for as long as it is shown.
    int file_part_width_ = 0;
    int last_part_width_ = 0;
    void fit_last_part();
    PageWidget* page_ = nullptr;
    QMenu* context_menu_ = nullptr;
    QTimer timer_;
    // A note holds the file-name part this long; what it hid comes back after.
    QTimer note_timer_;
    QString file_part_text_;
    bool destroyed_ = false;
};

// The client area: shows the page image and passes the mouse to the shell.
class PageWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PageWidget(MainWindow& window);
    // The page image; the canvas's painter is ended first.
    QImage& image() {
        canvas_.finish();
        return image_;
    }
    QtCanvas& canvas() { return canvas_; }
    // The image holds tag or picture numbers that the next paint removes.
    void set_numbers_shown(bool shown) { numbers_shown_ = shown; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    MainWindow& window_;
    QImage image_;
    QtCanvas canvas_;
    bool numbers_shown_ = false;
};

}  // namespace kestrel
