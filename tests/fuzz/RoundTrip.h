// One round from the pupil program's results file to the teacher's report: bytes make an attempt
// the pupil program can end with (any identity the registration takes, any answers, any clock
// value, finished or not), its real writer writes the file into the working folder, and the
// report's folder scan must give back one row with the same values. Shared by the fuzz target and
// the unit test that replays the fuzzers' inputs.
#pragma once

#include "facts/Facts.h"
#include "program/Results.h"
#include "reading/folder.h"
#include "rtl/SysUtils.h"
#include "zam1/zam1.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace roundtrip {

// The last 16 bytes steer the attempt: answered tasks, right tasks (bit n-1 for task n), the
// clock's minutes, its seconds, whether the pupil finished, and how many right answers came only
// after the finish (those do not raise the mark). The bytes before them are the three typed fields,
// separated by NUL bytes.
inline constexpr size_t ControlSize = 16;

inline std::uint32_t Word(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline QString Text(const AnsiString &s)
{
    return QString::fromStdU16String(s.ToUtf16());
}

// Empty when the round held or the input is no attempt the program can make; else what differed.
// Writes into and reads from the current working folder, which must hold nothing else.
inline std::string RoundTrip(const std::uint8_t *data, size_t size)
{
    std::uint8_t control[ControlSize] = {};
    const size_t identitySize = size > ControlSize ? size - ControlSize : 0;
    std::memcpy(control, data + identitySize, size - identitySize);

    std::string fields[3];
    int f = 0;
    for (size_t i = 0; i < identitySize && f < 3; ++i) {
        if (data[i] == 0)
            ++f;
        else
            fields[f] += static_cast<char>(data[i]);
    }
    AnsiString typed[3];
    for (int k = 0; k < 3; ++k) {
        // An edit field keeps a pasted text up to its first line break.
        typed[k] = AnsiString::FromUtf8(fields[k].substr(0, fields[k].find_first_of("\r\n")));
        if (typed[k].Length() < facts::MinFieldLength)
            return {}; // the registration window refuses it
    }

    const std::uint32_t solvedMask = Word(control) & 0x1FFFFFF;
    const std::uint32_t correctMask = Word(control + 4) & solvedMask;
    const std::uint32_t minutes = Word(control + 8);
    const int seconds = control[12] % 60;
    const bool finished = control[13] & 1;
    ResultRecord = {};
    ResultRecord.StudentName = typed[0];
    ResultRecord.StudentSurname = typed[1];
    ResultRecord.StudentClass = typed[2];
    for (int n = 1; n <= facts::TaskCount; ++n) {
        ResultRecord.SolvedFlags[n] = (solvedMask >> (n - 1)) & 1;
        ResultRecord.CorrectFlags[n] = (correctMask >> (n - 1)) & 1;
    }
    SolvedCount = std::popcount(solvedMask);
    CorrectCount = std::popcount(correctMask);
    const int late = CorrectCount > 0 ? control[14] % (CorrectCount + 1) : 0;
    if (finished) {
        AnsiString secs = IntToStr(seconds);
        if (secs.Length() == 1)
            secs = "0" + secs;
        ResultRecord.ElapsedText = IntToStr(minutes) + ":" + secs;
        ResultRecord.Mark = facts::MarkForCorrectAnswers(CorrectCount - late);
    }

    const AnsiString name = ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname,
                                               ResultRecord.StudentClass);
    TextFile file;
    WriteResultsFile(file, name);
    const report::FolderContents c = report::loadFolder(QDir::currentPath());
    QFile::remove(QDir::current().filePath(Text(name)));

    if (!c.rejected.isEmpty())
        return "the report turned the file away: line " + std::to_string(c.rejected[0].line) + ": "
               + c.rejected[0].reason.toStdString();
    if (c.pupils.size() != 1)
        return "the report found " + std::to_string(c.pupils.size()) + " files, not one";
    const report::PupilResult &p = c.pupils[0];
    std::string wrong;
    auto check = [&](bool same, const char *what) {
        if (!same)
            wrong += std::string(wrong.empty() ? "" : ", ") + what;
    };
    check(p.firstName == Text(ResultRecord.StudentName.Str()), "first name");
    check(p.surname == Text(ResultRecord.StudentSurname.Str()), "surname");
    check(p.schoolClass == Text(ResultRecord.StudentClass.Str()), "class");
    check(p.timeText == Text(ResultRecord.ElapsedText.Str()), "time");
    check(p.seconds == (finished ? qint64(minutes) * 60 + seconds : -1), "seconds");
    check(p.solved == SolvedCount && p.correct == CorrectCount, "counts");
    check(p.mark == ResultRecord.Mark, "mark");
    for (int n = 1; n <= facts::TaskCount; ++n) {
        const report::TaskOutcome want = ResultRecord.CorrectFlags[n] ? report::TaskOutcome::Right
                                         : ResultRecord.SolvedFlags[n] ? report::TaskOutcome::Wrong
                                                                       : report::TaskOutcome::Unanswered;
        check(p.tasks[n - 1] == want, "a task");
    }
    check(p.fileName == Text(name), "file name");
    return wrong.empty() ? std::string() : "the row differs in: " + wrong;
}

} // namespace roundtrip
