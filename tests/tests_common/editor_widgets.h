// The controls of a dialog by their ids ("id401"), as a user works them:
// typing into a field, choosing a list entry, clicking.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <string>
#include <vector>

namespace kestrel {

inline QString name_of(int id) {
    return QStringLiteral("id%1").arg(id);
}

template <typename W>
W* find(QWidget& dialog, int id) {
    auto* w = dialog.findChild<W*>(name_of(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// The text a control shows, whatever kind it is.
inline std::string shown(QWidget& dialog, int id) {
    QWidget* w = dialog.findChild<QWidget*>(name_of(id));
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    ADD_FAILURE() << "no control " << id;
    return {};
}

// Types into an edit field or a combo's edit field, or writes a text field.
inline void type(QWidget& dialog, int id, const char* utf8) {
    const QString text = QString::fromUtf8(utf8);
    QWidget* w = dialog.findChild<QWidget*>(name_of(id));
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->clear();
        QTest::keyClicks(e, text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->lineEdit()->clear();
        QTest::keyClicks(c->lineEdit(), text);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        t->setPlainText(text);
    } else {
        ADD_FAILURE() << "no text control " << id;
    }
}

// Picks a combo entry from its list.
inline void choose(QWidget& dialog, int id, const char* utf8) {
    auto* c = find<QComboBox>(dialog, id);
    const int index = c->findText(QString::fromUtf8(utf8));
    ASSERT_GE(index, 0) << utf8;
    c->setCurrentIndex(index);
}

inline void click(QWidget& dialog, int id) {
    auto* b = find<QAbstractButton>(dialog, id);
    ASSERT_NE(b, nullptr);
    b->click();
}

inline std::vector<std::string> items(QWidget& dialog, int id) {
    std::vector<std::string> out;
    auto* c = find<QComboBox>(dialog, id);
    for (int i = 0; c != nullptr && i < c->count(); ++i)
        out.push_back(c->itemText(i).toStdString());
    return out;
}

}  // namespace kestrel
