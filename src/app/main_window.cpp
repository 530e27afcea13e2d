/*
 * Connects the Qt window to the shell. MainWindow builds the menus, a four-part status bar and the
 * page widget, and turns keys, menu actions, timer ticks and clipboard requests into Shell calls.
 * It also serves the shell as its ShellUi for dialogs, status text and repaints. PageWidget holds
 * the page image and a canvas over it; the shell draws into that canvas, and flush_canvas or
 * repaint put the drawn pixels on screen. Nothing reaches the shell until attach() sets shell_,
 * and finish() calls Shell::destroy at most once, whichever of close, window destructor or program
 * destructor comes first.
 */
#include "app/main_window.h"

#include "runtime/item_clipboard.h"
#include "runtime/keypad.h"
#include "runtime/refresh.h"
#include "widgets/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>
#include <filesystem>
#include <optional>

namespace kestrel {

namespace {

// Only the shift, paging and function keys the shell handles as keys map to a Key; everything else
// is kOther, which sends keyPressEvent on to the design-key and typed-key paths.
Key to_key(int qt_key) {
    switch (qt_key) {
        case Qt::Key_Shift:
            return Key::kShift;
        case Qt::Key_PageUp:
            return Key::kPageUp;
        case Qt::Key_PageDown:
            return Key::kPageDown;
        case Qt::Key_F1:
            return Key::kF1;
        case Qt::Key_F2:
            return Key::kF2;
        case Qt::Key_F5:
            return Key::kF5;
        case Qt::Key_F6:
            return Key::kF6;
        case Qt::Key_F7:
            return Key::kF7;
        default:
            return Key::kOther;
    }
}

// A key typed for the keypads: Enter, Escape and Backspace as CR, CLR and BS,
// a printable ASCII character as itself; 0 for anything else.
int typed_key(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kKeyCr;
        case Qt::Key_Escape:
            return kKeyClr;
        case Qt::Key_Backspace:
            return kKeyBs;
        default:
            break;
    }
    const QString text = event.text();
    // Only one character in the printable ASCII range 0x20 to 0x7E passes: 'a' gives 0x61, while a
    // non-ASCII letter or a key with no text gives 0.
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F)
        return text[0].unicode();
    return 0;
}

// How long a note stays in the status bar: long enough to read it after a click.
constexpr int kNoteMs = 4000;

}  // namespace

// The shell is not known yet, so the refresh timer is only set up here; attach() starts it, which
// is why its tick can call shell_ without a check.
MainWindow::MainWindow(ScreenDocument& doc, Settings& settings)
    : doc_(doc),
      settings_(settings),
      prompter_(make_message_box_prompter()),
      file_chooser_(make_file_dialog_chooser()) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    // The window cannot be resized, so the page widget's size and the status part edges stay as
    // laid out.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    build_menu();

    page_ = new PageWidget(*this);
    setCentralWidget(page_);

    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(true);
    int left = 0;
    // Part i ends at kStatusPartRightEdges[i]. With edges of, for example, 100 and 250, parts 0
    // and 1 get widths 100 and 150. The fourth part has no edge and takes the rest through its
    // stretch of 1.
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(bar);
        if (i < 3) {
            label->setFixedWidth(kStatusPartRightEdges[i] - left);
            left = kStatusPartRightEdges[i];
        }
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(label, i == 3 ? 1 : 0);
        status_parts_[i] = label;
    }
    setStatusBar(bar);
    // The filter lets a double-click on the file-name part reach eventFilter, where error text is
    // recognised.
    status_parts_[kStatusFileName]->installEventFilter(this);

    setFixedSize(kWindowWidth, kWindowHeight);
    // With no primary screen the window keeps the position Qt gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move((g.width() - kWindowWidth) / 2, (g.height() - kWindowHeight) / 2);
    }

    note_timer_.setSingleShot(true);
    note_timer_.setInterval(kNoteMs);
    // When a note's time is up, the file-name part goes back to the text last set for it,
    // including text set while the note was showing.
    connect(&note_timer_, &QTimer::timeout, this,
            [this] { status_parts_[kStatusFileName]->setText(file_part_text_); });

    timer_.setInterval(refresh_interval_ms(settings_));
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A refresh interval changed in the settings applies from the next tick on.
        if (const int ms = refresh_interval_ms(settings_); timer_.interval() != ms)
            timer_.setInterval(ms);
        shell_->timer_tick();
    });
}

MainWindow::~MainWindow() {
    finish();
}

void MainWindow::attach(Shell& shell) {
    shell_ = &shell;
    // The page was laid out before the shell existed, so its current area is passed now rather
    // than on the next resize.
    page_resized(page_->size());
    status_parts_[0]->setText(qs(shell_->status()[0]));
    update_menu_enabling();
    timer_.start();
}

