// Private to the component layer: the one place where the program's single-byte text and
// designer values turn into the toolkit's Unicode strings, colours and fonts.
#pragma once

#include "Classes.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QKeyEvent;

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
// The font a widget given ToQFont(font) draws with: resolved against the application's.
QFont WidgetFont(const TFont &font);
// Has the toolkit find and load that font, shaping and drawing `text` with it aside (and so loading
// the fallbacks its characters need and rendering their glyphs), so that a widget's first use of
// it costs little.
void PrepareFont(const TFont &font, const QString &text);
// Line breaks of the program's texts are CR LF; the toolkit wants LF.
QString ToDisplayText(const AnsiString &text);
// "&x" marks a mnemonic letter (shown underlined), "&&" a literal ampersand.
QString MnemonicToRichText(const QString &text);
// Installs the substitutes for the designer's font families that are not on this system.
void InstallFontSubstitutes();
// The application's default font is the platform theme's, often a generic name (fontconfig's
// "Sans Serif") whose face the toolkit finds only by sorting every installed font, which costs
// tens of milliseconds where thousands are installed, and loading that face besides. Nothing of
// the first paint is drawn in it, yet each edit field lays out its empty text in it as it is made. From
// DeferDefaultFont() until RestoreDefaultFont() the default font is the designer's default with
// its installed family, which the fields are drawn in anyway; every control sets its own font,
// so no control is drawn otherwise, and the boxes (which use the default) restore it first.
void DeferDefaultFont();
void RestoreDefaultFont();

// Whether a key press comes from the auto-repeat of a key held down, which boxes and buttons do
// not act on. The toolkit flags most repeats. On X11 each repeat is a release and a press at one
// and the same instant; under load the toolkit can miss the pair and pass both on unflagged, so a
// press at the very time of the same key's last release is taken for a repeat too.
bool IsKeyRepeat(const QKeyEvent *press);
// Starts noting the keys' releases for IsKeyRepeat; call before the first key can matter.
void WatchKeyReleases();
