#include "footer_check.h"
#include "mainwindow.h"
#include "watcher.h"
#include "pdf.h"
#include "support.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QScreen>
#include <QStandardItemModel>
#include <QRegularExpression>
#include <QCollator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace report;
using namespace report::test;

namespace {

// Names, sizes and times of everything in a folder, to see that nothing was written.
QStringList folderState(const QString &path)
{
    QStringList state;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        state << QStringLiteral("%1 %2 %3")
                     .arg(info.fileName())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    state.sort();
    return state;
}

} // namespace

class ReportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        folder = fixture(QStringLiteral("class"));
        before = folderState(folder);
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(window->openFolder(folder), QString());
        table = window->findChild<QTableView *>(QStringLiteral("results"));
        classFilter = window->findChild<QComboBox *>(QStringLiteral("classFilter"));
        rejected = window->findChild<QListWidget *>(QStringLiteral("rejectedFiles"));
        ASSERT_TRUE(table && classFilter && rejected);
    }

    void TearDown() override
    {
        window.reset();
        // Opening, sorting, filtering and exporting elsewhere leave the folder as it was.
        EXPECT_EQ(folderState(folder), before);
    }

    QStringList column(int c) const
    {
        QStringList out;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            out << table->model()->index(row, c).data().toString();
        return out;
    }

    void clickHeader(int section)
    {
        QHeaderView *header = table->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    void chooseClass(const QString &name)
    {
        const int index = classFilter->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        classFilter->setCurrentIndex(index);
    }

    QString folder;
    QStringList before;
    std::unique_ptr<MainWindow> window;
    QTableView *table = nullptr;
    QComboBox *classFilter = nullptr;
    QListWidget *rejected = nullptr;
};

TEST_F(ReportWindow, ShowsPupilsClassesAndTheFileThatIsNoResult)
{
    EXPECT_EQ(column(SurnameColumn),
              (QStringList{QStringLiteral("Ёлкин"), QStringLiteral("Сидорова"), QStringLiteral("Смирнов"),
                           QStringLiteral("Кузнецова"), QStringLiteral("Петров")}));
    EXPECT_EQ(column(FirstNameColumn)[1], QStringLiteral("Анна Мария"));
    // Task 2 of Кузнецова: answered wrong; task 4: not answered.
    EXPECT_EQ(table->model()->index(3, FirstTaskColumn + 1).data().toString(), QStringLiteral("−"));
    EXPECT_EQ(table->model()->index(3, FirstTaskColumn + 3).data().toString(), QString());
    EXPECT_EQ(table->model()->index(3, FirstTaskColumn).data().toString(), QStringLiteral("+"));

    QStringList classes;
    for (int i = 0; i < classFilter->count(); ++i)
        classes << classFilter->itemText(i);
    EXPECT_EQ(classes, (QStringList{QStringLiteral("Все классы"), QStringLiteral("9А"), QStringLiteral("9Б")}));

    ASSERT_EQ(rejected->count(), 1);
    EXPECT_EQ(rejected->item(0)->data(RejectedFileRole).toString(), QStringLiteral("заметки.txt"));
    EXPECT_EQ(rejected->item(0)->data(RejectedLineRole).toInt(), 1);
    EXPECT_TRUE(rejected->item(0)->text().contains(QStringLiteral("строка 1: ")))
        << rejected->item(0)->text().toStdString();
    EXPECT_TRUE(window->findChild<QDockWidget *>(QStringLiteral("rejectedDock"))->isVisible());

    EXPECT_EQ(QSettings().value(QStringLiteral("folder")).toString(), QDir(folder).absolutePath());
}

// Text order would put "105:00" before "9:30" and "3" after "25".
struct SortCase {
    const char *name;
    int column;
    QStringList ascending;
};

class ReportWindowSort : public ReportWindow, public ::testing::WithParamInterface<SortCase> {};

TEST_P(ReportWindowSort, HeaderClicksSortByValue)
{
    const SortCase &c = GetParam();
    clickHeader(c.column);
    EXPECT_EQ(column(c.column), c.ascending);
    clickHeader(c.column);
    QStringList descending = c.ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(column(c.column), descending);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ReportWindowSort,
    ::testing::Values(
        SortCase{"Time", TimeColumn,
                 {QStringLiteral("9:30"), QStringLiteral("14:05"), QStringLiteral("25:07"), QStringLiteral("105:00"),
                  QStringLiteral("не закончен")}},
        SortCase{"Solved", SolvedColumn,
                 {QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("20"),
                  QStringLiteral("25")}},
        SortCase{"Mark", MarkColumn,
                 {QStringLiteral("—"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                  QStringLiteral("5")}},
        SortCase{"Surname", SurnameColumn,
                 {QStringLiteral("Ёлкин"), QStringLiteral("Кузнецова"), QStringLiteral("Петров"),
                  QStringLiteral("Сидорова"), QStringLiteral("Смирнов")}}),
    [](const ::testing::TestParamInfo<SortCase> &info) { return info.param.name; });

TEST_F(ReportWindow, ClassFilterNarrowsTableAndCharts)
{
    chooseClass(QStringLiteral("9А"));
    EXPECT_EQ(column(ClassColumn), QStringList(3, QStringLiteral("9А")));

    // Marks of 9А: one 2, one 3, and one unfinished in a grey bar of its own after the marks, not
    // as a mark «0».
    QChart *marks = window->findChild<QChartView *>(QStringLiteral("marksChart"))->chart();
    auto *markSeries = qobject_cast<QBarSeries *>(marks->series().value(0));
    ASSERT_TRUE(markSeries);
    auto *markAxis = qobject_cast<QBarCategoryAxis *>(marks->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(markAxis);
    EXPECT_EQ(markAxis->categories(),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("не закончили")}));
    QBarSet *markSet = markSeries->barSets().value(0);
    QList<double> values;
    for (int i = 0; i < markSet->count(); ++i)
        values << markSet->at(i);
    EXPECT_EQ(values, (QList<double>{0, 1, 1, 0, 0, 1}));
    EXPECT_EQ(markSet->selectedBars(), QList<int>{5}) << "the unfinished bar is drawn apart";
    EXPECT_NE(markSet->selectedColor(), markSet->color());
    EXPECT_TRUE(markAxis->titleText().contains(QStringLiteral("не закончили"))) << markAxis->titleText().toStdString();

    // Task 3: two of the three in 9А got it right (four of five in all).
    QChart *tasks = window->findChild<QChartView *>(QStringLiteral("tasksChart"))->chart();
    auto *taskAxis = qobject_cast<QBarCategoryAxis *>(tasks->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(taskAxis);
    EXPECT_TRUE(taskAxis->categories().contains(QStringLiteral("3 (Площадь ромба) — 67 %")))
        << taskAxis->categories().join(u'|').toStdString();

    chooseClass(QStringLiteral("Все классы"));
    EXPECT_EQ(table->model()->rowCount(), 5);
    taskAxis = qobject_cast<QBarCategoryAxis *>(
        window->findChild<QChartView *>(QStringLiteral("tasksChart"))->chart()->axes(Qt::Vertical).value(0));
    EXPECT_TRUE(taskAxis->categories().contains(QStringLiteral("3 (Площадь ромба) — 80 %")));
}

TEST_F(ReportWindow, ExportsTheFilteredRowsInTheShownOrder)
{
    chooseClass(QStringLiteral("9А"));
    clickHeader(TimeColumn);
    TempFolder out;
    const QString csvPath = out.filePath(QStringLiteral("9А.csv"));
    const QString pdfPath = out.filePath(QStringLiteral("9А.pdf"));
    QString error;
    ASSERT_TRUE(window->exportCsv(csvPath, &error)) << error.toStdString();
    ASSERT_TRUE(window->exportPdf(pdfPath, &error)) << error.toStdString();

    // Each row ends with the pupil's attempts and when the file was written.
    const auto written = [this](const char *file) {
        return attemptTimeText(QFileInfo(QDir(folder).filePath(QString::fromUtf8(file))).lastModified().toMSecsSinceEpoch());
    };
    QByteArray expected = csvHeader();
    expected += QStringLiteral("Сидорова;Анна Мария;9А;0:25:07;1507;10;7;2;1;1;0;0;1;1;;;;;;;1;0;;;;;1;;1;;;;;закончил;1;%1\r\n"
                               "Смирнов;Олег;9А;1:45:00;6300;12;12;3;1;1;1;1;1;1;1;1;1;1;1;1;;;;;;;;;;;;;;закончил;1;%2\r\n"
                               "Ёлкин;Пётр;9А;;;3;2;;1;0;1;;;;;;;;;;;;;;;;;;;;;;;не закончен;1;%3\r\n")
                    .arg(written("Анна Мария_Сидорова_-_9А.txt"), written("Олег_Смирнов_-_9А.txt"),
                         written("Пётр_Ёлкин_-_9А.txt"))
                    .toUtf8();
    // The summary of the three shown: times and marks of the two who finished.
    expected += QStringLiteral("\r\nИтого;учеников: 3;закончили: 2;не закончили: 1\r\n"
                               "Среднее;;;1:05:04;3904;8,3;7;2,5;1,00;0,67;0,67;0,33;0,67;0,67;0,33;0,33;0,33;0,33;0,33;"
                               "0,33;0,33;0,00;0,00;0,00;0,00;0,00;0,33;0,00;0,33;0,00;0,00;0,00;0,00\r\n"
                               "Медиана;;;1:05:04;3904;10;7;2,5\r\n"
                               "Оценка «5»;0\r\nОценка «4»;0\r\nОценка «3»;1\r\nОценка «2»;1\r\nОценка «1»;0\r\n"
                               "Успеваемость, %;50\r\nКачество знаний, %;0\r\nСОУ, %;26\r\n"
                               "Учитывается попытка;последняя\r\nДата урока;%1\r\n")
                    .arg(lessonDateText(window->visiblePupils()))
                    .toUtf8();
    EXPECT_EQ(readAll(csvPath), expected);
    EXPECT_EQ(pdfPages(readAll(pdfPath)), 3);
}

// Every export says where it went in the status bar; an export without a single pupil says so,
// and the message stays until the next one.
TEST_F(ReportWindow, ExportsSayInTheStatusBarWhatTheyWrote)
{
    TempFolder out;
    QString error;
    ASSERT_TRUE(window->exportCsv(out.filePath(QStringLiteral("класс.csv")), &error)) << error.toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith(QStringLiteral("Сохранено: ")));
    EXPECT_FALSE(window->statusBar()->currentMessage().contains(QStringLiteral("нет ни одного ученика")));

    const QString empty = out.filePath(QStringLiteral("пустая"));
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_EQ(window->openFolder(empty), QString());
    using Export = bool (MainWindow::*)(const QString &, QString *);
    for (Export write : {&MainWindow::exportCsv, &MainWindow::exportItemsCsv, &MainWindow::exportPdf}) {
        window->statusBar()->clearMessage();
        ASSERT_TRUE((window.get()->*write)(out.filePath(QStringLiteral("пусто")), &error)) << error.toStdString();
        EXPECT_TRUE(window->statusBar()->currentMessage().contains(QStringLiteral("нет ни одного ученика")))
            << window->statusBar()->currentMessage().toStdString();
    }
}

