// The class sheet and the pupils' slips as pages: A4 landscape with the summary and both charts,
// then the table, then the item analysis; the pupils' slips four to an A4 portrait sheet, with
// lines to cut along. The same pages go to a PDF file and to a printer.
#pragma once

#include "reading/pupilrows.h"

#include "class/pupils.h"
#include "reading/format.h"

class QPagedPaintDevice;

namespace report {

struct PdfOptions {
    QString classLabel;     // AllClassesLabel or the class shown; the pages name the classes of the
                            // pupils on them, and this only when none names one
    int rejectedFiles = 0;  // files left out, mentioned on the first page
    bool classSheet = true; // charts, table, item analysis
    bool slips = false;     // a slip per pupil after the sheet, four to a page
    bool includeUnfinished = false; // the item analysis counts unfinished attempts too
    QList<Progress> progress = {};  // where each pupil stands; without it, as the file and its lock tell
    // Each pupil's attempts and place on the class list; where given, its progress is used, not the
    // one above. The other attempts are listed under the pupil's row.
    QList<RowState> states = {};
    OutputNotes notes = {};
};

// The family the pages are set in: a font the package depends on, embedded in the PDF.
QString pageFontFamily();

int pdfTableRowsPerPage();

// The lines of the table on each of its pages; one empty page when there is no pupil.
struct PageRows {
    int first;
    int count;
};
QList<PageRows> pdfTablePages(int lines);
// The table's lines: a pupil's, and one under it per other attempt given in the states.
int pdfTableLines(int pupils, const PdfOptions &options);
int pdfPageCount(int pupils, const PdfOptions &options = {});

// Needs a QApplication: the charts are drawn as graphics items.
bool renderPages(QPagedPaintDevice &device, PupilRows pupils, const PdfOptions &options,
                 QString *error);

// To a file, replaced whole, or to a stream (see target.h).
bool writePdf(const QString &path, PupilRows pupils, const PdfOptions &options, QString *error);

} // namespace report
