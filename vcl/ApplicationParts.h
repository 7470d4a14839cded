// Private to the component layer: the pieces of the application's start-up and message loop,
// each in a file of its own.
#pragma once

#include <functional>
#include <string>

// Toolkit.cpp: the executable's file name, and the toolkit started with that name as its only
// argument. Without a display the toolkit would abort with a list of its plugins; instead the
// pupil reads one plain line and the process ends with code 2.
std::string ExecutableName();
void StartToolkit(std::string &programName);

// Translations.cpp: the toolkit's own texts (the edit field's menu, the buttons of boxes) in Russian.
void InstallRussianTranslations();

// CaretRest.cpp: the caret stops blinking after a while without input.
void RestCaretWhenIdle();

// StopSignals.cpp: being asked to stop (SIGTERM, SIGHUP, SIGINT) calls `close` from the message
// loop, as the close box of the main window would.
void CloseOnStopSignals(std::function<void()> close);