TEST_F(ReportWindow, ReloadKeepsTheChosenClass)
{
    chooseClass(QStringLiteral("9Б"));
    window->reload();
    EXPECT_EQ(classFilter->currentText(), QStringLiteral("9Б"));
    EXPECT_EQ(column(SurnameColumn), (QStringList{QStringLiteral("Кузнецова"), QStringLiteral("Петров")}));
}

TEST_F(ReportWindow, MissingFolderKeepsWhatIsShown)
{
    TempFolder tmp;
    const QString error = window->openFolder(tmp.filePath(QStringLiteral("нет")));
    EXPECT_TRUE(error.contains(QStringLiteral("не найдена"))) << error.toStdString();
    EXPECT_EQ(table->model()->rowCount(), 5);
    EXPECT_EQ(window->folder(), QDir(folder).absolutePath());
}

TEST(ReportApplication, QtsOwnTextsAreRussian)
{
    // Buttons of Qt's dialogs (file chooser, message boxes) come from Qt's
    // translations, not from our code.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

TEST_F(ReportWindow, RowNumbersFollowTheShownOrder)
{
    clickHeader(TimeColumn);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(table->model()->headerData(row, Qt::Vertical).toString(), QString::number(row + 1)) << row;
}

// ctest runs these on offscreen screens of 1366×768 (report_window_small_screen) and 1024×600
// (report_window_tiny_screen, which says so in REPORT_SCREEN).
TEST(SmallScreen, WindowFitsTheAvailableScreen)
{
    QSettings().clear();
    MainWindow window;
    ASSERT_EQ(window.openFolder(fixture(QStringLiteral("class"))), QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    const QString screen = qEnvironmentVariable("REPORT_SCREEN", QStringLiteral("1366x768"));
    ASSERT_EQ(available.size(), QSize(screen.section(u'x', 0, 0).toInt(), screen.section(u'x', 1, 1).toInt()));
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    // Room for a window manager's title bar above the window.
    constexpr int TitleBar = 40;
    EXPECT_LE(window.minimumSizeHint().height(), available.height() - TitleBar);
    EXPECT_LE(window.height(), available.height() - TitleBar);

    // Nothing of the pupils' page is cut off: the tool bar's filters, the names, the rows under
    // the table and the status bar lie whole inside the window.
    const QRect inside = window.rect();
    const auto whole = [&](const char *objectName, QWidget *w) {
        ASSERT_TRUE(w) << objectName;
        EXPECT_TRUE(w->isVisible()) << objectName;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << objectName << " at " << r.x() << "," << r.y() << " " << r.width() << "x"
                                        << r.height() << " in " << inside.width() << "x" << inside.height();
    };
    auto *results = window.findChild<QTableView *>(QStringLiteral("results"));
    ASSERT_TRUE(results);
    for (const char *name : {"classFilter", "progressFilter", "summary", "summaryRow", "results"})
        whole(name, window.findChild<QWidget *>(QString::fromLatin1(name)));
    whole("frozenColumns", results->findChild<QTableView *>(QStringLiteral("frozenColumns")));
    whole("statusBar", window.statusBar());
    auto *summary = window.findChild<QLabel *>(QStringLiteral("summary"));
    EXPECT_GE(summary->height(), summary->heightForWidth(summary->width())) << "every line of the summary shows";

    // The per-task chart shows its whole axis, 0 to 100 %, without scrolling sideways on a
    // laptop; on a netbook the topics need more than the window's width, and it scrolls sideways
    // to its end.
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
    auto *scroll = window.findChild<QScrollArea *>(QStringLiteral("tasksScroll"));
    ASSERT_TRUE(tabs && scroll);
    tabs->setCurrentIndex(tabs->indexOf(scroll->parentWidget()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(scroll->isVisible());
    if (available.width() >= 1366) {
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
            << "chart " << scroll->widget()->minimumWidth() << " wide in " << scroll->viewport()->width();
    } else {
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        const QWidget *chart = scroll->widget();
        EXPECT_EQ(chart->mapTo(scroll->viewport(), QPoint(chart->width(), 0)).x(), scroll->viewport()->width());
    }
}

// On a laptop's screen the item analysis shows every topic whole in both tables side by side,
// also once the sort indicator stands in a narrow column; a splitter the teacher moved stays
// where he put it when the figures change. On a netbook they cannot both fit: not judged there.
TEST(SmallScreen, ItemTablesShowTheirTopicsWhole)
{
    QSettings().clear();
    MainWindow window;
    ASSERT_EQ(window.openFolder(fixture(QStringLiteral("class"))), QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
    auto *items = window.findChild<QTableView *>(QStringLiteral("items"));
    auto *topics = window.findChild<QTableView *>(QStringLiteral("topics"));
    ASSERT_TRUE(tabs && items && topics);
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    if (window.screen()->availableGeometry().width() < 1366)
        GTEST_SKIP() << "a netbook's screen: the two tables do not fit side by side";
    const auto cut = [&] { return (cutTexts(items) + cutTexts(topics)).join(QStringLiteral("; ")).toStdString(); };
    EXPECT_EQ(cut(), "");
    for (int column : {TasksModel::RightColumn, TasksModel::NoneColumn}) {
        QTest::mouseClick(items->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(items->horizontalHeader()->sectionViewportPosition(column) + 5, 5));
        QCoreApplication::processEvents();
        ASSERT_EQ(items->horizontalHeader()->sortIndicatorSection(), column);
        EXPECT_EQ(cut(), "") << "sorted by column " << column;
    }

    auto *splitter = qobject_cast<QSplitter *>(items->parentWidget());
    ASSERT_TRUE(splitter);
    const int from = splitter->sizes().value(0);
    QTest::mousePress(splitter->handle(1), Qt::LeftButton, {}, QPoint(2, 20));
    QTest::mouseMove(splitter->handle(1), QPoint(-60, 20));
    QTest::mouseRelease(splitter->handle(1), Qt::LeftButton, {}, QPoint(-60, 20));
    const QList<int> moved = splitter->sizes();
    ASSERT_LT(moved.value(0), from) << "the splitter did not move";
    window.findChild<QCheckBox *>(QStringLiteral("includeUnfinished"))->toggle();
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->sizes(), moved);
}

// On a narrow window the names stay where they are while the tasks scroll sideways under them,
// in the table and in the rows under it; a click on a name's header sorts the table, a row
// chosen in either part is chosen in both, and a cell the keyboard goes to is never left under
// the names.
TEST_F(ReportWindow, NamesStayInViewWhileTheTasksScrollSideways)
{
    auto *footer = window->findChild<QTableView *>(QStringLiteral("summaryRow"));
    auto *frozen = table->findChild<QTableView *>(QStringLiteral("frozenColumns"));
    auto *footerFrozen = footer ? footer->findChild<QTableView *>(QStringLiteral("frozenColumns")) : nullptr;
    ASSERT_TRUE(footer && frozen && footerFrozen);
    window->resize(900, 600);
    QCoreApplication::processEvents();
    QScrollBar *sideways = table->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the table must be wider than the window";
    const auto inWindow = [&](QTableView *view, int column) {
        return view->viewport()->mapTo(window.get(), QPoint(view->columnViewportPosition(column), 0)).x();
    };
    const int surnameX = inWindow(frozen, SurnameColumn), firstNameX = inWindow(frozen, FirstNameColumn);
    // Unscrolled, the class column begins where the names end.
    EXPECT_EQ(inWindow(table, ClassColumn), firstNameX + table->columnWidth(FirstNameColumn));

    for (int value : {sideways->maximum() / 2, sideways->maximum()}) {
        sideways->setValue(value);
        QCoreApplication::processEvents();
        SCOPED_TRACE(value);
        EXPECT_EQ(inWindow(frozen, SurnameColumn), surnameX);
        EXPECT_EQ(inWindow(frozen, FirstNameColumn), firstNameX);
        EXPECT_EQ(inWindow(footerFrozen, SurnameColumn), surnameX);
        EXPECT_EQ(frozenMisalignment(window.get(), table).toStdString(), "");
        EXPECT_EQ(frozenMisalignment(window.get(), footer).toStdString(), "");
        EXPECT_EQ(footerMisalignment(window.get(), table, footer).toStdString(), "");
        // The names shown are the rows' own, and the mean row keeps its label in view.
        for (int row = 0; row < table->model()->rowCount(); ++row)
            EXPECT_EQ(frozen->indexAt(QPoint(2, frozen->rowViewportPosition(row) + 2)).data().toString(),
                      table->model()->index(row, SurnameColumn).data().toString());
        EXPECT_EQ(footerFrozen->indexAt(QPoint(2, 2)).data().toString(), QStringLiteral("Среднее"));
        // The tasks scrolled out from under the names.
        EXPECT_LT(inWindow(table, ClassColumn), firstNameX);
    }
    const int lastTask = SourceColumn - 1;
    EXPECT_LE(inWindow(table, lastTask) + table->columnWidth(lastTask),
              table->viewport()->mapTo(window.get(), QPoint(table->viewport()->width(), 0)).x())
        << "the last task comes fully into view";

    // The keyboard's cell comes out from under the names; a name's cell scrolls nothing sideways.
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, ClassColumn));
    EXPECT_GE(table->columnViewportPosition(ClassColumn), table->columnWidth(SurnameColumn) + table->columnWidth(FirstNameColumn));
    sideways->setValue(sideways->maximum());
    table->setCurrentIndex(table->model()->index(1, SurnameColumn));
    EXPECT_EQ(sideways->value(), sideways->maximum());

    // One selection: chosen in the table, chosen in the names; and back.
    table->selectRow(2);
    EXPECT_TRUE(frozen->selectionModel()->isRowSelected(2, {}));
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                      QPoint(5, frozen->rowViewportPosition(3) + frozen->rowHeight(3) / 2));
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(3, {}));

    // A click on the frozen surname header sorts the whole table, twice the other way round.
    QHeaderView *names = frozen->horizontalHeader();
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        QTest::mouseClick(names->viewport(), Qt::LeftButton, {},
                          QPoint(names->sectionViewportPosition(SurnameColumn) + 5, names->height() / 2));
        EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), SurnameColumn);
        EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), order);
        QStringList surnames = column(SurnameColumn), sorted = surnames;
        QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
        std::sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) {
            return order == Qt::AscendingOrder ? collator.compare(a, b) < 0 : collator.compare(a, b) > 0;
        });
        EXPECT_EQ(surnames, sorted);
        EXPECT_EQ(frozenMisalignment(window.get(), table).toStdString(), "");
    }

    // A class filter narrows both parts alike.
    chooseClass(QStringLiteral("9А"));
    QCoreApplication::processEvents();
    ASSERT_LT(table->model()->rowCount(), 5);
    QStringList frozenSurnames;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        frozenSurnames << frozen->indexAt(QPoint(2, frozen->rowViewportPosition(row) + 2)).data().toString();
    EXPECT_EQ(frozenSurnames, column(SurnameColumn));
    EXPECT_FALSE(frozen->indexAt(QPoint(2, frozen->rowViewportPosition(table->model()->rowCount() - 1)
                                               + frozen->rowHeight(0) + 2))
                     .isValid())
        << "no row below the class's last";
    EXPECT_EQ(frozenMisalignment(window.get(), table).toStdString(), "");
}

