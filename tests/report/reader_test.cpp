/*
 * Feeds byte arrays and folders to the results-file reader and checks what comes back. The
 * single-file tests start from the same 31 example lines, damage or vary one or two of them, turn
 * the result into bytes and pass these to parse(), which yields either a pupil or a rejection with
 * a line, a problem and a reason. Two parameterised suites hold the accepted and the refused
 * variants as tables, and further tests pin the wording of reasons, the decoding of file names and
 * the mark scale. The folder tests run loadFolder() on a fixture folder and on temporary ones,
 * where good and bad entries sit side by side.
 */
#include "results.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace report;
using namespace report::test;

namespace {

// Reads a file the test expects to exist.
QByteArray readExisting(const QString &path)
{
    // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. If the
    // open fails, the test is marked failed and the caller goes on with an empty array.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QString exampleName()
{
    return QStringLiteral("Мария_Кузнецова_-_9Б.txt");
}

// Makes a new reader for each call, so no case can depend on what an earlier one parsed.
ParseResult parse(const QByteArray &bytes, const QString &name = exampleName())
{
    ResultsReader reader;
    return reader.parse(bytes, name);
}

QStringList withLine(int number, const QString &text)
{
    QStringList lines = exampleLines();
    lines[number - 1] = text;
    return lines;
}

// Adds raw bytes to the end of one line, after encoding and before its CR LF. This is how cases
// get bytes that stand for no character, such as 0x98, into a file. A number that matches no line
// leaves the example unchanged.
QByteArray withBytes(int number, const QByteArray &bytes)
{
    QStringList lines = exampleLines();
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i)
        out += (i + 1 == number ? cp1251(lines[i]) + bytes : cp1251(lines[i])) + "\r\n";
    return out;
}

} // namespace

TEST(ResultsReader, ReadsTheExampleFileOfTheFormat)
{
    const QByteArray bytes = readExisting(fixture(QStringLiteral("example/") + exampleName()));
    // The 31 lines hold 479 characters of one byte each, and 31 line ends of two bytes add 62: 479
    // + 62 = 541. A checkout that turned CR LF into LF would give 510 and stop here.
    ASSERT_EQ(bytes.size(), 541); // guards the fixture itself
    // Ties the file on disk to exampleLines(), so the cases built from those lines vary the real
    // format and not a copy that has drifted from it.
    ASSERT_EQ(bytes, joinLines(exampleLines()));

    const ParseResult r = parse(bytes);
    // Must be fatal: the next line dereferences r.pupil, which is there to read only after a
    // successful parse.
    ASSERT_TRUE(r.ok()) << r.rejection.line << " " << r.rejection.reason.toStdString();
    const PupilResult &p = *r.pupil;
    EXPECT_EQ(p.fileName, exampleName());
    EXPECT_EQ(p.firstName, QStringLiteral("Мария"));
    EXPECT_EQ(p.surname, QStringLiteral("Кузнецова"));
    EXPECT_EQ(p.schoolClass, QStringLiteral("9Б"));
    EXPECT_EQ(p.timeText, QStringLiteral("14:05"));
    // 14:05 is 845 seconds.
    EXPECT_EQ(p.seconds, 14 * 60 + 5);
    EXPECT_EQ(p.solved, 20);
    EXPECT_EQ(p.correct, 16);
    EXPECT_EQ(p.mark, 4);
    // One letter per task: R right, W wrong, N not answered. It holds 16 R, 4 W and 5 N, which
    // agrees with the counts above: 16 + 4 = 20 solved, 16 of them correct.
    const QString expected = QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN");
    for (int i = 0; i < TaskCount; ++i) {
        // Whatever is neither R nor W counts as unanswered, so a mistyped letter in the string
        // would be taken for N.
        const TaskOutcome want = expected[i] == u'R'   ? TaskOutcome::Right
                                 : expected[i] == u'W' ? TaskOutcome::Wrong
                                                       : TaskOutcome::Unanswered;
        EXPECT_EQ(p.tasks[i], want) << "task " << i + 1;
    }
}

