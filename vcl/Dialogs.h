// Message boxes.
#pragma once

#include "rtl/AnsiString.h"

#include <functional>

// Goes to the installed sink. The application installs a modal box captioned with its title,
// centred on the screen, with one OK button; it returns when the pupil has closed it.
void ShowMessage(const AnsiString &text);

// Where ShowMessage goes; window tests install a sink that records the text and returns at once.
using TMessageSink = std::function<void(const AnsiString &text)>;
TMessageSink SetMessageSink(TMessageSink sink); // returns the sink it replaces

enum class TBoxIcon { None, Error };

// The frame the window manager puts round a window, in pixels.
struct TFrameMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A modal box with the text and one OK button, centred on the screen by its outer size: as if
// framed like `frame` until the window manager has framed it. Returns when it is closed.
void ShowModalBox(TBoxIcon icon, const AnsiString &title, const AnsiString &text, const TFrameMargins &frame);
