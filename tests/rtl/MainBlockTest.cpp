// The frame of the program: exit code, the report of an error that nothing caught, finalization.
#include "rtl/SysUtils.h"
#include "rtl/System.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class rtlRunMainBlock : public ::testing::Test {
protected:
    void SetUp() override { SetErrorReporter(nullptr); }
    void TearDown() override { SetErrorReporter(nullptr); }

    // Registers three finalizers that log themselves, and a reporter that logs the text.
    void Instrument()
    {
        for (const char *name : {"first unit", "second unit", "third unit"})
            AddFinalizer([this, name] { log.push_back(name); });
        SetErrorReporter([this](const AnsiString &text) {
            reported.push_back(text);
            log.push_back("report");
        });
    }

    // Runs the block with standard error captured.
    int Run(const std::function<void()> &block)
    {
        ::testing::internal::CaptureStderr();
        const int code = RunMainBlock(block);
        stderrText = ::testing::internal::GetCapturedStderr();
        return code;
    }

    std::vector<std::string> log;
    std::vector<AnsiString> reported;
    std::string stderrText;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(rtlRunMainBlock, NormalEndReturnsZeroAfterFinalizersNewestFirst)
{
    Instrument();
    EXPECT_EQ(Run([this] { log.push_back("block"); }), 0);
    EXPECT_EQ(log, (Log{"block", "third unit", "second unit", "first unit"}));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(stderrText, "");

    // What was released is not released a second time.
    log.clear();
    EXPECT_EQ(Run([] {}), 0);
    EXPECT_EQ(log, Log{});
}

TEST_F(rtlRunMainBlock, UncaughtErrorIsReportedThenFinalizedWithCodeOne)
{
    const AnsiString ioMessage("Ошибка ввода-вывода 13 при записи файла «Мария_Кузнецова_-_9Б.txt»: отказано в доступе.");
    struct Case {
        const char *label;
        std::function<void()> block;
        // Text that the report must carry; empty only for an error that carries no text.
        AnsiString mustContain;
    };
    const Case cases[] = {
        {"input/output error", [&] { throw EInOutError(ioMessage, 13); }, ioMessage},
        {"other error of the library", [] { throw Exception(AnsiString("Сбой")); }, AnsiString("Сбой")},
        {"standard exception", [] { throw std::runtime_error("bad_alloc somewhere"); }, AnsiString("bad_alloc somewhere")},
        {"anything else", [] { throw 42; }, AnsiString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        reported.clear();
        Instrument();
        EXPECT_EQ(Run(c.block), 1);
        EXPECT_EQ(log, (Log{"report", "third unit", "second unit", "first unit"}));
        ASSERT_EQ(reported.size(), 1u);
        const AnsiString &text = reported[0];
        EXPECT_FALSE(text.IsEmpty());
        EXPECT_NE(text.Bytes().find(c.mustContain.Bytes()), std::string::npos) << text.ToUtf8();
        EXPECT_NE(stderrText.find(text.ToUtf8()), std::string::npos) << stderrText;
    }
    // The error of the library is reported in its own words, nothing added.
    EXPECT_EQ(UncaughtErrorText(std::make_exception_ptr(EInOutError(ioMessage, 13))), ioMessage);
}

TEST_F(rtlRunMainBlock, FailingReporterStillEndsWithCodeOne)
{
    Instrument();
    SetErrorReporter([](const AnsiString &) { throw std::runtime_error("no display"); });
    EXPECT_EQ(Run([] { throw EInOutError(AnsiString("Ошибка"), 28); }), 1);
    EXPECT_EQ(log, (Log{"third unit", "second unit", "first unit"}));
    EXPECT_NE(stderrText.find("Ошибка"), std::string::npos);
}

TEST_F(rtlRunMainBlock, WithoutReporterStandardErrorCarriesTheReport)
{
    EXPECT_EQ(Run([] { throw EInOutError(AnsiString("Ошибка ввода-вывода 28"), 28); }), 1);
    EXPECT_NE(stderrText.find("Ошибка ввода-вывода 28"), std::string::npos) << stderrText;
}

// Standard error is a log of what the error boxes said, also in a run that ends well: one line for
// each box, its line breaks turned into blanks; the box itself keeps its lines.
TEST_F(rtlRunMainBlock, StandardErrorHasOneLineForEachErrorBox)
{
    const AnsiString crlf = AnsiString::FromBytes("\r\n");
    const struct {
        const char *what;
        AnsiString text;
        std::string line;
    } cases[] = {
        {"CR LF between two sentences", "Ошибка ввода-вывода 28: нет места на диске." + crlf + "Программа попробует ещё раз.",
         "Ошибка ввода-вывода 28: нет места на диске. Программа попробует ещё раз."},
        {"a bare LF and a bare CR", AnsiString::FromBytes("a\nb\rc"), "a b c"},
        {"two line breaks in a row", "один" + crlf + crlf + "два", "один  два"},
        {"a line break at the end", "текст" + crlf, "текст "},
        {"one line already", "Ошибка", "Ошибка"},
    };
    Instrument();
    std::string expected;
    const int code = Run([&] {
        for (const auto &c : cases)
            ReportError(std::make_exception_ptr(Exception(c.text)));
    });
    EXPECT_EQ(code, 0);
    for (const auto &c : cases)
        expected += c.line + "\n";
    EXPECT_EQ(stderrText, expected);
    ASSERT_EQ(reported.size(), std::size(cases));
    for (size_t i = 0; i < reported.size(); ++i)
        EXPECT_EQ(reported[i].Bytes(), cases[i].text.Bytes()) << cases[i].what;
}