// The window opens at the size it was closed at; a size remembered from a larger screen is cut to
// this one (SmallScreen checks the first start).
TEST(SmallScreen, OpensAtTheSizeItWasClosedAt)
{
    QSettings().clear();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *name;
        QSize closed;
        QSize opened;
    } table[] = {
        {"a little smaller than the screen", available.size() - QSize(60, 80), available.size() - QSize(60, 80)},
        {"narrower and lower", available.size() - QSize(200, 100), available.size() - QSize(200, 100)},
        {"larger than the screen", available.size() + QSize(400, 300), available.size() - QSize(16, 40)},
    };
    for (const auto &c : table) {
        {
            MainWindow first;
            first.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
            first.resize(c.closed);
            ASSERT_TRUE(QTest::qWaitFor([&] { return first.size() == c.closed; }, 5000)) << c.name;
            first.close();
        }
        MainWindow again;
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
        EXPECT_EQ(again.size(), c.opened) << c.name;
    }
}

// The folder changes while the window is open, as it does while a class works.
class LiveWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        folder = tmp.filePath(QStringLiteral("класс"));
        ASSERT_TRUE(QDir().mkpath(folder));
        writeResults(folder, QStringLiteral("Иван_Петров_-_9Б.txt"),
                     pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QString(), QStringLiteral("RNNNNNNNNNNNNNNNNNNNNNNNN"), 0));
        writeResults(folder, QStringLiteral("Мария_Кузнецова_-_9Б.txt"),
                     pupilLines(QStringLiteral("Мария Кузнецова ;Класс - 9Б"), QStringLiteral("14:05"),
                                QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN"), 4));
        writeResults(folder, QStringLiteral("Олег_Смирнов_-_9А.txt"),
                     pupilLines(QStringLiteral("Олег Смирнов ;Класс - 9 а"), QStringLiteral("5:00"),
                                QStringLiteral("RRRRRRRRRRRRNNNNNNNNNNNNN"), 3));
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(window->openFolder(folder), QString());
        table = window->findChild<QTableView *>(QStringLiteral("results"));
        classFilter = window->findChild<QComboBox *>(QStringLiteral("classFilter"));
        ASSERT_TRUE(table && classFilter);
    }

    // Waits, with a bound, for the window to show the folder as it now is.
    bool waitRefreshed()
    {
        QSignalSpy spy(window.get(), &MainWindow::refreshed);
        return spy.wait(5000);
    }

    QString cell(int row, int column) const { return table->model()->index(row, column).data().toString(); }
    int rowOf(const QString &surname) const
    {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (cell(row, SurnameColumn) == surname)
                return row;
        return -1;
    }

    TempFolder tmp;
    QString folder;
    std::unique_ptr<MainWindow> window;
    QTableView *table = nullptr;
    QComboBox *classFilter = nullptr;
};

