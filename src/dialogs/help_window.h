// The help window: the manual (and the project's page) in a text browser inside
// the program, opened at the section of a help topic.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;
class QPushButton;

namespace kestrel {

class HelpWindow : public QDialog {
    Q_OBJECT
  public:
    // `directory` holds the help documents.
    explicit HelpWindow(QString directory, QWidget* parent = nullptr);

    // The manual at the section of `topic` (see HelpTopic; 0 = the contents).
    void show_topic(int topic);
    // The project's own page.
    void show_project_page();

    QTextBrowser* browser() const { return browser_; }
    // The section last shown ("topic5", "contents"), empty for the project page.
    const QString& anchor() const { return anchor_; }

  private:
    void show_document(const QString& file, const QString& anchor);

    QString directory_;
    QString anchor_;
    QTextBrowser* browser_;
};

// The help window of `owner` (made as its child on first use, so that it stays
// usable while `owner` is a modal dialog), shown and raised at `topic`.
HelpWindow* show_help(QWidget* owner, const QString& directory, int topic);
// The same window showing the project's own page.
HelpWindow* show_project_page(QWidget* owner, const QString& directory);

}  // namespace kestrel