// Files that are results files, in the forms the pupil program and a
// teacher's copying can leave them.
struct GoodCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // nothing but letters, digits and underscores.
    const char *name;
    // A function and not a ready array, so the content is built when the case runs.
    std::function<QByteArray()> bytes;
    // Given to the reader along with the bytes, since the name of the file can decide where the
    // first name ends and the surname begins.
    QString fileName;
    // Called only after the parse has succeeded, so it can read the pupil without checking for a
    // rejection.
    std::function<void(const PupilResult &)> check;
};

// Carries no state of its own; it exists to tie the test body to the table of cases.
class GoodFiles : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodFiles, AreRead)
{
    const GoodCase &c = GetParam();
    const ParseResult r = parse(c.bytes(), c.fileName);
    // Stops before c.check(), which would otherwise dereference a missing pupil. The line and
    // reason in the message tell why a good file was refused.
    ASSERT_TRUE(r.ok()) << "line " << r.rejection.line << ": " << r.rejection.reason.toStdString();
    c.check(*r.pupil);
}

// The cases run under names such as ResultsReader/GoodFiles.AreRead/LfLineEnds. In
// NoLineEndAfterTheMark, chopped(2) takes off the CR LF that joinLines() puts after the last line
// too. A new case needs its whole file to stay consistent, because the reader compares lines with
// each other: the counts with the task lines, and the mark with both the time and the right
// answers.
INSTANTIATE_TEST_SUITE_P(
    ResultsReader, GoodFiles,
    ::testing::Values(
        GoodCase{"LfLineEnds", [] { return joinLines(exampleLines(), "\n"); }, exampleName(),
                 [](const PupilResult &p) { EXPECT_EQ(p.mark, 4); EXPECT_EQ(p.correct, 16); }},
        GoodCase{"NoLineEndAfterTheMark", [] { return joinLines(exampleLines()).chopped(2); },
                 exampleName(), [](const PupilResult &p) { EXPECT_EQ(p.mark, 4); }},
        GoodCase{"NeverFinished",
                 [] {
                     // An unfinished test has an empty time and mark 0, and both lines have to
                     // change together. Either change alone is refused as TimeMarkMismatch, as
                     // MarkZeroWithATime and MarkWithoutATime show in the other table.
                     QStringList l = exampleLines();
                     l[1] = QStringLiteral("Времени потрачено - ");
                     l[30] = QStringLiteral("Оценка - 0");
                     return joinLines(l);
                 },
                 exampleName(),
                 [](const PupilResult &p) {
                     EXPECT_FALSE(p.finished());
                     // -1 means no time at all, which keeps it apart from a clock that stopped at
                     // 0:00 and gives 0.
                     EXPECT_EQ(p.seconds, -1);
                     EXPECT_TRUE(p.timeText.isEmpty());
                     EXPECT_EQ(p.mark, 0);
                 }},
        // Answers given after the finish raise the counts but not the mark.
        GoodCase{"MarkBelowTheCountAfterLateAnswers",
                 [] { return joinLines(withLine(31, QStringLiteral("Оценка - 1"))); }, exampleName(),
                 [](const PupilResult &p) { EXPECT_EQ(p.mark, 1); EXPECT_EQ(p.correct, 16); }},
        GoodCase{"ClockAtZero",
                 [] { return joinLines(withLine(2, QStringLiteral("Времени потрачено - 0:00"))); },
                 exampleName(), [](const PupilResult &p) { EXPECT_EQ(p.seconds, 0); }},
        GoodCase{"ClockAtItsLast",
                 [] { return joinLines(withLine(2, QStringLiteral("Времени потрачено - 255:59"))); },
                 exampleName(), [](const PupilResult &p) { EXPECT_EQ(p.seconds, 255 * 60 + 59); }},
        // The test clock counts on past 255 minutes, to the last minute a 32-bit count holds.
        GoodCase{"ClockPastFourHours",
                 [] { return joinLines(withLine(2, QStringLiteral("Времени потрачено - 256:00"))); },
                 exampleName(), [](const PupilResult &p) { EXPECT_EQ(p.seconds, 256 * 60); }},
        GoodCase{"ClockAtTheLastMinuteItCounts",
                 [] { return joinLines(withLine(2, QStringLiteral("Времени потрачено - 4294967295:59"))); },
                 exampleName(), [](const PupilResult &p) {
                     // Comes to 257698037759, far beyond 32 bits. The LL suffix makes the expected
                     // value 64 bits wide, and p.seconds has to be as wide to match it.
                     EXPECT_EQ(p.seconds, 4294967295LL * 60 + 59);
                     EXPECT_EQ(p.timeText, QStringLiteral("4294967295:59"));
                 }},
        GoodCase{"FirstNameWithABlankFoundThroughTheFileName",
                 [] { return joinLines(withLine(1, QStringLiteral("Анна Мария Сидорова ;Класс - 9А"))); },
                 QStringLiteral("Анна Мария_Сидорова_-_9А.txt"),
                 [](const PupilResult &p) {
                     EXPECT_EQ(p.firstName, QStringLiteral("Анна Мария"));
                     EXPECT_EQ(p.surname, QStringLiteral("Сидорова"));
                 }},
        GoodCase{"SurnameWithABlankFoundThroughTheFileName",
                 [] { return joinLines(withLine(1, QStringLiteral("Ян ван Дейк ;Класс - 7В"))); },
                 QStringLiteral("Ян_ван Дейк_-_7В.txt"),
                 [](const PupilResult &p) {
                     // The same three-word problem with the opposite answer: here the "_" stands
                     // after the first word, and the blank belongs to the surname.
                     EXPECT_EQ(p.firstName, QStringLiteral("Ян"));
                     EXPECT_EQ(p.surname, QStringLiteral("ван Дейк"));
                 }},
        GoodCase{"RenamedFileSplitsAtTheFirstBlank",
                 [] { return joinLines(withLine(1, QStringLiteral("Анна Мария Сидорова ;Класс - 9А"))); },
                 QStringLiteral("копия.txt"),
                 [](const PupilResult &p) {
                     EXPECT_EQ(p.firstName, QStringLiteral("Анна"));
                     EXPECT_EQ(p.surname, QStringLiteral("Мария Сидорова"));
                     EXPECT_EQ(p.schoolClass, QStringLiteral("9А"));
                 }},
        // The file name has "_" where the class has "/".
        GoodCase{"FileNameWithReplacedCharacters",
                 [] { return joinLines(withLine(1, QStringLiteral("Анна Мария Ким ;Класс - 9/1"))); },
                 QStringLiteral("Анна Мария_Ким_-_9_1.txt"),
                 [](const PupilResult &p) {
                     EXPECT_EQ(p.firstName, QStringLiteral("Анна Мария"));
                     EXPECT_EQ(p.schoolClass, QStringLiteral("9/1"));
                 }},
        GoodCase{"ClassHoldingTheSeparator",
                 [] { return joinLines(withLine(1, QStringLiteral("Иван Петров ;Класс - А ;Класс - Бв"))); },
                 QStringLiteral("Иван_Петров_-_А ;Класс - Бв.txt"),
                 [](const PupilResult &p) {
                     EXPECT_EQ(p.surname, QStringLiteral("Петров"));
                     EXPECT_EQ(p.schoolClass, QStringLiteral("А ;Класс - Бв"));
                 }},
        // Saved again by an editor: read as UTF-8, and the row says so.
        GoodCase{"SavedAsUtf8", [] { return exampleLines().join(QStringLiteral("\r\n")).toUtf8(); }, exampleName(),
                 [](const PupilResult &p) {
                     EXPECT_EQ(p.firstName, QStringLiteral("Мария"));
                     EXPECT_EQ(p.mark, 4);
                     EXPECT_TRUE(p.note().contains(QStringLiteral("UTF-8"))) << p.note().toStdString();
                 }},
        GoodCase{"SavedAsUtf8WithByteOrderMark",
                 [] { return QByteArray("\xEF\xBB\xBF") + exampleLines().join(QStringLiteral("\r\n")).toUtf8(); },
                 exampleName(),
                 [](const PupilResult &p) {
                     EXPECT_EQ(p.firstName, QStringLiteral("Мария"));
                     // Looks for the stem of the word alone, so the ending it takes in the
                     // sentence doesn't matter.
                     EXPECT_TRUE(p.note().contains(QStringLiteral("метк"))) << p.note().toStdString();
                 }},
        GoodCase{"ByteOrderMarkBeforeWindows1251", [] { return QByteArray("\xEF\xBB\xBF") + joinLines(exampleLines()); },
                 exampleName(),
                 [](const PupilResult &p) {
                     // The mark alone doesn't make the file UTF-8: the bytes after it are
                     // Windows-1251, and the name comes out right only if they are read as such.
                     EXPECT_EQ(p.firstName, QStringLiteral("Мария"));
                     EXPECT_TRUE(p.note().contains(QStringLiteral("метка пропущена"))) << p.note().toStdString();
                 }},
        GoodCase{"AsWrittenNeedsNoNote", [] { return joinLines(exampleLines()); }, exampleName(),
                 [](const PupilResult &p) { EXPECT_TRUE(p.note().isEmpty()) << p.note().toStdString(); }},
        // Whatever the pupil can type reaches line 1 unchanged: a pasted tab, a control character.
        GoodCase{"TypedControlCharactersInTheIdentity",
                 [] {
                     QByteArray bytes = joinLines(exampleLines());
                     // The control characters go into the first name, where they are kept. A tab
                     // in a task line or a carriage return in the identity is refused, as the
                     // table of bad files shows.
                     return bytes.replace(cp1251(QStringLiteral("Мария ")), cp1251(QStringLiteral("Ма\tр\x01я ")));
                 },
                 QStringLiteral("x.txt"),
                 [](const PupilResult &p) { EXPECT_EQ(p.firstName, QStringLiteral("Ма\tр\x01я")); }},
        GoodCase{"NumberedCopyOfTheSameIdentity",
                 [] { return joinLines(withLine(1, QStringLiteral("Анна Мария Сидорова ;Класс - 9А"))); },
                 QStringLiteral("Анна Мария_Сидорова_-_9А.2.txt"),
                 [](const PupilResult &p) { EXPECT_EQ(p.firstName, QStringLiteral("Анна Мария")); }},
        // Bytes 0x80 to 0xBF hold letters too (Ё is 0xA8, ё is 0xB8).
        GoodCase{"LettersOfTheUpperHalf",
                 [] { return joinLines(withLine(1, QStringLiteral("Сёма Ёжиков-Љубич ;Класс - 5«А»"))); },
                 QStringLiteral("x.txt"),
                 [](const PupilResult &p) {
                     // Љ is 0x8A, « is 0xAB and » is 0xBB, so these three fields cover letters and
                     // signs well below 0xC0, where the main Russian alphabet starts.
                     EXPECT_EQ(p.firstName, QStringLiteral("Сёма"));
                     EXPECT_EQ(p.surname, QStringLiteral("Ёжиков-Љубич"));
                     EXPECT_EQ(p.schoolClass, QStringLiteral("5«А»"));
                 }}),
    [](const ::testing::TestParamInfo<GoodCase> &info) { return info.param.name; });

