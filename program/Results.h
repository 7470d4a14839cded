// The results file: the record of the pupil's attempt, written into the working folder and kept
// current from registration on, so that a crash or power cut loses no answer.
#pragma once

#include "rtl/TextFile.h"
#include "zam1/zam1.h"

extern TextFile ResultsFile;
// This run's results file, once the run has claimed it; empty before.
extern AnsiString ResultsFileName;
// Why the last save failed, in words for the pupil; empty while the file is current.
extern AnsiString ResultsSaveError;

// Clears the flags of every task before the forms load: nothing answered, solved or right yet.
void PrepareAttempt();

// The results file's name: first name, "_", surname, "_-_", class, ".txt" (".K.txt" for the K-th
// further file of one identity), with every character that a file name cannot hold replaced by
// "_" and a leading "." too, so that it always names one visible file in the working folder.
AnsiString ResultsFileNameFor(const AnsiString &name, const AnsiString &surname, const AnsiString &className,
                              int copy = 0);

// Writes the 31 lines from the attempt state as it stands now, opening the file with `open`.
// Throws EInOutError on failure, and then no part of the new file is left behind.
void WriteResultsFile(TextFile &file, const AnsiString &fileName, void (*open)(TextFile &) = Rewrite);

// Writes the attempt into this run's own results file. The first write claims one: the name of
// the identity if no file has it or the file there is empty (a prepared one the pupil may write),
// else the next free numbered name beside it; an earlier pupil's file is never touched. Later
// writes replace the run's file while it holds exactly what the run last wrote there, and claim
// anew once someone else changed it. The file is locked from the first write to the run's end.
// Throws EInOutError.
void WriteResults();

// Brings the results file up to date after registration, an answer and the finish. A failure
// is shown in the error box at once, once for each new reason, and the next save tries again.
// Returns whether the file now holds the attempt.
bool SaveResults();
// SaveResults with its outcome as the handlers need it: what the main block installs as the progress saver.
TSaveOutcome SaveResultsForHandlers();
