// Helpers shared by the window tests.
#pragma once

#include "rtl/AnsiString.h"

#include <QString>
#include <QTest>
#include <QWidget>

#include <ostream>

// Failures show the text, not the bytes of the object.
inline void PrintTo(const AnsiString &s, std::ostream *os)
{
    *os << '"' << s.ToUtf8() << '"';
}

// Types any text, Cyrillic and emoji included, one key press per character (the toolkit's own
// helper takes only ASCII).
inline void TypeText(QWidget *widget, const QString &text)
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
