// The results file: the record of the pupil's attempt, written into the working folder.
#pragma once

#include "rtl/TextFile.h"

extern TextFile ResultsFile;
extern AnsiString ResultsFileName;

// Writes the 31 lines from the attempt state as it stands now. Throws EInOutError on failure,
// and then no part of the new file is left behind.
void WriteResultsFile(TextFile &file, const AnsiString &fileName);