TEST_F(LiveWindow, AChangedFileShowsKeepingSortFilterAndSelection)
{
    classFilter->setCurrentIndex(classFilter->findText(QStringLiteral("9Б")));
    table->sortByColumn(CorrectColumn, Qt::DescendingOrder);
    ASSERT_EQ(rowOf(QStringLiteral("Петров")), 1);
    table->selectRow(1);

    // Иван Петров answers three more tasks, all right: he goes to the top. His program, still
    // open, locks the file it saved.
    writeResults(folder, QStringLiteral("Иван_Петров_-_9Б.txt"),
                 pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QString(),
                            QStringLiteral("RRRRRRRRRRRRRRRRRRRRNNNNN"), 0));
    LockHolder program;
    ASSERT_TRUE(program.hold(QDir(folder).filePath(QStringLiteral("Иван_Петров_-_9Б.txt")))) << program.error().toStdString();
    ASSERT_TRUE(waitRefreshed());
    EXPECT_EQ(table->model()->rowCount(), 2) << "the class filter was lost";
    const int row = rowOf(QStringLiteral("Петров"));
    ASSERT_EQ(row, 0) << "the sort was lost";
    EXPECT_EQ(cell(row, CorrectColumn), QStringLiteral("20"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(row, TimeColumn) == u"идёт тест"; }, 5000)) << cell(row, TimeColumn).toStdString();
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), CorrectColumn);
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), row) << "the selection did not follow the pupil";
    // The summary follows: 36 right answers between the two.
    auto *footer = window->findChild<QTableView *>(QStringLiteral("summaryRow"));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->model()->index(0, CorrectColumn).data().toString(), QStringLiteral("18"));
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("summary"))->text().contains(QStringLiteral("ещё отвечают: 1")));

    // He finishes; a new pupil's file comes; Мария's goes.
    writeResults(folder, QStringLiteral("Иван_Петров_-_9Б.txt"),
                 pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QStringLiteral("30:00"),
                            QStringLiteral("RRRRRRRRRRRRRRRRRRRRNNNNN"), 4));
    writeResults(folder, QStringLiteral("Анна_Ли_-_9Б.txt"),
                 pupilLines(QStringLiteral("Анна Ли ;Класс - 9б"), QString(), QStringLiteral("NNNNNNNNNNNNNNNNNNNNNNNNN"), 0));
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("Мария_Кузнецова_-_9Б.txt"))));
    for (int i = 0; i < 5 && (rowOf(QStringLiteral("Ли")) < 0 || rowOf(QStringLiteral("Кузнецова")) >= 0); ++i)
        waitRefreshed();
    EXPECT_EQ(cell(rowOf(QStringLiteral("Петров")), TimeColumn), QStringLiteral("30:00"));
    EXPECT_GE(rowOf(QStringLiteral("Ли")), 0);
    EXPECT_LT(rowOf(QStringLiteral("Кузнецова")), 0);
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows()[0].data().toString(), QStringLiteral("Петров"));
}

// A whole class's files copied in at once are too many to take row by row: the table is made anew,
// and the pupils chosen in it are chosen again.
TEST_F(LiveWindow, TheChosenPupilsStayChosenWhenTheTableIsMadeAnew)
{
    table->selectRow(rowOf(QStringLiteral("Смирнов")));
    table->selectionModel()->select(table->model()->index(rowOf(QStringLiteral("Петров")), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 2);
    const int copied = int(MaxToldChanges) + 6;
    for (int i = 0; i < copied; ++i)
        writeResults(folder, QStringLiteral("Ученик%1_Абрамов%1_-_9Б.txt").arg(i),
                     pupilLines(QStringLiteral("Ученик%1 Абрамов%1 ;Класс - 9Б").arg(i), QStringLiteral("10:00"),
                                QString(25, u'R'), 5));
    for (int i = 0; i < 5 && table->model()->rowCount() < 3 + copied; ++i)
        waitRefreshed();
    ASSERT_EQ(table->model()->rowCount(), 3 + copied);
    QStringList chosen;
    for (const QModelIndex &i : table->selectionModel()->selectedRows(SurnameColumn))
        chosen << i.data().toString();
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("Петров"), QStringLiteral("Смирнов")}));
}

// Not every change renames a file over the old one: an editor's save or a copy onto the folder
// writes into the file that is there, and that too must show.
TEST_F(LiveWindow, AFileWrittenInPlaceShows)
{
    QFile f(QDir(folder).filePath(QStringLiteral("Олег_Смирнов_-_9А.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = attemptBytes(QStringLiteral("Олег"), QStringLiteral("Смирнов"), QStringLiteral("9 а"),
                                          QStringLiteral("5:00"), QStringLiteral("RRRRRRRRRRRRRRRRRRRRRRRNN"), 5);
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.flush());
    f.close();
    for (int i = 0; i < 5 && cell(rowOf(QStringLiteral("Смирнов")), MarkColumn) != u"5"; ++i)
        waitRefreshed();
    EXPECT_EQ(cell(rowOf(QStringLiteral("Смирнов")), MarkColumn), QStringLiteral("5"));
    EXPECT_EQ(cell(rowOf(QStringLiteral("Смирнов")), CorrectColumn), QStringLiteral("23"));
}

// A class at work changes the folder more often than the window waits for changes to settle:
// the rows still follow, rather than waiting for a quiet moment that never comes.
TEST_F(LiveWindow, ChangesInQuickSuccessionStillShow)
{
    QSignalSpy refreshed(window.get(), &MainWindow::refreshed);
    for (int i = 0; i < 40 && refreshed.isEmpty(); ++i) {
        writeResults(folder, QStringLiteral("Иван_Петров_-_9Б.txt"),
                     pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QString(),
                                QString(i % 25 + 1, u'R') + QString(24 - i % 25, u'N'), 0));
        refreshed.wait(40);
    }
    EXPECT_FALSE(refreshed.isEmpty()) << "no refresh while the folder kept changing";
}

