// Driving components in window tests as the pupil would, and reading what the toolkit shows.
#pragma once

#include "rtl/AnsiString.h"
#include "vcl/CheckLst.h"
#include "vcl/StdCtrls.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

// Failures show the text, not the bytes of the object.
inline void PrintTo(const AnsiString &s, std::ostream *os)
{
    *os << '"' << s.ToUtf8() << '"';
}
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// The toolkit widget a component owns, by its kind.
template <class W>
W *NativeAs(const TControl *control)
{
    W *widget = qobject_cast<W *>(control->Widget());
    EXPECT_NE(widget, nullptr) << control->Name().ToUtf8() << " is not drawn by the widget the test expects";
    return widget;
}
inline QLabel *Native(const TLabel *c) { return NativeAs<QLabel>(c); }
inline QLabel *Native(const TStaticText *c) { return NativeAs<QLabel>(c); }
inline QLineEdit *Native(const TEdit *c) { return NativeAs<QLineEdit>(c); }
inline QPushButton *Native(const TButton *c) { return NativeAs<QPushButton>(c); }
inline QRadioButton *Native(const TRadioButton *c) { return NativeAs<QRadioButton>(c); }
inline QComboBox *Native(const TComboBox *c) { return NativeAs<QComboBox>(c); }
inline QListWidget *Native(const TCheckListBox *c) { return NativeAs<QListWidget>(c); }
// The text field of a combo box, where typed text and completion show.
inline QLineEdit *EditOf(const TComboBox *c) { return Native(c)->lineEdit(); }

// Types any text, Cyrillic and emoji included, one key press per character (the toolkit's own
// helper takes only ASCII), to the widget that has the focus in that control.
inline void Type(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            one += text[++i];
        const QChar c = one[0];
        const Qt::Key key = c.unicode() < 128 && c.isLetterOrNumber() ? Qt::Key(c.toUpper().unicode())
                            : c == u' '                             ? Qt::Key_Space
                                                                    : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, one, Qt::NoModifier);
    }
}
inline void Type(const TControl *control, const QString &text)
{
    Type(control->Widget(), text);
}

// Picks an item from the combo box's open list, as a click in the list does.
inline void Choose(TComboBox *combo, int index)
{
    emit Native(combo)->activated(index);
}

// Pastes over the whole text of a field, line breaks and all, through the clipboard as Ctrl+V does.
inline void Paste(TEdit *edit, const QString &text)
{
    QLineEdit *line = Native(edit);
    QGuiApplication::clipboard()->setText(text);
    line->selectAll();
    line->paste();
}

// Where a control lies among its siblings: a higher number is drawn above a lower one.
inline int StackIndex(const TControl *control)
{
    const QWidget *widget = control->Widget();
    return static_cast<int>(widget->parentWidget()->children().indexOf(const_cast<QWidget *>(widget)));
}

// A name for a case in a table, from its description: "an unknown class" -> "AnUnknownClass".
inline std::string CaseName(const std::string &what)
{
    std::string name;
    bool startWord = true;
    for (unsigned char c : what) {
        if (!std::isalnum(c)) {
            startWord = true;
            continue;
        }
        name += startWord ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
        startWord = false;
    }
    return name;
}