// Files that must be turned away, with the first line at fault.
struct BadCase {
    const char *name;
    std::function<QByteArray()> bytes;
    // Counted from 1. It is 0 when the file is refused as a whole, as for an empty or an oversized
    // one.
    int line;
    Problem problem;
};

class BadFiles : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFiles, AreRejectedAtTheirFirstWrongLine)
{
    const BadCase &c = GetParam();
    // Every bad file is parsed under the default name, which is why the rejection is expected to
    // carry exampleName().
    const ParseResult r = parse(c.bytes());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.rejection.line, c.line) << r.rejection.reason.toStdString();
    // Compared as numbers so that a failure prints readable values for the enumeration.
    EXPECT_EQ(int(r.rejection.problem), int(c.problem)) << r.rejection.reason.toStdString();
    EXPECT_FALSE(r.rejection.reason.isEmpty());
    EXPECT_EQ(r.rejection.fileName, exampleName());
}

namespace {
// Fixes the line end at the default of joinLines(), which keeps the long table below short.
QByteArray lines(const QStringList &l)
{
    return joinLines(l);
}
} // namespace

// The reason is what the teacher reads in the list of problems: it names the limit the file broke.
TEST(ResultsReader, ReasonsNameTheLimitsOfTheFormat)
{
    // The bytes are ready-made here, unlike in the parameterised tables, because the array lives
    // inside the running test.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"short file", joinLines(exampleLines().mid(0, 30)), "строк в файле 30 вместо 31"},
        {"one-letter class", joinLines(withLine(1, QStringLiteral("Мария Кузнецова ;Класс - 9"))), "от 2 до 20 символов"},
        {"26 tasks", joinLines(withLine(3, QStringLiteral("Решено задач - 26; Из них верно - 16"))), "задач всего 25"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ParseResult r = parse(c.bytes);
        ASSERT_FALSE(r.ok());
        // Checks for a part of the reason, so the words around the limit can change without
        // breaking the test.
        EXPECT_TRUE(r.rejection.reason.contains(QString::fromUtf8(c.reason))) << r.rejection.reason.toStdString();
    }
}

