#include "app.h"

#include "csv.h"
#include "pdf.h"
#include "results.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <cstring>

namespace report {

void setupApplication(QApplication &app)
{
    QApplication::setOrganizationName(QStringLiteral("geotest"));
    QApplication::setApplicationName(QStringLiteral("geotest-report"));
    QApplication::setApplicationDisplayName(QStringLiteral("Итоги теста по геометрии"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setDesktopFileName(QStringLiteral("geotest-report"));

    // The teacher's program speaks Russian whatever the system's language.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto *translator = new QTranslator(&app);
    if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

bool wantsBatch(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        for (const char *option : {"--csv", "--pdf", "-h", "--help", "-v", "--version", "--help-all"}) {
            const size_t n = std::strlen(option);
            if (std::strncmp(a, option, n) == 0 && (a[n] == '\0' || a[n] == '='))
                return true;
        }
    }
    return false;
}

int runBatch(const BatchRequest &request)
{
    QTextStream err(stderr);
    const QString me = QStringLiteral("geotest-report: ");
    if (request.folder.isEmpty()) {
        err << me << "не указана папка с файлами результатов\n";
        return ExitUsage;
    }
    FolderContents contents = loadFolder(request.folder);
    if (!contents.error.isEmpty()) {
        err << me << contents.error << '\n';
        return ExitFolder;
    }
    for (const RejectedFile &r : std::as_const(contents.rejected)) {
        err << me << "пропущен файл «" << r.fileName << "»";
        if (r.line > 0)
            err << ", строка " << r.line;
        err << ": " << r.reason << '\n';
    }

    QList<PupilResult> pupils;
    if (request.schoolClass) {
        for (const PupilResult &p : std::as_const(contents.pupils))
            if (p.schoolClass == *request.schoolClass)
                pupils.append(p);
        if (pupils.isEmpty())
            err << me << "в папке нет результатов класса «" << *request.schoolClass << "»\n";
    } else {
        pupils = contents.pupils;
    }

    auto failed = [&](const QString &path, const QString &why) {
        err << me << "не удалось записать файл " << QDir::toNativeSeparators(path) << ": " << why
            << '\n';
        return ExitWrite;
    };
    QString error;
    if (!request.csvPath.isEmpty() && !writeCsv(request.csvPath, pupils, &error))
        return failed(request.csvPath, error);
    if (!request.pdfPath.isEmpty()) {
        const PdfOptions options{request.schoolClass.value_or(QStringLiteral("Все классы")),
                                 int(contents.rejected.size())};
        if (!writePdf(request.pdfPath, pupils, options, &error))
            return failed(request.pdfPath, error);
    }
    return ExitOk;
}

} // namespace report
