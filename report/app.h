// The command line: what geotest-report does without a window.
#pragma once

#include "reading/pupilrows.h"

#include <QString>
#include <QStringList>

#include <optional>

class QApplication;

namespace report {

struct PupilResult;

// Names for QSettings, Russian translations of Qt's own texts, Russian locale.
void setupApplication(QApplication &app);
// Before any thread starts: large blocks the report makes for a moment (a scan's batches, a
// grouping's lists of a school's archive) go back to the system when freed, rather than stay
// with the process as the allocator's own choice would keep them.
void keepMemoryLow();

// True when the arguments ask for work without a window.
bool wantsBatch(int argc, char **argv);

struct BatchRequest {
    QStringList folders;
    bool subfolders = false;
    QString csvPath;   // the table with the class summary
    QString itemsPath; // the item analysis
    QString pdfPath;   // the class sheet
    QString xlsxPath;  // the workbook: pupils and item analysis, typed cells
    bool slips = false; // and a slip per pupil after it
    bool summary = false; // the class summary on standard output
    bool includeUnfinished = false; // in the item analysis
    std::optional<QString> schoolClass;
    QString classListPath;          // the class's list of pupils, when given
    QString attempt = QStringLiteral("last"); // which attempt counts: last, best, first
};

// Exit codes of the command-line form.
enum ExitCode { ExitOk = 0, ExitUsage = 1, ExitFolder = 2, ExitWrite = 3, ExitNoResults = 4, ExitClassList = 5 };

// Writes the requested files; messages go to stderr in Russian.
int runBatch(const BatchRequest &request);

// The class summary as plain text lines.
QString summaryText(const QString &classLabel, PupilRows pupils, int rejectedFiles,
                    const QString &attemptLine = {}, std::optional<int> notListed = {});

} // namespace report
