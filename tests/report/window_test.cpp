#include "mainwindow.h"
#include "support.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QListWidget>

#include <gtest/gtest.h>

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

    // Marks of 9А: one unfinished, one 2, one 3.
    QChart *marks = window->findChild<QChartView *>(QStringLiteral("marksChart"))->chart();
    auto *markSeries = qobject_cast<QBarSeries *>(marks->series().value(0));
    ASSERT_TRUE(markSeries);
    auto *markAxis = qobject_cast<QBarCategoryAxis *>(marks->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(markAxis);
    EXPECT_EQ(markAxis->categories(),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
    QList<double> values;
    for (int i = 0; i < markSeries->barSets().value(0)->count(); ++i)
        values << markSeries->barSets().value(0)->at(i);
    EXPECT_EQ(values, (QList<double>{1, 0, 1, 1, 0, 0}));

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
    QTemporaryDir out;
    const QString csvPath = out.filePath(QStringLiteral("9А.csv"));
    const QString pdfPath = out.filePath(QStringLiteral("9А.pdf"));
    QString error;
    ASSERT_TRUE(window->exportCsv(csvPath, &error)) << error.toStdString();
    ASSERT_TRUE(window->exportPdf(pdfPath, &error)) << error.toStdString();

    QByteArray expected = "\xEF\xBB\xBF";
    expected += QStringLiteral("Фамилия;Имя;Класс;Время;Время, с;Решено;Верно;Оценка").toUtf8();
    for (int t = 1; t <= TaskCount; ++t)
        expected += QStringLiteral(";Задание %1").arg(t).toUtf8();
    expected += "\r\n";
    expected += QStringLiteral("Сидорова;Анна Мария;9А;0:25:07;1507;10;7;2;1;1;0;0;1;1;;;;;;;1;0;;;;;1;;1;;;;\r\n"
                               "Смирнов;Олег;9А;1:45:00;6300;12;12;3;1;1;1;1;1;1;1;1;1;1;1;1;;;;;;;;;;;;;\r\n"
                               "Ёлкин;Пётр;9А;;;3;2;;1;0;1;;;;;;;;;;;;;;;;;;;;;;\r\n")
                    .toUtf8();
    // The summary of the three shown: times and marks of the two who finished.
    expected += QStringLiteral("\r\nИтого;учеников: 3;закончили: 2;не закончили: 1\r\n"
                               "Среднее;;;1:05:04;3904;8,3;7;2,5;1,00;0,67;0,67;0,33;0,67;0,67;0,33;0,33;0,33;0,33;0,33;"
                               "0,33;0,33;0,00;0,00;0,00;0,00;0,00;0,33;0,00;0,33;0,00;0,00;0,00;0,00\r\n"
                               "Медиана;;;1:05:04;3904;10;7;2,5\r\n")
                    .toUtf8();
    EXPECT_EQ(readAll(csvPath), expected);
    EXPECT_EQ(pdfPages(readAll(pdfPath)), 3);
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
    QTemporaryDir tmp;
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

// ctest runs this on an offscreen screen of 1366×768 (report_window_small_screen).
TEST(SmallScreen, WindowFitsTheAvailableScreen)
{
    QSettings().clear();
    MainWindow window;
    ASSERT_EQ(window.openFolder(fixture(QStringLiteral("class"))), QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1366, 768));
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    // Room for a window manager's title bar above the window.
    constexpr int TitleBar = 40;
    EXPECT_LE(window.minimumSizeHint().height(), available.height() - TitleBar);
    EXPECT_LE(window.height(), available.height() - TitleBar);
}