// A pupil's save after a quiet spell is read at once; a change that follows it closely waits
// with the rest of its burst. Read from the refresh timer as each notification leaves it.
TEST_F(LiveWindow, AChangeAfterAQuietSpellIsReadAtOnceAndABurstWaitsTogether)
{
    auto *timer = window->findChild<QTimer *>(QStringLiteral("refreshTimer"));
    auto *watcher = window->findChild<FolderWatcher *>();
    ASSERT_TRUE(timer && watcher);
    QList<int> waits; // the timer's interval as each notification left it, -1 when not running
    QObject::connect(watcher, &FolderWatcher::changed, window.get(), [&] { waits << (timer->isActive() ? timer->interval() : -1); });
    QSignalSpy refreshed(window.get(), &MainWindow::refreshed);
    // The second save, as soon as the first is shown.
    bool second = false;
    QObject::connect(window.get(), &MainWindow::refreshed, window.get(), [&] {
        if (second)
            return;
        second = true;
        writeResults(folder, QStringLiteral("Пётр_Орлов_-_9Б.txt"),
                     pupilLines(QStringLiteral("Пётр Орлов ;Класс - 9Б"), QStringLiteral("7:00"), QString(25, u'R'), 5));
    });
    writeResults(folder, QStringLiteral("Ирина_Орлова_-_9Б.txt"),
                 pupilLines(QStringLiteral("Ирина Орлова ;Класс - 9Б"), QStringLiteral("6:00"), QString(25, u'R'), 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("Орлов")) >= 0 && rowOf(QStringLiteral("Орлова")) >= 0; }, 5000))
        << "the two saves did not show";
    ASSERT_GE(waits.size(), 2);
    EXPECT_GT(waits.first(), 0) << "the first save set no refresh going";
    EXPECT_GT(waits.last(), waits.first()) << "a save close behind the first was not gathered into a burst";
}

// A class saving together is read in a few refreshes, the first save's and one for the rest of
// the burst (more only on a machine too slow to write them within the wait), not one each.
TEST_F(LiveWindow, ABurstOfSavesIsReadInAFewRefreshesNotOneEach)
{
    auto *watcher = window->findChild<FolderWatcher *>();
    ASSERT_TRUE(watcher);
    int notified = 0;
    QObject::connect(watcher, &FolderWatcher::changed, window.get(), [&] { ++notified; });
    QSignalSpy refreshed(window.get(), &MainWindow::refreshed);
    constexpr int Pupils = 25;
    for (int i = 0; i < Pupils; ++i) {
        writeResults(folder, QStringLiteral("Ученик%1_Класса_-_9В.txt").arg(i),
                     pupilLines(QStringLiteral("Ученик%1 Класса ;Класс - 9В").arg(i), QStringLiteral("10:00"), QString(25, u'R'), 5));
        QCoreApplication::processEvents(); // each save heard on its own, as from 25 computers
    }
    const auto all = [&] {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (cell(row, FirstNameColumn) == QStringLiteral("Ученик%1").arg(Pupils - 1))
                return table->model()->rowCount() == 3 + Pupils;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(all, 5000)) << "the class's saves did not all show";
    refreshed.wait(500); // a refresh still due comes within the burst's wait
    EXPECT_LE(refreshed.size(), 5) << notified << " notifications";
    EXPECT_GE(refreshed.size(), 1);
}

// Changes that never let the folder rest are shown every burst's wait, not once the folder rests.
TEST_F(LiveWindow, ChangesThatNeverRestAreShownBurstByBurst)
{
    QSignalSpy refreshed(window.get(), &MainWindow::refreshed);
    for (int i = 0; i < 100 && refreshed.size() < 3; ++i) {
        writeResults(folder, QStringLiteral("Иван_Петров_-_9Б.txt"),
                     pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QString(),
                                QString(i % 25 + 1, u'R') + QString(24 - i % 25, u'N'), 0));
        refreshed.wait(40);
    }
    EXPECT_GE(refreshed.size(), 3) << "the refreshes waited for the changes to stop";
}

TEST_F(LiveWindow, RetakesFoldIntoOneRowWithTheEarlierReachable)
{
    // A retake of Олег Смирнов in a numbered file, written later, and 9А typed a third way.
    writeResults(folder, QStringLiteral("Олег_Смирнов_-_9А.1.txt"),
                 pupilLines(QStringLiteral("Олег Смирнов ;Класс - 9A"), QStringLiteral("7:00"),
                            QStringLiteral("RRRRRRRRRRRRRRRRRRRRRRNNN"), 5));
    ASSERT_TRUE(waitRefreshed());
    ASSERT_EQ(table->model()->rowCount(), 3) << "one pupil, one row";
    const int row = rowOf(QStringLiteral("Смирнов"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row, MarkColumn), QStringLiteral("5"));
    EXPECT_EQ(cell(row, AttemptsColumn), QStringLiteral("2"));
    EXPECT_EQ(cell(row, ClassColumn), QStringLiteral("9A")); // as typed
    const QString tip = table->model()->index(row, SurnameColumn).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Олег_Смирнов_-_9А.txt"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("5:00, оценка 3"))) << tip.toStdString();
    QStringList classes;
    for (int i = 0; i < classFilter->count(); ++i)
        classes << classFilter->itemText(i);
    EXPECT_EQ(classes, (QStringList{QStringLiteral("Все классы"), QStringLiteral("9А"), QStringLiteral("9Б")}));
    // Four files, three pupils: the status bar counts pupils.
    QStringList status;
    for (const QLabel *label : window->statusBar()->findChildren<QLabel *>())
        status << label->text();
    EXPECT_TRUE(status.join(u'|').contains(QStringLiteral("Учеников: 3 "))) << status.join(u'|').toStdString();
}

