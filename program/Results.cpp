#include "Results.h"

#include "facts/Facts.h"
#include "rtl/System.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

#include <cerrno>
#include <exception>

namespace {

// Beyond this many retakes of one identity in one folder something else is wrong.
constexpr int kMostCopies = 999;

AnsiString Text(std::string_view utf8)
{
    return AnsiString::FromUtf8(utf8);
}

} // namespace

TextFile ResultsFile;
AnsiString ResultsFileName;
AnsiString ResultsSaveError;

void PrepareAttempt()
{
    for (int n = 1; n <= facts::TaskCount; ++n) {
        Answered[n] = 0;
        ResultRecord.SolvedFlags[n] = 0;
        ResultRecord.CorrectFlags[n] = 0;
    }
}

AnsiString ResultsFileNameFor(const AnsiString &name, const AnsiString &surname, const AnsiString &className, int copy)
{
    return AnsiString::FromBytes(facts::ResultsFileName(name.Bytes(), surname.Bytes(), className.Bytes(), copy));
}

void WriteResultsFile(TextFile &f, const AnsiString &fileName, void (*open)(TextFile &))
{
    const TResultRecord &r = ResultRecord;
    AssignFile(f, fileName);
    open(f);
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

void WriteResults()
{
    // The file stays locked from its first save to the end, so that others see the pupil at work.
    KeepLocked(ResultsFile);
    // The run's own file, holding what the run last put there: replaced.
    if (!ResultsFileName.IsEmpty() && StillHoldsWhatItWrote(ResultsFile)) {
        WriteResultsFile(ResultsFile, ResultsFileName, Rewrite);
        return;
    }
    // Not claimed yet, or the file is gone or is another's now: the first name that destroys nothing.
    const TResultRecord &r = ResultRecord;
    for (int copy = 0;; ++copy) {
        const AnsiString name = ResultsFileNameFor(r.StudentName, r.StudentSurname, r.StudentClass, copy);
        try {
            WriteResultsFile(ResultsFile, name, RewriteNew);
            ResultsFileName = name;
            return;
        } catch (const EInOutError &e) {
            const bool taken = e.ErrorCode() == EEXIST || e.ErrorCode() == EISDIR;
            if (!taken || copy == kMostCopies)
                throw;
        }
    }
}

TSaveOutcome SaveResultsForHandlers()
{
    const bool saved = SaveResults();
    return {saved, ResultsFileName, ResultsSaveError};
}

bool SaveResults()
{
    if (Registered != 1)
        return false;
    try {
        WriteResults();
        ResultsSaveError.Clear();
        return true;
    } catch (const EInOutError &e) {
        // The same reason again is not news: the pupil was told at its first failure.
        const AnsiString reason = SystemErrorText(e.ErrorCode());
        const bool news = !(reason == ResultsSaveError);
        ResultsSaveError = reason;
        if (news) {
            const AnsiString told = e.Message() + AnsiString::FromBytes("\r\n") + "Программа попробует сохранить результаты ещё раз.";
            ReportError(std::make_exception_ptr(EInOutError(told, e.ErrorCode())));
        }
        return false;
    }
}
