// The real program run the way a script runs it: no window and no display.
#include "app.h"
#include "csv.h"
#include "results.h"
#include "support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;
using namespace report::test;

namespace {

struct Outcome {
    int exitCode = -1;
    bool crashed = true;
    QString err;
};

Outcome run(const QStringList &args, const QString &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(GEOTEST_REPORT_BIN), args);
    Outcome r;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.crashed = process.exitStatus() != QProcess::NormalExit;
    r.exitCode = process.exitCode();
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

} // namespace

class CommandLine : public ::testing::Test {
protected:
    QString path(const QString &name) const { return tmp.filePath(name); }
    QTemporaryDir tmp;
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
    EXPECT_EQ(pdfPages(readAll(path(QStringLiteral("итоги.pdf")))), 2);
}

TEST_F(CommandLine, ClassOptionFiltersBothOutputs)
{
    const Outcome r = run({QStringLiteral("--class"), QStringLiteral("9Б"), QStringLiteral("--csv"),
                       path(QStringLiteral("9Б.csv")), QStringLiteral("--pdf"), path(QStringLiteral("9Б.pdf")),
                       folder},
                      tmp.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> rows = readAll(path(QStringLiteral("9Б.csv"))).split('\n');
    ASSERT_EQ(rows.size(), 4); // header, two pupils, nothing after the last CR LF
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("Кузнецова;").toUtf8()));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("Петров;").toUtf8()));
    EXPECT_EQ(pdfPages(readAll(path(QStringLiteral("9Б.pdf")))), 2);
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
