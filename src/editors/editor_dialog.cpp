/*
 * Builds an editor dialog from the control list of an editor model seen through EditorForm, which
 * FormOver adapts for the tag and picture editor models. Texts move both ways. show_texts copies
 * the model's texts into the widgets with showing_ set so combo signals do not echo them back, and
 * typed sends each user edit to the model and refreshes the labels. press and check first hand
 * every field's text to the model, then act on its EditorAnswer. act shows messages, asks
 * questions and feeds the reply back, then emits stored, refreshes the widgets, and closes or
 * opens help depending on the outcome.
 */
#include "editors/editor_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/editor_model.h"
#include "runtime/picture_editor_model.h"
#include "runtime/tag_editor_model.h"
#include "shell/dialogs.h"
#include "widgets/dialog_controls.h"
#include "widgets/prompter.h"
#include "widgets/qt_text.h"

namespace kestrel {

// What the dialog asks of an editor model; both models answer it.
class EditorForm {
  public:
    virtual ~EditorForm() = default;
    virtual DialogId dialog() const = 0;
    virtual std::string_view title() const = 0;
    virtual HelpTopic help_topic() const = 0;
    virtual std::span<const EditorControlInfo> controls() const = 0;
    virtual std::span<const std::string_view> areas() const = 0;
    virtual void open() = 0;
    virtual const ControlTexts& texts() const = 0;
    virtual void set_text(int id, std::string text) = 0;
    virtual EditorAnswer set_checked(int id, bool on) = 0;
    virtual EditorAnswer press(int id) = 0;
    virtual EditorAnswer reply(EditorReply r) = 0;
};

namespace {

// Forwards each EditorForm call to a model held by value; the dialog id is kept beside it because
// the constructor supplies it.
template <typename Model>
class FormOver : public EditorForm {
  public:
    // Any extra arguments go straight to Model's constructor, so the model is built in place.
    template <typename... Args>
    FormOver(DialogId dialog, Args&&... args)
        : dialog_(dialog), model_(std::forward<Args>(args)...) {}
    DialogId dialog() const override { return dialog_; }
    std::string_view title() const override { return model_.title(); }
    HelpTopic help_topic() const override { return model_.help_topic(); }
    std::span<const EditorControlInfo> controls() const override { return model_.controls(); }
    std::span<const std::string_view> areas() const override { return model_.areas(); }
    void open() override { model_.open(); }
    const ControlTexts& texts() const override { return model_.texts(); }
    void set_text(int id, std::string text) override { model_.set_text(id, std::move(text)); }
    EditorAnswer set_checked(int id, bool on) override {
        // Checked at compile time: a model without set_checked answers a default-constructed
        // EditorAnswer.
        if constexpr (requires { model_.set_checked(id, on); }) return model_.set_checked(id, on);
        return {};
    }
    EditorAnswer press(int id) override { return model_.press(id); }
    EditorAnswer reply(EditorReply r) override { return model_.reply(r); }

