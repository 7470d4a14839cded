#include "System.h"

#include "SysUtils.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace {

std::vector<std::function<void()>> &Finalizers()
{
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
    while (!finalizers.empty()) {
        auto finalizer = std::move(finalizers.back());
        finalizers.pop_back();
        finalizer();
    }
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
    std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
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
