// A results file written by the pupil program's own writer, for tests that need one: an attempt
// in, the file's bytes out, so that no test keeps a copy of the format that could drift from it.
// Sets the attempt's globals (ResultRecord, SolvedCount, CorrectCount) as the program would.
#pragma once

#include "facts/Facts.h"
#include "program/Results.h"
#include "rtl/SysUtils.h"
#include "zam1/zam1.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace written {

// One attempt as a test states it. Texts in UTF-8; tasks: 25 letters, R right, W wrong, N none;
// an empty time for a pupil who never finished.
struct Attempt {
    std::string name, surname, schoolClass, time, tasks;
    int mark = 0;
};

// The bytes the program's writer puts into the file for the attempt. Throws std::runtime_error
// when the attempt is none the program could hold (a field longer than it keeps, bad task
// letters) or the file could not be written or read back.
inline std::string ResultsBytes(const Attempt &a)
{
    if (a.tasks.size() != size_t(facts::TaskCount) || a.tasks.find_first_not_of("RWN") != std::string::npos)
        throw std::runtime_error("tasks must be " + std::to_string(facts::TaskCount) + " letters of R, W, N: " + a.tasks);
    ResultRecord = {};
    const std::string *fields[] = {&a.name, &a.surname, &a.schoolClass, &a.time};
    const AnsiString texts[] = {AnsiString::FromUtf8(a.name), AnsiString::FromUtf8(a.surname),
                                AnsiString::FromUtf8(a.schoolClass), AnsiString::FromUtf8(a.time)};
    for (int i = 0; i < 4; ++i)
        if (texts[i].Length() > facts::MaxFieldLength || texts[i].ToUtf8() != *fields[i])
            throw std::runtime_error("the program cannot keep \"" + *fields[i] + "\" as it stands");
    ResultRecord.StudentName = texts[0];
    ResultRecord.StudentSurname = texts[1];
    ResultRecord.StudentClass = texts[2];
    ResultRecord.ElapsedText = texts[3];
    ResultRecord.Mark = a.mark;
    SolvedCount = CorrectCount = 0;
    for (int n = 1; n <= facts::TaskCount; ++n) {
        const char t = a.tasks[size_t(n - 1)];
        ResultRecord.SolvedFlags[n] = t != 'N';
        ResultRecord.CorrectFlags[n] = t == 'R';
        SolvedCount += t != 'N';
        CorrectCount += t == 'R';
    }

    char folder[] = "/tmp/written-results.XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("no temporary folder for the results file");
    const std::string path = std::string(folder) + "/attempt.txt";
    std::string bytes;
    std::string failure;
    try {
        TextFile file;
        WriteResultsFile(file, AnsiString::FromBytes(path));
        std::ifstream in(path, std::ios::binary);
        if (in.is_open())
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        else
            failure = "the written file cannot be read back";
    } catch (const EInOutError &e) {
        failure = "the writer failed: " + e.Message().ToUtf8();
    }
    std::remove(path.c_str());
    ::rmdir(folder);
    if (!failure.empty())
        throw std::runtime_error(failure);
    return bytes;
}

} // namespace written
