#pragma once

#include "results.h"

namespace report {

struct PdfOptions {
    QString classLabel;    // "Все классы" or the class shown
    int rejectedFiles = 0; // files left out, mentioned on the first page
};

// A4 landscape: the first page holds both charts, then the table follows,
// a fixed number of rows to a page.
int pdfTableRowsPerPage();

// The rows of the table on each of its pages; one empty page when there is
// no pupil.
struct PageRows {
    int first;
    int count;
};
QList<PageRows> pdfTablePages(int pupils);
int pdfPageCount(int pupils);

// Needs a QApplication: the charts are drawn as graphics items. Writes
// through a temporary file, so a failed export leaves no half file.
bool writePdf(const QString &path, const QList<PupilResult> &pupils, const PdfOptions &options,
              QString *error);

} // namespace report
