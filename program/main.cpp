// The main block: prepares the attempt, runs the two windows, and writes the results at the end.
#include "Results.h"
#include "rtl/System.h"
#include "vcl/Forms.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

int main()
{
    return RunMainBlock([] {
        for (int n = 1; n <= 25; ++n) {
            Answered[n] = 0;
            ResultRecord.SolvedFlags[n] = 0;
            ResultRecord.CorrectFlags[n] = 0;
        }
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Registered = 0;
        CorrectCount = 0;
        SolvedCount = 0;

        // Between the steps the file is kept current, so that a crash or power cut loses no answer;
        // only the write at the end reports a failure.
        SaveProgress = [] {
            if (Registered != 1)
                return;
            try {
                TextFile progress;
                WriteResultsFile(progress, ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname,
                                                              ResultRecord.StudentClass));
            } catch (const EInOutError &) {
            }
        };

        Application->Run();

        ResultsFileName = ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname, ResultRecord.StudentClass);
        if (Registered == 1)
            WriteResultsFile(ResultsFile, ResultsFileName);
    });
}
