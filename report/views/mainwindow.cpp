#include "views/mainwindow.h"

#include "analysis/stats.h"
#include "outputs/csv.h"
#include "outputs/pdf.h"
#include "outputs/xlsx.h"
#include "charts/charts.h"
#include "views/frozentable.h"
#include "views/settings.h"
#include "views/textwidth.h"
#include "views/watcher.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace report {

namespace {
const QString Title = QStringLiteral("Итоги теста по геометрии");

// A file written twice in a row comes in as several changes: the changes of a burst are read
// together, this long after the first of them.
constexpr int RefreshDelayMs = 150;
// The first change after a quiet spell is read almost at once. Not at once: a pupil program
// writing in place empties or creates its file and writes it a few system calls later, and a
// file read between the two is an empty one turned away.
constexpr int FirstChangeDelayMs = 20;
// How often "still working" is judged again without any change in the folders.
constexpr int ClockMs = 60 * 1000;
// The «Ученики:» filter's entry for files of pupils not on the class list; the others hold a Progress.
constexpr int NotListedChoice = -1;

QTableView *plainTable(QWidget *parent, const QString &name, QTableView *t = nullptr)
{
    if (!t)
        t = new QTableView(parent);
    t->setObjectName(name);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setAlternatingRowColors(true);
    t->setWordWrap(false);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    return t;
}

// What the view adds to a cell's text.
int cellMargin(QTableView *t)
{
    return 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1) + 2;
}

// The widest text of a column over all its rows, as the view sets it with its margins; the rows
// out of view count too.
// Given `rows`, only those rows of `model` instead.
int textWidth(QTableView *t, int column, const QAbstractItemModel *model = nullptr, const QList<int> *rows = nullptr)
{
    const QAbstractItemModel *m = model ? model : t->model();
    // Each text in the font it is drawn in.
    struct Drawn {
        QFont font;
        QList<QString> texts;
    };
    std::vector<Drawn> fonts;
    const int count = rows ? int(rows->size()) : m->rowCount();
    for (int n = 0; n < count; ++n) {
        const QModelIndex i = m->index(rows ? (*rows)[n] : n, column);
        const QString text = i.data().toString();
        if (text.isEmpty())
            continue;
        const QVariant given = i.data(Qt::FontRole);
        const QFont font = given.isValid() ? given.value<QFont>() : t->font();
        auto drawn = std::find_if(fonts.begin(), fonts.end(), [&](const Drawn &d) { return d.font == font; });
        if (drawn == fonts.end())
            drawn = fonts.insert(fonts.end(), Drawn{font, {}});
        drawn->texts.append(text);
    }
    int widest = 0;
    for (const Drawn &d : fonts)
        widest = std::max(widest, widestText(d.font, d.texts));
    return widest > 0 ? widest + cellMargin(t) : 0;
}

// The widest surname or first name of the pupils shown: read from the rows themselves, since
// asking the view's model for a hundred thousand texts and fonts costs a second. The pupils'
// model draws a column in one font.
int nameWidth(QTableView *t, const ResultsProxy *proxy, int column)
{
    if (proxy->rowCount() == 0)
        return 0;
    const QVariant given = proxy->index(0, column).data(Qt::FontRole);
    const QFont font = given.isValid() ? given.value<QFont>() : t->font();
    const QList<const PupilResult *> shown = proxy->shownPupils();
    const auto nameOf = [column](const PupilResult *p) -> const QString & {
        return column == SurnameColumn ? p->surname : p->firstName;
    };
    const int widest = widestText(font, shown.size(), [&](qsizetype k) -> const QString & {
        // The rows' attempts lie apart, and their names apart from them: each asked for ahead.
        if (k + 16 < shown.size())
            __builtin_prefetch(&nameOf(shown[k + 16]));
        if (k + 8 < shown.size())
            __builtin_prefetch(nameOf(shown[k + 8]).constData());
        return nameOf(shown[k]);
    });
    return widest > 0 ? widest + cellMargin(t) : 0;
}

// The name columns grow to the longest name shown ("Александра-Мария"), and to the footer's
// labels under them; never narrower than they start, nor than the teacher made them.
// The columns never narrow: after a few rows changed only those rows need measuring (`rows`, of
// `model`).
void fitNameColumns(QTableView *table, const ResultsProxy *proxy, QTableView *footer,
                    const QAbstractItemModel *model = nullptr, const QList<int> *rows = nullptr)
{
    for (int c = SurnameColumn; c <= FirstNameColumn; ++c) {
        const int names = rows ? textWidth(table, c, model, rows) : nameWidth(table, proxy, c);
        const int need = std::max(names, textWidth(footer, c));
        if (table->columnWidth(c) < need)
            table->setColumnWidth(c, need);
    }
}

// Each column but the stretched one as wide as its texts and its title; room for the sort
// indicator only where it shows, which the header otherwise keeps in every column: on a laptop's
// screen that is the width the topics need.
void fitColumns(QTableView *t)
{
    QHeaderView *header = t->horizontalHeader();
    const int margin = t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < t->model()->columnCount(); ++c) {
        if (header->sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        int title = 0;
        for (const QString &line : t->model()->headerData(c, Qt::Horizontal).toString().split(u'\n'))
            title = std::max(title, header->fontMetrics().horizontalAdvance(line));
        title += 2 * margin + 2;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
            title += t->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
        t->setColumnWidth(c, std::max(textWidth(t, c), title));
    }
}

