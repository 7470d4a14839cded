// The results file: its name, its 31 lines, and what a failed write leaves behind.
#include "common/AttemptState.h"
#include "program/Results.h"
#include "rtl/System.h"
#include "tests/rtl/TestFiles.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace testfiles;

namespace {

const char kExampleFile[] = "Мария_Кузнецова_-_9Б.txt";

// Splits a file into its lines, checking that every line, the last included, ends in CR LF and
// that no other CR or LF occurs.
std::vector<std::string> CrLfLines(const std::string &bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the last line does not end in CR LF";
            break;
        }
        const std::string line = bytes.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a stray CR or LF in line " << lines.size() + 1;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

std::string Cp1251(const char *utf8) { return AnsiString(utf8).Bytes(); }

// The attempt state starts zeroed, and each test writes into a folder of its own as the
// program's working folder.
class Results : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearAttemptState();
        Registered = 1;
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        savedCwd = buf;
        ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    }
    void TearDown() override
    {
        SetErrorReporter(nullptr);
        UseWorkingFolderPath(false);
        Registered = 0;
        ASSERT_EQ(::chdir(savedCwd.c_str()), 0);
    }

    static void Register(const char *name, const char *surname, const char *className)
    {
        ResultRecord.StudentName = AnsiString(name);
        ResultRecord.StudentSurname = AnsiString(surname);
        ResultRecord.StudentClass = AnsiString(className);
    }

    // Records the answers as the test window would: every task not in `unanswered` was answered,
    // right unless it is in `wrong`.
    static void Answer(std::set<int> unanswered, std::set<int> wrong)
    {
        for (int n = 1; n <= 25; ++n) {
            if (unanswered.count(n))
                continue;
            Answered[n] = ResultRecord.SolvedFlags[n] = 1;
            ++SolvedCount;
            if (!wrong.count(n)) {
                ResultRecord.CorrectFlags[n] = 1;
                ++CorrectCount;
            }
        }
    }

    static AnsiString NameNow()
    {
        return ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname, ResultRecord.StudentClass);
    }

    // Writes the file as the main block does at shutdown and returns its name on disk.
    static std::string WriteNow()
    {
        WriteResults();
        return ResultsFileName.ToUtf8();
    }

    // A new run in the same folder: the same program started again.
    static void NewRun() { ClearAttemptState(); }

    // Boxes shown by SaveResults, recorded instead.
    void RecordReports()
    {
        SetErrorReporter([this](const AnsiString &text) { reports.push_back(text); });
    }

    std::vector<AnsiString> reports;

    TempDir dir;
    std::string savedCwd;
};

} // namespace

TEST_F(Results, WorkedExampleMatchesFixtureByteForByte)
{
    Register("Мария", "Кузнецова", "9Б");
    ResultRecord.ElapsedText = AnsiString("14:05");
    Answer({4, 9, 17, 23, 25}, {2, 11, 14, 20});
    ResultRecord.Mark = MarkForCorrectAnswers(CorrectCount);
    ASSERT_EQ(SolvedCount, 20);
    ASSERT_EQ(CorrectCount, 16);

    EXPECT_EQ(WriteNow(), kExampleFile);
    const std::string expected = ReadBytes(fs::path(GEOTEST_FIXTURES) / "example.txt");
    ASSERT_EQ(expected.size(), 541u) << "the fixture itself is damaged";
    EXPECT_EQ(ListNames(dir.Path()), std::vector<std::string>{kExampleFile});
    EXPECT_EQ(ReadBytes(dir / kExampleFile), expected);
}

TEST_F(Results, NeverFinishedFileHasEmptyTimeAndMarkZero)
{
    Register("Иван", "Петров", "7А");
    Answer({}, {1, 2, 3});

    WriteNow();
    const std::vector<std::string> lines = CrLfLines(ReadBytes(dir / "Иван_Петров_-_7А.txt"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], Cp1251("Иван Петров ;Класс - 7А"));
    EXPECT_EQ(lines[1], Cp1251("Времени потрачено - "));
    EXPECT_EQ(lines[2], Cp1251("Решено задач - 25; Из них верно - 22"));
    EXPECT_EQ(lines[30], Cp1251("Оценка - 0"));
}

