// Message boxes.
#pragma once

#include "rtl/AnsiString.h"

#include <functional>

// A modal box with the text and one OK button, centred on the screen, captioned with the
// application's title. Returns when the pupil has closed it.
void ShowMessage(const AnsiString &text);

// Where ShowMessage goes; window tests install a sink that records the text and returns at once.
using TMessageSink = std::function<void(const AnsiString &text)>;
TMessageSink SetMessageSink(TMessageSink sink); // returns the sink it replaces
void InstallDefaultMessageSink();

// The modal error box of the run-time library's report of an uncaught error.
void ShowErrorBox(const AnsiString &text);
