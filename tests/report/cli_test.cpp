// The real program run the way a script runs it: no window and no display.
#include "app.h"
#include "csv.h"
#include "results.h"
#include "support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace report;
using namespace report::test;

namespace {

Outcome run(const QStringList &args, const QString &home)
{
    return runReport(args, home);
}

} // namespace

class CommandLine : public ::testing::Test {
protected:
    QString path(const QString &name) const { return tmp.filePath(name); }
    TempFolder tmp;
    const QString folder = fixture(QStringLiteral("class"));
};

TEST_F(CommandLine, CsvWithoutDisplay)
{
    const Outcome r = run({QStringLiteral("--csv"), path(QStringLiteral("итоги.csv")), folder}, tmp.path());
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("итоги.csv"))), csvBytes(loadFolder(folder).pupils));
    // The file that is no results file is named, with its line.
    EXPECT_TRUE(r.err.contains(QStringLiteral("«заметки.txt», строка 1"))) << r.err.toStdString();
}

TEST_F(CommandLine, PdfWithoutDisplay)
{
    const Outcome r = run({QStringLiteral("--pdf"), path(QStringLiteral("итоги.pdf")), folder}, tmp.path());
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The charts, the table and the item analysis.
    EXPECT_EQ(pdfPages(readAll(path(QStringLiteral("итоги.pdf")))), 3);
}

TEST_F(CommandLine, ClassOptionFiltersBothOutputs)
{
    const Outcome r = run({QStringLiteral("--class"), QStringLiteral("9Б"), QStringLiteral("--csv"),
                       path(QStringLiteral("9Б.csv")), QStringLiteral("--pdf"), path(QStringLiteral("9Б.pdf")),
                       folder},
                      tmp.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> rows = readAll(path(QStringLiteral("9Б.csv"))).split('\n');
    // Header, two pupils, an empty row, the class's counts, mean and median, five mark counts,
    // three school figures, the attempt that counts and the lesson's date, nothing after the last
    // CR LF.
    ASSERT_EQ(rows.size(), 18);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("Кузнецова;").toUtf8()));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("Петров;").toUtf8()));
    EXPECT_TRUE(rows[4].startsWith(QStringLiteral("Итого;учеников: 2;").toUtf8()));
    EXPECT_EQ(pdfPages(readAll(path(QStringLiteral("9Б.pdf")))), 3);
}

// A flash drive with a folder per computer: --subfolders reads them too, --summary counts the
// pupils, and --slips adds a page for each of them to the class sheet.
TEST_F(CommandLine, SummaryAndSlipsWithAndWithoutSubfolders)
{
    const QString drive = path(QStringLiteral("флешка"));
    ASSERT_TRUE(QDir().mkpath(drive + QStringLiteral("/компьютер 2")));
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(name), QDir(drive).filePath(name)));
    QStringList lines = exampleLines();
    lines[0] = QStringLiteral("Анна Ли ;Класс - 9Б");
    QFile other(drive + QStringLiteral("/компьютер 2/Анна_Ли_-_9Б.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(joinLines(lines));
    other.close();

    const struct {
        bool subfolders;
        int pupils;
    } cases[] = {{false, 5}, {true, 6}};
    for (const auto &c : cases) {
        const QString pdf = path(QStringLiteral("листки-%1.pdf").arg(c.subfolders));
        QStringList args{QStringLiteral("--summary"), QStringLiteral("--pdf"), pdf, QStringLiteral("--slips"), drive};
        if (c.subfolders)
            args.prepend(QStringLiteral("--subfolders"));
        const Outcome r = run(args, tmp.path());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString summary = QString::fromUtf8(r.out);
        EXPECT_TRUE(summary.contains(QStringLiteral("Учеников: %1 (").arg(c.pupils))) << summary.toStdString();
        // The charts, the table, the item analysis, and a slip per pupil, four to a sheet.
        EXPECT_EQ(pdfPages(readAll(pdf)), 3 + (c.pupils + 3) / 4) << "subfolders " << c.subfolders;
    }
}

// Each failure: a Russian message on stderr and its own exit code, never a crash.
struct FailureCase {
    const char *name;
    QStringList (*args)(const QString &tmp, const QString &folder);
    int exitCode;
    const char *message;
};

class CommandLineFailure : public CommandLine, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CommandLineFailure, ExitsWithAReason)
{
    const FailureCase &c = GetParam();
    const Outcome r = run(c.args(tmp.path(), folder), tmp.path());
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(tmp.path() + QStringLiteral("/нет/итоги.csv")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFailure,
    ::testing::Values(
        FailureCase{"MissingFolder",
                    [](const QString &t, const QString &) {
                        return QStringList{QStringLiteral("--csv"), t + QStringLiteral("/итоги.csv"),
                                           t + QStringLiteral("/нет")};
                    },
                    ExitFolder, "папка не найдена"},
        FailureCase{"NoFolderGiven",
                    [](const QString &t, const QString &) {
                        return QStringList{QStringLiteral("--csv"), t + QStringLiteral("/итоги.csv")};
                    },
                    ExitUsage, "не указана папка"},
        FailureCase{"OutputInAMissingFolder",
                    [](const QString &t, const QString &f) {
                        return QStringList{QStringLiteral("--csv"), t + QStringLiteral("/нет/итоги.csv"), f};
                    },
                    ExitWrite, "не удалось записать файл"},
        FailureCase{"OutputIsAFolder",
                    [](const QString &t, const QString &f) {
                        return QStringList{QStringLiteral("--pdf"), t, f};
                    },
                    ExitWrite, "это папка"},
        FailureCase{"WindowWithoutDisplay",
                    [](const QString &, const QString &f) { return QStringList{f}; }, ExitUsage,
                    "нет дисплея"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

// A target that exists and is no regular file gets the bytes as a stream and stays what it was;
// "-" is standard output.
TEST_F(CommandLine, CsvToStandardOutput)
{
    for (const QString &target : {QStringLiteral("-"), QStringLiteral("/dev/stdout")}) {
        const Outcome r = runReport({QStringLiteral("--csv"), target, folder}, tmp.path());
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0) << target.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, csvBytes(loadFolder(folder).pupils)) << target.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("-"))));
}

