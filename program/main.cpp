// The main block: prepares the attempt, runs the two windows, and writes the results at the end.
#include "Results.h"
#include "rtl/System.h"
#include "vcl/Application.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

int main()
{
    return RunMainBlock([] {
        // The results belong in the folder started in, reached by its path at each save.
        UseWorkingFolderPath(true);
        PrepareAttempt();
        InstallProgressSaver(SaveResultsForHandlers);
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Registered = 0;
        CorrectCount = 0;
        SolvedCount = 0;

        Application->Run();

        // The last write: a failure here is the run-time library's error report and exit code 1.
        if (Registered == 1)
            WriteResults();
    });
}
