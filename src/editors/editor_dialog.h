// The tag editors and the picture editor as modal dialogs: one thin QDialog
// that lays out the controls an editor model lists, moves texts between the
// widgets and the model, and acts on the model's answers.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>

#include "screen/tag_types.h"
#include "widgets/dialog_controls.h"

namespace kestrel {

class Prompter;
struct ScreenDocument;

// An editor model as the dialog sees it (defined with the dialog).
class EditorForm;
struct EditorAnswer;

class EditorDialog : public QDialog {
    Q_OBJECT
  public:
    // Each opens its model (which picks the slot the editing state asks for)
    // and shows its texts; every control is named "id<n>" by its control id.
    // A tag editor (kBitIo, kNumericIo, kCharIo or kNumericSet) over the tag work copy.
    EditorDialog(ScreenDocument& doc, TagEditor editor, Prompter& prompter, HelpRequest help,
                 QWidget* parent = nullptr);
    // The picture editor over the picture work copy.
    EditorDialog(ScreenDocument& doc, Prompter& prompter, HelpRequest help,
                 QWidget* parent = nullptr);
    ~EditorDialog() override;

    // The widget of a control id, or nullptr.
    QWidget* control(int id) const;
    // Called after each button has done its work: what it stored (登録, 閉じる,
    // 前 and 次 store) becomes one undo step.
    void set_after_press(std::function<void()> after) { after_press_ = std::move(after); }

  signals:
    // A tag or picture went into the document (登録, 前, 次, 閉じる): the page
    // shows it while the editor stays open.
    void stored();

  private:
    EditorDialog(std::unique_ptr<EditorForm> form, Prompter& prompter, HelpRequest help,
                 QWidget* parent);
    void build();
    void press(int id);
    void check(int id, bool on);
    void act(const EditorAnswer& answer);
    // Widgets to model, and back.
    void give_texts();
    void show_texts();
    void show_labels();
    // The user typed into or chose in a field: the model learns it at once.
    void typed(int id, const QString& text);

    std::unique_ptr<EditorForm> form_;
    Prompter& prompter_;
    HelpRequest help_;
    std::map<int, QWidget*> controls_;
    std::function<void()> after_press_;
    bool showing_ = false;  // the widgets are being filled from the model
};

}  // namespace kestrel
