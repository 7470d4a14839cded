// Private to the component layer: the one place where the program's single-byte text and
// designer values turn into the toolkit's Unicode strings, colours and fonts.
#pragma once

#include "Classes.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

inline QString ToQString(const AnsiString &text)
{
    return QString::fromStdU16String(text.ToUtf16());
}

inline AnsiString FromQString(const QString &text)
{
    return AnsiString::FromUtf16(text.toStdU16String());
}

QColor ToQColor(TColor color);
QFont ToQFont(const TFont &font);
// Line breaks of the program's texts are CR LF; the toolkit wants LF.
QString ToDisplayText(const AnsiString &text);
// "&x" marks a mnemonic letter (shown underlined), "&&" a literal ampersand.
QString MnemonicToRichText(const QString &text);
// Installs the substitutes for the designer's font families that are not on this system.
void InstallFontSubstitutes();