// The tables of the item analysis share the width in proportion to what their columns need, so
// that the topics are not cut short in one while the other has room to spare; once the teacher
// moves the splitter, his widths stand.
void fitItemsSplitter(QTableView *tasks, QTableView *topics)
{
    auto *splitter = qobject_cast<QSplitter *>(tasks->parentWidget());
    if (!splitter || splitter->property("moved").toBool())
        return;
    const auto need = [](QTableView *t) {
        int width = 2 * t->frameWidth() + t->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < t->model()->columnCount(); ++c)
            if (!t->isColumnHidden(c))
                width += t->horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch
                             ? std::max(textWidth(t, c), t->horizontalHeader()->sectionSizeHint(c))
                             : t->columnWidth(c);
        return width;
    };
    splitter->setSizes({need(tasks), need(topics)});
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_model(new ResultsModel(this))
    , m_proxy(new ResultsProxy(this))
    , m_summaryModel(new SummaryModel(this))
    , m_tasksModel(new TasksModel(this))
    , m_topicsModel(new TopicsModel(this))
    , m_watcher(new FolderWatcher(this))
{
    m_proxy->setSourceModel(m_model);
    // A change too large to make row by row resets the table: the selection is found again by pupil.
    auto keep = std::make_shared<QSet<QByteArray>>();
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this, keep] {
        keep->clear();
        if (m_table)
            for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
                keep->insert(i.data(PupilKeyRole).toByteArray());
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this, keep] {
        if (!m_table || keep->isEmpty())
            return;
        QItemSelection selection;
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            if (keep->contains(m_proxy->index(row, 0).data(PupilKeyRole).toByteArray()))
                selection.select(m_proxy->index(row, 0), m_proxy->index(row, ColumnCount - 1));
        m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    });
    for (auto rows : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, rows, this, [this] { m_classesStale = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_classesStale = true; });
    m_refreshTimer.setObjectName(QStringLiteral("refreshTimer"));
    m_refreshTimer.setParent(this);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(RefreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &MainWindow::refresh);
    // Counted from the first change of a burst, not restarted by each: a folder that never rests
    // (a class at work, a copy of many files) is still shown within a moment. A change after a
    // quiet spell is shown at once; those that follow it within the wait gather as a burst.
    connect(m_watcher, &FolderWatcher::changed, this, [this] {
        const bool quiet = !m_lastChange.isValid() || m_lastChange.elapsed() >= RefreshDelayMs;
        m_lastChange.start();
        if (!m_refreshTimer.isActive())
            m_refreshTimer.start(quiet ? FirstChangeDelayMs : RefreshDelayMs);
    });
    connect(m_watcher, &FolderWatcher::pollDue, this, &MainWindow::poll);
    m_clockTimer.setObjectName(QStringLiteral("clockTimer"));
    m_clockTimer.setParent(this);
    m_clockTimer.setInterval(ClockMs);
    connect(&m_clockTimer, &QTimer::timeout, this, [this] {
        m_model->setNow(now());
        // Those guessed at work a lesson ago are counted no longer, in the summary as below.
        updateSummary();
        updateStatus();
    });
    m_clockTimer.start();

    createActions();
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->addTab(createPupilsPage(), QStringLiteral("Ученики"));
    m_tabs->addTab(createItemsPage(), QStringLiteral("Анализ заданий"));
    m_tabs->addTab(createCharts(), QStringLiteral("Диаграммы"));
    setCentralWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (m_itemsStale)
            updateItems();
    });
    createProblemsDock();
    m_counts = new QLabel(this);
    statusBar()->addPermanentWidget(m_counts);

    readSettings();
    showContents(FolderContents{});
}

// The actions, the class and status filters beside them, the menus and the tool bar.
void MainWindow::createActions()
{
    QStyle *st = style();
    auto action = [this](const QIcon &icon, const QString &text, const QString &tip, auto slot) {
        auto *a = new QAction(icon, text, this);
        a->setToolTip(tip);
        a->setStatusTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto *openAction = action(st->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Открыть папку…"),
                              QStringLiteral("Открыть папку с файлами результатов"), &MainWindow::chooseFolder);
    openAction->setShortcut(QKeySequence::Open);
    m_classListAction = action(QIcon(), QStringLiteral("Открыть список класса…"),
                               QStringLiteral("Список учеников класса (текст или CSV: фамилия, имя, класс): кто не "
                                              "начинал тест и чьи файлы не из списка"),
                               &MainWindow::chooseClassList);
    m_closeClassListAction = action(QIcon(), QStringLiteral("Закрыть список класса"),
                                    QStringLiteral("Показывать только учеников с файлами"), &MainWindow::closeClassList);
    m_addAction = action(st->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Добавить папку…"),
                         QStringLiteral("Показать вместе ещё одну папку (флешку, компьютер)"), &MainWindow::addFolder);
    m_subfoldersAction = new QAction(QStringLiteral("С вложенными папками"), this);
    m_subfoldersAction->setCheckable(true);
    m_subfoldersAction->setToolTip(QStringLiteral("Читать и папки внутри открытых (кроме скрытых)"));
    connect(m_subfoldersAction, &QAction::toggled, this, [this](bool on) {
        if (folders().isEmpty())
            return;
        if (const QString error = openFolders(folders(), on); !error.isEmpty())
            showOpenError(error);
    });
    m_reloadAction = action(st->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Обновить"),
                            QStringLiteral("Прочитать папки заново"), &MainWindow::reload);
    m_reloadAction->setShortcut(QKeySequence::Refresh);
    auto *csvAction = action(st->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Экспорт в CSV…"),
                             QStringLiteral("Сохранить таблицу с итогами класса для электронных таблиц"),
                             &MainWindow::chooseCsvFile);
    auto *itemsAction = action(QIcon(), QStringLiteral("Анализ заданий в CSV…"),
                               QStringLiteral("Сохранить анализ заданий и тем отдельным CSV-файлом"),
                               &MainWindow::chooseItemsFile);
    auto *xlsxAction = action(QIcon(), QStringLiteral("Экспорт в XLSX…"),
                              QStringLiteral("Сохранить таблицу с итогами класса и анализ заданий книгой Excel: "
                                             "время, оценки и счёт — числами"),
                              &MainWindow::chooseXlsxFile);
    auto *pdfAction = action(st->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Экспорт в PDF…"),
                             QStringLiteral("Сохранить итоги, таблицу, диаграммы и анализ заданий для печати"),
                             &MainWindow::choosePdfFile);
    auto *slipsAction = action(QIcon(), QStringLiteral("Листки учеников в PDF…"),
                               QStringLiteral("По листку на ученика: выбранных, а если никто не выбран — всех показанных"),
                               &MainWindow::chooseSlipsFile);
    auto *printAction = action(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Печать…"),
                               QStringLiteral("Напечатать итоги класса"), &MainWindow::print);
    printAction->setShortcut(QKeySequence::Print);
    auto *printSlipsAction = action(QIcon(), QStringLiteral("Печать листков…"),
                                    QStringLiteral("Напечатать листки выбранных учеников, а если никто не выбран — всех показанных"),
                                    &MainWindow::printSlips);
    m_exportActions = {csvAction, itemsAction, xlsxAction, pdfAction, slipsAction, printAction, printSlipsAction};
    auto *quitAction = new QAction(QStringLiteral("Выход"), this);
    quitAction->setShortcut(QKeySequence::Quit);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
    auto *helpAction = action(st->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("Как читать анализ заданий"),
                              QStringLiteral("Что значат лёгкость и различение"), &MainWindow::showItemsHelp);
    auto *figuresHelpAction = action(QIcon(), QStringLiteral("Показатели класса"),
                                     QStringLiteral("Как считаются успеваемость, качество знаний и СОУ"),
                                     [this] {
                                         QMessageBox::information(this, QStringLiteral("Показатели класса"),
                                                                  schoolFiguresHelpText());
                                     });

    // Class filter.
    m_classFilter = new QComboBox(this);
    m_classFilter->setObjectName(QStringLiteral("classFilter"));
    m_classFilter->setMinimumContentsLength(10);
    m_classFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_classFilter->addItem(AllClassesLabel);
    m_classFilter->setToolTip(QStringLiteral("Показать один класс («9А», «9 а» и «9A» — один класс)"));
    connect(m_classFilter, &QComboBox::currentIndexChanged, this, &MainWindow::classFilterChanged);
    m_progressFilter = new QComboBox(this);
    m_progressFilter->setObjectName(QStringLiteral("progressFilter"));
    m_progressFilter->addItem(QStringLiteral("все"));
    m_progressFilter->addItem(QStringLiteral("только не закончившие"), int(Progress::Unfinished));
    m_progressFilter->addItem(QStringLiteral("только закончившие"), int(Progress::Finished));
    m_progressFilter->addItem(QStringLiteral("идёт тест"), int(Progress::Working));
    // «не начинали» and «нет в списке» come with a class list (fillProgressFilter).
    m_progressFilter->setToolTip(QStringLiteral("Показать учеников по тому, закончен ли тест, или тех, кого нет в списке класса"));
    connect(m_progressFilter, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant data = m_progressFilter->currentData();
        const bool notListed = data.isValid() && data.toInt() == NotListedChoice;
        m_proxy->setProgressFilter(data.isValid() && !notListed ? std::optional<Progress>(Progress(data.toInt()))
                                                                : std::nullopt);
        m_proxy->setListingFilter(notListed ? std::optional<Listing>(Listing::NotListed) : std::nullopt);
        updateAnalysis();
    });

    m_attemptChooser = new QComboBox(this);
    m_attemptChooser->setObjectName(QStringLiteral("attemptChooser"));
    for (AttemptRule rule : AttemptRules)
        m_attemptChooser->addItem(attemptRuleText(rule), int(rule));
    m_attemptChooser->setToolTip(QStringLiteral("Какая попытка ученика учитывается: последняя, лучшая (законченная, с "
                                                "большей оценкой, затем с большим числом верных, затем быстрее) или первая"));
    connect(m_attemptChooser, &QComboBox::currentIndexChanged, this,
            [this] { setAttemptRule(AttemptRule(m_attemptChooser->currentData().toInt())); });

    auto *fileMenu = menuBar()->addMenu(QStringLiteral("&Файл"));
    fileMenu->addActions({openAction, m_addAction, m_subfoldersAction, m_reloadAction});
    fileMenu->addActions({m_classListAction, m_closeClassListAction});
    fileMenu->addSeparator();
    fileMenu->addActions({csvAction, itemsAction, xlsxAction, pdfAction, slipsAction});
    fileMenu->addSeparator();
    fileMenu->addActions({printAction, printSlipsAction});
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);
    // Вид gets its entries from the parts of the window that can be hidden.
    m_viewMenu = menuBar()->addMenu(QStringLiteral("&Вид"));
    auto *helpMenu = menuBar()->addMenu(QStringLiteral("&Справка"));
    helpMenu->addActions({helpAction, figuresHelpAction});

    auto *toolBar = addToolBar(QStringLiteral("Панель инструментов"));
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addActions({openAction, m_addAction, m_reloadAction});
    toolBar->addSeparator();
    auto *classLabel = new QLabel(QStringLiteral(" Класс: "), this);
    classLabel->setBuddy(m_classFilter);
    toolBar->addWidget(classLabel);
    toolBar->addWidget(m_classFilter);
    auto *progressLabel = new QLabel(QStringLiteral(" Ученики: "), this);
    progressLabel->setBuddy(m_progressFilter);
    toolBar->addWidget(progressLabel);
    toolBar->addWidget(m_progressFilter);
    auto *attemptLabel = new QLabel(QStringLiteral(" Попытка: "), this);
    attemptLabel->setBuddy(m_attemptChooser);
    toolBar->addWidget(attemptLabel);
    toolBar->addWidget(m_attemptChooser);
    toolBar->addSeparator();
    toolBar->addActions({csvAction, pdfAction, printAction});
}