  private:
    DialogId dialog_;
    Model model_;
};

// Device numbers are hexadecimal and shown in capitals: typed letters become capitals.
class UpperCase : public QValidator {
  public:
    using QValidator::QValidator;
    // Upper-cases in place and accepts any text; the length is still bounded by the field's
    // setMaxLength.
    State validate(QString& input, int& /*pos*/) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// How many characters an edit field takes: the characters the editor reads.
int field_chars(DialogId dialog, int id) {
    // 0 means no length limit and the field keeps its default width.
    switch (id) {
        case kIdTagNo:
        case kIdCharCount:
            return 2;
        case kIdX:
        case kIdY:
        case kIdX2:
        case kIdY2:
            return 8;
        case kIdCommentNo:
            return 4;
        case kIdInDevNo:
        case kIdOutDevNo:
            return 6;
        case kIdTime:
            // The set value of a numeric-setting button has room for "-32768".
            return dialog == DialogId::kNumericSetEditor ? 6 : 2;
        case kIdPageNo:
            return 3;
        default:
            return 0;
    }
}

// The models keep line breaks as CR LF; the text widget as LF.
QString lf_lines(const std::string& crlf) {
    // "a\r\nb" becomes "a\nb"; the text widget's plain text is what give_texts sends back.
    return qs(crlf).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The Japanese UI font of the editors.
QFont editor_font() {
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPointSize(10);
    return f;
}

// The width of the "+" and "-" buttons, the padding added to a button's text width in area 0, and
// the visible line count of a multi-line field.
constexpr int kStepButtonWidth = 28;
constexpr int kButtonMargin = 28;
constexpr int kCommentLines = 3;

}  // namespace

// A tag editor: the dialog id comes from tag_editor_dialog(editor), and the model is built from
// doc and editor.
EditorDialog::EditorDialog(ScreenDocument& doc, TagEditor editor, Prompter& prompter,
                           HelpRequest help, QWidget* parent)
    : EditorDialog(
          std::make_unique<FormOver<TagEditorModel>>(tag_editor_dialog(editor), doc, editor),
          prompter, std::move(help), parent) {}

EditorDialog::EditorDialog(ScreenDocument& doc, Prompter& prompter, HelpRequest help,
                           QWidget* parent)
    : EditorDialog(std::make_unique<FormOver<PictureEditorModel>>(DialogId::kPictureEditor, doc),
                   prompter, std::move(help), parent) {}

// build needs the form's control list, and open runs before show_texts so the widgets show the
// opened model's texts. The size is fixed last, once the combos have sized themselves to their
// contents.
EditorDialog::EditorDialog(std::unique_ptr<EditorForm> form, Prompter& prompter, HelpRequest help,
                           QWidget* parent)
    : QDialog(parent), form_(std::move(form)), prompter_(prompter), help_(std::move(help)) {
    setObjectName(dialog_name(form_->dialog()));
    setWindowTitle(qs(form_->title()));
    setFont(editor_font());
    build();
    form_->open();
    show_texts();
    setFixedSize(sizeHint());
}

EditorDialog::~EditorDialog() = default;

// nullptr when no control has that id.
QWidget* EditorDialog::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void EditorDialog::build() {
    // showing_ stays true while building: adding the first item to an empty combo changes its
    // current text, which must not reach the model as typing.
    const QScopedValueRollback<bool> building(showing_, true);
    const QFontMetrics metrics(font());
    const DialogId dialog = form_->dialog();
    // One grid per area; an area with an empty title gets no group box around it.
    const std::span<const std::string_view> areas = form_->areas();
    std::vector<QGridLayout*> grids;
    auto* layout = new QVBoxLayout(this);
    for (const std::string_view title : areas) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        if (title.empty()) {
            layout->addLayout(grid);
        } else {
            auto* box = new QGroupBox(qs(title));
            box->setLayout(grid);
            layout->addWidget(box);
        }
        grids.push_back(grid);
    }

