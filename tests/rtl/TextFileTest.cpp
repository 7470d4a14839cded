// Text-file output: what reaches the disk, under which name, and how an earlier file is replaced.
#include "rtl/TextFile.h"
#include "tests/rtl/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace testfiles;

namespace {

// Runs the classic file statements against real files in a temporary folder and judges them by
// what the file system holds afterwards: raw bytes, names, mode, group and links. The usual path
// is AssignFile, Rewrite, some writes, then CloseFile, and the order matters, because text reaches
// the final name at CloseFile and not before. Failures surface as EInOutError, whose code is
// either an errno value or one of the classic numbers 102 and 103. Text is compared as
// Windows-1251 bytes, while paths and failure notes use UTF-8.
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
        // The close has to come before the read: until then the name still shows the earlier file
        // or nothing at all. If `body` or a statement throws, the exception passes through to the
        // caller and no bytes are returned.
        CloseFile(f);
        return ReadBytes(dir / name);
    }

    // GoogleTest builds a new fixture object for each test, so tests can share the name out.txt.
    // Within one test the folder persists, and a second WriteThrough under the same name replaces
    // the first result.
    TempDir dir;
};

using TextFileWrite = TextFileTest;
using TextFileReplace = TextFileTest;
using TextFileNew = TextFileTest;
using TextFileErrors = TextFileTest;

// Looking at single bytes is enough here. In UTF-8 the bytes of a Cyrillic letter are all 0x80 or
// above, so none of them can pass for an ASCII letter.
bool HasLatinLetter(const std::string &utf8)
{
    return std::any_of(utf8.begin(), utf8.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Takes UTF-16 because there a Cyrillic letter is one unit between U+0400 and U+04FF, whereas in
// UTF-8 it is spread over two bytes.
bool HasCyrillicLetter(const std::u16string &text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'\u0400' && c <= u'\u04FF'; });
}

// The umask belongs to the whole process, and umask() returns the old value while setting the new
// one. Restoring it in the destructor also covers a test that an ASSERT leaves early, so later
// tests don't inherit the mask.
struct UmaskGuard {
    explicit UmaskGuard(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskGuard() { ::umask(saved); }
    mode_t saved;
};

// Opens `path` with `open`, writes `text` and closes; returns 0 or the failed statement's code.
int WriteStatus(const fs::path &path, void (*open)(TextFile &), const char *text)
{
    // Zero means that the close succeeded too, since each statement sits inside the try.
    // Exceptions of other types are not turned into a code and reach the test itself.
    try {
        TextFile f;
        AssignFile(f, NameOf(path));
        open(f);
        Write(f, text);
        CloseFile(f);
        return 0;
    } catch (const EInOutError &e) {
        return e.ErrorCode();
    }
}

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
    // The four letters of "Тест" are one byte each in Windows-1251. Nothing separates "ok" from
    // -42, the second WriteLn yields an empty line, and 7 in a field of three gets two blanks.
    EXPECT_EQ(bytes, "\xD2\xE5\xF1\xF2 ok-42\r\n\r\n  7\r\n");
}

TEST_F(TextFileWrite, FieldWidthAlignsRightAndNeverCuts)
{
    struct Case {
        const char *label;
        std::function<void(TextFile &)> write;
        const char *expected;
    };
    // The width is a minimum: blanks fill the left side up to it, and a longer value is written
    // whole. The minus sign takes a place, so -123 is four characters and gets one blank in five.
    // "Тест" in a field of six gets two blanks because it counts as four bytes; its eight UTF-8
    // bytes would leave no room for padding.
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
        // The cases share out.txt, so each one after the first also replaces the previous result.
        // Exact equality would expose leftovers, such as the tail of "1234567" behind the shorter
        // " -123".
        EXPECT_EQ(WriteThrough(c.write), c.expected);
    }
}