// Pupils: the summary in words, the table, and the mean and median rows under it.
QWidget *MainWindow::createPupilsPage()
{
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // On a small screen the names stay in view while the tasks scroll sideways, in the table and
    // in the rows under it alike.
    constexpr int NameColumns = FirstNameColumn + 1;
    m_table = plainTable(this, QStringLiteral("results"), new FrozenColumnsTable(NameColumns, this));
    m_table->setModel(m_proxy);
    // No indicator at first: the rows keep the order class, surname, name until the teacher
    // clicks a header.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    const QFontMetrics fm = m_table->fontMetrics();
    for (int c = FirstTaskColumn; c < SourceColumn; ++c)
        m_table->setColumnWidth(c, fm.horizontalAdvance(QStringLiteral("000")) + 10);
    m_table->setColumnWidth(SurnameColumn, 140);
    m_table->setColumnWidth(FirstNameColumn, 110);
    // Wide enough for the heading; the numbers are shorter.
    for (int c = ClassColumn; c < FirstTaskColumn; ++c)
        m_table->setColumnWidth(c, fm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 28);
    m_table->setColumnWidth(TimeColumn, std::max(m_table->columnWidth(TimeColumn),
                                                 fm.horizontalAdvance(QStringLiteral("не закончен")) + 16));
    m_table->setColumnWidth(StatusColumn, std::max(m_table->columnWidth(StatusColumn),
                                                   fm.horizontalAdvance(QStringLiteral("не закончен")) + 16));
    m_table->setColumnWidth(WrittenColumn, fm.horizontalAdvance(QStringLiteral("26.12.2026 09:41")) + 16);
    m_table->setColumnWidth(SourceColumn, 160);
    m_table->setMinimumHeight(120);

    m_footer = plainTable(this, QStringLiteral("summaryRow"), new FrozenColumnsTable(NameColumns, this));
    m_footer->setModel(m_summaryModel);
    m_footer->horizontalHeader()->hide();
    m_footer->setSelectionMode(QAbstractItemView::NoSelection);
    m_footer->setFocusPolicy(Qt::NoFocus);
    m_footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setFixedHeight(2 * m_footer->verticalHeader()->defaultSectionSize() + 2 * m_footer->frameWidth());
    m_footer->setToolTip(QStringLiteral("Итоги по показанным ученикам; оценка и время — только по закончившим"));
    // The row numbers' place is kept beside the footer rather than by its own header, whose
    // width its view takes up only at its next layout.
    m_footer->verticalHeader()->hide();
    m_footerStart = new QWidget(this);
    m_footerStart->setFixedSize(0, 0);
    m_footerEnd = new QWidget(this);
    m_footerEnd->setFixedSize(0, 0);
    // Both scroll by pixels, so that one value means the same offset in both.
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_footer->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { m_footer->setColumnWidth(section, size); });
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { syncFooter(); });
    // The row numbers widen with the number of rows and the vertical scroll bar comes and goes:
    // either moves or resizes the table's viewport, and the footer's follows it then. The header's
    // own signal comes before the header has its new width.
    m_table->viewport()->installEventFilter(this);
    m_footer->viewport()->installEventFilter(this);

    auto *pupilsPage = new QWidget(this);
    auto *pupilsLayout = new QVBoxLayout(pupilsPage);
    pupilsLayout->setContentsMargins(4, 4, 4, 4);
    pupilsLayout->setSpacing(4);
    pupilsLayout->addWidget(m_summary);
    // At the start of a lesson the folder is empty: say what will come rather than show a bare table.
    m_emptyHint = new QLabel(EmptyFolderHint, this);
    m_emptyHint->setObjectName(QStringLiteral("emptyFolderHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_tableArea = new QStackedWidget(this);
    m_tableArea->addWidget(m_table);
    m_tableArea->addWidget(m_emptyHint);
    pupilsLayout->addWidget(m_tableArea, 1);
    auto *footerRow = new QHBoxLayout;
    footerRow->setSpacing(0);
    footerRow->addWidget(m_footerStart);
    footerRow->addWidget(m_footer, 1);
    footerRow->addWidget(m_footerEnd);
    pupilsLayout->addLayout(footerRow);
    return pupilsPage;
}

// Item analysis: tasks beside topics, the definitions under them.
QWidget *MainWindow::createItemsPage()
{
    // Both sort on a header click and keep that order as the figures change; at first they stand
    // in the order of the tasks.
    const auto sortedTable = [this](QAbstractItemModel *model, const QString &name, int stretched) {
        auto *proxy = new AnalysisSortProxy(this);
        proxy->setSourceModel(model);
        QTableView *table = plainTable(this, name);
        table->setModel(proxy);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(stretched, QHeaderView::Stretch);
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        table->setSortingEnabled(true);
        // The indicator takes room in the column it moves to.
        connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this, table] {
            fitColumns(table);
            fitItemsSplitter(m_tasksTable, m_topicsTable);
        });
        return table;
    };
    m_tasksTable = sortedTable(m_tasksModel, QStringLiteral("items"), TasksModel::TopicColumn);
    m_topicsTable = sortedTable(m_topicsModel, QStringLiteral("topics"), TopicsModel::TopicColumn);
    auto *itemsSplitter = new QSplitter(Qt::Horizontal, this);
    itemsSplitter->addWidget(m_tasksTable);
    itemsSplitter->addWidget(m_topicsTable);
    itemsSplitter->setStretchFactor(0, 3);
    itemsSplitter->setStretchFactor(1, 2);
    connect(itemsSplitter, &QSplitter::splitterMoved, itemsSplitter, [itemsSplitter] { itemsSplitter->setProperty("moved", true); });
    auto *itemsHelp = new QLabel(itemsHelpText(), this);
    itemsHelp->setObjectName(QStringLiteral("itemsHelp"));
    itemsHelp->setWordWrap(true);
    itemsHelp->setTextFormat(Qt::PlainText);
    // Whose answers count, said above the tables, and the switch beside it.
    m_itemsScope = new QLabel(this);
    m_itemsScope->setObjectName(QStringLiteral("itemsScope"));
    m_unfinishedBox = new QCheckBox(QStringLiteral("Учитывать и не закончивших тест"), this);
    m_unfinishedBox->setObjectName(QStringLiteral("includeUnfinished"));
    m_unfinishedBox->setToolTip(QStringLiteral("Ученик, ушедший после нескольких ответов или ещё отвечающий, "
                                               "попадает в слабую группу с заданиями, до которых не дошёл"));
    connect(m_unfinishedBox, &QCheckBox::toggled, this, [this] { updateAnalysis(); });
    auto *scopeRow = new QHBoxLayout;
    scopeRow->addWidget(m_itemsScope, 1);
    scopeRow->addWidget(m_unfinishedBox);
    auto *itemsPage = new QWidget(this);
    auto *itemsLayout = new QVBoxLayout(itemsPage);
    itemsLayout->setContentsMargins(4, 4, 4, 4);
    itemsLayout->addLayout(scopeRow);
    itemsLayout->addWidget(itemsSplitter, 1);
    itemsLayout->addWidget(itemsHelp);
    return itemsPage;
}

