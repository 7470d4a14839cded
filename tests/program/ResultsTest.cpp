// The results file: its name, its 31 lines, and what a failed write leaves behind.
#include "common/AttemptState.h"
#include "program/Results.h"
#include "rtl/System.h"
#include "tests/rtl/TestFiles.h"
#include "zam1/zam1.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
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
        ResultsFileName.Clear();
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        savedCwd = buf;
        ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(savedCwd.c_str()), 0); }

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
        ResultsFileName = NameNow();
        WriteResultsFile(ResultsFile, ResultsFileName);
        return ResultsFileName.ToUtf8();
    }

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

TEST_F(Results, SecondWriteWithTheSameIdentityReplacesTheFirst)
{
    Register("Мария", "Кузнецова", "9Б");
    Answer({}, {});
    ResultRecord.Mark = 5;
    ResultRecord.ElapsedText = AnsiString("255:59");
    WriteNow();

    ResultRecord = {};
    Answered = {};
    SolvedCount = CorrectCount = 0;
    Register("Мария", "Кузнецова", "9Б");
    ResultRecord.ElapsedText = AnsiString("14:05");
    Answer({4, 9, 17, 23, 25}, {2, 11, 14, 20});
    ResultRecord.Mark = 4;
    WriteNow();

    EXPECT_EQ(ListNames(dir.Path()), std::vector<std::string>{kExampleFile});
    EXPECT_EQ(ReadBytes(dir / kExampleFile), ReadBytes(fs::path(GEOTEST_FIXTURES) / "example.txt"));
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