TEST_F(TextFileWrite, Windows1251NameIsUtf8OnDisk)
{
    WriteThrough([](TextFile &f) { Write(f, "x"); }, "Мария_-_9Б.txt");
    const std::vector<std::string> names = ListNames(dir.Path());
    ASSERT_EQ(names.size(), 1u);
    // The expected name is spelled out in bytes, two for each Cyrillic letter, so that this check
    // doesn't rest on the same conversion that produced the name.
    EXPECT_EQ(names[0], "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F_-_9\xD0\x91.txt"); // Мария_-_9Б.txt in UTF-8
    EXPECT_EQ(ReadBytes(dir / "Мария_-_9Б.txt"), "x");
}

TEST_F(TextFileWrite, NewFileGetsTheModeOfAnyNewFile)
{
    // Fixes the mask so the result doesn't depend on the environment of the run: 0666 without the
    // bits of 022 gives 0644.
    const UmaskGuard guard(022);
    WriteThrough([](TextFile &f) { Write(f, "x"); });
    EXPECT_EQ(ModeOf(dir / "out.txt"), 0644u);
}

// A teacher may prepare a file with a mode and a group of its own; writing it keeps both.
TEST_F(TextFileReplace, ReplacedFileKeepsItsModeAndGroup)
{
    if (!IsRoot())
        GTEST_FAIL() << "giving the prepared file a foreign group needs root; run as root";
    const UmaskGuard guard(022);
    const gid_t teachers = 4321;
    // No mode here equals the 0644 that a new file would get under this mask, so a mode that was
    // not carried over shows up. 0664 also catches one that was carried over but cut by the mask,
    // which would turn it into 0644.
    for (const unsigned mode : {0640u, 0600u, 0664u, 0604u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // The 0640 round starts from an empty file and the others from one with text, so both
        // kinds of earlier file are covered.
        WriteBytes(dir / "out.txt", mode == 0640u ? "" : "earlier");
        ASSERT_EQ(::chmod((dir / "out.txt").c_str(), mode), 0);
        ASSERT_EQ(::chown((dir / "out.txt").c_str(), 0, teachers), 0);
        EXPECT_EQ(WriteThrough([](TextFile &f) { Write(f, "new"); }), "new");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
        // 07777 strips the file-type bits from st_mode and leaves the permissions with the setuid,
        // setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_gid, teachers);
    }
}

// The name is replaced, not the file: another name of the earlier file keeps the earlier text.
TEST_F(TextFileReplace, HardLinkToTheEarlierFileKeepsTheEarlierText)
{
    WriteBytes(dir / "out.txt", "earlier");
    // Both names now lead to the same file, so truncating and writing it in place would change
    // copy.txt as well.
    fs::create_hard_link(dir / "out.txt", dir / "copy.txt");
    EXPECT_EQ(WriteThrough([](TextFile &f) { Write(f, "new"); }), "new");
    EXPECT_EQ(ReadBytes(dir / "copy.txt"), "earlier");
}

TEST_F(TextFileReplace, IdentityNamesTheFileThatWasWritten)
{
    EXPECT_FALSE(FileIdentity(NameOf(dir / "out.txt")).Exists);
    TextFile f;
    AssignFile(f, NameOf(dir / "out.txt"));
    EXPECT_FALSE(FileIdentity(f).Exists) << "nothing written yet";
    Rewrite(f);
    Write(f, "x");
    CloseFile(f);
    // Kept as a value from before the second Rewrite, to be compared with the identity of the file
    // that takes over the name.
    const TFileIdentity written = FileIdentity(f);
    EXPECT_TRUE(written.SameFileAs(FileIdentity(NameOf(dir / "out.txt"))));
    EXPECT_FALSE(written.EmptyRegularFile);

    Rewrite(f);
    CloseFile(f);
    // The earlier file stays under its name until the close, so the old and the new file exist
    // side by side for a while and can't be one and the same.
    EXPECT_FALSE(FileIdentity(f).SameFileAs(written)) << "a replacement is another file";
    EXPECT_TRUE(FileIdentity(f).EmptyRegularFile);
    EXPECT_TRUE(FileIdentity(f).SameFileAs(FileIdentity(NameOf(dir / "out.txt"))));
}

// A new file destroys nothing: it takes a free name or an empty file, and nothing else.
TEST_F(TextFileNew, TakesAFreeNameOrAnEmptyFileOnly)
{
    struct Case {
        const char *label;
        std::function<void(const fs::path &)> prepare; // makes what stands under the name
        int code;
        const char *after; // the bytes under the name afterwards; nullptr: not a regular file
    };
    // A link is refused with EEXIST even when it leads to an empty file or to nothing, because the
    // name itself is taken. A folder gives EISDIR instead.
    const Case cases[] = {
        {"free name", [](const fs::path &) {}, 0, "new"},
        {"empty file", [](const fs::path &p) { WriteBytes(p, ""); }, 0, "new"},
        {"file with text", [](const fs::path &p) { WriteBytes(p, "earlier"); }, EEXIST, "earlier"},
        {"one blank", [](const fs::path &p) { WriteBytes(p, " "); }, EEXIST, " "},
        {"link to an empty file",
         [](const fs::path &p) {
             // The target lies beside the link, since a relative link is resolved from the folder
             // that holds it. This case therefore starts with two names in its folder.
             WriteBytes(p.parent_path() / "empty", "");
             fs::create_symlink("empty", p);
         },
         EEXIST, nullptr},
        {"dangling link", [](const fs::path &p) { fs::create_symlink("nowhere", p); }, EEXIST, nullptr},
        {"folder", [](const fs::path &p) { fs::create_directory(p); }, EISDIR, nullptr},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A folder per case keeps the listings apart; otherwise the leftovers of one case would
        // count in the next.
        const fs::path folder = dir / std::to_string(index++);
        fs::create_directory(folder);
        c.prepare(folder / "out.txt");
        const std::vector<std::string> before = ListNames(folder);
        EXPECT_EQ(WriteStatus(folder / "out.txt", RewriteNew, "new"), c.code);
        std::vector<std::string> expected = before;
        // Just the free name starts from an empty folder and gains out.txt. Elsewhere the listing
        // must stay as it was, which also shows that no temporary file remains after success or
        // refusal.
        if (before.empty())
            expected = {"out.txt"};
        EXPECT_EQ(ListNames(folder), expected);
        if (c.after) {
            EXPECT_EQ(ReadBytes(folder / "out.txt"), c.after);
        } else {
            // symlink_status looks at the link itself. fs::status would follow the link to the
            // empty file and report a regular file.
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(folder / "out.txt")));
        }
    }
}