// The reasons that quote the format's own texts show them whole, as the pupil program writes them.
TEST(ResultsReader, ReasonsQuoteTheFormatExactly)
{
    const struct {
        // Serves twice: as the line to replace and as the line the rejection must name. That holds
        // because each text is wrong by itself, without regard to other lines.
        int line;
        const char *text;
        const char *reason;
    } cases[] = {
        {1, "Мария Кузнецова 9Б", "ожидается «Имя Фамилия ;Класс - класс»"},
        {2, "Время - 1:00", "ожидается «Времени потрачено - » и время"},
        {3, "Решено 16", "ожидается «Решено задач - N; Из них верно - M»"},
        {4, "Итог", "ожидается «Итоги:»"},
        {5, "    1    +", "ожидается строка задания 1 вида «    1    +    +», длиной 15 символов, а не 10"},
        {6, "    2    x    -", "ожидается строка задания 2 вида «    2    +    +»"},
        {14, "   11    +    +", "ожидается строка задания 10 вида «   10    +    +»"},
        {14, "  10     +    +", "ожидается строка задания 10 вида «   10    +    +»"},
        {31, "Оценка: 5", "ожидается «Оценка - » и число от 0 до 5"},
        {31, "Оценка - 6", "оценка 6 вне диапазона от 0 до 5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ParseResult r = parse(joinLines(withLine(c.line, QString::fromUtf8(c.text))));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.rejection.line, c.line);
        // The whole reason must match, not a part of it, since blanks inside the quoted format
        // matter.
        EXPECT_EQ(r.rejection.reason.toStdString(), c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ResultsReader, BadFiles,
    ::testing::Values(
        BadCase{"Empty", [] { return QByteArray(); }, 0, Problem::Empty},
        BadCase{"TooLarge", [] { return QByteArray(MaxFileSize + 1, ' '); }, 0, Problem::TooLarge},
        BadCase{"ShortByOneLine", [] { return lines(exampleLines().mid(0, 30)); }, 31, Problem::MissingLine},
        BadCase{"CutAfterFiveLines", [] { return lines(exampleLines().mid(0, 5)); }, 6, Problem::MissingLine},
        BadCase{"EmptyLineAfterTheMark", [] { return lines(exampleLines() << QString()); }, 32,
                Problem::ExtraLine},
        BadCase{"NulByte", [] { return withBytes(1, QByteArray("\0", 1)); }, 1, Problem::NulByte},
        BadCase{"Utf16WithByteOrderMark", [] {
                    // Nearly every second byte of this text is zero where the characters are
                    // ASCII, yet the expected problem is Utf16Text and not NulByte: the byte order
                    // mark has to be recognised first.
                    const QString text = QChar(QChar::ByteOrderMark) + exampleLines().join(QStringLiteral("\r\n"));
                    // size() counts 16-bit units, hence the factor 2. The array copies the data,
                    // so it outlives the local string.
                    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
                }, 1, Problem::Utf16Text},
        BadCase{"UndefinedByte0x98", [] { return withBytes(4, "\x98"); }, 4, Problem::UndefinedByte},
        // The pupil program leaves it out of what is typed: in the identity it came from elsewhere.
        BadCase{"UndefinedByte0x98InTheIdentity", [] { return withBytes(1, "\x98"); }, 1, Problem::UndefinedByte},
        BadCase{"CarriageReturnInTheIdentity", [] { return withBytes(1, "\r9"); }, 1, Problem::ControlChar},
        BadCase{"TabInATaskLine", [] { return withBytes(7, "\t"); }, 7, Problem::ControlChar},
        BadCase{"DeleteCharacter", [] { return withBytes(2, "\x7f"); }, 2, Problem::ControlChar},
        BadCase{"CarriageReturnsOnly", [] { return joinLines(exampleLines(), "\r"); }, 1,
                Problem::ControlChar},
        BadCase{"NoClassSeparator", [] { return lines(withLine(1, QStringLiteral("Мария Кузнецова 9Б"))); },
                1, Problem::BadIdentity},
        BadCase{"OneLetterFirstName", [] { return lines(withLine(1, QStringLiteral("Я Кузнецова ;Класс - 9Б"))); },
                1, Problem::BadIdentity},
        BadCase{"OneLetterSurname", [] { return lines(withLine(1, QStringLiteral("Мария К ;Класс - 9Б"))); },
                1, Problem::BadIdentity},
        BadCase{"OneLetterClass", [] { return lines(withLine(1, QStringLiteral("Мария Кузнецова ;Класс - 9"))); },
                1, Problem::BadIdentity},
        BadCase{"ClassLongerThanTwentyCharacters",
                [] { return lines(withLine(1, QStringLiteral("Мария Кузнецова ;Класс - 123456789012345678901"))); },
                1, Problem::BadIdentity},
        BadCase{"TimeWithoutLabel", [] { return lines(withLine(2, QStringLiteral("Время - 14:05"))); }, 2,
                Problem::BadTime},
        BadCase{"OneDigitSeconds", [] { return lines(withLine(2, QStringLiteral("Времени потрачено - 14:5"))); },
                2, Problem::BadTime},
        BadCase{"SixtySeconds", [] { return lines(withLine(2, QStringLiteral("Времени потрачено - 14:60"))); },
                2, Problem::BadTime},
        BadCase{"MinutesPastTheClock",
                [] { return lines(withLine(2, QStringLiteral("Времени потрачено - 4294967296:00"))); }, 2,
                Problem::BadTime},
        BadCase{"LeadingZeroMinutes",
                [] { return lines(withLine(2, QStringLiteral("Времени потрачено - 07:30"))); }, 2,
                Problem::BadTime},
        BadCase{"TwentySixTasks",
                [] { return lines(withLine(3, QStringLiteral("Решено задач - 26; Из них верно - 16"))); }, 3,
                Problem::BadCounts},
        BadCase{"MoreRightThanAnswered",
                [] { return lines(withLine(3, QStringLiteral("Решено задач - 16; Из них верно - 20"))); }, 3,
                Problem::BadCounts},
        BadCase{"CountWithLeadingZero",
                [] { return lines(withLine(3, QStringLiteral("Решено задач - 020; Из них верно - 16"))); }, 3,
                Problem::BadCounts},
        BadCase{"Heading", [] { return lines(withLine(4, QStringLiteral("Итоги"))); }, 4, Problem::BadHeading},
        BadCase{"TaskLineTooLong", [] { return lines(withLine(8, QStringLiteral("    4    -    - "))); }, 8,
                Problem::BadTaskLine},
        BadCase{"TaskLinesOutOfOrder",
                [] {
                    QStringList l = exampleLines();
                    l.swapItemsAt(4, 5);
                    return lines(l);
                },
                5, Problem::BadTaskLine},
        BadCase{"TaskMarkNotPlusOrMinus", [] { return lines(withLine(5, QStringLiteral("    1    x    +"))); }, 5,
                Problem::BadTaskLine},
        BadCase{"RightButNotAnswered", [] { return lines(withLine(8, QStringLiteral("    4    -    +"))); }, 8,
                Problem::BadTaskLine},
        BadCase{"CountsDisagreeWithTheTaskLines",
                [] { return lines(withLine(3, QStringLiteral("Решено задач - 21; Из них верно - 16"))); }, 3,
                Problem::CountMismatch},
        BadCase{"RightCountDisagrees",
                [] { return lines(withLine(6, QStringLiteral("    2    +    +"))); }, 3,
                Problem::CountMismatch},
        BadCase{"LineThirtyNotEmpty", [] { return lines(withLine(30, QStringLiteral(" "))); }, 30,
                Problem::BadEmptyLine},
        BadCase{"MarkSix", [] { return lines(withLine(31, QStringLiteral("Оценка - 6"))); }, 31, Problem::BadMark},
        BadCase{"NegativeMark", [] { return lines(withLine(31, QStringLiteral("Оценка - -1"))); }, 31,
                Problem::BadMark},
        BadCase{"NoMark", [] { return lines(withLine(31, QStringLiteral("Оценка - "))); }, 31, Problem::BadMark},
        BadCase{"BlankAfterTheMark", [] { return lines(withLine(31, QStringLiteral("Оценка - 4 "))); }, 31,
                Problem::BadMark},
        BadCase{"MarkZeroWithATime", [] { return lines(withLine(31, QStringLiteral("Оценка - 0"))); }, 31,
                Problem::TimeMarkMismatch},
        BadCase{"MarkWithoutATime",
                [] { return lines(withLine(2, QStringLiteral("Времени потрачено - "))); }, 31,
                Problem::TimeMarkMismatch},
        BadCase{"MarkAboveWhatTheRightAnswersGive",
                [] { return lines(withLine(31, QStringLiteral("Оценка - 5"))); }, 31, Problem::MarkTooHigh},
        BadCase{"FirstOfTwoFaultsWins",
                [] {
                    QStringList l = withLine(20, QStringLiteral("garbage"));
                    l[1] = QStringLiteral("Времени потрачено - x");
                    return lines(l);
                },
                2, Problem::BadTime}),
    [](const ::testing::TestParamInfo<BadCase> &info) { return info.param.name; });

// A file name is shown as UTF-8 only when its bytes are valid UTF-8; anything else is read as
// Windows-1251. The edges of validity: overlong forms, surrogates, values past U+10FFFF, cut
// sequences.
TEST(DecodeFileName, TakesUtf8OnlyWhenTheBytesAreValid)
{
    // An overlong form spends more bytes than the value needs: C1 BF would decode to 0x7F, which
    // fits in one byte. The surrogate cases sit on both sides of the edge: ED 9F BF is U+D7FF and
    // valid, while ED A0 80 would be U+D800.
    const struct {
        const char *name;
        QByteArray bytes;
        // Tells which decoding is expected. For the empty and the ASCII name both give the same
        // text, so the flag makes no difference there.
        bool utf8;
    } cases[] = {
        {"empty", "", true},
        {"ascii", "Ivanov.txt", true},
        {"cyrillic", "Мария_Кузнецова_-_9Б.txt", true},
        {"same in Windows-1251", cp1251(QStringLiteral("Мария_Кузнецова_-_9Б.txt")), false},
        {"overlong NUL", "a\xC0\x80", false},
        {"overlong two-byte", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x80\x80", false},
        {"overlong U+07FF", "\xE0\x9F\xBF", false},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", false},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"first surrogate", "\xED\xA0\x80", false},
        {"last surrogate", "\xED\xBF\xBF", false},
        {"first after surrogates", "\xEE\x80\x80", true},
        {"U+FFFF", "\xEF\xBF\xBF", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"U+110000", "\xF4\x90\x80\x80", false},
        {"lead F5", "\xF5\x80\x80\x80", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false},
        {"cut two-byte", "x\xD0", false},
        {"cut three-byte", "\xE2\x82", false},
        {"lone continuation", "\x80", false},
        {"continuation expected", "\xD0\x41", false},
    };
    QStringDecoder windows1251("windows-1251");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Calling the decoder returns an object that decodes on conversion, so QString(...) is
        // needed to get the text and to give both branches one type.
        const QString expected = c.utf8 ? QString::fromUtf8(c.bytes) : QString(windows1251(c.bytes));
        EXPECT_EQ(decodeFileName(c.bytes), expected);
        // Several inputs are cut or broken; the reset keeps anything left in the decoder from
        // leaking into the next case.
        windows1251.resetState();
    }
}

TEST(ResultsReader, MarkScaleMatchesThePupilProgram)
{
    // Holds both ends of each band: 0 to 4 right answers give 1, 5 to 8 give 2, 9 to 14 give 3, 15
    // to 21 give 4 and 22 to 25 give 5. A limit moved by one breaks a pair.
    const std::pair<int, int> table[] = {{0, 1},  {4, 1},  {5, 2},  {8, 2},  {9, 3},
                                         {14, 3}, {15, 4}, {21, 4}, {22, 5}, {25, 5}};
    for (auto [correct, mark] : table)
        EXPECT_EQ(markForCorrect(correct), mark) << correct << " right answers";
}

TEST(LoadFolder, ReadsResultsAndListsTheRest)
{
    const FolderContents c = loadFolder(fixture(QStringLiteral("class")));
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();

    // Joins class and surname into one string per pupil, so a single comparison checks who was
    // read and in what order.
    QStringList order;
    for (const PupilResult &p : c.pupils)
        order << p.schoolClass + u' ' + p.surname;
    // By class, then surname in Russian order; the *.csv file is not looked at.
    EXPECT_EQ(order, (QStringList{QStringLiteral("9А Ёлкин"), QStringLiteral("9А Сидорова"),
                                  QStringLiteral("9А Смирнов"), QStringLiteral("9Б Кузнецова"),
                                  QStringLiteral("9Б Петров")}));
    // Fatal because the next lines index the list. A count of one also shows that the *.csv file
    // is left out of the rejections as well as the pupils.
    ASSERT_EQ(c.rejected.size(), 1);
    EXPECT_EQ(c.rejected[0].fileName, QStringLiteral("заметки.txt"));
    EXPECT_EQ(c.rejected[0].line, 1);
    // A note in UTF-8, read as UTF-8: it simply is no results file.
    EXPECT_EQ(int(c.rejected[0].problem), int(Problem::BadIdentity));
}

TEST(LoadFolder, MissingFolderIsAnError)
{
    TempFolder tmp;
    const FolderContents c = loadFolder(tmp.filePath(QStringLiteral("нет такой")));
    // An error is set for the folder itself, which tells a folder that can't be read from one that
    // merely holds no results.
    EXPECT_FALSE(c.error.isEmpty());
    EXPECT_TRUE(c.pupils.isEmpty());
}

TEST(LoadFolder, ListsFoldersAndStopsReadingBigFiles)
{
    TempFolder tmp;
    // A folder whose name ends like a results file: it passes by name and has to be caught by its
    // kind.
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("папка.txt")));
    QFile big(tmp.filePath(QStringLiteral("big.txt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A valid file followed by a long tail: only the size gives it away.
    big.write(joinLines(exampleLines()));
    // Adds 4 MiB of blanks, which brings the file to 4194845 bytes. The expected problem is
    // TooLarge, although the tail also spoils the text after the mark.
    big.write(QByteArray(4 * 1024 * 1024, ' '));
    // Writes out what is still buffered; loadFolder() opens the file separately and must see its
    // full size.
    big.close();
    // The one good file in the folder. The count of pupils below fails if the copy did not
    // succeed, or if the bad entries kept it from being read.
    QFile::copy(fixture(QStringLiteral("example/") + exampleName()), tmp.filePath(exampleName()));

    const FolderContents c = loadFolder(tmp.path());
    ASSERT_EQ(c.pupils.size(), 1);
    ASSERT_EQ(c.rejected.size(), 2);
    // The rejections are expected in a fixed order too, with the Latin name before the Cyrillic
    // one.
    EXPECT_EQ(c.rejected[0].fileName, QStringLiteral("big.txt"));
    EXPECT_EQ(int(c.rejected[0].problem), int(Problem::TooLarge));
    EXPECT_EQ(c.rejected[1].fileName, QStringLiteral("папка.txt"));
    EXPECT_EQ(int(c.rejected[1].problem), int(Problem::NotAFile));
}
