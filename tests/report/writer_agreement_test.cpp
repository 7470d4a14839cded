// The tests' shared writer of results files (tests/common/results_writer.py, behind the shell
// fixtures and the end-to-end scenarios) against the pupil program's own writer, byte for byte:
// a change to the format in one of them and not the other fails here.
#include "support.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace report::test;

namespace {

struct AgreementCase {
    const char *what;
    const char *name, *surname, *schoolClass, *time, *tasks;
    int mark;
};

const AgreementCase Cases[] = {
    {"the example file", "Мария", "Кузнецова", "9Б", "14:05", "RWRNRRRRNRWRRWRRNRRWRRNRN", 4},
    {"registered, nothing answered, never finished", "Иван", "Петров", "9Б", "", "NNNNNNNNNNNNNNNNNNNNNNNNN", 0},
    {"everything right", "Олег", "Смирнов", "9А", "0:07", "RRRRRRRRRRRRRRRRRRRRRRRRR", 5},
    {"everything wrong", "Пётр", "Ёлкин", "11", "105:00", "WWWWWWWWWWWWWWWWWWWWWWWWW", 1},
    {"blanks inside the fields", "Анна Мария", "Ван Дейк", "9 а", "25:07", "RRWWRRNNNNNNRWNNNNRNRNNNN", 2},
    {"the longest fields the program keeps", "Александра-Анастасия", "Лопухина-Константино", "11А физико-математич",
     "59:59", "NRNRNRNRNRNRNRNRNRNRNRNRW", 3},
    {"the longest clock", "Ян", "Ли", "7В", "4294967295:59", "WNNNNNNNNNNNNNNNNNNNNNNNR", 1},
    {"Latin letters and signs", "John", "O'Neil-Smith", "9/1", "1:00", "RNNNNNNNNNNNNNNNNNNNNNNNN", 1},
};

void PrintTo(const AgreementCase &c, std::ostream *os)
{
    *os << c.what;
}

class WriterAgreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(WriterAgreement, SharedWriterWritesTheProgramsBytes)
{
    const AgreementCase &c = GetParam();
    const QString name = QString::fromUtf8(c.name), surname = QString::fromUtf8(c.surname),
                  cls = QString::fromUtf8(c.schoolClass), time = QString::fromUtf8(c.time),
                  tasks = QString::fromLatin1(c.tasks);
    const QByteArray program = attemptBytes(name, surname, cls, time, tasks, c.mark);
    const QByteArray shared = sharedWriterBytes(name, surname, cls, time, tasks, c.mark);
    ASSERT_FALSE(program.isEmpty());
    EXPECT_EQ(shared.toStdString(), program.toStdString()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Attempts, WriterAgreement, ::testing::ValuesIn(Cases), [](const auto &info) {
    return "Case" + std::to_string(info.index);
});

// The marks the scenarios expect at the finish, against the mark scale both programs share.
TEST(SharedWriter, MarksAsTheMarkScaleGivesThem)
{
    QProcess writer;
    writer.start(QStringLiteral("python3"), {fixture(QStringLiteral("../../common/results_writer.py")), QStringLiteral("--marks")});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    const QStringList marks = QString::fromLatin1(writer.readAllStandardOutput()).split(u' ');
    ASSERT_EQ(marks.size(), facts::TaskCount + 1);
    for (int correct = 0; correct <= facts::TaskCount; ++correct)
        EXPECT_EQ(marks[correct].trimmed().toInt(), facts::MarkForCorrectAnswers(correct)) << correct << " right";
}

// The shared writer's guards: what the program could never write, it refuses rather than
// making a file the tests would take for the program's.
TEST(SharedWriter, RefusesWhatNoAttemptHolds)
{
    for (const char *tasks : {"RRRR", "RRRRRRRRRRRRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRRRRRRRRRRX"}) {
        QProcess writer;
        TempFolder dir;
        writer.start(QStringLiteral("python3"),
                     {fixture(QStringLiteral("../../common/results_writer.py")), dir.filePath(QStringLiteral("f.txt")),
                      QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("9Б"), QString(),
                      QString::fromLatin1(tasks), QStringLiteral("0")});
        ASSERT_TRUE(writer.waitForFinished(30000));
        EXPECT_EQ(writer.exitCode(), 2) << tasks;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("f.txt")))) << tasks;
    }
}

} // namespace