TEST_F(LiveWindow, ConvertedFilesSayHowTheyWereRead)
{
    QFile f(QDir(folder).filePath(QStringLiteral("Анна_Ли_-_9Б.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The program's lines, saved again as UTF-8 by an editor.
    const QByteArray utf8 = pupilLines(QStringLiteral("Анна Ли ;Класс - 9Б"), QStringLiteral("9:00"), QString(25, u'R'), 5)
                                .join(QStringLiteral("\r\n"))
                                .toUtf8();
    ASSERT_EQ(f.write(utf8), utf8.size());
    ASSERT_TRUE(f.flush());
    f.close();
    ASSERT_TRUE(waitRefreshed());
    const int row = rowOf(QStringLiteral("Ли"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(table->model()->index(row, SurnameColumn).data(Qt::ToolTipRole).toString().contains(QStringLiteral("UTF-8")));
    EXPECT_FALSE(table->model()->index(rowOf(QStringLiteral("Петров")), SurnameColumn).data(Qt::ToolTipRole).toString().contains(QStringLiteral("UTF-8")));
}

TEST_F(LiveWindow, SeveralFoldersShowWhereEachRowCameFrom)
{
    const QString other = tmp.filePath(QStringLiteral("флешка"));
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/компьютер 2")));
    writeResults(other + QStringLiteral("/компьютер 2"), QStringLiteral("Анна_Ли_-_9Б.txt"),
                 pupilLines(QStringLiteral("Анна Ли ;Класс - 9Б"), QStringLiteral("9:00"), QString(25, u'R'), 5));
    ASSERT_EQ(window->openFolders({folder, other}, false), QString());
    EXPECT_EQ(rowOf(QStringLiteral("Ли")), -1) << "a subfolder read without being asked for";
    ASSERT_EQ(window->openFolders({folder, other}, true), QString());
    const int row = rowOf(QStringLiteral("Ли"));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(table->isColumnHidden(SourceColumn));
    EXPECT_EQ(cell(row, SourceColumn), QStringLiteral("флешка/компьютер 2"));
    EXPECT_EQ(cell(rowOf(QStringLiteral("Петров")), SourceColumn), QStringLiteral("класс"));
}

TEST_F(ReportWindow, SummaryShowsTheSchoolsFiguresDefinedUnderHelp)
{
    const QString summary = window->findChild<QLabel *>(QStringLiteral("summary"))->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("«5» — 1, «4» — 1, «3» — 1, «2» — 1, «1» — 0 · успеваемость 75 % · "
                                                "качество знаний 50 % · СОУ 54 %")))
        << summary.toStdString();
    bool defined = false;
    for (QAction *a : window->findChildren<QAction *>())
        defined |= a->text() == QStringLiteral("Показатели класса");
    EXPECT_TRUE(defined);
}

TEST_F(ReportWindow, ItemAnalysisAndItsDefinitionsAreShown)
{
    auto *items = window->findChild<QTableView *>(QStringLiteral("items"));
    auto *topics = window->findChild<QTableView *>(QStringLiteral("topics"));
    ASSERT_TRUE(items && topics);
    EXPECT_EQ(items->model()->rowCount(), 25);
    EXPECT_EQ(topics->model()->rowCount(), 18);
    // Task 3 (Площадь ромба): three of the four who finished right; Ёлкин left after three answers
    // and counts only when asked for, with his right answer on it: four of five.
    auto *scope = window->findChild<QLabel *>(QStringLiteral("itemsScope"));
    auto *unfinished = window->findChild<QCheckBox *>(QStringLiteral("includeUnfinished"));
    ASSERT_TRUE(scope && unfinished);
    EXPECT_FALSE(unfinished->isChecked());
    EXPECT_EQ(items->model()->index(2, TasksModel::FacilityColumn).data().toString(), QStringLiteral("75 %"));
    EXPECT_EQ(scope->text(), QStringLiteral("Учтены только закончившие тест: 4 из 5"));
    unfinished->click();
    EXPECT_TRUE(window->includeUnfinished());
    EXPECT_EQ(items->model()->index(2, TasksModel::FacilityColumn).data().toString(), QStringLiteral("80 %"));
    EXPECT_EQ(scope->text(), QStringLiteral("Учтены все ученики, и не закончившие тест: 5 (не закончили: 1)"));
    // The exports say the same as the tab.
    TempFolder tmp;
    QString error;
    ASSERT_TRUE(window->exportItemsCsv(tmp.filePath(QStringLiteral("задания.csv")), &error)) << error.toStdString();
    EXPECT_TRUE(readAll(tmp.filePath(QStringLiteral("задания.csv")))
                    .endsWith(QStringLiteral("\r\nУчтены все ученики, и не закончившие тест: 5 (не закончили: 1)\r\n"
                                             "Учитывается попытка;последняя\r\n").toUtf8()));
    const QString help = window->findChild<QLabel *>(QStringLiteral("itemsHelp"))->text();
    for (const char *term : {"Лёгкость", "Различение", "27 %", "ниже 0,2"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(term))) << term;
    // The headers' tips define their figures in the help's own words.
    for (int column : {int(TasksModel::FacilityColumn), int(TasksModel::DiscriminationColumn)}) {
        const QString tip = items->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
        EXPECT_FALSE(tip.isEmpty()) << column;
        EXPECT_TRUE(help.contains(tip)) << tip.toStdString();
    }
}

namespace {

// A cell's figure as the teacher reads it: "75 %" is 75, "-1,00" is -1, "5, 8" starts at 5;
// «—» and an empty cell have none.
std::optional<double> shownFigure(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?\\d+(,\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured().replace(u',', u'.').toDouble();
}

} // namespace

// Both item-analysis tables sort by any column on a header click: figures by their value (as
// text "100 %" would come before "25 %", and "15, 20" before "4"), words alphabetically, remarks
// of one kind together, and cells without a figure last whichever the direction.
TEST_F(ReportWindow, ItemTablesSortByValueOnAHeaderClick)
{
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabs"));
    auto *items = window->findChild<QTableView *>(QStringLiteral("items"));
    auto *topics = window->findChild<QTableView *>(QStringLiteral("topics"));
    ASSERT_TRUE(tabs && items && topics);
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return items->isVisible() && topics->isVisible(); }, 5000));
    enum Kind { Figures, Words, Groups };
    const struct {
        QTableView *view;
        int column;
        Kind kind;
    } table[] = {
        {items, TasksModel::NumberColumn, Figures},      {items, TasksModel::TopicColumn, Words},
        {items, TasksModel::RightColumn, Figures},       {items, TasksModel::WrongColumn, Figures},
        {items, TasksModel::NoneColumn, Figures},        {items, TasksModel::FacilityColumn, Figures},
        {items, TasksModel::DiscriminationColumn, Figures}, {items, TasksModel::RemarkColumn, Groups},
        {topics, TopicsModel::TopicColumn, Words},       {topics, TopicsModel::TasksColumn, Figures},
        {topics, TopicsModel::ShareColumn, Figures},
    };
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    for (const auto &c : table) {
        const std::string name = c.view->objectName().toStdString() + " column " + std::to_string(c.column);
        QHeaderView *header = c.view->horizontalHeader();
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(c.column) + header->sectionSize(c.column) / 2,
                                     header->height() / 2));
            ASSERT_EQ(header->sortIndicatorSection(), c.column) << name;
            const bool up = header->sortIndicatorOrder() == Qt::AscendingOrder;
            QStringList cells;
            for (int row = 0; row < c.view->model()->rowCount(); ++row)
                cells << c.view->model()->index(row, c.column).data().toString();
            const std::string shown = name + (up ? " up: " : " down: ") + cells.join(u'|').toStdString();
            // Cells without a figure or remark form the tail.
            const auto blank = [&](const QString &cell) {
                return c.kind == Words ? cell.isEmpty() : c.kind == Groups ? cell.isEmpty() : !shownFigure(cell);
            };
            const auto firstBlank = std::find_if(cells.begin(), cells.end(), blank);
            EXPECT_TRUE(std::all_of(firstBlank, cells.end(), blank)) << shown;
            for (auto it = cells.begin(); it != firstBlank && it + 1 != firstBlank; ++it) {
                const QString &a = *it, &b = *(it + 1);
                if (c.kind == Figures) {
                    EXPECT_TRUE(up ? *shownFigure(a) <= *shownFigure(b) : *shownFigure(a) >= *shownFigure(b)) << shown;
                } else if (c.kind == Words) {
                    EXPECT_TRUE(up ? collator.compare(a, b) <= 0 : collator.compare(a, b) >= 0) << shown;
                } else if (a != b) {
                    EXPECT_FALSE(std::find(it + 2, firstBlank, a) != firstBlank) << shown;
                }
            }
            if (click == 1) {
                EXPECT_EQ(up, false) << name << ": the second click turns the order round";
            }
        }
    }

    // The order chosen stays while the figures change under it.
    items->sortByColumn(TasksModel::FacilityColumn, Qt::DescendingOrder);
    window->setIncludeUnfinished(true);
    QList<double> facility;
    for (int row = 0; row < items->model()->rowCount(); ++row)
        facility << shownFigure(items->model()->index(row, TasksModel::FacilityColumn).data().toString()).value_or(-1);
    EXPECT_TRUE(std::is_sorted(facility.rbegin(), facility.rend()));
    EXPECT_EQ(items->horizontalHeader()->sortIndicatorSection(), TasksModel::FacilityColumn);
    window->setIncludeUnfinished(false);

    // The weak topics, fewer than half of their answers right, stand out; exactly half does not.
    topics->sortByColumn(TopicsModel::ShareColumn, Qt::AscendingOrder);
    int weak = 0, half = 0;
    for (int row = 0; row < topics->model()->rowCount(); ++row) {
        const QModelIndex share = topics->model()->index(row, TopicsModel::ShareColumn);
        const double percent = shownFigure(share.data().toString()).value_or(-1);
        const bool marked = share.data(Qt::BackgroundRole).isValid();
        EXPECT_EQ(marked, percent < 50) << share.data().toString().toStdString();
        EXPECT_EQ(topics->model()->index(row, TopicsModel::TopicColumn).data(Qt::BackgroundRole).isValid(), marked);
        weak += marked;
        half += percent == 50;
    }
    EXPECT_EQ(weak, 3);
    EXPECT_GT(half, 0) << "the fixture has a topic at exactly half to show the edge";
}

