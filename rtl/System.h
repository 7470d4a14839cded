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

// Reports an error the way an uncaught one is reported (standard error and the installed
// reporter) without ending anything: for errors caught where events enter the program.
// Standard error gets the text as one line, its line breaks turned into blanks.
void ReportError(const std::exception_ptr &error);

// What the report says for an exception: exported so that tests can check the wording.
AnsiString UncaughtErrorText(const std::exception_ptr &error);
