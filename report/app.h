#pragma once

#include <QString>

#include <optional>

class QApplication;

namespace report {

// Names for QSettings, Russian translations of Qt's own texts, Russian locale.
void setupApplication(QApplication &app);

// True when the arguments ask for work without a window.
bool wantsBatch(int argc, char **argv);

struct BatchRequest {
    QString folder;
    QString csvPath;
    QString pdfPath;
    std::optional<QString> schoolClass;
};

// Exit codes of the command-line form.
enum ExitCode { ExitOk = 0, ExitUsage = 1, ExitFolder = 2, ExitWrite = 3, ExitNoResults = 4 };

// Writes the requested files; messages go to stderr in Russian.
int runBatch(const BatchRequest &request);

} // namespace report