// The marks chart beside the per-task chart.
QWidget *MainWindow::createCharts()
{
    m_marksView = new QChartView(this);
    m_marksView->setObjectName(QStringLiteral("marksChart"));
    m_marksView->setRenderHint(QPainter::Antialiasing);
    m_tasksView = new QChartView(this);
    m_tasksView->setObjectName(QStringLiteral("tasksChart"));
    m_tasksView->setRenderHint(QPainter::Antialiasing);
    // 25 rows of topics need their height; a low window scrolls up and down rather than
    // dropping every other label.
    QFont labels = font();
    labels.setPointSizeF(std::min(labels.pointSizeF() > 0 ? labels.pointSizeF() : 8.0, 8.0)); // as the chart sets them
    m_tasksView->setMinimumHeight(TaskCount * (QFontMetrics(labels).height() + 2) + 110);
    m_tasksScroll = new QScrollArea(this);
    m_tasksScroll->setObjectName(QStringLiteral("tasksScroll"));
    m_tasksScroll->setWidget(m_tasksView);
    m_tasksScroll->setWidgetResizable(true);
    m_tasksScroll->setFrameShape(QFrame::NoFrame);
    m_tasksScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_chartsSplitter = new QSplitter(Qt::Horizontal, this);
    m_chartsSplitter->addWidget(m_marksView);
    m_chartsSplitter->addWidget(m_tasksScroll);
    m_chartsSplitter->setStretchFactor(0, 1);
    m_chartsSplitter->setStretchFactor(1, 3);
    m_chartsSplitter->setChildrenCollapsible(false);
    return m_chartsSplitter;
}

// Files that are not results files: name, then line and reason, wrapped to the panel's width.
void MainWindow::createProblemsDock()
{
    m_rejectedList = new QListWidget(this);
    m_rejectedList->setObjectName(QStringLiteral("rejectedFiles"));
    m_rejectedList->setWordWrap(true);
    m_rejectedList->setAlternatingRowColors(true);
    m_rejectedList->setResizeMode(QListView::Adjust);
    m_rejectedList->setTextElideMode(Qt::ElideNone);
    m_rejectedList->setSpacing(1);
    m_rejectedDock = new QDockWidget(QStringLiteral("Файлы с ошибками"), this);
    m_rejectedDock->setObjectName(QStringLiteral("rejectedDock"));
    m_rejectedDock->setWidget(m_rejectedList);
    addDockWidget(Qt::BottomDockWidgetArea, m_rejectedDock);
    resizeDocks({m_rejectedDock}, {110}, Qt::Vertical);
    m_rejectedDock->hide();
    m_viewMenu->addAction(m_rejectedDock->toggleViewAction());
}