TEST_F(CommandLine, CsvIntoAFifo)
{
    const QString fifo = path(QStringLiteral("канал"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const Outcome r = runReport({QStringLiteral("--csv"), fifo, folder}, tmp.path(), 20000);
    if (!reader.waitForFinished(5000))
        reader.kill();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(reader.readAllStandardOutput(), csvBytes(loadFolder(folder).pupils));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced by a file";
}

TEST_F(CommandLine, WriteErrorOfADeviceIsReported)
{
    // The device that is always full, made here so that nothing of the system is at stake.
    const QByteArray full = QFile::encodeName(path(QStringLiteral("полный")));
    ASSERT_EQ(::mknod(full.constData(), S_IFCHR | 0666, makedev(1, 7)), 0) << "needs root";
    for (const char *option : {"--csv", "--pdf"}) {
        const Outcome r = runReport({QString::fromLatin1(option), QFile::decodeName(full), folder}, tmp.path());
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, ExitWrite) << option << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("нет места"))) << r.err.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(full.constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a file";
    }
}

TEST_F(CommandLine, ReadOnlyFileSystemIsNamed)
{
    const QString mountPoint = path(QStringLiteral("только чтение"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // A mount of its own, gone with the process.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), tmp.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs -o ro none \"$1\" && exec \"$2\" --csv \"$1/итоги.csv\" \"$3\""),
             QStringLiteral("sh"), mountPoint, QStringLiteral(GEOTEST_REPORT_BIN), folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), ExitWrite) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("только для чтения"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("нет прав"))) << err.toStdString();
}

// A folder with no results files is not an empty success.
TEST_F(CommandLine, FolderWithoutResultsHasItsOwnExitCode)
{
    const QString empty = path(QStringLiteral("пусто"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const Outcome r = runReport({QStringLiteral("--csv"), path(QStringLiteral("итоги.csv")), empty}, tmp.path());
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, ExitNoResults) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("нет ни одного файла результатов"))) << r.err.toStdString();
}

// The item analysis counts finished attempts unless --unfinished asks for every one, and both
// the CSV and the PDF say which. Ёлкин of the fixture left after three answers.
TEST_F(CommandLine, UnfinishedAttemptsCountOnlyWhenAsked)
{
    const struct {
        QStringList extra;
        const char16_t *scope;
        const char *task3; // the share of right answers on task 3
    } table[] = {
        {{}, u"учтены только закончившие тест: 4 из 5", "0,75"},
        {{QStringLiteral("--unfinished")}, u"учтены все ученики, и не закончившие тест: 5 (не закончили: 1)", "0,80"},
    };
    for (const auto &c : table) {
        const QString scope = QString::fromUtf16(c.scope);
        const QString csv = path(QStringLiteral("задания.csv")), pdf = path(QStringLiteral("итоги.pdf"));
        const Outcome r = run(QStringList{QStringLiteral("--items"), csv, QStringLiteral("--pdf"), pdf} + c.extra
                                  + QStringList{folder},
                              tmp.path());
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList rows = QString::fromUtf8(readAll(csv)).split(QStringLiteral("\r\n"));
        ASSERT_GT(rows.size(), 4);
        // Under the topics: whose answers were counted, then which attempt counts.
        EXPECT_EQ(rows[rows.size() - 3], scope.left(1).toUpper() + scope.mid(1)) << scope.toStdString();
        EXPECT_EQ(rows[rows.size() - 2], QStringLiteral("Учитывается попытка;последняя"));
        EXPECT_EQ(rows[3].section(u';', 5, 5), QString::fromLatin1(c.task3)) << rows[3].toStdString();

        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(pdftotext.waitForFinished(30000)) << "pdftotext is missing: scripts/setup.sh test installs poppler-utils";
        EXPECT_TRUE(QString::fromUtf8(pdftotext.readAllStandardOutput()).contains(scope)) << scope.toStdString();
    }
}