TEST_F(TextFileNew, EmptyFileTakenOverKeepsItsMode)
{
    const UmaskGuard guard(022);
    WriteBytes(dir / "out.txt", "");
    ::chmod((dir / "out.txt").c_str(), 0640);
    EXPECT_EQ(WriteStatus(dir / "out.txt", RewriteNew, "new"), 0);
    // A file created afresh under mask 022 would have 0644, so 0640 can only come from the empty
    // file that was there.
    EXPECT_EQ(ModeOf(dir / "out.txt"), 0640u);
}

TEST_F(TextFileReplace, EarlierFileStaysIntactUntilClose)
{
    WriteBytes(dir / "out.txt", "an earlier and much longer file\r\n");
    TextFile f;
    AssignFile(f, NameOf(dir / "out.txt"));
    Rewrite(f);
    Write(f, "new");
    WriteLn(f);
    // Reads the name while `f` is still open with text written to it; the new bytes must not be
    // visible there yet.
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "an earlier and much longer file\r\n");
    CloseFile(f);
    // The new text is much shorter than the old, so writing over the old bytes without truncating
    // would leave a tail here.
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "new\r\n");
    EXPECT_EQ(ListNames(dir.Path()), std::vector<std::string>{"out.txt"});
}

TEST_F(TextFileReplace, AbandonedWriteLeavesEarlierFileAndNoTemporary)
{
    WriteBytes(dir / "out.txt", "earlier\r\n");
    {
        // The inner block ends the life of `f` without a CloseFile, so its destructor has run
        // before the folder is examined.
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
        // The message, the file name and the Russian phrases are all compared as AnsiString bytes.
        // A plain UTF-8 literal would not match the Windows-1251 text.
        const std::string message = e.Message().Bytes();
        EXPECT_NE(message.find(name.Bytes()), std::string::npos) << e.Message().ToUtf8();
        EXPECT_NE(message.find(AnsiString("Ошибка ввода-вывода").Bytes()), std::string::npos) << e.Message().ToUtf8();
        EXPECT_NE(message.find(AnsiString("папка не найдена").Bytes()), std::string::npos) << e.Message().ToUtf8();
    }
    EXPECT_FALSE(fs::exists(dir / "нет такой папки"));
}

