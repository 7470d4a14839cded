// Fuzzes the road from typed identity text to the stored identity, the results file's name and
// its bytes. Whatever the pupil types, the name must stay one file in the working folder, at most
// 68 single-byte characters, and the file must be the 31 lines of the format.
#include "program/Results.h"
#include "rtl/SysUtils.h"
#include "zam1/zam1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "identity fuzz: %s\n", what);
    std::abort();
}

QTemporaryDir &WorkDir()
{
    // tmpfs where there is one: the writer syncs every file.
    static QTemporaryDir dir(QFileInfo::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/geotest-fuzz-XXXXXX") : QDir::tempPath() + "/geotest-fuzz-XXXXXX");
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    // Three fields, separated by NUL bytes, read as UTF-8 the way typed text reaches the edit fields.
    std::string fields[3];
    int f = 0;
    for (size_t i = 0; i < size && f < 3; ++i) {
        if (data[i] == 0)
            ++f;
        else
            fields[f] += static_cast<char>(data[i]);
    }
    // The edit field keeps a pasted text up to its first line break, and registration drops its
    // control characters.
    for (std::string &field : fields)
        field = field.substr(0, field.find_first_of("\r\n"));
    const AnsiString typed[3] = {StripControlCharacters(AnsiString::FromUtf8(fields[0])),
                                 StripControlCharacters(AnsiString::FromUtf8(fields[1])),
                                 StripControlCharacters(AnsiString::FromUtf8(fields[2]))};
    ResultRecord = {};
    ResultRecord.StudentName = typed[0];
    ResultRecord.StudentSurname = typed[1];
    ResultRecord.StudentClass = typed[2];
    for (int k = 0; k < 3; ++k) {
        const ShortString<20> *stored[3] = {&ResultRecord.StudentName, &ResultRecord.StudentSurname, &ResultRecord.StudentClass};
        if (stored[k]->Str() != typed[k].SubString(1, 20))
            Fail("a stored field is not the first 20 characters of the typed text");
    }
    SolvedCount = static_cast<std::int32_t>(size % 26);
    CorrectCount = SolvedCount / 2;

    const AnsiString name = ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname, ResultRecord.StudentClass);
    if (name.Length() > 68)
        Fail("the name is longer than 68 characters");
    for (unsigned char c : name.Bytes())
        if (c < 32 || c == '/' || c == '\\')
            Fail("the name holds a character a file name cannot hold");

    QTemporaryDir &dir = WorkDir();
    if (!dir.isValid() || ::chdir(dir.path().toLocal8Bit().constData()) != 0)
        Fail("no working folder");
    TextFile file;
    WriteResultsFile(file, name);

    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (entries.size() != 1 || entries[0] != QString::fromStdU16String(name.ToUtf16()))
        Fail("the file is not exactly one entry of the working folder under its name");
    QFile written(dir.filePath(entries[0]));
    if (!written.open(QIODevice::ReadOnly))
        Fail("the file cannot be read back");
    const QByteArray bytes = written.readAll();
    written.close();
    if (bytes.count("\r\n") != 31 || !bytes.endsWith("\r\n"))
        Fail("the file is not 31 lines ending in CR LF");
    const std::string firstLine = bytes.left(bytes.indexOf("\r\n")).toStdString();
    const std::string expected = (ResultRecord.StudentName.Str() + " " + ResultRecord.StudentSurname.Str() + " ;Класс - " + ResultRecord.StudentClass.Str()).Bytes();
    if (firstLine != expected)
        Fail("line 1 does not show the identity unchanged");
    // The teacher's report refuses a file with a control character in it.
    const AnsiString lineOne = AnsiString::FromBytes(firstLine);
    for (const char16_t c : lineOne.ToUtf16())
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            Fail("line 1 holds a control character");
    QFile::remove(dir.filePath(entries[0]));
    return 0;
}
