#include "Results.h"

#include "zam1/zam1.h"

TextFile ResultsFile;
AnsiString ResultsFileName;

void WriteResultsFile(TextFile &f, const AnsiString &fileName)
{
    const TResultRecord &r = ResultRecord;
    AssignFile(f, fileName);
    Rewrite(f);
    Write(f, r.StudentName.Str() + " " + r.StudentSurname.Str() + " ;Класс - " + r.StudentClass.Str());
    WriteLn(f);
    Write(f, "Времени потрачено - " + r.ElapsedText.Str());
    WriteLn(f);
    Write(f, "Решено задач - " + IntToStr(SolvedCount) + "; Из них верно - " + IntToStr(CorrectCount));
    WriteLn(f);
    Write(f, "Итоги:");
    WriteLn(f);
    for (int n = 1; n <= 25; ++n) {
        Write(f, n, 5);
        Write(f, r.SolvedFlags[n] == 1 ? "+" : "-", 5);
        Write(f, r.CorrectFlags[n] == 1 ? "+" : "-", 5);
        WriteLn(f);
    }
    WriteLn(f);
    Write(f, "Оценка - " + IntToStr(r.Mark));
    WriteLn(f);
    CloseFile(f);
}
