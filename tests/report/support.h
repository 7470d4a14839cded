#pragma once

#include "results.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <utility>

#include <gtest/gtest.h>

#include <cstdio>

namespace report::test {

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

// The 31 lines of Мария Кузнецова's results file (9Б, 14:05, mark 4), the
// file kept byte for byte in fixtures/example, as text.
inline QStringList exampleLines()
{
    QStringList lines{
        QStringLiteral("Мария Кузнецова ;Класс - 9Б"),
        QStringLiteral("Времени потрачено - 14:05"),
        QStringLiteral("Решено задач - 20; Из них верно - 16"),
        QStringLiteral("Итоги:"),
    };
    const QString tasks = QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN");
    for (int n = 1; n <= 25; ++n) {
        const QChar t = tasks[n - 1];
        lines << QStringLiteral("%1%2%3")
                     .arg(n, 5)
                     .arg(t == u'N' ? QStringLiteral("-") : QStringLiteral("+"), 5)
                     .arg(t == u'R' ? QStringLiteral("+") : QStringLiteral("-"), 5);
    }
    lines << QString() << QStringLiteral("Оценка - 4");
    return lines;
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
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()), 0);
}

// The 31 lines of an attempt; tasks as in makePupil, an empty time for one not finished.
inline QStringList pupilLines(const QString &identity, const QString &time, const QString &tasks, int mark)
{
    QStringList lines{identity, QStringLiteral("Времени потрачено - ") + time};
    int solved = 0, correct = 0;
    QStringList taskLines;
    for (int n = 1; n <= 25; ++n) {
        const QChar t = tasks[n - 1];
        solved += t != u'N';
        correct += t == u'R';
        taskLines << QStringLiteral("%1%2%3").arg(n, 5).arg(t == u'N' ? QStringLiteral("-") : QStringLiteral("+"), 5)
                         .arg(t == u'R' ? QStringLiteral("+") : QStringLiteral("-"), 5);
    }
    lines << QStringLiteral("Решено задач - %1; Из них верно - %2").arg(solved).arg(correct) << QStringLiteral("Итоги:")
          << taskLines << QString() << QStringLiteral("Оценка - %1").arg(mark);
    return lines;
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
