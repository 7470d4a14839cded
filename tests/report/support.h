#pragma once

#include "results.h"

#include "facts/Facts.h"
#ifdef REPORT_REAL_WRITER
#include "common/WrittenResults.h"
#endif

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QStringList>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include <cstdio>

namespace report::test {

// A fixture's attempts as the scan hands them out, shared; and back as values, to compare.
inline QList<Attempt> attemptsOf(const QList<PupilResult> &values)
{
    return QList<Attempt>(values.cbegin(), values.cend());
}
inline QList<PupilResult> valuesOf(const QList<Attempt> &attempts)
{
    QList<PupilResult> values;
    values.reserve(attempts.size());
    for (const Attempt &a : attempts)
        values.append(*a);
    return values;
}

// A temporary folder removed whole, whatever its entries are named: QTemporaryDir reads the names
// back as text and leaves those that are no UTF-8 (Windows-1251 ones), and their folders, behind.
class TempFolder : public QTemporaryDir {
public:
    using QTemporaryDir::QTemporaryDir;
    ~TempFolder()
    {
        if (!isValid() || !autoRemove())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path()).toStdString()), ignored);
    }
};

inline QString fixture(const QString &relative)
{
    return QDir(QStringLiteral(REPORT_FIXTURES)).filePath(relative);
}

// The file's bytes, or nothing when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

// An attempt's results file as the tests' shared writer (tests/common/results_writer.py) makes it,
// the writer of the tests and fixtures that are no C++. Empty, with a failure added, when it fails.
inline QByteArray sharedWriterBytes(const QString &name, const QString &surname, const QString &schoolClass,
                                    const QString &time, const QString &tasks, int mark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("attempt.txt"));
    QProcess writer;
    writer.start(QStringLiteral("python3"),
                 {QDir(QStringLiteral(REPORT_FIXTURES)).filePath(QStringLiteral("../../common/results_writer.py")),
                  path, name, surname, schoolClass, time, tasks, QString::number(mark)});
    if (!writer.waitForFinished(30000) || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0) {
        ADD_FAILURE() << "the shared results writer failed: " << writer.errorString().toStdString() << " "
                      << writer.readAllStandardError().toStdString();
        return {};
    }
    return readAll(path);
}

// The bytes of an attempt's results file as the pupil program writes them: by the program's own
// writer inside the whole project, by the tests' shared writer (held to it by the writer agreement
// test) when the report's tests are built on their own. tasks: 25 letters, R right, W wrong, N none;
// an empty time for a pupil who never finished. Empty, with a failure added, for an attempt that
// cannot be written.
inline QByteArray attemptBytes(const QString &name, const QString &surname, const QString &schoolClass,
                               const QString &time, const QString &tasks, int mark)
{
#ifdef REPORT_REAL_WRITER
    try {
        return QByteArray::fromStdString(written::ResultsBytes(
            {name.toStdString(), surname.toStdString(), schoolClass.toStdString(), time.toStdString(),
             tasks.toStdString(), mark}));
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
        return {};
    }
#else
    return sharedWriterBytes(name, surname, schoolClass, time, tasks, mark);
#endif
}

// An attempt's file as its lines of text, without the line ends.
inline QStringList attemptLines(const QString &name, const QString &surname, const QString &schoolClass,
                                const QString &time, const QString &tasks, int mark)
{
    QStringDecoder decoder("windows-1251");
    QStringList lines =
        QString(decoder(attemptBytes(name, surname, schoolClass, time, tasks, mark))).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // after the last line end
    return lines;
}

