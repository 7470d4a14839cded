#include "app.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Work without a window must not need a display, and without one
    // QApplication would abort: use the offscreen platform then, and refuse
    // the window only after the arguments have been checked.
    const bool batch = report::wantsBatch(argc, argv);
    bool haveDisplay = true;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY")
                      || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        if (batch || !haveDisplay)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    report::setupApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Итоги теста по геометрии: таблица, диаграммы и экспорт результатов учеников.\n"
        "Без параметров --csv и --pdf открывает окно (с ПАПКОЙ — сразу её).\n"
        "Коды возврата: 0 — готово, 1 — неверные параметры, 2 — не удалось прочитать папку, "
        "3 — не удалось записать файл."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption csvOption(QStringLiteral("csv"),
                                       QStringLiteral("Записать таблицу в CSV-файл <файл> без окна."),
                                       QStringLiteral("файл"));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"),
                                       QStringLiteral("Записать отчёт с диаграммами в PDF-файл <файл> без окна."),
                                       QStringLiteral("файл"));
    const QCommandLineOption classOption(QStringLiteral("class"),
                                         QStringLiteral("Только класс <класс> (вместе с --csv или --pdf)."),
                                         QStringLiteral("класс"));
    parser.addOption(csvOption);
    parser.addOption(pdfOption);
    parser.addOption(classOption);
    parser.addPositionalArgument(QStringLiteral("папка"),
                                 QStringLiteral("Папка с файлами результатов (*.txt)."),
                                 QStringLiteral("[папка]"));
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fputs("geotest-report: укажите одну папку\n", stderr);
        return report::ExitUsage;
    }
    const QString folder = positional.value(0);

    if (parser.isSet(csvOption) || parser.isSet(pdfOption)) {
        report::BatchRequest request;
        request.folder = folder;
        request.csvPath = parser.value(csvOption);
        request.pdfPath = parser.value(pdfOption);
        if (parser.isSet(classOption))
            request.schoolClass = parser.value(classOption);
        return report::runBatch(request);
    }

    if (!haveDisplay) {
        std::fputs("geotest-report: нет дисплея, окно открыть негде. Для работы без окна: "
                   "geotest-report --csv ФАЙЛ.csv ПАПКА или --pdf ФАЙЛ.pdf ПАПКА\n",
                   stderr);
        return report::ExitUsage;
    }

    // Load before showing, so that the window appears filled in.
    report::MainWindow window;
    QString start = folder;
    if (start.isEmpty()) {
        const QString last = QSettings().value(QStringLiteral("folder")).toString();
        if (!last.isEmpty() && QDir(last).exists())
            start = last;
    }
    const QString error = start.isEmpty() ? QString() : window.openFolder(start);
    window.show();
    if (!error.isEmpty())
        QTimer::singleShot(0, &window, [&window, error] { window.showOpenError(error); });
    return app.exec();
}