// What the window remembers: subfolders, the attempt rule, its geometry and state, the charts' split.
void MainWindow::readSettings()
{
    QSettings settings;
    m_subfoldersAction->blockSignals(true);
    m_subfoldersAction->setChecked(settingsBool(settings, SubfoldersSetting).value_or(false));
    m_subfoldersAction->blockSignals(false);
    m_attemptRule = rememberedAttemptRule();
    {
        const QSignalBlocker blocker(m_attemptChooser);
        m_attemptChooser->setCurrentIndex(m_attemptChooser->findData(int(m_attemptRule)));
    }
    // Qt checks what it restores; a value that is no saved state at all is not even offered.
    const auto bytes = [&settings](const QString &key) {
        const QVariant v = settings.value(key);
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
    };
    restoreGeometry(bytes(GeometrySetting));
    restoreState(bytes(StateSetting));
    if (!m_chartsSplitter->restoreState(bytes(ChartsSplitterSetting)))
        m_chartsSplitter->setSizes({300, 900});
    fitScreen();
}

// The base class hides the children once this part of the window is gone, and a header that is
// hidden reports new geometries: nothing may reach the window's own handlers by then.
MainWindow::~MainWindow()
{
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

// The default size, or the size remembered from a larger screen, cut to the screen this window
// opens on: its frame, title bar buttons and status bar stay in view.
void MainWindow::fitScreen()
{
    const QRect available = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // What a window manager adds around the window: a title bar and thin borders.
    const QSize frame(16, 40);
    QSize size = QSettings().contains(GeometrySetting) ? this->size() : QSize(1400, 900);
    size = size.boundedTo(available.size() - frame);
    resize(size);
    if (!available.contains(QRect(pos(), size + frame)))
        move(available.topLeft() + QPoint((available.width() - size.width() - frame.width()) / 2,
                                          (available.height() - size.height() - frame.height()) / 2));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QSettings settings;
    settings.setValue(GeometrySetting, saveGeometry());
    settings.setValue(StateSetting, saveState());
    settings.setValue(ChartsSplitterSetting, m_chartsSplitter->saveState());
    event->accept();
}

QString MainWindow::openFolder(const QString &folder)
{
    return openFolders({folder}, m_subfoldersAction->isChecked());
}

QString MainWindow::openFolders(const QStringList &folders, bool subfolders)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FolderScanner scanner(folders, ScanOptions{subfolders});
    if (m_scannerHook)
        m_scannerHook(scanner);
    // Watched before they are read, each subfolder as it comes to be listed: a file saved while
    // the scan runs, after the scan read it, is read again once the scan is done.
    const QStringList watched = m_watcher->folders();
    m_watcher->addFolders(scanner.folders());
    scanner.setListingHook([this](const QString &folder) { m_watcher->addFolder(folder); });
    FolderContents contents = scanner.scan();
    QApplication::restoreOverrideCursor();
    if (!contents.error.isEmpty()) {
        m_watcher->setFolders(watched);
        return contents.error;
    }
    m_scanner = std::move(scanner);
    {
        const QSignalBlocker blocker(m_subfoldersAction);
        m_subfoldersAction->setChecked(subfolders);
    }
    QSettings settings;
    settings.setValue(FoldersSetting, m_scanner.folders());
    settings.setValue(FolderSetting, m_scanner.folders().value(0));
    settings.setValue(SubfoldersSetting, subfolders);
    // The list these folders were last shown with, read afresh: the teacher may have mended it.
    m_classList.reset();
    m_classListError.clear();
    if (const QString list = rememberedClassList(m_scanner.folders()); !list.isEmpty()) {
        ClassListResult read = readClassList(list);
        if (read.ok())
            m_classList = std::move(read.list);
        else
            m_classListError = QStringLiteral("список класса %1 не прочитан: %2")
                                   .arg(QDir::toNativeSeparators(list), read.errors.value(0));
    }
    // A new folder starts with a new table: a reset is cheaper than thousands of inserted rows.
    m_model->setPupils({});
    showContents(std::move(contents));
    return {};
}

void MainWindow::refresh()
{
    m_refreshTimer.stop();
    if (folders().isEmpty())
        return;
    const FolderWatcher::Changes changes = m_watcher->takeChanges();
    FolderContents contents = changes.everything ? m_scanner.scan() : m_scanner.rescan(changes.names);
    // Nothing to show anew: a file beside the results files, our own reading.
    if (!contents.changed)
        return;
    m_refreshError = contents.error;
    showContents(std::move(contents));
}

void MainWindow::poll()
{
    if (folders().isEmpty() || m_refreshTimer.isActive())
        return; // a refresh of everything is on its way
    FolderContents contents = m_scanner.poll(m_watcher->polledFolders());
    if (!contents.changed)
        return;
    m_refreshError = contents.error;
    showContents(std::move(contents));
}

void MainWindow::watch(const QStringList &directories)
{
    // A folder that could not be read is watched too: it is polled until it comes back.
    QStringList all = directories;
    for (const QString &f : folders())
        if (!all.contains(f))
            all << f;
    m_watcher->setFolders(all);
}

void MainWindow::showContents(FolderContents contents)
{
    m_rejectedCount = int(contents.rejected.size());
    const bool several = contents.folders.size() > 1 || m_subfoldersAction->isChecked();
    // Filled again only when it differs: a school's archive turns away a thousand files, and the
    // list lays out every item anew at each fill.
    const bool sameRejected = several == m_rejectedSeveral && contents.rejected == m_rejected;
    if (!sameRejected) {
        m_rejectedList->clear();
        for (const RejectedFile &r : std::as_const(contents.rejected)) {
            const QString where = r.line > 0 ? QStringLiteral("строка %1: ").arg(r.line) : QString();
            const QString name = several ? r.source + u'/' + r.fileName : r.fileName;
            auto *item = new QListWidgetItem(QStringLiteral("%1\n%2%3").arg(name, where, r.reason), m_rejectedList);
            item->setData(RejectedFileRole, r.fileName);
            item->setData(RejectedLineRole, r.line);
            item->setToolTip(item->text());
        }
    }
    m_rejected = contents.rejected;
    m_rejectedSeveral = several;
    m_rejectedDock->setWindowTitle(QStringLiteral("Файлы с ошибками: %1").arg(contents.rejected.size()));
    m_rejectedDock->setVisible(!contents.rejected.isEmpty());

    m_model->setNow(now());
    // With a class list the table has its pupils from the start.
    const bool noFiles = contents.pupils.isEmpty() && contents.rejected.isEmpty() && !m_classList;
    // A few files changed under a table already filled: only their pupils are grouped again.
    // The scanner tells them, against the list it handed out last, which the table was filled from.
    std::optional<AttemptChanges> changes;
    if (!m_classList && m_model->rowCount() > 0)
        changes = std::move(contents.changes);
    const bool stepped = changes && m_model->applyChanges(*changes, m_attemptRule);
    // The rows the changed files now stand in, to measure their names.
    QList<int> steppedRows;
    if (stepped) {
        for (const Attempt &a : std::as_const(changes->after)) {
            const Identity key = identityOf(identityKey(a->firstName, a->surname, a->schoolClass));
            for (int row = 0; row < m_model->rowCount(); ++row)
                if (m_model->pupilAt(row).key == key) {
                    steppedRows << row;
                    break;
                }
        }
    }
    if (!stepped) {
        QList<Pupil> pupils = groupPupils(std::move(contents.pupils), m_attemptRule);
        if (m_classList)
            pupils = withClassList(std::move(pupils), *m_classList);
        m_model->setPupils(std::move(pupils));
    }
    m_tableArea->setCurrentWidget(noFiles ? static_cast<QWidget *>(m_emptyHint) : m_table);
    m_table->setColumnHidden(SourceColumn, !several);
    m_footer->setColumnHidden(SourceColumn, !several);
    fillClassFilter();
    fillProgressFilter();

    const bool haveFolder = !folders().isEmpty();
    m_reloadAction->setEnabled(haveFolder);
    m_addAction->setEnabled(haveFolder);
    m_classListAction->setEnabled(haveFolder);
    m_closeClassListAction->setEnabled(m_classList.has_value());
    for (QAction *a : std::as_const(m_exportActions))
        a->setEnabled(haveFolder);
    // Qt adds the application's display name after it.
    setWindowTitle(!haveFolder                  ? QString()
                   : contents.folders.size() > 1 ? QStringLiteral("%1 и ещё %2").arg(QDir::toNativeSeparators(folder())).arg(contents.folders.size() - 1)
                                                 : QDir::toNativeSeparators(folder()));
    watch(contents.directories);
    m_itemsDeferrable = stepped;
    updateAnalysis();
    m_itemsDeferrable = false;
    if (stepped)
        fitNameColumns(m_table, m_proxy, m_footer, m_model, &steppedRows);
    else
        fitNameColumns(m_table, m_proxy, m_footer);
    emit refreshed();
}