// The 31 lines of Мария Кузнецова's results file (9Б, 14:05, mark 4), the
// file kept byte for byte in fixtures/example, as text.
inline QStringList exampleLines()
{
    return attemptLines(QStringLiteral("Мария"), QStringLiteral("Кузнецова"), QStringLiteral("9Б"),
                        QStringLiteral("14:05"), QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN"), 4);
}

inline QByteArray joinLines(const QStringList &lines, const QByteArray &eol = "\r\n")
{
    QByteArray out;
    for (const QString &line : lines)
        out += cp1251(line) + eol;
    return out;
}

// The first row of the table for spreadsheets, spelled out here so that a renamed column shows.
inline QByteArray csvHeader()
{
    QByteArray h = "\xEF\xBB\xBF";
    h += QStringLiteral("Фамилия;Имя;Класс;Время;Время, с;Решено;Верно;Оценка").toUtf8();
    for (int t = 1; t <= TaskCount; ++t)
        h += QStringLiteral(";Задание %1").arg(t).toUtf8();
    return h + QStringLiteral(";Статус;Попыток;Записан\r\n").toUtf8();
}

// Number of page objects in a PDF; "/Type /Pages" is the page tree, not a page.
inline int pdfPages(const QByteArray &pdf)
{
    int pages = 0;
    const QByteArray needle("/Type /Page");
    for (qsizetype at = pdf.indexOf(needle); at >= 0; at = pdf.indexOf(needle, at + 1)) {
        const qsizetype next = at + needle.size();
        if (next >= pdf.size() || pdf[next] != 's')
            ++pages;
    }
    return pages;
}

// A pupil's attempt as the reader would give it. tasks: 25 letters, R right, W wrong, N none;
// an empty time for a pupil who never finished.
inline PupilResult makePupil(const QString &surname, const QString &firstName, const QString &schoolClass,
                             const QString &time, int mark, const QString &tasks)
{
    PupilResult p;
    p.surname = surname;
    p.firstName = firstName;
    p.schoolClass = schoolClass;
    p.timeText = time;
    if (!time.isEmpty()) {
        const QStringList parts = time.split(u':');
        p.seconds = parts[0].toLongLong() * 60 + parts[1].toInt();
    }
    p.mark = mark;
    for (int i = 0; i < TaskCount; ++i) {
        const QChar t = tasks[i];
        p.tasks[i] = t == u'R' ? TaskOutcome::Right : t == u'W' ? TaskOutcome::Wrong : TaskOutcome::Unanswered;
        p.solved += t != u'N';
        p.correct += t == u'R';
    }
    return p;
}

// Four pupils with 8, 6, 4 and 3 right answers (groups of one), so that tasks 1 to 5 meet every
// remark of the item analysis: 1 everybody right, 2 nobody, 3 only the weakest (−1), 4 the best
// and the weakest (0), 5 the best alone (1, no remark). Tasks from 6 on make up the counts.
inline QList<PupilResult> remarkClass()
{
    const char *const first[] = {"RWWRR", "RWWWW", "RWWWW", "RWRRW"};
    const int scores[] = {8, 6, 4, 3};
    QList<PupilResult> pupils;
    for (int i = 0; i < 4; ++i) {
        QString tasks = QString::fromLatin1(first[i]) + QString(20, u'N');
        for (int t = 5, right = int(tasks.count(u'R')); right < scores[i]; ++t, ++right)
            tasks[t] = u'R';
        pupils << makePupil(QStringLiteral("Ученик%1").arg(i), QStringLiteral("И"), QStringLiteral("9А"),
                            QStringLiteral("10:00"), 3, tasks);
    }
    return pupils;
}

// The real program, run the way a script runs it: no display, its own home.
struct Outcome {
    int exitCode = -1;
    bool crashed = true;
    bool timedOut = false;
    QString err;
    QByteArray out;
};

inline Outcome runReport(const QStringList &args, const QString &home, int timeoutMs = 60000,
                         const QString &workingDirectory = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory.isEmpty() ? home : workingDirectory);
    process.start(QStringLiteral(GEOTEST_REPORT_BIN), args);
    Outcome r;
    if (!process.waitForFinished(timeoutMs)) {
        r.timedOut = true;
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.crashed = process.exitStatus() != QProcess::NormalExit;
    r.exitCode = process.exitCode();
    r.err = QString::fromUtf8(process.readAllStandardError());
    r.out = process.readAllStandardOutput();
    return r;
}

// A results file for a pupil, written the way the pupil program writes it: a new file renamed
// over the old one.
inline void writeResults(const QString &folder, const QString &name, const QStringList &lines)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path + QStringLiteral(".part"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.fileName().toStdString();
    const QByteArray bytes = joinLines(lines);
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.flush()) << f.errorString().toStdString();
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()), 0);
}

// The 31 lines of an attempt; tasks as in makePupil, an empty time for one not finished.
// identity: the first line, "Имя Фамилия ;Класс - класс".
inline QStringList pupilLines(const QString &identity, const QString &time, const QString &tasks, int mark)
{
    const QString separator = QString::fromUtf8(facts::results::ClassSeparator.data(),
                                                qsizetype(facts::results::ClassSeparator.size()));
    const qsizetype classAt = identity.indexOf(separator);
    const qsizetype blank = classAt < 0 ? -1 : identity.lastIndexOf(u' ', classAt - 1);
    if (blank <= 0) {
        ADD_FAILURE() << "no \"name surname ;Класс - class\" line: " << identity.toStdString();
        return {};
    }
    return attemptLines(identity.left(blank), identity.mid(blank + 1, classAt - blank - 1),
                        identity.mid(classAt + separator.size()), time, tasks, mark);
}

// The pupil program's lock on a results file, held by a process of its own (report_lock_holder):
// a killed holder, like a killed pupil program, leaves no lock behind.
class LockHolder {
public:
    LockHolder() = default;
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder() { kill(); }

    // Waits, with a bound, until the lock is held; false with the reason in error() otherwise.
    bool hold(const QString &path, bool classic = false)
    {
        QStringList args{path};
        if (classic)
            args << QStringLiteral("classic");
        m_process.start(QStringLiteral(REPORT_LOCK_HOLDER), args);
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString();
            return false;
        }
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            if (!m_process.waitForReadyRead(5000))
                break;
        const QByteArray line = m_process.readLine().trimmed();
        if (line == "locked")
            return true;
        m_error = QString::fromUtf8(line + m_process.readAllStandardError());
        return false;
    }
    // Ends the holder as a crash ends a program: no clean-up of its own.
    bool kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.kill();
        return m_process.waitForFinished(5000);
    }
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

} // namespace report::test