void MainWindow::finish() {
    timer_.stop();
    // destroyed_ makes the later calls from the window's and the program's destructors do nothing
    // after a close has already destroyed the shell.
    if (!destroyed_ && shell_ != nullptr) {
        destroyed_ = true;
        shell_->destroy();
    }
}

// Recurses into submenus and records each command's action in actions_ by id, so enabling, undo
// and redo texts, and tests all find one action per command.
void MainWindow::fill_menu(QMenu* menu, std::span<const Command> items) {
    for (const Command& item : items) {
        if (item.id == kSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = action(item.id);
        if (a != nullptr) {
            // A command in two menus (the context menu) is one action.
            menu->addAction(a);
            continue;
        }
        if (item.submenu != nullptr) {
            QMenu* sub = menu->addMenu(qs(item.text));
            fill_menu(sub, item.submenu->items);
            // A submenu's own action is stored, so update_menu_enabling can disable a whole
            // submenu by its id.
            a = sub->menuAction();
        } else {
            a = menu->addAction(qs(item.text));
            const int id = item.id;
            // The id is captured by value because item refers to a table entry; the shell is
            // looked up at trigger time, after attach.
            connect(a, &QAction::triggered, this, [this, id] { shell_->command(id); });
        }
        a->setData(item.id);
        a->setObjectName(QStringLiteral("cmd%1").arg(item.id));
        if (item.keys != nullptr) {
            a->setShortcuts(QKeySequence::listFromString(qs(item.keys)));
            addAction(a);  // its keys work while no menu is open
        }
        actions_[item.id] = a;
    }
}

void MainWindow::build_menu() {
    for (const MenuPopup& popup : command_menu()) {
        QMenu* menu = menuBar()->addMenu(qs(popup.title));
        fill_menu(menu, popup.items);
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::update_menu_enabling);
    }
    context_menu_ = new QMenu(this);
    context_menu_->setObjectName(QStringLiteral("pageContextMenu"));
    fill_menu(context_menu_, context_menu());
}

void MainWindow::update_menu_enabling() {
    if (shell_ == nullptr) return;
    for (auto& [id, a] : actions_) {
        a->setEnabled(shell_->is_enabled(id));
        // Undo and redo carry the name of what they would undo or redo, so their text is refreshed
        // each time a menu opens.
        if (id == kCmdUndo || id == kCmdRedo) a->setText(qs(shell_->command_text(id)));
    }
}

void MainWindow::show_context_menu(const QPoint& global) {
    update_menu_enabling();
    // Enabling is refreshed first because the context menu has no aboutToShow connection of its
    // own.
    context_menu_->popup(global);
}

QAction* MainWindow::action(int command_id) const {
    auto it = actions_.find(command_id);
    return it == actions_.end() ? nullptr : it->second;
}

QtCanvas& MainWindow::canvas() {
    return page_->canvas();
}

void MainWindow::flush_canvas() {
    // take_dirty returns the area drawn since the last call and resets it, so each flush updates
    // only new drawing.
    const QRect r = page_->canvas().take_dirty();
    if (!r.isEmpty()) page_->update(r);
}

void MainWindow::tell(std::string_view text, std::string_view caption, MessageIcon icon,
                      bool owned) {
    // Only an owned message is parented to the window; otherwise the prompter gets a null owner.
    prompter_->tell(owned ? this : nullptr, qs(text), qs(caption), icon);
}

bool MainWindow::ask_yes_no(std::string_view text, std::string_view caption) {
    return prompter_->ask_yes_no(this, qs(text), qs(caption));
}

bool MainWindow::confirm(std::string_view text, std::string_view caption) {
    return prompter_->confirm(this, qs(text), qs(caption));
}

Answer MainWindow::ask_yes_no_cancel(std::string_view text, std::string_view caption,
                                     MessageIcon icon) {
    return prompter_->ask_yes_no_cancel(this, qs(text), qs(caption), icon);
}

