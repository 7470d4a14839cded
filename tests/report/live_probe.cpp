// The report's real window on a folder, for a driver that changes the folder from outside: after
// every refresh it prints the rows as the table shows them, one line each, and "refreshed" after
// them, so that the driver can wait for what it expects; a line "tip SURNAME|TEXT" per row gives
// the tooltip of its time, and before "refreshed" a line "footer aligned" or "footer off: …" says
// whether the mean and median rows stand under the columns, "frozen aligned" or "frozen off: …"
// the same of the name columns that stay in view, and a line "cut TABLE: …" for each column of a
// table on the tab shown whose title or text does not fit. A line "tab N" on its input shows that
// tab, "scroll start" or "scroll end" scrolls the pupils' table sideways to that end; "shown N"
// (the tab shown) follows once it is laid out, after the same checks of its tables.
//
//   report_live_probe FOLDER [X Y WIDTH HEIGHT]
#include "app.h"
#include "footer_check.h"
#include "views/mainwindow.h"

#include <QApplication>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QTextStream>

#include <cstdlib>
#include <unistd.h>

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
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
    // The checks of the tables on the tab shown: a hidden tab is laid out only when it is shown.
    auto checks = [table, footer, tabs, &window] {
        QTextStream out(stdout);
        if (!window.isVisible())
            return; // nothing is laid out yet
        QList<QTableView *> tables;
        if (tabs->currentIndex() == 0) {
            const QString off = report::test::footerMisalignment(&window, table, footer);
            out << (off.isEmpty() ? QStringLiteral("footer aligned") : QStringLiteral("footer off: ") + off) << '\n';
            const QString frozen = report::test::frozenMisalignment(&window, table);
            out << (frozen.isEmpty() ? QStringLiteral("frozen aligned") : QStringLiteral("frozen off: ") + frozen) << '\n';
            tables = {table};
        } else if (tabs->currentIndex() == 1) {
            tables = {window.findChild<QTableView *>(QStringLiteral("items")),
                      window.findChild<QTableView *>(QStringLiteral("topics"))};
        }
        for (QTableView *t : tables)
            for (const QString &cut : report::test::cutTexts(t))
                out << "cut " << t->objectName() << ": " << cut << '\n';
    };
    auto print = [table, checks] {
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
        out.flush();
        checks();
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

    // Commands from the driver, a line each; at the end of the input (none given) no more.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end).trimmed();
            if (line == "scroll start" || line == "scroll end") {
                QScrollBar *bar = table->horizontalScrollBar();
                bar->setValue(line.endsWith("end") ? bar->maximum() : bar->minimum());
            } else if (line.startsWith("tab ")) {
                tabs->setCurrentIndex(line.mid(4).toInt());
            } else {
                continue;
            }
            QApplication::processEvents();
            checks();
            QTextStream(stdout) << "shown " << tabs->currentIndex() << Qt::endl;
        }
    });
    return app.exec();
}
