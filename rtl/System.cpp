/*
 * Runs the main block and turns an exception that escapes it into one line on standard error, a
 * call to the reporter if one is set, and exit code 1. Finalizers registered along the way run
 * last, after success and failure alike.
 */
#include "System.h"

#include "SysUtils.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

std::vector<std::function<void()>> &Finalizers()
{
    // Made on first use, so a static initializer in another source file can already register here.
    static std::vector<std::function<void()>> finalizers;
    return finalizers;
}

std::function<void(const AnsiString &)> &Reporter()
{
    static std::function<void(const AnsiString &)> reporter;
    return reporter;
}

void RunFinalizers()
{
    auto &finalizers = Finalizers();
    // Last registered runs first. Each leaves the list before its call, so a finalizer may add
    // another, which then runs next.
    while (!finalizers.empty()) {
        auto finalizer = std::move(finalizers.back());
        finalizers.pop_back();
        finalizer();
    }
}

// Standard error is a log of the error boxes: one line for each, its line breaks turned into blanks.
std::string OneLine(const AnsiString &text)
{
    std::string line = text.ToUtf8();
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        // A CR LF pair gives one blank, not two: "a\r\nb" becomes "a b".
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
            ++i;
        out += line[i] == '\r' || line[i] == '\n' ? ' ' : line[i];
    }
    return out;
}

} // namespace

void AddFinalizer(std::function<void()> finalizer)
{
    Finalizers().push_back(std::move(finalizer));
}

void SetErrorReporter(std::function<void(const AnsiString &)> reporter)
{
    Reporter() = std::move(reporter);
}

AnsiString UncaughtErrorText(const std::exception_ptr &error)
{
    // Rethrowing recovers the type. Exception does not derive from std::exception, so it needs its
    // own handler.
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return "Внутренняя ошибка программы: " + AnsiString::FromUtf8(e.what());
    } catch (...) {
        return "Внутренняя ошибка программы.";
    }
}

void ReportError(const std::exception_ptr &error)
{
    const AnsiString text = UncaughtErrorText(error);
    std::fprintf(stderr, "%s\n", OneLine(text).c_str());
    std::fflush(stderr);
    if (Reporter()) {
        try {
            Reporter()(text);
        } catch (...) {
            // The report itself failed; standard error already has it.
        }
    }
}

int RunMainBlock(const std::function<void()> &mainBlock)
{
    int exitCode = 0;
    try {
        mainBlock();
    } catch (...) {
        ReportError(std::current_exception());
        exitCode = 1;
    }
    RunFinalizers();
    return exitCode;
}