// The sort itself over a small table with gaps: numbers by value, words in Russian order, and
// the gaps at the end going up and going down.
TEST(AnalysisSort, NumbersByValueWordsInOrderGapsLast)
{
    const struct {
        const char *name;
        QVariantList keys;
        QVariantList up, down;
    } table[] = {
        {"numbers", {3, QVariant(), 10, 1.5, QVariant(), -1}, {-1, 1.5, 3, 10, QVariant(), QVariant()},
         {10, 3, 1.5, -1, QVariant(), QVariant()}},
        {"words",
         {QStringLiteral("Площади"), QVariant(), QStringLiteral("векторы"), QStringLiteral("Ёмкость")},
         {QStringLiteral("векторы"), QStringLiteral("Ёмкость"), QStringLiteral("Площади"), QVariant()},
         {QStringLiteral("Площади"), QStringLiteral("Ёмкость"), QStringLiteral("векторы"), QVariant()}},
        {"gaps only", {QVariant(), QVariant()}, {QVariant(), QVariant()}, {QVariant(), QVariant()}},
    };
    for (const auto &c : table) {
        QStandardItemModel model;
        for (const QVariant &key : c.keys) {
            auto *item = new QStandardItem;
            item->setData(key, SortRole);
            model.appendRow(item);
        }
        AnalysisSortProxy proxy;
        proxy.setSourceModel(&model);
        for (const auto &[order, want] : {std::pair{Qt::AscendingOrder, c.up}, std::pair{Qt::DescendingOrder, c.down}}) {
            proxy.sort(0, order);
            QVariantList got;
            for (int row = 0; row < proxy.rowCount(); ++row)
                got << proxy.index(row, 0).data(SortRole);
            EXPECT_EQ(got, want) << c.name << (order == Qt::AscendingOrder ? " up" : " down");
        }
    }
}

// After printing the status bar says where the pages went: a printer by its name, a file by its path.
TEST_F(ReportWindow, PrintingNamesThePrinterOrTheFile)
{
    const struct {
        const char16_t *printer, *file, *message;
    } table[] = {
        {u"Кабинет_12", u"", u"Отправлено на печать: Кабинет_12"},
        {u"", u"/tmp/итоги.pdf", u"Напечатано в файл: /tmp/итоги.pdf"},
        {u"Кабинет_12", u"/tmp/итоги.pdf", u"Напечатано в файл: /tmp/итоги.pdf"}, // the dialog's "to a file"
        {u"", u"", u"Отправлено на печать: принтер по умолчанию"},
    };
    for (const auto &c : table)
        EXPECT_EQ(MainWindow::printedText(QString::fromUtf16(c.printer), QString::fromUtf16(c.file)),
                  QString::fromUtf16(c.message));

    // Through the window, as the print dialog leaves the printer when "print to file" is chosen.
    TempFolder tmp;
    const QString path = tmp.filePath(QStringLiteral("итоги.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QString error;
    ASSERT_TRUE(window->printTo(printer, window->visiblePupils(), PdfOptions{window->classLabel(), 1}, &error))
        << error.toStdString();
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Напечатано в файл: %1").arg(path));
    EXPECT_TRUE(readAll(path).startsWith("%PDF-"));
}


// The mean and median rows under the table follow its columns at every moment of a lesson: as
// pupils come (the row numbers widen from one digit to three), as the teacher widens, moves and
// scrolls the columns, and at a laptop's and a large screen's size.
TEST_F(LiveWindow, FooterFollowsTheColumnsThroughoutALesson)
{
    auto *footer = window->findChild<QTableView *>(QStringLiteral("summaryRow"));
    ASSERT_TRUE(footer);
    QHeaderView *header = table->horizontalHeader();
    const auto check = [&](const char *moment) {
        QCoreApplication::processEvents();
        EXPECT_EQ(footerMisalignment(window.get(), table, footer).toStdString(), "") << moment;
        EXPECT_EQ(frozenMisalignment(window.get(), table).toStdString(), "") << moment;
        EXPECT_EQ(frozenMisalignment(window.get(), footer).toStdString(), "") << moment;
    };
    const auto pupilsUpTo = [&](int count) {
        if (table->model()->rowCount() >= count)
            return;
        for (int i = table->model()->rowCount(); i < count; ++i) {
            // Surnames of letters only: "Абв", "Абг", …
            const QString surname = QStringLiteral("Аб") + QChar(u'а' + i / 32) + QChar(u'а' + i % 32);
            writeResults(folder, QStringLiteral("Ян_%1_-_9А.txt").arg(surname),
                         pupilLines(QStringLiteral("Ян %1 ;Класс - 9А").arg(surname), QString(),
                                    QString(i % 25, u'R') + QString(25 - i % 25, u'N'), 0));
        }
        for (int i = 0; i < 5 && table->model()->rowCount() < count; ++i)
            waitRefreshed();
        ASSERT_EQ(table->model()->rowCount(), count);
    };

    const struct {
        const char *name;
        QSize size;
    } screens[] = {{"1366x768", QSize(1300, 700)}, {"1920x1080", QSize(1880, 1000)}};
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        window->resize(screen.size);
        check("resized");
        header->setSectionsMovable(true);
        check("shown");
        pupilsUpTo(table->model()->rowCount() + 7);
        check("a few more pupils");
        pupilsUpTo(12);
        check("ten and more: two-digit row numbers");
        header->resizeSection(SurnameColumn, 220);
        check("surname column widened");
        header->moveSection(header->visualIndex(MarkColumn), 0);
        check("mark column moved to the front");
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum() / 2);
        check("scrolled half way");
        pupilsUpTo(table->model()->rowCount() + 3);
        check("pupils came while scrolled");
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        check("scrolled to the end");
        table->horizontalScrollBar()->setValue(0);
        header->moveSection(header->visualIndex(MarkColumn), MarkColumn);
        header->resizeSection(SurnameColumn, 140);
        check("back in place");
    }
    pupilsUpTo(100);
    check("a hundred pupils: three-digit row numbers");
    // The vertical scroll bar comes at the table's next layout: the footer ends where the
    // table's viewport ends then too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->verticalScrollBar()->isVisible(); }, 5000));
    check("a vertical scroll bar");
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    check("scrolled to the end beside the vertical scroll bar");
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    check("scrolled down to the last pupil");
}

// At the start of a lesson the folder is empty: the table's place says what will come, until the
// first pupil's file is there.
TEST(EmptyFolder, SaysFilesWillComeUntilTheFirstOne)
{
    QSettings().clear();
    TempFolder tmp;
    ASSERT_TRUE(tmp.isValid());
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.openFolder(tmp.path()), QString());
    auto *hint = window.findChild<QLabel *>(QStringLiteral("emptyFolderHint"));
    auto *table = window.findChild<QTableView *>(QStringLiteral("results"));
    ASSERT_TRUE(hint && table);
    EXPECT_EQ(hint->text(), QStringLiteral("Файлы появятся, когда ученики зарегистрируются"));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(table->isVisible());

    writeResults(tmp.path(), QStringLiteral("Иван_Петров_-_9Б.txt"),
                 pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QString(), QStringLiteral("RNNNNNNNNNNNNNNNNNNNNNNNN"), 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }, 5000));
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(hint->isVisible());
}

