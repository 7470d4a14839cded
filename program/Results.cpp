#include "Results.h"

#include "facts/Facts.h"
#include "zam1/zam1.h"

namespace {

AnsiString Text(std::string_view utf8)
{
    return AnsiString::FromUtf8(utf8);
}

} // namespace

TextFile ResultsFile;
AnsiString ResultsFileName;

void WriteResultsFile(TextFile &f, const AnsiString &fileName)
{
    const TResultRecord &r = ResultRecord;
    AssignFile(f, fileName);
    Rewrite(f);
    using namespace facts::results;
    Write(f, r.StudentName.Str() + " " + r.StudentSurname.Str() + Text(ClassSeparator) + r.StudentClass.Str());
    WriteLn(f);
    Write(f, Text(TimePrefix) + r.ElapsedText.Str());
    WriteLn(f);
    Write(f, Text(SolvedPrefix) + IntToStr(SolvedCount) + Text(CorrectPrefix) + IntToStr(CorrectCount));
    WriteLn(f);
    Write(f, Text(Heading));
    WriteLn(f);
    for (int n = 1; n <= facts::TaskCount; ++n) {
        Write(f, n, TaskFieldWidth);
        Write(f, r.SolvedFlags[n] == 1 ? Yes : No, TaskFieldWidth);
        Write(f, r.CorrectFlags[n] == 1 ? Yes : No, TaskFieldWidth);
        WriteLn(f);
    }
    WriteLn(f);
    Write(f, Text(MarkPrefix) + IntToStr(r.Mark));
    WriteLn(f);
    CloseFile(f);
}
