// The report's real window on a folder, for a driver that changes the folder from outside: after
// every refresh it prints the rows as the table shows them, one line each, and "refreshed" after
// them, so that the driver can wait for what it expects; a line "tip SURNAME|TEXT" per row gives
// the tooltip of its time, and before "refreshed" a line "footer aligned" or "footer off: …" says
// whether the mean and median rows stand under the columns.
//
//   report_live_probe FOLDER [X Y WIDTH HEIGHT]
#include "app.h"
#include "footer_check.h"
#include "views/mainwindow.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTableView>
#include <QTextStream>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    report::setupApplication(app);
    if (argc != 2 && argc != 6) {
        QTextStream(stderr) << "usage: report_live_probe FOLDER [X Y WIDTH HEIGHT]\n";
        return 1;
    }
    report::MainWindow window;
    auto *table = window.findChild<QTableView *>(QStringLiteral("results"));
    auto *footer = window.findChild<QTableView *>(QStringLiteral("summaryRow"));
    auto print = [table, footer, &window] {
        QTextStream out(stdout);
        const QAbstractItemModel *m = table->model();
        for (int row = 0; row < m->rowCount(); ++row) {
            QStringList cells;
            for (int c : {report::SurnameColumn, report::TimeColumn, report::SolvedColumn, report::CorrectColumn,
                          report::MarkColumn})
                cells << m->index(row, c).data().toString();
            out << "row " << cells.join(u'|') << '\n';
        }
        // The time's tooltip says whether «идёт тест» is known or guessed; on one line each.
        for (int row = 0; row < m->rowCount(); ++row)
            out << "tip " << m->index(row, report::SurnameColumn).data().toString() << '|'
                << m->index(row, report::TimeColumn).data(Qt::ToolTipRole).toString().replace(u'\n', u' ') << '\n';
        const QString off = report::test::footerMisalignment(&window, table, footer);
        out << (off.isEmpty() ? QStringLiteral("footer aligned") : QStringLiteral("footer off: ") + off) << '\n';
        out << "refreshed" << Qt::endl;
    };
    QObject::connect(&window, &report::MainWindow::refreshed, &window, print);
    const QString error = window.openFolder(QString::fromLocal8Bit(argv[1]));
    if (!error.isEmpty()) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    // Out of the way of the window the driver clicks in.
    if (argc == 6)
        window.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    window.show();
    return app.exec();
}