// Every pupil's row says how the test stands, and the filter beside the class shows one state
// at a time; the charts and the summary follow the rows shown.
TEST_F(ReportWindow, StatusColumnAndItsFilter)
{
    EXPECT_EQ(table->model()->headerData(StatusColumn, Qt::Horizontal).toString(), QStringLiteral("Статус"));
    EXPECT_EQ(column(StatusColumn),
              (QStringList{QStringLiteral("не закончен"), QStringLiteral("закончил"), QStringLiteral("закончил"),
                           QStringLiteral("закончил"), QStringLiteral("закончил")}));
    auto *filter = window->findChild<QComboBox *>(QStringLiteral("progressFilter"));
    ASSERT_TRUE(filter);
    struct Case {
        QString choice;
        QStringList surnames;
    };
    const QList<Case> cases{
        {QStringLiteral("только не закончившие"), {QStringLiteral("Ёлкин")}},
        {QStringLiteral("только закончившие"),
         {QStringLiteral("Сидорова"), QStringLiteral("Смирнов"), QStringLiteral("Кузнецова"), QStringLiteral("Петров")}},
        {QStringLiteral("идёт тест"), {}},
        {QStringLiteral("все"),
         {QStringLiteral("Ёлкин"), QStringLiteral("Сидорова"), QStringLiteral("Смирнов"), QStringLiteral("Кузнецова"),
          QStringLiteral("Петров")}},
    };
    for (const Case &c : cases) {
        const int index = filter->findText(c.choice);
        ASSERT_GE(index, 0) << c.choice.toStdString();
        filter->setCurrentIndex(index);
        EXPECT_EQ(column(SurnameColumn), c.surnames) << c.choice.toStdString();
        // The marks chart counts the rows shown.
        auto *marks = qobject_cast<QBarSeries *>(
            window->findChild<QChartView *>(QStringLiteral("marksChart"))->chart()->series().value(0));
        ASSERT_TRUE(marks);
        double shown = 0;
        for (int i = 0; i < marks->barSets().value(0)->count(); ++i)
            shown += marks->barSets().value(0)->at(i);
        EXPECT_EQ(shown, c.surnames.size()) << c.choice.toStdString();
    }
    // With a class chosen too, both filters hold.
    filter->setCurrentIndex(filter->findText(QStringLiteral("только закончившие")));
    chooseClass(QStringLiteral("9А"));
    EXPECT_EQ(column(SurnameColumn), (QStringList{QStringLiteral("Сидорова"), QStringLiteral("Смирнов")}));
}

// A pupil whose program still holds the file is «идёт тест», in the column and in the filter.
TEST_F(LiveWindow, StatusShowsAPupilStillWorking)
{
    auto *filter = window->findChild<QComboBox *>(QStringLiteral("progressFilter"));
    ASSERT_TRUE(filter);
    filter->setCurrentIndex(filter->findText(QStringLiteral("идёт тест")));
    EXPECT_EQ(table->model()->rowCount(), 0);
    writeResults(folder, QStringLiteral("Иван_Петров_-_9Б.txt"),
                 pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QString(),
                            QStringLiteral("RRRRRNNNNNNNNNNNNNNNNNNNN"), 0));
    LockHolder program;
    ASSERT_TRUE(program.hold(QDir(folder).filePath(QStringLiteral("Иван_Петров_-_9Б.txt")))) << program.error().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }, 5000));
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, SurnameColumn), QStringLiteral("Петров"));
    EXPECT_EQ(cell(0, StatusColumn), QStringLiteral("идёт тест"));
    // The export says the same as the row.
    const QString csvPath = tmp.filePath(QStringLiteral("идёт.csv"));
    QString error;
    ASSERT_TRUE(window->exportCsv(csvPath, &error)) << error.toStdString();
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("Петров;").toUtf8())) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral(";идёт тест;1;").toUtf8())) << rows[1].toStdString();
    filter->setCurrentIndex(filter->findText(QStringLiteral("только не закончившие")));
    EXPECT_EQ(table->model()->rowCount(), 0) << "a pupil at work is not one who left";
}

namespace {

// The rows as the proxy shows them, by one column's text.
QStringList shownColumn(const QSortFilterProxyModel &proxy, int column)
{
    QStringList out;
    for (int row = 0; row < proxy.rowCount(); ++row)
        out << proxy.index(row, column).data().toString();
    return out;
}

struct SortStep {
    const char *name;
    QList<PupilResult> (*pupils)(); // the class after the step
};

QList<PupilResult> sortBase()
{
    return {makePupil(QStringLiteral("Яковлев"), QStringLiteral("Иван"), QStringLiteral("9Б"), QStringLiteral("10:00"), 3, QString(25, u'W').replace(0, 10, QString(10, u'R'))),
            makePupil(QStringLiteral("Абрамова"), QStringLiteral("Анна"), QStringLiteral("9Б"), QStringLiteral("11:00"), 5, QString(25, u'R')),
            makePupil(QStringLiteral("Ёлкин"), QStringLiteral("Пётр"), QStringLiteral("9Б"), QStringLiteral("12:00"), 2, QString(25, u'W')),
            makePupil(QStringLiteral("Мамин"), QStringLiteral("Олег"), QStringLiteral("10А"), QStringLiteral("13:00"), 4, QString(25, u'R').replace(0, 5, QString(5, u'W')))};
}

} // namespace

// A sorted table stays sorted, by a number and by a name, whatever comes from the folder: a row
// changed in place, rows added and gone, a new table.
TEST(SortedTable, StaysInOrderThroughEveryKindOfChange)
{
    const SortStep steps[] = {
        {"a mark changed in place",
         [] {
             QList<PupilResult> c = sortBase();
             c[1] = makePupil(QStringLiteral("Абрамова"), QStringLiteral("Анна"), QStringLiteral("9Б"), QStringLiteral("11:00"), 1, QString(25, u'W'));
             return c;
         }},
        {"a pupil added",
         [] {
             QList<PupilResult> c = sortBase();
             c << makePupil(QStringLiteral("Бобров"), QStringLiteral("Илья"), QStringLiteral("9Б"), QStringLiteral("9:00"), 5, QString(25, u'R'));
             return c;
         }},
        {"a pupil gone",
         [] {
             QList<PupilResult> c = sortBase();
             c.removeAt(0);
             return c;
         }},
        {"a new table",
         [] {
             QList<PupilResult> c;
             for (int i = 0; i < 80; ++i) // past the row-by-row bound: a reset
                 c << makePupil(QStringLiteral("Ученик%1").arg(79 - i), QStringLiteral("Имя"), QStringLiteral("9Б"),
                                QStringLiteral("10:00"), 1 + i % 5, QString(25, u'W'));
             return c;
         }},
    };
    for (const int column : {int(MarkColumn), int(SurnameColumn)}) {
        for (const SortStep &step : steps) {
            SCOPED_TRACE(std::string(step.name) + (column == MarkColumn ? ", by mark" : ", by surname"));
            ResultsModel model;
            ResultsProxy proxy;
            proxy.setSourceModel(&model);
            model.setPupils(groupPupils(attemptsOf(sortBase())));
            proxy.sort(column, Qt::AscendingOrder);
            model.setPupils(groupPupils(attemptsOf(step.pupils())));

            // What a fresh proxy on the same rows shows is the order to keep.
            ResultsProxy fresh;
            fresh.setSourceModel(&model);
            fresh.sort(column, Qt::AscendingOrder);
            EXPECT_EQ(shownColumn(proxy, SurnameColumn), shownColumn(fresh, SurnameColumn));
            EXPECT_EQ(shownColumn(proxy, column), shownColumn(fresh, column));
            // And the other way round, from the kept keys.
            proxy.sort(column, Qt::DescendingOrder);
            fresh.sort(column, Qt::DescendingOrder);
            EXPECT_EQ(shownColumn(proxy, SurnameColumn), shownColumn(fresh, SurnameColumn));
        }
    }
}
