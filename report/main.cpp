/*
 * Starts the report either as a command-line job or as a window. Before the QApplication exists it
 * installs the message filter and picks a platform; the parser then reads the arguments, and any
 * option that asks for an output turns them into one BatchRequest whose result becomes the exit
 * code. Otherwise a display is required, the attempt rule is checked, and the window is filled
 * from the folders given or remembered before it is shown. Failures to open are kept as texts and
 * reported once the event loop runs.
 */
#include "app.h"
#include "views/mainwindow.h"
#include "views/settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// The handler in place before quietToolkit, to which it forwards. It is null until
// qInstallMessageHandler returns, so a message arriving before then must not be passed on.
QtMessageHandler toolkitHandler = nullptr;
bool toolkitMessagesWanted = false;

// Standard error is for the report's own messages, which a script or the teacher reads. The
// toolkit's warnings (a missing runtime folder, a plugin's limits) are for developers:
// GEOTEST_DEBUG=1 lets them through, as in the pupil's program.
void quietToolkit(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Fatal messages pass even when the rest are silenced: Qt ends the program after one, and its
    // text is the only explanation left.
    if ((toolkitMessagesWanted || type == QtFatalMsg) && toolkitHandler)
        toolkitHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    report::keepMemoryLow();
    // Unset, empty and "0" keep the toolkit quiet; any other value, "1" or "no" alike, lets its
    // messages through.
    const QByteArray debug = qgetenv("GEOTEST_DEBUG");
    toolkitMessagesWanted = !debug.isEmpty() && debug != "0";
    toolkitHandler = qInstallMessageHandler(quietToolkit);

    // Work without a window must not need a display, and without one QApplication would abort:
    // use the offscreen platform then, and refuse the window only after the arguments have been
    // checked.
    const bool batch = report::wantsBatch(argc, argv);
    // A file past the user's size limit (ulimit -f) is a write error to report, in the window as
    // on the command line, not a signal that ends the program with the old file's replacement half
    // written.
    std::signal(SIGXFSZ, SIG_IGN);
    // Stays true when QT_QPA_PLATFORM is already set: the user has chosen a platform, so neither
    // the display check nor the offscreen fallback applies.
    bool haveDisplay = true;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Either variable is enough: DISPLAY=":0" with no WAYLAND_DISPLAY counts as having a
        // display.
        haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        // Batch work goes offscreen even where a display exists. The variable has to be set before
        // the QApplication is constructed, which is when Qt chooses its platform plugin.
        if (batch || !haveDisplay)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // Declared before the window, and so destroyed after it: widgets must not outlive the
    // QApplication.
    QApplication app(argc, argv);
    report::setupApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Итоги теста по геометрии: ученики класса с итогами, анализ заданий, диаграммы, экспорт и печать.\n"
        "Без параметров --csv, --items, --xlsx, --pdf и --summary открывает окно (с ПАПКАМИ — сразу их) и следит\n"
        "за папками: изменения файлов видны в окне сразу.\n"
        "Файлы одного ученика (имя, фамилия и класс совпадают; «9А», «9 а» и «9A» — один класс) дают одну\n"
        "строку: учитывается файл, изменённый последним (или другой, см. --attempt); дата и время попытки —\n"
        "время последнего изменения её файла.\n"
        "ФАЙЛ «-» — стандартный вывод; существующее устройство или канал записываются как поток.\n"
        "Коды возврата: 0 — готово; 1 — неверные параметры; 2 — не удалось прочитать папку;\n"
        "3 — не удалось записать файл; 4 — нет ни одного ученика (нет файлов результатов или учеников\n"
        "класса --class), файлы записаны пустыми; 5 — не удалось прочитать список класса (--class-list)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption csvOption(QStringLiteral("csv"),
                                       QStringLiteral("Записать таблицу учеников с итогами класса (среднее, медиана) "
                                                      "в CSV-файл <файл>."),
                                       QStringLiteral("файл"));
    const QCommandLineOption itemsOption(QStringLiteral("items"),
                                         QStringLiteral("Записать анализ заданий (лёгкость, различение, темы) в "
                                                        "CSV-файл <файл>."),
                                         QStringLiteral("файл"));
    const QCommandLineOption xlsxOption(QStringLiteral("xlsx"),
                                        QStringLiteral("Записать таблицу учеников с итогами класса и анализ заданий "
                                                       "в XLSX-файл <файл>: имена — текстом, время — длительностью, "
                                                       "оценки и счёт — числами."),
                                        QStringLiteral("файл"));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"),
                                       QStringLiteral("Записать итоги, диаграммы, таблицу и анализ заданий в "
                                                      "PDF-файл <файл>."),
                                       QStringLiteral("файл"));
    // Not one of the options that select batch work below, so --slips without an output option
    // still leads to the window.
    const QCommandLineOption slipsOption(QStringLiteral("slips"),
                                         QStringLiteral("Добавить в PDF листок на каждого ученика (вместе с --pdf)."));
    const QCommandLineOption summaryOption(QStringLiteral("summary"),
                                           QStringLiteral("Вывести итоги класса на стандартный вывод."));
    const QCommandLineOption classOption(QStringLiteral("class"),
                                         QStringLiteral("Только класс <класс> (для всех выводов)."),
                                         QStringLiteral("класс"));
    const QCommandLineOption subfoldersOption(QStringLiteral("subfolders"),
                                              QStringLiteral("Читать и вложенные папки (кроме скрытых)."));
    const QCommandLineOption unfinishedOption(
        QStringLiteral("unfinished"),
        QStringLiteral("Учитывать в анализе заданий (--items, --xlsx, --pdf, окно) и не закончивших тест; без этого — "
                       "только закончивших."));
    const QCommandLineOption classListOption(
        QStringLiteral("class-list"),
        QStringLiteral("Список класса <файл> (текст или CSV, UTF-8 или Windows-1251; в строке фамилия, имя и класс через "
                       "«;», «,», табуляцию или пробелы): ученики списка без файла — «не начинал», файлы учеников не из "
                       "списка помечены «нет в списке»."),
        QStringLiteral("файл"));
    // The default makes value() give "last" when the option is absent, while isSet() stays false.
    // The window branch relies on that difference to tell an explicit "last" from no choice at
    // all.
    const QCommandLineOption attemptOption(
        QStringLiteral("attempt"),
        QStringLiteral("Какая попытка ученика учитывается: last — последняя (по умолчанию), best — лучшая (закончившая, "
                       "с большей оценкой, затем с большим числом верных, затем быстрее; при равенстве — поздняя), "
                       "first — первая. Окно запоминает выбранную в нём; этот параметр её заменяет."),
        QStringLiteral("last|best|first"), QStringLiteral("last"));
    for (const QCommandLineOption *o : {&csvOption, &itemsOption, &xlsxOption, &pdfOption, &slipsOption, &summaryOption,
                                        &classOption, &subfoldersOption, &unfinishedOption, &classListOption,
                                        &attemptOption})
        parser.addOption(*o);
    parser.addPositionalArgument(QStringLiteral("папки"),
                                 QStringLiteral("Папки с файлами результатов (*.txt), одна или несколько."),
                                 QStringLiteral("[папка…]"));
    // Does not return for --help, --version or an unknown option: it prints its text and exits,
    // with 0 for the first two and 1 for the error. These therefore work without a display too.
    parser.process(app);

    const QStringList folders = parser.positionalArguments();
    // One of these five is enough, and they can be combined: --csv with --pdf makes a single
    // request carrying both paths.
    if (parser.isSet(csvOption) || parser.isSet(pdfOption) || parser.isSet(itemsOption) || parser.isSet(xlsxOption)
        || parser.isSet(summaryOption)) {
        report::BatchRequest request;
        request.folders = folders;
        request.subfolders = parser.isSet(subfoldersOption);
        // value() gives an empty string for a path option that was not passed, as none of them has
        // a default.
        request.csvPath = parser.value(csvOption);
        request.itemsPath = parser.value(itemsOption);
        request.pdfPath = parser.value(pdfOption);
        request.xlsxPath = parser.value(xlsxOption);
        request.slips = parser.isSet(slipsOption);
        request.summary = parser.isSet(summaryOption);
        request.includeUnfinished = parser.isSet(unfinishedOption);
        // Set only when the option was given, so that a request without --class keeps the field's
        // own default.
        if (parser.isSet(classOption))
            request.schoolClass = parser.value(classOption);
        request.classListPath = parser.value(classListOption);
        // Handed over as typed: the check of the rule's name further down is reached only on the
        // way to the window.
        request.attempt = parser.value(attemptOption);
        return report::runBatch(request);
    }

    // Reached only when no output was asked for, since batch work has already returned. The
    // offscreen platform would open a window nobody can see.
    if (!haveDisplay) {
        std::fputs("geotest-report: нет дисплея, окно открыть негде. Для работы без окна: "
                   "geotest-report --csv ФАЙЛ.csv ПАПКА или --pdf ФАЙЛ.pdf ПАПКА\n",
                   stderr);
        return report::ExitUsage;
    }

    // The match is exact, so "best" is accepted while "Best" gives no rule and ends with the usage
    // code.
    const std::optional<report::AttemptRule> rule = report::attemptRuleFromName(parser.value(attemptOption));
    if (!rule) {
        std::fprintf(stderr, "geotest-report: --attempt: ожидается last (последняя), best (лучшая) или first (первая), а не «%s»\n",
                     qPrintable(parser.value(attemptOption)));
        return report::ExitUsage;
    }
    // Load before showing, so that the window appears filled in.
    report::MainWindow window;
    window.setIncludeUnfinished(parser.isSet(unfinishedOption));
    // Without the option, the rule chosen last time stays.
    if (parser.isSet(attemptOption))
        window.setAttemptRule(*rule);
    QStringList start = folders;
    bool subfolders = parser.isSet(subfoldersOption);
    // Folders on the command line replace the remembered ones entirely, and the remembered
    // subfolder setting is then not consulted either.
    if (start.isEmpty()) {
        const report::RememberedFolders last = report::rememberedFolders();
        start = last.folders;
        // --subfolders can only switch reading on; without it the remembered value decides, and
        // false stands in where none was stored.
        if (!parser.isSet(subfoldersOption))
            subfolders = last.subfolders.value_or(false);
    }
    // An empty error means either that the folders opened or that there were none to open, as when
    // nothing is remembered.
    const QString error = start.isEmpty() ? QString() : window.openFolders(start, subfolders);
    const QString list = parser.value(classListOption);
    // The class list is tried only if the folders gave no error, so at most one of the two
    // messages appears.
    const QString listError = error.isEmpty() && !list.isEmpty() ? window.openClassList(list) : QString();
    window.show();
    // A zero timer fires once exec() runs the event loop, after show(). The text is captured by
    // value; the window by reference, which holds because it lives until main returns.
    if (!error.isEmpty())
        QTimer::singleShot(0, &window, [&window, error] { window.showOpenError(error); });
    if (!listError.isEmpty())
        QTimer::singleShot(0, &window, [&window, list, listError] { window.showClassListError(list, listError); });
    return app.exec();
}