// Every reason a pupil can meet has words of its own; no reason is ever shown in English.
TEST_F(TextFileErrors, EveryReasonIsRussian)
{
    // 102 and 103 are listed as the classic codes for a file without a name and a file that is not
    // open, the same ones StatementsOnAFileThatIsNotOpenFail expects.
    const int listed[] = {EACCES, EPERM,  EROFS,      ENOSPC,     EDQUOT,  EFBIG,     ENOENT,    ENOTDIR,
                          EISDIR, EEXIST, ENOTEMPTY,  ENAMETOOLONG, ELOOP, EMLINK,    EXDEV,     ETXTBSY,
                          EBUSY,  EAGAIN, EWOULDBLOCK, ENOLCK,    ENXIO,   ENODEV,    EOPNOTSUPP, EINVAL,
                          EOVERFLOW, EIO, ESTALE,     ENOTCONN,   ETIMEDOUT, EHOSTDOWN, ECONNRESET, EPIPE,
                          EDESTADDRREQ, ESPIPE, EBADF, EFAULT,    EINTR,   ENOMEM,    ENOBUFS,   EMFILE,
                          ENFILE, ECANCELED, 102, 103};
    const AnsiString unknownMark("неизвестная");
    for (const int error : listed) {
        SCOPED_TRACE("errno " + std::to_string(error) + " (" + std::strerror(error) + ")");
        const AnsiString text = SystemErrorText(error);
        EXPECT_TRUE(HasCyrillicLetter(text.ToUtf16())) << text.ToUtf8();
        EXPECT_FALSE(HasLatinLetter(text.ToUtf8())) << text.ToUtf8();
        EXPECT_EQ(text.Bytes().find(unknownMark.Bytes()), std::string::npos) << "has no words of its own";
    }
    // Whatever the system can report, and numbers it does not know, read as a Russian sentence
    // with the number of anything that has no words of its own.
    for (int error = -1; error <= 200; ++error) {
        SCOPED_TRACE("errno " + std::to_string(error));
        const AnsiString text = SystemErrorText(error);
        EXPECT_TRUE(HasCyrillicLetter(text.ToUtf16())) << text.ToUtf8();
        EXPECT_FALSE(HasLatinLetter(text.ToUtf8())) << text.ToUtf8();
        // A text without the mark has words of its own and needs no number. One with the mark must
        // carry it, so an unknown 200 has to read "(код 200)".
        if (text.Bytes().find(unknownMark.Bytes()) != std::string::npos) {
            EXPECT_NE(text.ToUtf8().find("(код " + std::to_string(error) + ")"), std::string::npos) << text.ToUtf8();
        }
    }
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
    // The lambdas hold `name` by reference, so it must be declared before the table and outlive
    // it. A closed file counts as not open, hence 103 for both a write and a second close after
    // CloseFile.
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
        // A fresh variable for each case, so neither a name nor an open state carries over from
        // the case before.
        TextFile f;
        try {
            c.steps(f);
            // ADD_FAILURE records the failure without leaving the function, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_FALSE(e.Message().IsEmpty());
        }
    }
}