    // Reading order: area, row, column; the tab order follows it.
    std::vector<EditorControlInfo> order(form_->controls().begin(), form_->controls().end());
    // Stable, so controls sharing an area, row and column keep the model's list order.
    std::ranges::stable_sort(order, [](const EditorControlInfo& a, const EditorControlInfo& b) {
        return std::tie(a.area, a.row, a.column) < std::tie(b.area, b.row, b.column);
    });
    QWidget* previous = nullptr;
    std::vector<bool> fields(grids.size(), false);
    for (const EditorControlInfo& c : order) {
        // An area number past the last grid puts the control into the last grid.
        const std::size_t area =
            std::min<std::size_t>(static_cast<std::size_t>(c.area), grids.size() - 1);
        QGridLayout* grid = grids[area];
        const QString text = qs(c.label);
        QWidget* widget = nullptr;
        int column = c.column;
        switch (c.kind) {
            case ControlKind::kEdit: {
                auto* edit = new QLineEdit;
                // The field is at least three digit widths plus 16 wide, so a two-character field
                // is as wide as a three-character one.
                if (const int chars = field_chars(dialog, c.id); chars > 0) {
                    edit->setMaxLength(chars);
                    edit->setFixedWidth(
                        metrics.horizontalAdvance(QLatin1Char('0')) * std::max(chars, 3) + 16);
                }
                if (c.id == kIdTagNo) edit->setAlignment(Qt::AlignRight);
                if (c.id == kIdInDevNo || c.id == kIdOutDevNo)
                    edit->setValidator(new UpperCase(edit));
                // textEdited fires only for user edits, not for setText, so show_texts never feeds
                // back into the model here.
                connect(edit, &QLineEdit::textEdited, this,
                        [this, id = c.id](const QString& t) { typed(id, t); });
                widget = edit;
                break;
            }
            case ControlKind::kMultiLineEdit: {
                auto* edit = new QPlainTextEdit;
                // Tab moves to the next control instead of inserting a tab character.
                edit->setTabChangesFocus(true);
                edit->setFixedHeight(metrics.lineSpacing() * kCommentLines + 12);
                widget = edit;
                break;
            }
            case ControlKind::kCombo: {
                auto* combo = new QComboBox;
                combo->setEditable(true);
                // Typed text is not added to the drop-down list.
                combo->setInsertPolicy(QComboBox::NoInsert);
                for (const std::string& item : form_->texts().items(c.id))
                    combo->addItem(qs(item));
                combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
                combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                // Typed or picked from the list; not when the dialog shows the model's text.
                connect(combo, &QComboBox::currentTextChanged, this,
                        [this, id = c.id](const QString& t) {
                            if (!showing_) typed(id, t);
                        });
                widget = combo;
                break;
            }
            case ControlKind::kCheckBox: {
                auto* box = new QCheckBox(text);
                connect(box, &QCheckBox::clicked, this,
                        [this, id = c.id](bool on) { check(id, on); });
                widget = box;
                break;
            }
            case ControlKind::kLabel: {
                auto* label = new QLabel;
                // A long text must not widen the fixed dialog: it is cut, whole in the tip.
                label->setMinimumWidth(1);
                label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                widget = label;
                break;
            }
            case ControlKind::kButton: {
                auto* button = make_button(c.id, "");
                button->setText(text);
                // "+" and "-" get a narrow fixed width, and other buttons in area 0 are as wide as
                // their text. Buttons elsewhere fill their cell.
                if (text == QStringLiteral("+") || text == QStringLiteral("-"))
                    button->setFixedWidth(kStepButtonWidth);
                else if (c.area == 0)
                    button->setFixedWidth(metrics.horizontalAdvance(text) + kButtonMargin);
                connect(button, &QPushButton::clicked, this, [this, id = c.id] { press(id); });
                widget = button;
                break;
            }
        }
        widget->setObjectName(control_name(c.id));
        // Edits, combos and multi-line fields get a separate label in the given column, which
        // moves the widget one column right; a check box carries its own text.
        const bool labelled = (c.kind == ControlKind::kEdit || c.kind == ControlKind::kCombo ||
                               c.kind == ControlKind::kMultiLineEdit) &&
                              !c.label.empty();
        if (labelled) {
            auto* label = new QLabel(text);
            // The buddy lets the label's mnemonic move focus to the field.
            label->setBuddy(widget);
            grid->addWidget(label, c.row, column,
                            c.kind == ControlKind::kMultiLineEdit ? Qt::AlignTop : Qt::Alignment{});
            ++column;
        }
        const bool fills = c.kind == ControlKind::kMultiLineEdit ||
                           c.kind == ControlKind::kButton || c.kind == ControlKind::kLabel;
        // Multi-line fields, buttons and labels fill their cells; every other control sits at its
        // natural width on the left.
        grid->addWidget(widget, c.row, column, 1, c.span, fills ? Qt::Alignment{} : Qt::AlignLeft);
        // An area counts as having fields once it holds any control that is not a button; only
        // such areas get the trailing stretch column below.
        if (c.kind != ControlKind::kButton) fields[area] = true;
        controls_[c.id] = widget;
        // The tab order is chained in the sorted reading order.
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
    // Fields keep their own widths, packed to the left; a row of buttons fills its row.
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (fields[i]) grids[i]->setColumnStretch(grids[i]->columnCount(), 1);
}

// Check boxes and labels are not sent; checks reach the model only through set_checked.
void EditorDialog::give_texts() {
    for (const auto& [id, widget] : controls_) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            form_->set_text(id, edit->text().toStdString());
        else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            form_->set_text(id, text->toPlainText().toStdString());
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            form_->set_text(id, combo->currentText().toStdString());
    }
}

// Each widget is set only when its text differs, which leaves the cursor alone in unchanged
// fields.
void EditorDialog::show_texts() {
    const QScopedValueRollback<bool> showing(showing_, true);
    const ControlTexts& texts = form_->texts();
    for (const auto& [id, widget] : controls_) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            const QString t = qs(texts.text(id));
            if (edit->text() != t) edit->setText(t);
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
            const QString t = lf_lines(texts.text(id));
            if (text->toPlainText() != t) text->setPlainText(t);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            const QString t = qs(texts.text(id));
            if (combo->currentText() != t) {
                // A text found in the list is selected first; setEditText then shows the text even
                // when it is not a list item.
                const int index = combo->findText(t, Qt::MatchExactly);
                if (index >= 0) combo->setCurrentIndex(index);
                combo->setEditText(t);
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            box->setChecked(texts.checked(id));
        }
    }
    show_labels();
}

// The tooltip carries the whole text, because a label may be cut to keep the dialog's fixed width.
void EditorDialog::show_labels() {
    for (const auto& [id, widget] : controls_) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString t = qs(form_->texts().text(id));
            label->setText(t);
            label->setToolTip(t);
        }
    }
}