void MainWindow::fillClassFilter()
{
    // A row changed in place keeps its pupil's class: only rows come or gone can change the list.
    if (!m_classesStale)
        return;
    m_classesStale = false;
    // Keep the chosen class across a reload when it is still there.
    const QVariant chosen = m_classFilter->currentData();
    // A few dozen classes among thousands of pupils: collated once each.
    QSet<QString> distinct;
    for (const Pupil &p : m_model->pupils())
        distinct.insert(p.classKey);
    QStringList classes(distinct.cbegin(), distinct.cend());
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true); // 5А before 10А
    std::sort(classes.begin(), classes.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());

    QStringList now;
    for (int i = 1; i < m_classFilter->count(); ++i)
        now << m_classFilter->itemData(i).toString();
    if (now == classes)
        return;
    const QSignalBlocker blocker(m_classFilter);
    m_classFilter->clear();
    m_classFilter->addItem(AllClassesLabel);
    for (const QString &c : std::as_const(classes))
        m_classFilter->addItem(c, c);
    const int index = chosen.isValid() ? m_classFilter->findData(chosen) : 0;
    m_classFilter->setCurrentIndex(std::max(index, 0));
    const QVariant data = m_classFilter->currentData();
    m_proxy->setClassFilter(data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt);
}

void MainWindow::fillProgressFilter()
{
    // Who never started and who is not on the list are known only beside a class list.
    const int notStarted = m_progressFilter->findData(int(Progress::NotStarted));
    if ((notStarted >= 0) == m_classList.has_value())
        return;
    if (m_classList) {
        m_progressFilter->addItem(QStringLiteral("не начинали"), int(Progress::NotStarted));
        m_progressFilter->addItem(QStringLiteral("нет в списке"), NotListedChoice);
        return;
    }
    const int notListed = m_progressFilter->findData(NotListedChoice);
    const int chosen = m_progressFilter->currentIndex();
    // The rows those entries chose are gone with the list: show everyone again.
    if (chosen == notStarted || chosen == notListed)
        m_progressFilter->setCurrentIndex(0);
    m_progressFilter->removeItem(std::max(notStarted, notListed));
    m_progressFilter->removeItem(std::min(notStarted, notListed));
}

void MainWindow::classFilterChanged()
{
    const QVariant data = m_classFilter->currentData();
    m_proxy->setClassFilter(data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt);
    updateAnalysis();
}

OutputNotes MainWindow::outputNotes() const
{
    return OutputNotes{m_attemptRule, m_classList.has_value()};
}

QString MainWindow::classLabel() const
{
    return m_classFilter->currentText();
}

bool MainWindow::includeUnfinished() const
{
    return m_unfinishedBox->isChecked();
}

void MainWindow::setIncludeUnfinished(bool on)
{
    m_unfinishedBox->setChecked(on);
}

// The footer's columns stand where the table's do: the same widths, order and hidden columns, a
// row-number margin as wide, a viewport as wide, scrolled as far.
void MainWindow::syncFooter()
{
    QHeaderView *columns = m_table->horizontalHeader();
    QHeaderView *footerColumns = m_footer->horizontalHeader();
    for (int c = 0; c < ColumnCount; ++c) {
        m_footer->setColumnHidden(c, m_table->isColumnHidden(c));
        m_footer->setColumnWidth(c, m_table->columnWidth(c));
    }
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int from = footerColumns->visualIndex(columns->logicalIndex(visual));
        if (from != visual)
            footerColumns->moveSection(from, visual);
    }
    // From the viewport, which is in place when the header may not be yet.
    const QRect viewport = m_table->viewport()->geometry();
    const int start = viewport.left() - m_table->contentsRect().left();
    const int tableRight = m_table->width() - viewport.right() - 1;
    const int footerRight = m_footer->width() - m_footer->viewport()->geometry().right() - 1;
    const int end = std::max(0, tableRight - footerRight);
    if (start != m_footerStart->width() || end != m_footerEnd->width()) {
        m_footerStart->setFixedWidth(start);
        m_footerEnd->setFixedWidth(end);
        // Now, not at the next turn of the event loop: the table shows its new margin now.
        if (QLayout *layout = m_footer->parentWidget()->layout())
            layout->activate();
    }
    m_footer->horizontalScrollBar()->setValue(m_table->horizontalScrollBar()->value());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move)
        && (watched == m_table->viewport() || watched == m_footer->viewport()))
        syncFooter();
    return QMainWindow::eventFilter(watched, event);
}

qint64 MainWindow::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void MainWindow::updateAnalysis()
{
    updateSummary();
    // While the class works only the pupils' tab is in view: the item analysis, which needs the
    // whole class ordered (the discrimination's groups), and the charts wait for their tab.
    if (m_itemsDeferrable && m_tabs->currentIndex() == 0) {
        m_itemsStale = true;
        updateStatus();
        return;
    }
    updateItems();
    updateStatus();
}

