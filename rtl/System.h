// The frame every program runs in: its main block, the report of an error that nothing caught,
// and the finalization of the units on the way out.
#pragma once

#include "AnsiString.h"

#include <exception>
#include <functional>

// Runs the main block. An exception that leaves it is reported (the installed reporter, and
// standard error) and the process ends with exit code 1; otherwise the code is 0. The units'
// finalizers run in either case, newest first, before the code is returned.
int RunMainBlock(const std::function<void()> &mainBlock);

// A unit registers what it must release at the end of the program.
void AddFinalizer(std::function<void()> finalizer);

// The window layer installs a reporter that shows a modal error box; without one, only
// standard error carries the report.
void SetErrorReporter(std::function<void(const AnsiString &text)> reporter);

// Tells of an error that the program goes on after: in the installed reporter's box, or on
// standard error without one.
void ReportError(const AnsiString &text);

// What the report says for an exception: exported so that tests can check the wording.
AnsiString UncaughtErrorText(const std::exception_ptr &error);