// --summary and the PDF carry the school's figures over the four of the fixture who finished: a
// «5», a «4», a «3» and a «2».
TEST_F(CommandLine, SummaryAndPdfHaveTheSchoolsFigures)
{
    const QString pdf = path(QStringLiteral("итоги.pdf"));
    const Outcome r = run({QStringLiteral("--summary"), QStringLiteral("--pdf"), pdf, folder}, tmp.path());
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    for (const QString &line : {QStringLiteral("Оценки (по закончившим): «5» — 1, «4» — 1, «3» — 1, «2» — 1, «1» — 0\n"),
                                QStringLiteral("Успеваемость 75 %, качество знаний 50 %, СОУ 54 %\n")})
        EXPECT_TRUE(out.contains(line)) << out.toStdString();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000)) << "pdftotext is missing: scripts/setup.sh test installs poppler-utils";
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("«5» — 1, «4» — 1, «3» — 1, «2» — 1, «1» — 0 · успеваемость 75 % · "
                                             "качество знаний 50 % · СОУ 54 %")))
        << text.toStdString();
}

// Standard error holds the report's own messages only, also where the toolkit has a warning to
// give (no runtime folder, as under cron or su); GEOTEST_DEBUG=1 lets the toolkit's through.
TEST_F(CommandLine, StandardErrorIsTheReportsOwn)
{
    const struct {
        const char *name;
        const char *debug; // nullptr: not set
        bool toolkitShown;
    } cases[] = {{"plain", nullptr, false}, {"switched off", "0", false}, {"switched on", "1", true}};
    for (const auto &c : cases) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "GEOTEST_DEBUG"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.path());
        if (c.debug)
            env.insert(QStringLiteral("GEOTEST_DEBUG"), QString::fromLatin1(c.debug));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(GEOTEST_REPORT_BIN), {QStringLiteral("--csv"), path(QStringLiteral("итоги.csv")), folder});
        ASSERT_TRUE(process.waitForFinished(60000)) << c.name;
        EXPECT_EQ(process.exitCode(), 0) << c.name;
        const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        // The fixture's notes file is the report's own message, and it stays in every case.
        EXPECT_TRUE(lines.contains(QStringLiteral("geotest-report: пропущен файл «заметки.txt», строка 1: "
                                                  "ожидается «Имя Фамилия ;Класс - класс»")))
            << c.name << ": " << lines.join(u'\n').toStdString();
        QStringList others;
        for (const QString &line : lines)
            if (!line.startsWith(QStringLiteral("geotest-report: ")))
                others << line;
        if (c.toolkitShown)
            EXPECT_TRUE(others.join(u'\n').contains(QStringLiteral("XDG_RUNTIME_DIR"))) << c.name << ": " << others.join(u'\n').toStdString();
        else
            EXPECT_EQ(others, QStringList()) << c.name;
    }
}

