// Text-file output: what reaches the disk, under which name, and how an earlier file is replaced.
#include "rtl/TextFile.h"
#include "tests/rtl/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace testfiles;

namespace {

AnsiString NameOf(const fs::path &path) { return AnsiString::FromUtf8(path.string()); }

class TextFileTest : public ::testing::Test {
protected:
    // Writes one file through `body` (between Rewrite and CloseFile) and returns its bytes.
    std::string WriteThrough(const std::function<void(TextFile &)> &body, const std::string &name = "out.txt")
    {
        TextFile f;
        AssignFile(f, NameOf(dir / name));
        Rewrite(f);
        body(f);
        CloseFile(f);
        return ReadBytes(dir / name);
    }

    TempDir dir;
};

using TextFileWrite = TextFileTest;
using TextFileReplace = TextFileTest;
using TextFileErrors = TextFileTest;

} // namespace

TEST_F(TextFileWrite, StringsCharactersNumbersAndCrLf)
{
    const std::string bytes = WriteThrough([](TextFile &f) {
        Write(f, "Тест");
        Write(f, ' ');
        Write(f, AnsiString("ok"));
        Write(f, std::int64_t{-42});
        WriteLn(f);
        WriteLn(f);
        Write(f, std::int64_t{7}, 3);
        WriteLn(f);
    });
    EXPECT_EQ(bytes, "\xD2\xE5\xF1\xF2 ok-42\r\n\r\n  7\r\n");
}

TEST_F(TextFileWrite, FieldWidthAlignsRightAndNeverCuts)
{
    struct Case {
        const char *label;
        std::function<void(TextFile &)> write;
        const char *expected;
    };
    const Case cases[] = {
        {"one digit in five", [](TextFile &f) { Write(f, std::int64_t{7}, 5); }, "    7"},
        {"two digits in five", [](TextFile &f) { Write(f, std::int64_t{25}, 5); }, "   25"},
        {"number as wide as the field", [](TextFile &f) { Write(f, std::int64_t{12345}, 5); }, "12345"},
        {"wider number", [](TextFile &f) { Write(f, std::int64_t{1234567}, 3); }, "1234567"},
        {"negative number one short of the field", [](TextFile &f) { Write(f, std::int64_t{-123}, 5); }, " -123"},
        {"no width", [](TextFile &f) { Write(f, std::int64_t{5}, 0); }, "5"},
        {"text", [](TextFile &f) { Write(f, AnsiString("+"), 5); }, "    +"},
        {"Cyrillic text counts bytes", [](TextFile &f) { Write(f, AnsiString("Тест"), 6); }, "  \xD2\xE5\xF1\xF2"},
        {"wider text", [](TextFile &f) { Write(f, AnsiString("abcdef"), 3); }, "abcdef"},
        // A character with a width is a character in a field, as in the classic Write(f, c:5).
        {"character", [](TextFile &f) { Write(f, '+', 5); }, "    +"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WriteThrough(c.write), c.expected);
    }
}

TEST_F(TextFileWrite, Windows1251NameIsUtf8OnDisk)
{
    WriteThrough([](TextFile &f) { Write(f, "x"); }, "Мария_-_9Б.txt");
    const std::vector<std::string> names = ListNames(dir.Path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F_-_9\xD0\x91.txt"); // Мария_-_9Б.txt in UTF-8
    EXPECT_EQ(ReadBytes(dir / "Мария_-_9Б.txt"), "x");
}

TEST_F(TextFileWrite, NewFileGetsTheModeOfAnyNewFile)
{
    struct UmaskGuard {
        mode_t saved = ::umask(022);
        ~UmaskGuard() { ::umask(saved); }
    } guard;
    WriteThrough([](TextFile &f) { Write(f, "x"); });
    EXPECT_EQ(ModeOf(dir / "out.txt"), 0644u);
}

TEST_F(TextFileReplace, EarlierFileStaysIntactUntilClose)
{
    WriteBytes(dir / "out.txt", "an earlier and much longer file\r\n");
    TextFile f;
    AssignFile(f, NameOf(dir / "out.txt"));
    Rewrite(f);
    Write(f, "new");
    WriteLn(f);
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "an earlier and much longer file\r\n");
    CloseFile(f);
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "new\r\n");
    EXPECT_EQ(ListNames(dir.Path()), std::vector<std::string>{"out.txt"});
}

TEST_F(TextFileReplace, AbandonedWriteLeavesEarlierFileAndNoTemporary)
{
    WriteBytes(dir / "out.txt", "earlier\r\n");
    {
        TextFile f;
        AssignFile(f, NameOf(dir / "out.txt"));
        Rewrite(f);
        Write(f, "half a fi");
    }
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "earlier\r\n");
    EXPECT_EQ(ListNames(dir.Path()), std::vector<std::string>{"out.txt"});
}

TEST_F(TextFileReplace, SymbolicLinkIsReplacedAndItsTargetUntouched)
{
    fs::create_directory(dir / "elsewhere");
    WriteBytes(dir / "elsewhere" / "real.txt", "keep me");
    fs::create_symlink("elsewhere/real.txt", dir / "out.txt");

    EXPECT_EQ(WriteThrough([](TextFile &f) { Write(f, "new"); }), "new");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out.txt")));
    EXPECT_EQ(ReadBytes(dir / "elsewhere" / "real.txt"), "keep me");
}

TEST_F(TextFileErrors, MessageNamesTheFileAndTheReasonInRussian)
{
    const AnsiString name = NameOf(dir / "нет такой папки" / "Мария.txt");
    TextFile f;
    AssignFile(f, name);
    try {
        Rewrite(f);
        FAIL() << "Rewrite into a missing folder succeeded";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        const std::string message = e.Message().Bytes();
        EXPECT_NE(message.find(name.Bytes()), std::string::npos) << e.Message().ToUtf8();
        EXPECT_NE(message.find(AnsiString("Ошибка ввода-вывода").Bytes()), std::string::npos) << e.Message().ToUtf8();
        EXPECT_NE(message.find(AnsiString("папка не найдена").Bytes()), std::string::npos) << e.Message().ToUtf8();
    }
    EXPECT_FALSE(fs::exists(dir / "нет такой папки"));
}

// Statements in the wrong order fail with the classic codes instead of doing harm.
TEST_F(TextFileErrors, StatementsOnAFileThatIsNotOpenFail)
{
    const AnsiString name = NameOf(dir / "out.txt");
    struct Case {
        const char *label;
        std::function<void(TextFile &)> steps;
        int code;
    };
    const Case cases[] = {
        {"rewrite without a name", [](TextFile &f) { Rewrite(f); }, 102},
        {"write before rewrite", [&](TextFile &f) { AssignFile(f, name); Write(f, "x"); }, 103},
        {"line end before rewrite", [&](TextFile &f) { AssignFile(f, name); WriteLn(f); }, 103},
        {"write after close",
         [&](TextFile &f) { AssignFile(f, name); Rewrite(f); CloseFile(f); Write(f, std::int64_t{1}, 5); }, 103},
        {"close twice", [&](TextFile &f) { AssignFile(f, name); Rewrite(f); CloseFile(f); CloseFile(f); }, 103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TextFile f;
        try {
            c.steps(f);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_FALSE(e.Message().IsEmpty());
        }
    }
}