void EditorDialog::typed(int id, const QString& text) {
    // The labels follow what is typed, before any button reads the fields.
    form_->set_text(id, text.toStdString());
    show_labels();
}

// Every field goes to the model before the press, so the model reads what is on screen. The
// optional after_press_ callback runs before the answer is acted on.
void EditorDialog::press(int id) {
    give_texts();
    const EditorAnswer answer = form_->press(id);
    if (after_press_) after_press_();
    act(answer);
}

void EditorDialog::check(int id, bool on) {
    give_texts();
    act(form_->set_checked(id, on));
}

// A message is shown before any question. When there is a question, only the answer to the reply
// is acted on, recursively, and this answer's stored flag and outcome are ignored.
void EditorDialog::act(const EditorAnswer& answer) {
    if (!answer.message.empty()) {
        prompter_.tell(this, qs(answer.message), QStringLiteral("Kestrel"), MessageIcon::kWarning);
    }
    if (!answer.question.empty()) {
        const QString caption = QStringLiteral("Kestrel");
        // Without cancel, a refused confirmation replies No. With cancel, any answer other than
        // Yes or No replies Cancel.
        EditorReply reply = EditorReply::kNo;
        if (answer.with_cancel) {
            const Answer a = prompter_.ask_yes_no_cancel(this, qs(answer.question), caption,
                                                         MessageIcon::kQuestion);
            reply = a == Answer::kYes  ? EditorReply::kYes
                    : a == Answer::kNo ? EditorReply::kNo
                                       : EditorReply::kCancel;
        } else if (prompter_.confirm(this, qs(answer.question), caption)) {
            reply = EditorReply::kYes;
        }
        act(form_->reply(reply));
        return;
    }
    // stored is emitted before the widgets are refreshed from the model.
    if (answer.stored) emit stored();
    show_texts();
    switch (answer.outcome) {
        case EditorOutcome::kStay:
            break;
        case EditorOutcome::kClose:
        // Handing over closes the dialog just as a close does.
        case EditorOutcome::kHandOver:
            accept();
            break;
        case EditorOutcome::kHelp:
            // Help is asked for only when a help callback was given.
            if (help_) help_(form_->help_topic());
            break;
    }
}

}  // namespace kestrel