TEST_F(Results, NothingAnsweredGivesZeroCountsAndAllMinusLines)
{
    Register("Ия", "Ли", "5В");
    ResultRecord.ElapsedText = AnsiString("0:07");
    ResultRecord.Mark = MarkForCorrectAnswers(0);

    WriteNow();
    const std::vector<std::string> lines = CrLfLines(ReadBytes(dir / "Ия_Ли_-_5В.txt"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[1], Cp1251("Времени потрачено - 0:07"));
    EXPECT_EQ(lines[2], Cp1251("Решено задач - 0; Из них верно - 0"));
    EXPECT_EQ(lines[3], Cp1251("Итоги:"));
    for (int n = 1; n <= 25; ++n) {
        const std::string number = std::to_string(n);
        EXPECT_EQ(lines[3 + n], std::string(5 - number.size(), ' ') + number + "    -    -");
        EXPECT_EQ(lines[3 + n].size(), 15u) << "task line " << n;
    }
    EXPECT_EQ(lines[29], "");
    EXPECT_EQ(lines[30], Cp1251("Оценка - 1"));
}

// A flag counts as set only when its byte is 1; the file must not call any other byte a "+".
TEST_F(Results, OnlyAFlagByteOfOneCountsAsSet)
{
    Register("Ия", "Ли", "5В");
    ResultRecord.SolvedFlags[3] = 2;
    ResultRecord.CorrectFlags[3] = 0xFF;
    ResultRecord.SolvedFlags[4] = 1;
    ResultRecord.CorrectFlags[4] = 1;

    WriteNow();
    const std::vector<std::string> lines = CrLfLines(ReadBytes(dir / "Ия_Ли_-_5В.txt"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[6], "    3    -    -");
    EXPECT_EQ(lines[7], "    4    +    +");
}

TEST_F(Results, FieldWithAForbiddenCharacterIsWrittenAsTypedIntoTheWorkingFolder)
{
    Register("Анна/Мария", "Ким", "10\"А\"");
    WriteNow();
    EXPECT_EQ(ListNames(dir.Path()), std::vector<std::string>{"Анна_Мария_Ким_-_10_А_.txt"});
    const std::vector<std::string> lines = CrLfLines(ReadBytes(dir / "Анна_Мария_Ким_-_10_А_.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], Cp1251("Анна/Мария Ким ;Класс - 10\"А\""));
}

// A retake, or namesakes in one class: the second run never touches the first one's file and
// claims the next free numbered name beside it.
TEST_F(Results, SecondRunWithTheSameIdentityWritesBesideTheFirst)
{
    Register("Мария", "Кузнецова", "9Б");
    ResultRecord.ElapsedText = AnsiString("14:05");
    Answer({4, 9, 17, 23, 25}, {2, 11, 14, 20});
    ResultRecord.Mark = 4;
    EXPECT_EQ(WriteNow(), kExampleFile);

    NewRun();
    Register("Мария", "Кузнецова", "9Б");
    Answer({}, {});
    ResultRecord.Mark = 5;
    ResultRecord.ElapsedText = AnsiString("255:59");
    EXPECT_EQ(WriteNow(), "Мария_Кузнецова_-_9Б.1.txt");
    const std::string second = ReadBytes(dir / "Мария_Кузнецова_-_9Б.1.txt");
    // Its later writes replace its own file, not the first one.
    ResultRecord.Mark = 3;
    EXPECT_EQ(WriteNow(), "Мария_Кузнецова_-_9Б.1.txt");

    EXPECT_EQ(ListNames(dir.Path()), (std::vector<std::string>{"Мария_Кузнецова_-_9Б.1.txt", kExampleFile}));
    EXPECT_EQ(ReadBytes(dir / kExampleFile), ReadBytes(fs::path(GEOTEST_FIXTURES) / "example.txt"));
    const std::vector<std::string> lines = CrLfLines(ReadBytes(dir / "Мария_Кузнецова_-_9Б.1.txt"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[1], Cp1251("Времени потрачено - 255:59"));
    EXPECT_EQ(lines[30], Cp1251("Оценка - 3"));
    EXPECT_NE(second, ReadBytes(dir / "Мария_Кузнецова_-_9Б.1.txt"));
}

// Which name a run claims, given what the folder holds for its identity already.
TEST_F(Results, ClaimTakesTheFirstNameThatDestroysNothing)
{
    const std::string base = "Ия_Ли_-_5В";
    struct Case {
        const char *label;
        std::vector<std::pair<std::string, const char *>> present; // suffix before ".txt", content (nullptr: a folder; "->": a link)
        std::string claimed;
    };
    const Case cases[] = {
        {"nothing there", {}, ""},
        {"a prepared empty file", {{"", ""}}, ""},
        {"an earlier pupil's file", {{"", "earlier"}}, ".1"},
        {"two earlier files", {{"", "earlier"}, {".1", "earlier"}}, ".2"},
        {"an empty file after an earlier one", {{"", "earlier"}, {".1", ""}}, ".1"},
        {"a gap in the numbers", {{"", "earlier"}, {".2", "earlier"}}, ".1"},
        {"a folder of that name", {{"", nullptr}}, ".1"},
        {"a link of that name", {{"", "->"}}, ".1"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = dir / std::to_string(index++);
        fs::create_directory(folder);
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        for (const auto &[suffix, content] : c.present) {
            const fs::path path = folder / (base + suffix + ".txt");
            if (!content)
                fs::create_directory(path);
            else if (std::string(content) == "->")
                fs::create_symlink("elsewhere.txt", path);
            else
                WriteBytes(path, content);
        }
        const std::vector<std::string> before = ListNames(folder);
        NewRun();
        Register("Ия", "Ли", "5В");
        EXPECT_EQ(WriteNow(), base + c.claimed + ".txt");
        // Every other name keeps what it had.
        for (const auto &[suffix, content] : c.present) {
            if (suffix == c.claimed || !content || std::string(content) == "->")
                continue;
            EXPECT_EQ(ReadBytes(folder / (base + suffix + ".txt")), content) << suffix;
        }
        EXPECT_EQ(CrLfLines(ReadBytes(folder / (base + c.claimed + ".txt"))).size(), 31u);
        std::vector<std::string> expected = before;
        if (std::find(before.begin(), before.end(), base + c.claimed + ".txt") == before.end())
            expected.push_back(base + c.claimed + ".txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListNames(folder), expected);
    }
}

// The run writes only its own file: gone, it is written again under its name; replaced by
// someone else's, that one stays and the run moves to a name of its own.
TEST_F(Results, TheRunWritesOnlyItsOwnFile)
{
    Register("Ия", "Ли", "5В");
    EXPECT_EQ(WriteNow(), "Ия_Ли_-_5В.txt");
    fs::remove(dir / "Ия_Ли_-_5В.txt");
    EXPECT_EQ(WriteNow(), "Ия_Ли_-_5В.txt");

    fs::remove(dir / "Ия_Ли_-_5В.txt");
    WriteBytes(dir / "Ия_Ли_-_5В.txt", "another run's file");
    EXPECT_EQ(WriteNow(), "Ия_Ли_-_5В.1.txt");
    EXPECT_EQ(ReadBytes(dir / "Ия_Ли_-_5В.txt"), "another run's file");
    EXPECT_EQ(WriteNow(), "Ия_Ли_-_5В.1.txt");
    EXPECT_EQ(ListNames(dir.Path()), (std::vector<std::string>{"Ия_Ли_-_5В.1.txt", "Ия_Ли_-_5В.txt"}));
}

// A failed save is told at once, once for each new reason; the attempt stays in memory and the
// next save that can write puts all of it on the disk.
TEST_F(Results, FailedSaveIsToldOnceForEachNewReasonAndRetried)
{
    if (!IsRoot())
        GTEST_FAIL() << "staging a read-only and a full disk mounts a small tmpfs, which needs root; run as root";
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    TmpfsMount mount(disk, "size=64k,mode=0755");
    ASSERT_TRUE(mount.Mounted()) << mount.Error();
    ASSERT_EQ(::chdir(disk.c_str()), 0);
    UseWorkingFolderPath(true);
    RecordReports();
    Register("Ия", "Ли", "5В");
    // The run holds its file open for its lock, so the disk cannot be remounted read-only: a
    // read-only file system mounted over the folder's path stands in for it, as a share that
    // came back read-only would.
    std::optional<TmpfsMount> readOnly;
    auto makeReadOnly = [&] {
        readOnly.emplace(disk, "size=16k,mode=0755");
        return readOnly->Mounted() && readOnly->RemountReadOnly();
    };

    EXPECT_TRUE(SaveResults());
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(makeReadOnly()) << readOnly->Error();
    Answer({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, {});
    EXPECT_FALSE(SaveResults());
    EXPECT_FALSE(SaveResults());
    ASSERT_EQ(reports.size(), 1u) << "the same reason twice is told once";
    EXPECT_NE(reports[0].Bytes().find(AnsiString("только для чтения").Bytes()), std::string::npos) << reports[0].ToUtf8();
    EXPECT_NE(reports[0].Bytes().find(AnsiString("Ия_Ли_-_5В.txt").Bytes()), std::string::npos) << reports[0].ToUtf8();
    EXPECT_EQ(ResultsSaveError, AnsiString("файловая система доступна только для чтения"));

    readOnly.reset();
    EXPECT_EQ(CrLfLines(ReadBytes(disk / "Ия_Ли_-_5В.txt"))[2], Cp1251("Решено задач - 0; Из них верно - 0"));
    EXPECT_TRUE(SaveResults());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(ResultsSaveError.IsEmpty());
    EXPECT_EQ(CrLfLines(ReadBytes(disk / "Ия_Ли_-_5В.txt"))[2], Cp1251("Решено задач - 1; Из них верно - 1"));

    // The same reason after a success is news again, and so is another reason.
    ASSERT_TRUE(makeReadOnly()) << readOnly->Error();
    EXPECT_FALSE(SaveResults());
    EXPECT_EQ(reports.size(), 2u);
    readOnly.reset();
    ASSERT_EQ(FillUp(disk / "filler"), ENOSPC);
    EXPECT_FALSE(SaveResults());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[2].Bytes().find(AnsiString("нет места на диске").Bytes()), std::string::npos) << reports[2].ToUtf8();
    EXPECT_EQ(ListNames(disk), (std::vector<std::string>{"filler", "Ия_Ли_-_5В.txt"}));
}

// The folder is reached by its path at each save: removed and made again (or a share mounted
// again at its place), it gets the next save, while the folder the run started in is gone.
TEST_F(Results, FolderRemovedAndMadeAgainGetsTheNextSave)
{
    const fs::path lesson = dir / "lesson";
    fs::create_directory(lesson);
    ASSERT_EQ(::chdir(lesson.c_str()), 0);
    UseWorkingFolderPath(true);
    RecordReports();
    Register("Ия", "Ли", "5В");
    EXPECT_TRUE(SaveResults());

    fs::remove_all(lesson);
    Answer({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, {});
    EXPECT_FALSE(SaveResults());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].Bytes().find(AnsiString("папка не найдена").Bytes()), std::string::npos) << reports[0].ToUtf8();

    fs::create_directory(lesson);
    EXPECT_TRUE(SaveResults());
    EXPECT_EQ(ResultsFileName, AnsiString("Ия_Ли_-_5В.txt"));
    EXPECT_EQ(ListNames(lesson), std::vector<std::string>{"Ия_Ли_-_5В.txt"});
    EXPECT_EQ(CrLfLines(ReadBytes(lesson / "Ия_Ли_-_5В.txt"))[2], Cp1251("Решено задач - 1; Из них верно - 1"));
}

// Before registration there is nothing to save, and nothing is written.
TEST_F(Results, NothingIsSavedBeforeRegistration)
{
    Registered = 0;
    EXPECT_FALSE(SaveResults());
    EXPECT_EQ(ListNames(dir.Path()), std::vector<std::string>{});
}

// The main block's way out when the working folder refuses the file: exit code 1, a report that
// names the file, and no results file afterwards. Root ignores the folder's permission bits, so
// the writer drops its privileges.
TEST_F(Results, UnwritableWorkingFolderEndsWithCodeOneAndNoFile)
{
    Register("Мария", "Кузнецова", "9Б");
    const fs::path open = dir / "open";
    fs::create_directory(open);
    GiveToWriter(open);
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);

    auto runIn = [](const fs::path &folder) {
        if (::chdir(folder.c_str()) != 0)
            return 100;
        bool reportNamesFile = false;
        SetErrorReporter([&](const AnsiString &text) {
            reportNamesFile = text.Bytes().find(AnsiString(kExampleFile).Bytes()) != std::string::npos;
        });
        const int code = RunMainBlock([] { WriteNow(); });
        SetErrorReporter(nullptr);
        return code == 1 && !reportNamesFile ? 101 : code;
    };
    // The control shows that the writer reaches the folders at all.
    EXPECT_EQ(RunWithoutPrivileges([&] { return runIn(open); }), 0);
    EXPECT_EQ(ListNames(open), std::vector<std::string>{kExampleFile});

    EXPECT_EQ(RunWithoutPrivileges([&] { return runIn(locked); }), 1) << "101 means the report did not name the file";
    EXPECT_EQ(ListNames(locked), std::vector<std::string>{});
}

TEST(ResultsMark, ScaleBoundaries)
{
    const std::pair<int, int> cases[] = {{0, 1},  {4, 1},  {5, 2},  {8, 2},  {9, 3},
                                         {14, 3}, {15, 4}, {21, 4}, {22, 5}, {25, 5}};
    for (const auto &[right, mark] : cases)
        EXPECT_EQ(MarkForCorrectAnswers(right), mark) << right << " right answers";
}

// What an earlier attempt left in the flags is gone before the forms load, up to the last task.
TEST(PrepareAttempt, ClearsTheFlagsOfEveryTask)
{
    for (TTaskFlags *flags : {&Answered, &ResultRecord.SolvedFlags, &ResultRecord.CorrectFlags})
        for (int n = 1; n <= facts::TaskCount; ++n)
            (*flags)[n] = 1;
    PrepareAttempt();
    for (const TTaskFlags *flags : {&Answered, &ResultRecord.SolvedFlags, &ResultRecord.CorrectFlags})
        for (int n = 1; n <= facts::TaskCount; ++n)
            EXPECT_EQ((*flags)[n], 0) << "task " << n;
}

TEST(ResultsFileNameFor, JoinsTheThreeFieldsKeepingCyrillic)
{
    EXPECT_EQ(ResultsFileNameFor("Мария", "Кузнецова", "9Б"), AnsiString(kExampleFile));
    EXPECT_EQ(ResultsFileNameFor("A", "B", "C"), AnsiString("A_B_-_C.txt"));
}

// Every character that a Windows file name cannot hold becomes "_", in whichever field it is;
// every other byte is kept, so the name never leaves the working folder.
TEST(ResultsFileNameFor, ForbiddenCharactersBecomeUnderscoresAndNothingElseChanges)
{
    const std::string forbidden = "\\/:*?\"<>|";
    for (int b = 1; b <= 255; ++b) {
        const char c = static_cast<char>(b);
        const bool bad = b < 32 || forbidden.find(c) != std::string::npos;
        const std::string kept = bad ? "_" : std::string(1, c);
        SCOPED_TRACE("byte " + std::to_string(b));
        const AnsiString piece = AnsiString::FromBytes(std::string("a") + c + "b");
        const AnsiString x("x");
        EXPECT_EQ(ResultsFileNameFor(piece, x, x).Bytes(), "a" + kept + "b_x_-_x.txt");
        EXPECT_EQ(ResultsFileNameFor(x, piece, x).Bytes(), "x_a" + kept + "b_-_x.txt");
        EXPECT_EQ(ResultsFileNameFor(x, x, piece).Bytes(), "x_x_-_a" + kept + "b.txt");
    }
    // A leading dot would hide the file from the teacher.
    EXPECT_EQ(ResultsFileNameFor("../..", "/etc", "passwd").Bytes(), "_._..__etc_-_passwd.txt");
}

TEST(ResultsFileNameFor, TwentyCharacterFieldsGiveSixtyEightCharacters)
{
    TResultRecord r = {};
    r.StudentName = AnsiString("Александра-Анастасия-Мария");
    r.StudentSurname = AnsiString("Константинопольская-Петрова");
    r.StudentClass = AnsiString("11 математический класс");
    const AnsiString name = ResultsFileNameFor(r.StudentName, r.StudentSurname, r.StudentClass);
    EXPECT_EQ(name.Length(), 68);
    EXPECT_EQ(name, AnsiString("Александра-Анастасия_Константинопольская-_-_11 математический кл.txt"));
}
