// The colours of the pupils' table, for the window and the page alike.
#pragma once

#include "table/columns.h"

#include <QColor>

namespace report {

// The text's colour; invalid for the usual one.
inline QColor toneForeground(Tone tone)
{
    switch (tone) {
    case Tone::Right: return QColor(0x2e, 0x7d, 0x32);
    case Tone::Wrong:
    case Tone::Warning: return QColor(0xc6, 0x28, 0x28);
    case Tone::Working: return QColor(0x15, 0x65, 0xc0);
    case Tone::Missing: return QColor(0x80, 0x80, 0x80);
    case Tone::Plain:
    case Tone::Marked: break;
    }
    return {};
}

// The cell's background; invalid for none.
inline QColor toneBackground(Tone tone)
{
    switch (tone) {
    case Tone::Right: return QColor(0xe3, 0xf2, 0xe3);
    case Tone::Wrong: return QColor(0xfb, 0xe4, 0xe4);
    case Tone::Marked: return QColor(0xff, 0xf3, 0xc4);
    case Tone::Plain:
    case Tone::Working:
    case Tone::Missing:
    case Tone::Warning: break;
    }
    return {};
}

} // namespace report