void MainWindow::updateSummary()
{
    // From the sums kept as the rows changed: no pass over the pupils shown.
    const RunningTally &tally = m_proxy->shownTally();
    m_summaryModel->setFigures(SummaryFigures(tally.summary(), tally.shares()));
    syncFooter();
    const Summary &s = m_summaryModel->summary();
    m_working = m_proxy->shownWorking();
    QString text = QStringLiteral("<b>Учеников: %1</b> · закончили тест: %2 · не закончили: %3")
                       .arg(s.pupils)
                       .arg(s.finished)
                       .arg(s.unfinished);
    if (m_working > 0)
        text += QStringLiteral(" (из них ещё отвечают: %1)").arg(m_working);
    m_notListed = 0;
    if (m_classList) {
        m_notListed = m_proxy->shownNotListed();
        text += QStringLiteral(" · не начинали: %1").arg(s.notStarted);
        if (m_notListed > 0)
            text += QStringLiteral(" · нет в списке: %1").arg(m_notListed);
    }
    text += QStringLiteral(" · ") + markAndTimeLine(s, QStringLiteral("<b>оценка</b>"), QStringLiteral("<b>время</b>"));
    text += QStringLiteral("<br><b>Оценки</b> закончивших: %1 · %2").arg(markCountsText(s), schoolFiguresText(s));
    m_summary->setText(text);
}

void MainWindow::updateItems()
{
    m_itemsStale = false;
    const ItemAnalysis items = analyseItems(m_proxy->shownPupils(), includeUnfinished() ? ItemScope::All : ItemScope::Finished);
    const QString scope = scopeText(items);
    m_itemsScope->setText(scope.left(1).toUpper() + scope.mid(1));
    m_tasksModel->setAnalysis(items);
    m_topicsModel->setAnalysis(items);
    fitColumns(m_tasksTable);
    fitColumns(m_topicsTable);
    fitItemsSplitter(m_tasksTable, m_topicsTable);

    const Stats stats = m_proxy->shownTally().stats();
    for (auto [view, chart] : {std::pair{m_marksView, makeMarksChart(stats)}, std::pair{m_tasksView, makeTasksChart(stats)}}) {
        QChart *old = view->chart();
        view->setChart(chart);
        delete old;
    }
    // A narrow window scrolls sideways rather than cutting off the topics.
    m_tasksView->setMinimumWidth(int(chartWidthForLabels(m_tasksView->chart())));
}

void MainWindow::updateStatus()
{
    if (folders().isEmpty()) {
        m_counts->setText(QStringLiteral("Откройте папку с файлами результатов (Ctrl+O)"));
        return;
    }
    QString text = QStringLiteral("Учеников: %1").arg(m_model->rowCount());
    if (m_proxy->rowCount() != m_model->rowCount())
        text += QStringLiteral(" · показано: %1").arg(m_proxy->rowCount());
    if (m_working > 0)
        text += QStringLiteral(" · идёт тест: %1").arg(m_working);
    text += QStringLiteral(" · файлов с ошибками: %1").arg(m_rejectedCount);
    if (m_watcher->remotePolled())
        text += QStringLiteral(" · папка на сервере: проверка каждую секунду");
    else if (!m_watcher->polledFolders().isEmpty())
        text += QStringLiteral(" · проверка папки каждую секунду");
    if (m_classList)
        text += QStringLiteral(" · список класса: %1").arg(QFileInfo(m_classList->path).fileName());
    if (!m_classListError.isEmpty())
        text += QStringLiteral(" · ") + m_classListError;
    if (!m_refreshError.isEmpty())
        text += QStringLiteral(" · ") + m_refreshError;
    m_counts->setText(text);
}

void MainWindow::showOpenError(const QString &error)
{
    QMessageBox::warning(this, Title, QStringLiteral("Не удалось открыть папку: %1").arg(error));
}

void MainWindow::chooseFolder()
{
    QString start = folder();
    if (start.isEmpty())
        start = rememberedFolder(FolderSetting);
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка с результатами теста"), start);
    if (chosen.isEmpty())
        return;
    if (const QString error = openFolder(chosen); !error.isEmpty())
        showOpenError(error);
}

void MainWindow::chooseClassList()
{
    QString start = m_classList ? QFileInfo(m_classList->path).absolutePath() : folder();
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Список класса"), start,
        QStringLiteral("Список класса (*.csv *.txt *.tsv);;Все файлы (*)"));
    if (chosen.isEmpty())
        return;
    if (const QString error = openClassList(chosen); !error.isEmpty())
        showClassListError(chosen, error);
}

void MainWindow::showClassListError(const QString &path, const QString &error)
{
    QMessageBox::warning(this, Title,
                         QStringLiteral("Не удалось открыть список класса %1:\n%2").arg(QDir::toNativeSeparators(path), error));
}

QString MainWindow::openClassList(const QString &path)
{
    if (folders().isEmpty())
        return QStringLiteral("сначала откройте папку с файлами результатов");
    ClassListResult read = readClassList(path);
    if (!read.ok())
        return read.errors.join(u'\n');
    m_classList = std::move(read.list);
    m_classListError.clear();
    rememberClassList(folders(), m_classList->path);
    regroup();
    // Room for the longest status a list brings.
    m_table->setColumnWidth(StatusColumn, std::max(m_table->columnWidth(StatusColumn),
                                                   m_table->fontMetrics().horizontalAdvance(QStringLiteral("закончил, нет в списке")) + 16));
    return {};
}

void MainWindow::closeClassList()
{
    if (!m_classList)
        return;
    m_classList.reset();
    rememberClassList(folders(), QString());
    regroup();
}

void MainWindow::setAttemptRule(AttemptRule rule)
{
    {
        const QSignalBlocker blocker(m_attemptChooser);
        m_attemptChooser->setCurrentIndex(m_attemptChooser->findData(int(rule)));
    }
    rememberAttemptRule(rule);
    if (rule == m_attemptRule)
        return;
    m_attemptRule = rule;
    regroup();
}

void MainWindow::regroup()
{
    if (folders().isEmpty())
        return;
    // Other attempts count now: rows are the same pupils, but none of them changed on its own.
    m_model->setPupils({});
    showContents(m_scanner.scan());
}

void MainWindow::addFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Добавить папку с результатами"), folder());
    if (chosen.isEmpty())
        return;
    QStringList all = folders();
    if (!all.contains(QDir(chosen).absolutePath()))
        all << chosen;
    if (const QString error = openFolders(all, m_subfoldersAction->isChecked()); !error.isEmpty())
        showOpenError(error);
}

void MainWindow::reload()
{
    if (folders().isEmpty())
        return;
    if (const QString error = openFolders(folders(), m_subfoldersAction->isChecked()); !error.isEmpty())
        showOpenError(error);
}