std::optional<std::string> MainWindow::choose_file(const FileDialogOptions& options) {
    const std::optional<QString> path = file_chooser_->choose(this, options);
    if (!path) return std::nullopt;
    // toStdString yields UTF-8, the encoding the shell uses for paths.
    return path->toStdString();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && shell_ != nullptr &&
        watched == status_parts_[kStatusFileName]) {
        // The error text starts as the format does, up to its first number.
        const QString error_prefix =
            QString::fromUtf8(kCommErrorFormat).section(QLatin1Char(' '), 0, 0);
        if (status_parts_[kStatusFileName]->text().startsWith(error_prefix)) {
            shell_->error_text_clicked();
            // Returning true consumes the double-click so the label does nothing further with it.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::set_status_text(int part, const std::string& text) {
    // Part numbers outside 0 to 3 are ignored rather than indexing past status_parts_.
    if (part < 0 || part >= 4) return;
    const QString t = QString::fromStdString(text);
    if (part == kStatusFileName) {
        file_part_text_ = t;
        // While a note is up, the new file-name text is only stored; the note timer's timeout
        // shows it.
        if (note_timer_.isActive()) return;  // shown when the note ends
    }
    status_parts_[part]->setText(t);
    // A new maker text can be wider than its part, so the file-name part is resized to make room.
    if (part == kStatusMaker) fit_last_part();
}

void MainWindow::fit_last_part() {
    if (last_part_width_ == 0) return;  // not laid out yet: showEvent fits it
    // "BUTTON TAG 9 M100 (816,56) 64×32" is about twice as wide as "By Ortolan".
    constexpr int kLeastFilePart = 160;
    // For example, with a file part of 300, a last part of 200 and a text wanting 260, the
    // overflow is 60 and the file part becomes 240. It never shrinks below 160, and a narrower
    // text gives it its full width back.
    const int overflow =
        std::max(0, status_parts_[kStatusMaker]->sizeHint().width() - last_part_width_);
    status_parts_[kStatusFileName]->setFixedWidth(
        std::max(kLeastFilePart, file_part_width_ - overflow));
}

void MainWindow::show_note(std::string_view text) {
    status_parts_[kStatusFileName]->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // start() restarts a running timer, so a second note gets its full time.
    note_timer_.start();
}

void MainWindow::render_page() {
    QtCanvas& c = page_->canvas();
    c.clear();
    if (shell_ != nullptr) shell_->paint(c);
    // The whole page is shown by the widget's own paint, so the area drawn here is discarded
    // rather than flushed later.
    c.take_dirty();
}

void MainWindow::repaint() {
    const bool numbers = shell_ != nullptr && shell_->number_display() != 0;
    // A flag left from the previous press would make this paint draw the page
    // again without the numbers just asked for.
    page_->set_numbers_shown(false);
    render_page();
    // repaint() paints at once, before the flag below is set, so this paint draws the image just
    // rendered.
    page_->repaint();
    // Tag and picture numbers last one paint: the next paint, for whatever
    // reason (a dialog uncovering the page, say), shows the page without them.
    page_->set_numbers_shown(numbers);
}

void MainWindow::close_window() {
    close();
}

Canvas& MainWindow::page_canvas() {
    return page_->canvas();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The bar puts a margin before its first part and a gap between parts, known
    // once it is laid out; the widths make up for them so each part ends at its edge.
    QStatusBar* bar = statusBar();
    // The position of part i's left edge in the status bar's coordinates.
    const auto left_of = [&](int i) { return status_parts_[i]->mapTo(bar, QPoint(0, 0)).x(); };
    const int margin = left_of(0);
    const int gap = left_of(1) - (margin + status_parts_[0]->width());
    // Starting one gap before the margin makes part 0's width edge minus margin. For example, with
    // margin 2, gap 3 and edge 100: end is −1, the width is 100 − 2 = 98, and part 0 covers 2 to
    // 100. The next part then starts at 103.
    int end = margin - gap;
    for (int i = 0; i < 3; ++i) {
        status_parts_[i]->setFixedWidth(kStatusPartRightEdges[i] - (end + gap));
        end = kStatusPartRightEdges[i];
    }
    // Activating the layout applies the new widths now, so the widths read below are the laid-out
    // ones.
    bar->layout()->activate();
    file_part_width_ = status_parts_[kStatusFileName]->width();
    last_part_width_ = status_parts_[kStatusMaker]->width();
    fit_last_part();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The shell can refuse the close, for example when the user cancels saving; the window then
    // stays open and the shell is not destroyed.
    if (shell_ != nullptr && !shell_->close_requested()) {
        event->ignore();
        return;
    }
    event->accept();
    finish();
}

// The keys that act on the page's selection in drawing mode.
std::optional<DesignKey> design_key(int qt_key) {
    switch (qt_key) {
        case Qt::Key_Left:
            return DesignKey::kLeft;
        case Qt::Key_Right:
            return DesignKey::kRight;
        case Qt::Key_Up:
            return DesignKey::kUp;
        case Qt::Key_Down:
            return DesignKey::kDown;
        case Qt::Key_Escape:
            return DesignKey::kEscape;
        default:
            return std::nullopt;
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const Key key = to_key(event->key());
    if (shell_ == nullptr) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Arrows and Escape first try the selection in drawing mode, but only when no mouse job runs
    // and the shell takes the key; otherwise they fall through.
    if (const std::optional<DesignKey> k = design_key(event->key());
        k && !shell_->mouse_editing().active() && shell_->design_key(*k))
        return;
    if (key != Key::kOther) {
        shell_->key_down(key);
        return;
    }
    // Escape ends a mouse job of the editors; otherwise it is a keypad's CLR.
    if (event->key() == Qt::Key_Escape && shell_->mouse_editing().active()) {
        shell_->key_down(Key::kEscape);
        return;
    }
    // Keys the shell does not take, including those giving 0, go to QMainWindow.
    if (!shell_->key_typed(typed_key(*event))) QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    // Only Shift is reported on release, so the shell can end a shift-held state; other releases
    // reach only Qt.
    if (to_key(event->key()) == Key::kShift && shell_ != nullptr) shell_->key_up(Key::kShift);
    QMainWindow::keyReleaseEvent(event);
}

void MainWindow::page_resized(const QSize& size) {
    if (shell_ != nullptr) shell_->set_page_area(size.width(), size.height());
}

void MainWindow::show_mouse_job(bool waiting, bool active) {
    // The cross cursor marks that a mouse job is waiting for its click.
    page_->setCursor(waiting ? Qt::CrossCursor : Qt::ArrowCursor);
    // While a job runs the page follows the mouse with no button held, too.
    page_->setMouseTracking(active);
}

PageWidget::PageWidget(MainWindow& window)
    : QWidget(&window), window_(window), image_(1, 1, QImage::Format_RGB32), canvas_(image_) {
    image_.fill(Qt::white);
    canvas_.set_beep([] { QApplication::beep(); });
    setFocusPolicy(Qt::StrongFocus);
    // Every paint covers its whole rectangle from the image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageWidget::resizeEvent(QResizeEvent*) {
    // The shell learns the new area even when the image keeps its size.
    window_.page_resized(size());
    if (image_.size() == size()) return;
    // The canvas's painter is ended before the image it paints on is replaced.
    canvas_.finish();
    image_ = QImage(size(), QImage::Format_RGB32);
    window_.repaint();
}

void PageWidget::paintEvent(QPaintEvent* event) {
    // The image still shows numbers from the last repaint, so it is rendered again without them
    // before drawing.
    if (numbers_shown_) {
        numbers_shown_ = false;
        window_.render_page();
        update();  // the whole page, not just the part this paint was asked for
    }
    // Ends any open painter on the image so that all drawing is in the image before it is copied.
    canvas_.finish();
    QPainter p(this);
    p.drawImage(event->rect(), image_, event->rect());
}

namespace {

PointerMods pointer_mods(const QMouseEvent& event) {
    return {.shift = event.modifiers().testFlag(Qt::ShiftModifier),
            .ctrl = event.modifiers().testFlag(Qt::ControlModifier)};
}

}  // namespace

void PageWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt keeps the mouse grabbed by this widget until the release, so a
    // momentary switch released outside the window is still released.
    const QPoint p = event->position().toPoint();
    // The shell draws its response into the canvas, and flush_canvas shows just that area.
    window_.shell().mouse_down(p.x(), p.y(), pointer_mods(*event));
    window_.flush_canvas();
}

void PageWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    window_.shell().mouse_move(p.x(), p.y(), pointer_mods(*event));
    window_.flush_canvas();
}

void PageWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    window_.shell().mouse_up(p.x(), p.y(), pointer_mods(*event));
    window_.flush_canvas();
}

void PageWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    window_.shell().mouse_double_click(p.x(), p.y());
    window_.flush_canvas();
}

void PageWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The shell decides from the click point whether drawing mode wants the menu; otherwise the
    // right click does nothing more.
    if (window_.shell().context_click(event->pos().x(), event->pos().y()))
        window_.show_context_menu(event->globalPos());
}

void MainWindow::put_clipboard(const std::string& items, const std::string& text) {
    // The clipboard takes ownership of the QMimeData, so it is created with new and not deleted
    // here.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kItemClipMime),
                  QByteArray(items.data(), static_cast<qsizetype>(items.size())));
    data->setText(qs(text));
    QApplication::clipboard()->setMimeData(data);
}

std::optional<std::string> MainWindow::clipboard_items() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString format = QString::fromLatin1(kItemClipMime);
    // Returns nothing when the clipboard is empty or holds no items in the program's format.
    if (data == nullptr || !data->hasFormat(format)) return std::nullopt;
    return data->data(format).toStdString();
}

}  // namespace kestrel