// A lesson of a class list: one pupil took the test three times, one never started. --attempt
// picks the attempt the summary counts and says which; a list that cannot be read stops the run
// with the line at fault.
TEST_F(CommandLine, ClassListAndAttemptChoice)
{
    const QString lesson = path(QStringLiteral("урок"));
    ASSERT_TRUE(QDir().mkpath(lesson));
    struct Try {
        const char *file;
        const char *time;
        int correct;
        int hour;
    } tries[] = {{"Пётр_Ёлкин_-_9А.txt", "20:00", 14, 9}, {"Пётр_Ёлкин_-_9А.1.txt", "18:00", 23, 10},
                 {"Пётр_Ёлкин_-_9А.2.txt", "12:00", 19, 11}};
    for (const Try &t : tries) {
        const QString name = QString::fromUtf8(t.file);
        writeResults(lesson, name,
                     pupilLines(QStringLiteral("Пётр Ёлкин ;Класс - 9А"), QString::fromLatin1(t.time),
                                QString(t.correct, u'R') + QString(25 - t.correct, u'W'), markForCorrect(t.correct)));
        QFile f(QDir(lesson).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 26), QTime(t.hour, 0)), QFileDevice::FileModificationTime));
    }
    const QString list = path(QStringLiteral("9А.csv"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write(cp1251(QStringLiteral("Фамилия;Имя;Класс\r\nЕлкин;Петр;9А\r\nАбрамов;Илья;9А\r\n"))) > 0);
    }
    struct Case {
        const char *attempt;
        const char *mean; // the mean mark, the only finished pupil's
        const char16_t *line;
    } table[] = {{"last", "4", u"последняя"}, {"best", "5", u"лучшая"}, {"first", "3", u"первая"}};
    for (const Case &c : table) {
        const QString items = path(QStringLiteral("задания-%1.csv").arg(QString::fromLatin1(c.attempt)));
        const Outcome r = run({QStringLiteral("--summary"), QStringLiteral("--class-list"), list,
                               QStringLiteral("--attempt"), QString::fromLatin1(c.attempt), QStringLiteral("--items"),
                               items, lesson},
                              tmp.path());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString out = QString::fromUtf8(r.out);
        // The item analysis names the attempt too, in its last row.
        const QString itemsText = QString::fromUtf8(readAll(items));
        EXPECT_TRUE(itemsText.endsWith(QStringLiteral("\r\nУчитывается попытка;") + QString::fromUtf16(c.line)
                                       + QStringLiteral("\r\n")))
            << itemsText.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Учитывается попытка: ") + QString::fromUtf16(c.line))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Учеников: 2 (закончили тест: 1, не закончили: 0, не начинали: 1)")))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("средняя %1,").arg(QString::fromLatin1(c.mean)))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Дата: 26.12.2026\n"))) << out.toStdString();
    }
    // Without a list nobody is known to be missing.
    const Outcome plain = run({QStringLiteral("--summary"), lesson}, tmp.path());
    EXPECT_FALSE(QString::fromUtf8(plain.out).contains(QStringLiteral("не начинали"))) << plain.out.toStdString();

    const Outcome wrongRule = run({QStringLiteral("--summary"), QStringLiteral("--attempt"), QStringLiteral("latest"), lesson},
                                  tmp.path());
    EXPECT_EQ(wrongRule.exitCode, ExitUsage);
    EXPECT_TRUE(wrongRule.err.contains(QStringLiteral("«latest»"))) << wrongRule.err.toStdString();

    const QString bad = path(QStringLiteral("плохой.txt"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write(QStringLiteral("Ёлкин Пётр 9А\nАбрамов 9А\n").toUtf8()) > 0);
    }
    for (const QString &which : {bad, path(QStringLiteral("нет.csv"))}) {
        const Outcome r = run({QStringLiteral("--csv"), path(QStringLiteral("out.csv")), QStringLiteral("--class-list"), which,
                               lesson},
                              tmp.path());
        EXPECT_EQ(r.exitCode, ExitClassList) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("список класса"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.csv"))));
    }
    const Outcome r = run({QStringLiteral("--summary"), QStringLiteral("--class-list"), bad, lesson}, tmp.path());
    EXPECT_TRUE(r.err.contains(QStringLiteral("строка 2: нужны три поля"))) << r.err.toStdString();
}

// The window started without --attempt counts the rule chosen in it last time; --attempt given
// replaces it.
TEST_F(CommandLine, WindowKeepsTheRememberedAttemptUnlessOneIsGiven)
{
    const QString config = path(QStringLiteral("config"));
    const QString settings = QDir(config).filePath(QStringLiteral("geotest/geotest-report.conf"));
    const struct {
        QStringList extra;
        const char *want;
    } table[] = {{{}, "attempt=best"}, {{QStringLiteral("--attempt"), QStringLiteral("first")}, "attempt=first"}};
    for (const auto &c : table) {
        SCOPED_TRACE(c.want);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
        {
            QFile f(settings);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.write("[General]\nattempt=best\n") > 0);
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("HOME"), tmp.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GEOTEST_REPORT_BIN), c.extra + QStringList{folder});
        ASSERT_TRUE(p.waitForStarted(10000));
        // The folder opened is remembered after the rule is settled: then the file tells the rule.
        const bool opened = QTest::qWaitFor([&] { return readAll(settings).contains("folders="); }, 30000);
        p.kill();
        p.waitForFinished(10000);
        ASSERT_TRUE(opened) << p.readAllStandardError().toStdString();
        const QByteArray text = readAll(settings);
        EXPECT_TRUE(text.contains(QByteArray(c.want) + '\n')) << text.toStdString();
    }
}