QString MainWindow::askSavePath(const QString &title, const QString &filter, const QString &suffix, const QString &kind)
{
    QSettings settings;
    QString dir = rememberedFolder(ExportFolderSetting);
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QVariant cls = m_classFilter->currentData();
    QString base = cls.isValid() ? QStringLiteral("Итоги - %1").arg(fileNameSafe(cls.toString()))
                                 : QStringLiteral("Итоги - все классы");
    if (!kind.isEmpty())
        base += QStringLiteral(" - ") + kind;
    QFileDialog dialog(this, title, QDir(dir).filePath(base + u'.' + suffix), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    settings.setValue(ExportFolderSetting, QFileInfo(path).absolutePath());
    return path;
}

void MainWindow::warnIfFailed(const QString &title, const QString &path, bool ok, const QString &error)
{
    if (ok)
        return;
    // In the status bar too, so that the reason stays in sight after the box is closed.
    const QString message = QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), error);
    statusBar()->showMessage(message);
    QMessageBox::warning(this, title, message);
}

// Where a written file went, in the status bar; a file without a single pupil says so until the
// next message.
bool MainWindow::wrote(const QString &path, bool ok, qsizetype pupils)
{
    if (!ok)
        return false;
    QString message = QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path));
    if (pupils == 0)
        message += QStringLiteral(" — но в нём нет ни одного ученика: в папке нет файлов результатов");
    statusBar()->showMessage(message, pupils == 0 ? 0 : 5000);
    return true;
}

void MainWindow::exportChosen(const QString &title, const QString &filter, const QString &suffix, const QString &kind,
                              bool (MainWindow::*exporter)(const QString &, QString *))
{
    const QString path = askSavePath(title, filter, suffix, kind);
    if (path.isEmpty())
        return;
    QString error;
    const bool ok = (this->*exporter)(path, &error);
    warnIfFailed(title, path, ok, error);
}

void MainWindow::chooseCsvFile()
{
    exportChosen(QStringLiteral("Экспорт в CSV"), QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv"), {},
                 &MainWindow::exportCsv);
}

void MainWindow::chooseItemsFile()
{
    exportChosen(QStringLiteral("Анализ заданий в CSV"), QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv"),
                 QStringLiteral("задания"), &MainWindow::exportItemsCsv);
}

void MainWindow::chooseXlsxFile()
{
    exportChosen(QStringLiteral("Экспорт в XLSX"), QStringLiteral("Книга Excel (*.xlsx)"), QStringLiteral("xlsx"), {},
                 &MainWindow::exportXlsx);
}

void MainWindow::choosePdfFile()
{
    exportChosen(QStringLiteral("Экспорт в PDF"), QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"), {},
                 &MainWindow::exportPdf);
}

void MainWindow::chooseSlipsFile()
{
    if (slipPupils().isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Листков нет: не показано ни одного ученика"), 5000);
        return;
    }
    exportChosen(QStringLiteral("Листки учеников в PDF"), QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"),
                 QStringLiteral("листки"), &MainWindow::exportSlips);
}

QList<PupilResult> MainWindow::slipPupils() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    QList<PupilResult> out;
    if (rows.isEmpty()) {
        out = visiblePupils();
    } else {
        QList<int> order;
        for (const QModelIndex &i : rows)
            order << i.row();
        std::sort(order.begin(), order.end());
        for (int row : order)
            out << m_model->pupil(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
    }
    // A pupil of the class list who never started has nothing to give back.
    out.removeIf([](const PupilResult &p) { return p.notStarted; });
    return out;
}

void MainWindow::printPages(PupilRows pupils, const PdfOptions &options)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Title);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(options.slips ? QStringLiteral("Печать листков") : QStringLiteral("Печать итогов"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!printTo(printer, pupils, options, &error))
        QMessageBox::warning(this, QStringLiteral("Печать"), QStringLiteral("Не удалось напечатать: %1").arg(error));
}

bool MainWindow::printTo(QPrinter &printer, PupilRows pupils, const PdfOptions &options, QString *error)
{
    if (!renderPages(printer, pupils, options, error))
        return false;
    statusBar()->showMessage(printedText(printer.printerName(), printer.outputFileName()), 5000);
    return true;
}

// The print dialog's "print to file" leaves the printer's name empty: the file is what to name then.
QString MainWindow::printedText(const QString &printerName, const QString &outputFile)
{
    if (!outputFile.isEmpty())
        return QStringLiteral("Напечатано в файл: %1").arg(QDir::toNativeSeparators(outputFile));
    if (!printerName.isEmpty())
        return QStringLiteral("Отправлено на печать: %1").arg(printerName);
    return QStringLiteral("Отправлено на печать: принтер по умолчанию");
}

void MainWindow::print()
{
    // A copy: the print dialog runs its own event loop, in which the folder may change the rows.
    printPages(visiblePupils(),
               PdfOptions{classLabel(), m_rejectedCount, true, false, includeUnfinished(), {}, m_proxy->visibleStates(), outputNotes()});
}

void MainWindow::printSlips()
{
    const QList<PupilResult> pupils = slipPupils();
    if (pupils.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Листков нет: не показано ни одного ученика"), 5000);
        return;
    }
    printPages(pupils, PdfOptions{classLabel(), 0, false, true, false, {}, {}, outputNotes()});
}

void MainWindow::showItemsHelp()
{
    QMessageBox::information(this, QStringLiteral("Как читать анализ заданий"), itemsHelpText());
}

bool MainWindow::exportCsv(const QString &path, QString *error)
{
    const QList<const PupilResult *> pupils = m_proxy->shownPupils();
    return wrote(path, writeCsv(path, pupils, error, m_proxy->visibleStates(), outputNotes()), pupils.size());
}

bool MainWindow::exportItemsCsv(const QString &path, QString *error)
{
    const QList<const PupilResult *> pupils = m_proxy->shownPupils();
    return wrote(path,
                 writeItemsCsv(path, pupils, includeUnfinished() ? ItemScope::All : ItemScope::Finished, error,
                               outputNotes()),
                 pupils.size());
}

bool MainWindow::exportXlsx(const QString &path, QString *error)
{
    const QList<const PupilResult *> pupils = m_proxy->shownPupils();
    return wrote(path, writeXlsx(path, pupils, includeUnfinished() ? ItemScope::All : ItemScope::Finished, error,
                                 m_proxy->visibleStates(), outputNotes()),
                 pupils.size());
}

bool MainWindow::exportPdf(const QString &path, QString *error)
{
    const QList<const PupilResult *> pupils = m_proxy->shownPupils();
    return wrote(path,
                 writePdf(path, pupils,
                          PdfOptions{classLabel(), m_rejectedCount, true, false, includeUnfinished(), {}, m_proxy->visibleStates(), outputNotes()},
                          error),
                 pupils.size());
}

bool MainWindow::exportSlips(const QString &path, QString *error)
{
    const QList<PupilResult> pupils = slipPupils();
    return wrote(path, writePdf(path, pupils, PdfOptions{classLabel(), 0, false, true, false, {}, {}, outputNotes()}, error), pupils.size());
}

} // namespace report
