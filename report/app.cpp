/*
 * Carries the command-line form of the report from its arguments to an exit code, and holds the
 * process set-up. runBatch checks the request, reads the class list if one is given, scans the
 * folders, groups the attempts into pupils, keeps those of the class asked for and hands them to
 * the writers. The option checks come first, so a mistyped option ends the run before a folder is
 * read. The first failure decides the exit code, and messages go to stderr so that they do not mix
 * with a summary on standard output.
 */
#include "app.h"

#include "analysis/summary.h"
#include "class/classlist.h"
#include "class/pupils.h"
#include "outputs/csv.h"
#include "outputs/pdf.h"
#include "outputs/target.h"
#include "outputs/xlsx.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <csignal>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace report {

void keepMemoryLow()
{
#ifdef __GLIBC__
    // glibc raises its bound for mapping a block apart each time such a block is freed, up to
    // 32 MiB: after that the lists of a hundred thousand attempts, freed, stay in the heap. A fixed
    // bound gives them back (at 100,000 files the window's peak falls by about 5 MiB).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void setupApplication(QApplication &app)
{
    // QSettings built without arguments finds its store by the organization and application names:
    // set them before the first one is made, and expect saved settings to be left behind if either
    // changes.
    QApplication::setOrganizationName(QStringLiteral("geotest"));
    QApplication::setApplicationName(QStringLiteral("geotest-report"));
    QApplication::setApplicationDisplayName(QStringLiteral("Итоги теста по геометрии"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setDesktopFileName(QStringLiteral("geotest-report"));

    // The teacher's program speaks Russian whatever the system's language.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Reaches only QLocale objects default-constructed from here on; one made earlier keeps its
    // old locale.
    QLocale::setDefault(russian);
    // installTranslator does not take ownership, so the application is the parent that keeps the
    // translator alive.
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
        // What follows "--" is a plain argument, so a folder named "--csv" after it does not count
        // as the option.
        if (std::strcmp(a, "--") == 0)
            break;
        // Options that only modify an output, such as --slips or --attempt, are not in this list
        // and do not by themselves start the batch form.
        for (const char *option : {"--csv", "--pdf", "--items", "--xlsx", "--summary", "-h", "--help", "-v", "--version", "--help-all"}) {
            const size_t n = std::strlen(option);
            // A match of n characters means that a[n] is at worst the terminator, so reading it
            // stays in bounds. "--pdf=a.pdf" matches with '=' at index 5, while "--pdfx" does not.
            if (std::strncmp(a, option, n) == 0 && (a[n] == '\0' || a[n] == '='))
                return true;
        }
    }
    return false;
}

namespace {
QString capitalized(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}
} // namespace

QString summaryText(const QString &classLabel, PupilRows pupils, int rejectedFiles,
                    const QString &attemptLine, std::optional<int> notListed)
{
    const Summary s = summarize(pupils);
    const QString lessonDate = lessonDateText(pupils);
    QString head = QStringLiteral("Класс: %1\n").arg(classLabel);
    if (!lessonDate.isEmpty())
        head += QStringLiteral("Дата: %1\n").arg(lessonDate);
    if (!attemptLine.isEmpty())
        head += attemptLine + u'\n';
    // The parenthesis stays open here because the class list may add to it: "(закончили тест: 20,
    // не закончили: 3, не начинали: 2)".
    QString counts = QStringLiteral("Учеников: %1 (закончили тест: %2, не закончили: %3")
                         .arg(s.pupils)
                         .arg(s.finished)
                         .arg(s.unfinished);
    // Only a class list tells who never started, and who is not of the class.
    if (notListed) {
        counts += QStringLiteral(", не начинали: %1").arg(s.notStarted);
        if (*notListed > 0)
            counts += QStringLiteral("; нет в списке класса: %1").arg(*notListed);
    }
    counts += QStringLiteral(")\n");
    // The arg calls bind to the literal alone, so a "%1" inside the class label in head is not
    // taken for a placeholder.
    return head + counts
           + QStringLiteral("%1\n"
                            "Оценки (по закончившим): %2\n"
                            "%3\n"
                            "Файлов с ошибками: %4\n")
                 .arg(markAndTimeLine(s, QStringLiteral("Оценка (по закончившим)"), QStringLiteral("Время (по закончившим)"),
                                      QStringLiteral("\n")))
                 .arg(markCountsText(s))
                 .arg(capitalized(schoolFiguresText(s, QStringLiteral(", "))))
                 .arg(rejectedFiles);
}

int runBatch(const BatchRequest &request)
{
    QTextStream err(stderr);
    const QString me = QStringLiteral("geotest-report: ");
    if (request.folders.isEmpty()) {
        err << me << "не указана папка с файлами результатов\n";
        return ExitUsage;
    }
    if (request.slips && request.pdfPath.isEmpty()) {
        err << me << "--slips добавляет листки к PDF: укажите и --pdf ФАЙЛ\n";
        return ExitUsage;
    }
    const std::optional<AttemptRule> rule = attemptRuleFromName(request.attempt);
    if (!rule) {
        err << me << "--attempt: ожидается last (последняя), best (лучшая) или first (первая), а не «" << request.attempt
            << "»\n";
        return ExitUsage;
    }
    std::optional<ClassList> classList;
    if (!request.classListPath.isEmpty()) {
        ClassListResult read = readClassList(request.classListPath);
        if (!read.ok()) {
            err << me << "список класса " << QDir::toNativeSeparators(request.classListPath) << " не прочитан:\n";
            for (const QString &e : std::as_const(read.errors))
                err << "  " << e << '\n';
            return ExitClassList;
        }
        classList = std::move(read.list);
    }
    // A reader that goes away (| head) is a write error to report, not a signal that kills us.
    std::signal(SIGPIPE, SIG_IGN);

    // An error of the scan as a whole ends the run; a rejected file is only reported and counted.
    FolderContents contents = FolderScanner(request.folders, ScanOptions{request.subfolders}).scan();
    if (!contents.error.isEmpty()) {
        err << me << contents.error << '\n';
        return ExitFolder;
    }
    // With more than one folder in play the same file name can occur twice, so the message then
    // names the source too.
    const bool several = request.folders.size() > 1 || request.subfolders;
    for (const RejectedFile &r : std::as_const(contents.rejected)) {
        err << me << "пропущен файл «" << (several ? r.source + u'/' + r.fileName : r.fileName) << "»";
        if (r.line > 0)
            err << ", строка " << r.line;
        err << ": " << r.reason << '\n';
    }

    // Must be taken before the move below empties the list; the last message needs it to tell an
    // empty folder from a class without results.
    const bool anyFile = !contents.pupils.isEmpty();
    // Both sides of the comparison are classKey results, so the class asked for need not be
    // spelled as in the files.
    const QString wanted = request.schoolClass ? classKey(*request.schoolClass) : QString();
    QList<Pupil> grouped = groupPupils(std::move(contents.pupils), *rule);
    if (classList)
        grouped = withClassList(std::move(grouped), *classList);
    QList<Attempt> pupils; // shared with the grouped pupils, not copied
    // Runs parallel to pupils: states[i] belongs to pupils[i], so the two must be filtered and
    // appended together.
    QList<RowState> states;
    pupils.reserve(grouped.size());
    states.reserve(grouped.size());
    int notListed = 0;
    for (Pupil &p : grouped) {
        if (request.schoolClass && p.classKey != wanted)
            continue;
        states.append(rowState(p, progressOf(p.current, false, 0)));
        // Adds 1 or 0. It stands after the class filter, so pupils of other classes are not
        // counted.
        notListed += p.listing == Listing::NotListed;
        pupils.append(p.current);
    }
    // Lets go of the grouped pupils before the writers need memory; the attempts live on through
    // pupils.
    grouped = {};
    const OutputNotes notes{*rule, classList.has_value()};
    const QString label = request.schoolClass ? wanted : AllClassesLabel;

    // Returns the exit code, so a caller can report and leave in one statement. The path "-"
    // stands for standard output.
    auto failed = [&](const QString &path, const QString &why) {
        err << me << "не удалось записать " << (path == u"-" ? QStringLiteral("на стандартный вывод") : QStringLiteral("файл ") + QDir::toNativeSeparators(path))
            << ": " << why << '\n';
        return ExitWrite;
    };
    QString error;
    // The outputs are written in turn and the first failure ends the run, leaving those already
    // written in place. The rejected count covers the whole scan, even when one class is asked
    // for.
    if (request.summary
        && !writeTarget(QStringLiteral("-"), summaryText(label, pupils, int(contents.rejected.size()), attemptRuleLine(*rule),
                                   classList ? std::optional<int>(notListed) : std::nullopt)
                           .toUtf8(), &error))
        return failed(QStringLiteral("-"), error);
    if (!request.csvPath.isEmpty() && !writeCsv(request.csvPath, pupils, &error, states, notes))
        return failed(request.csvPath, error);
    // Applies to the item analysis in the CSV and in the workbook; the PDF gets the same choice as
    // a flag in its options.
    const ItemScope scope = request.includeUnfinished ? ItemScope::All : ItemScope::Finished;
    if (!request.itemsPath.isEmpty() && !writeItemsCsv(request.itemsPath, pupils, scope, &error, notes))
        return failed(request.itemsPath, error);
    if (!request.xlsxPath.isEmpty() && !writeXlsx(request.xlsxPath, pupils, scope, &error, states, notes))
        return failed(request.xlsxPath, error);
    if (!request.pdfPath.isEmpty()) {
        // The values go in by position, so a change to the order of PdfOptions must be followed
        // here.
        const PdfOptions options{label, int(contents.rejected.size()), true, request.slips, request.includeUnfinished, {},
                                 states, notes};
        if (!writePdf(request.pdfPath, pupils, options, &error))
            return failed(request.pdfPath, error);
    }
    // Checked after the writing, so the files asked for exist even when empty, and the exit code
    // tells the caller. Pupils added from a class list count as well: with a list, a folder
    // without results can still end in ExitOk.
    if (pupils.isEmpty()) {
        if (!anyFile)
            err << me << "в папке нет ни одного файла результатов: отчёт пуст\n";
        else
            err << me << "в папке нет результатов класса «" << *request.schoolClass << "»: отчёт пуст\n";
        return ExitNoResults;
    }
    return ExitOk;
}

} // namespace report
