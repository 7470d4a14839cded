#include "mainwindow.h"

#include "charts.h"
#include "csv.h"
#include "pdf.h"
#include "stats.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

#include <algorithm>

namespace report {

namespace {
const QString FolderKey = QStringLiteral("folder");
const QString ExportFolderKey = QStringLiteral("exportFolder");
const QString GeometryKey = QStringLiteral("window/geometry");
const QString StateKey = QStringLiteral("window/state");
const QString SplitterKey = QStringLiteral("window/splitter");
const QString ChartsSplitterKey = QStringLiteral("window/chartsSplitter");
const QString AllClasses = QStringLiteral("Все классы");
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_model(new ResultsModel(this))
    , m_proxy(new ResultsProxy(this))
{
    m_proxy->setSourceModel(m_model);

    // Actions.
    QStyle *st = style();
    auto *openAction = new QAction(st->standardIcon(QStyle::SP_DirOpenIcon),
                                   QStringLiteral("Открыть папку…"), this);
    openAction->setShortcut(QKeySequence::Open);
    openAction->setToolTip(QStringLiteral("Открыть папку с файлами результатов"));
    connect(openAction, &QAction::triggered, this, &MainWindow::chooseFolder);
    m_reloadAction = new QAction(st->standardIcon(QStyle::SP_BrowserReload),
                                 QStringLiteral("Обновить"), this);
    m_reloadAction->setShortcut(QKeySequence::Refresh);
    m_reloadAction->setToolTip(QStringLiteral("Прочитать папку заново"));
    connect(m_reloadAction, &QAction::triggered, this, &MainWindow::reload);
    m_csvAction = new QAction(st->standardIcon(QStyle::SP_DialogSaveButton),
                              QStringLiteral("Экспорт в CSV…"), this);
    m_csvAction->setToolTip(QStringLiteral("Сохранить таблицу для электронных таблиц"));
    connect(m_csvAction, &QAction::triggered, this, &MainWindow::chooseCsvFile);
    m_pdfAction = new QAction(st->standardIcon(QStyle::SP_FileIcon),
                              QStringLiteral("Экспорт в PDF…"), this);
    m_pdfAction->setToolTip(QStringLiteral("Сохранить таблицу и диаграммы для печати"));
    connect(m_pdfAction, &QAction::triggered, this, &MainWindow::choosePdfFile);
    auto *quitAction = new QAction(QStringLiteral("Выход"), this);
    quitAction->setShortcut(QKeySequence::Quit);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);

    // Class filter.
    m_classFilter = new QComboBox(this);
    m_classFilter->setObjectName(QStringLiteral("classFilter"));
    m_classFilter->setMinimumContentsLength(12);
    m_classFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_classFilter->addItem(AllClasses);
    m_classFilter->setToolTip(QStringLiteral("Показать один класс"));
    connect(m_classFilter, &QComboBox::currentIndexChanged, this, &MainWindow::classFilterChanged);

    auto *fileMenu = menuBar()->addMenu(QStringLiteral("&Файл"));
    fileMenu->addAction(openAction);
    fileMenu->addAction(m_reloadAction);
    fileMenu->addSeparator();
    fileMenu->addAction(m_csvAction);
    fileMenu->addAction(m_pdfAction);
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);

    auto *toolBar = addToolBar(QStringLiteral("Панель инструментов"));
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addAction(openAction);
    toolBar->addAction(m_reloadAction);
    toolBar->addSeparator();
    auto *classLabel = new QLabel(QStringLiteral(" Класс: "), this);
    classLabel->setBuddy(m_classFilter);
    toolBar->addWidget(classLabel);
    toolBar->addWidget(m_classFilter);
    toolBar->addSeparator();
    toolBar->addAction(m_csvAction);
    toolBar->addAction(m_pdfAction);

    // Table.
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("results"));
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    // No indicator at first: the rows keep the order class, surname, name
    // until the teacher clicks a header.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    for (int c = FirstTaskColumn; c < ColumnCount; ++c)
        m_table->setColumnWidth(c, m_table->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 10);
    m_table->setColumnWidth(SurnameColumn, 150);
    m_table->setColumnWidth(FirstNameColumn, 120);
    // Wide enough for the heading; the numbers are shorter.
    for (int c = ClassColumn; c < FirstTaskColumn; ++c)
        m_table->setColumnWidth(
            c, m_table->fontMetrics().horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 28);
    m_table->setColumnWidth(TimeColumn,
                            std::max(m_table->columnWidth(TimeColumn),
                                     m_table->fontMetrics().horizontalAdvance(QStringLiteral("не закончен")) + 16));

    // Charts.
    m_marksView = new QChartView(this);
    m_marksView->setObjectName(QStringLiteral("marksChart"));
    m_marksView->setRenderHint(QPainter::Antialiasing);
    m_tasksView = new QChartView(this);
    m_tasksView->setObjectName(QStringLiteral("tasksChart"));
    m_tasksView->setRenderHint(QPainter::Antialiasing);
    // 25 rows of topics need their height; a small window scrolls rather
    // than dropping every other label.
    m_tasksView->setMinimumHeight(TaskCount * (fontMetrics().height() + 2) + 130);
    auto *tasksScroll = new QScrollArea(this);
    tasksScroll->setWidget(m_tasksView);
    tasksScroll->setWidgetResizable(true);
    tasksScroll->setFrameShape(QFrame::NoFrame);

    m_chartsSplitter = new QSplitter(Qt::Horizontal, this);
    m_chartsSplitter->addWidget(m_marksView);
    m_chartsSplitter->addWidget(tasksScroll);
    m_chartsSplitter->setStretchFactor(0, 1);
    m_chartsSplitter->setStretchFactor(1, 2);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_table);
    m_splitter->addWidget(m_chartsSplitter);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);
    setCentralWidget(m_splitter);

    // Files that are not results files: name, then line and reason, wrapped
    // to the panel's width.
    m_rejectedList = new QListWidget(this);
    m_rejectedList->setObjectName(QStringLiteral("rejectedFiles"));
    m_rejectedList->setWordWrap(true);
    m_rejectedList->setAlternatingRowColors(true);
    m_rejectedList->setResizeMode(QListView::Adjust);
    m_rejectedList->setTextElideMode(Qt::ElideNone);
    m_rejectedList->setSpacing(2);
    m_rejectedDock = new QDockWidget(QStringLiteral("Файлы с ошибками"), this);
    m_rejectedDock->setObjectName(QStringLiteral("rejectedDock"));
    m_rejectedDock->setWidget(m_rejectedList);
    addDockWidget(Qt::RightDockWidgetArea, m_rejectedDock);
    resizeDocks({m_rejectedDock}, {300}, Qt::Horizontal);
    m_rejectedDock->hide();

    auto *viewMenu = menuBar()->addMenu(QStringLiteral("&Вид"));
    viewMenu->addAction(m_rejectedDock->toggleViewAction());

    m_counts = new QLabel(this);
    statusBar()->addPermanentWidget(m_counts);

    resize(1400, 900);
    QSettings settings;
    restoreGeometry(settings.value(GeometryKey).toByteArray());
    restoreState(settings.value(StateKey).toByteArray());
    if (!m_splitter->restoreState(settings.value(SplitterKey).toByteArray()))
        m_splitter->setSizes({400, 600});
    if (!m_chartsSplitter->restoreState(settings.value(ChartsSplitterKey).toByteArray()))
        m_chartsSplitter->setSizes({420, 900});

    showFolder(FolderContents{});
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent *event)
{
    QSettings settings;
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(StateKey, saveState());
    settings.setValue(SplitterKey, m_splitter->saveState());
    settings.setValue(ChartsSplitterKey, m_chartsSplitter->saveState());
    event->accept();
}

QString MainWindow::openFolder(const QString &folder)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FolderContents contents = loadFolder(folder);
    QApplication::restoreOverrideCursor();
    if (!contents.error.isEmpty())
        return contents.error;
    QSettings().setValue(FolderKey, QDir(folder).absolutePath());
    showFolder(std::move(contents));
    return {};
}

void MainWindow::showFolder(FolderContents contents)
{
    m_folder = contents.folder.isEmpty() ? QString() : QDir(contents.folder).absolutePath();
    m_rejectedCount = int(contents.rejected.size());

    m_rejectedList->clear();
    for (const RejectedFile &r : std::as_const(contents.rejected)) {
        const QString where = r.line > 0 ? QStringLiteral("строка %1: ").arg(r.line) : QString();
        auto *item = new QListWidgetItem(QStringLiteral("%1\n%2%3").arg(r.fileName, where, r.reason),
                                         m_rejectedList);
        item->setData(RejectedFileRole, r.fileName);
        item->setData(RejectedLineRole, r.line);
        item->setToolTip(item->text());
    }
    m_rejectedDock->setWindowTitle(
        QStringLiteral("Файлы с ошибками: %1").arg(contents.rejected.size()));
    m_rejectedDock->setVisible(!contents.rejected.isEmpty());

    fillClassFilter(contents.pupils);
    m_model->setPupils(std::move(contents.pupils));

    const bool haveFolder = !m_folder.isEmpty();
    m_reloadAction->setEnabled(haveFolder);
    m_csvAction->setEnabled(haveFolder);
    m_pdfAction->setEnabled(haveFolder);
    // Qt adds the application's display name after it.
    setWindowTitle(haveFolder ? QDir::toNativeSeparators(m_folder) : QString());
    updateCharts();
    updateStatus();
}

void MainWindow::fillClassFilter(const QList<PupilResult> &pupils)
{
    // Keep the chosen class across a reload when it is still there.
    const QVariant chosen = m_classFilter->currentData();
    QStringList classes;
    for (const PupilResult &p : pupils)
        classes << p.schoolClass;
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true); // 5А before 10А
    std::sort(classes.begin(), classes.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());

    const QSignalBlocker blocker(m_classFilter);
    m_classFilter->clear();
    m_classFilter->addItem(AllClasses);
    for (const QString &c : std::as_const(classes))
        m_classFilter->addItem(c, c);
    const int index = chosen.isValid() ? m_classFilter->findData(chosen) : 0;
    m_classFilter->setCurrentIndex(std::max(index, 0));
    const QVariant now = m_classFilter->currentData();
    m_proxy->setClassFilter(now.isValid() ? std::optional<QString>(now.toString()) : std::nullopt);
}

void MainWindow::classFilterChanged()
{
    const QVariant data = m_classFilter->currentData();
    m_proxy->setClassFilter(data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt);
    updateCharts();
    updateStatus();
}

QString MainWindow::classLabel() const
{
    return m_classFilter->currentText();
}

void MainWindow::updateCharts()
{
    const Stats stats = computeStats(m_proxy->visiblePupils());
    for (auto [view, chart] : {std::pair{m_marksView, makeMarksChart(stats)},
                               std::pair{m_tasksView, makeTasksChart(stats)}}) {
        QChart *old = view->chart();
        view->setChart(chart);
        delete old;
    }
    // A narrow window scrolls sideways rather than cutting off the topics.
    m_tasksView->setMinimumWidth(int(chartWidthForLabels(m_tasksView->chart())));
}

void MainWindow::updateStatus()
{
    if (m_folder.isEmpty()) {
        m_counts->setText(QStringLiteral("Откройте папку с файлами результатов (Ctrl+O)"));
        return;
    }
    QString text = QStringLiteral("Учеников: %1").arg(m_model->rowCount());
    if (m_proxy->rowCount() != m_model->rowCount())
        text += QStringLiteral(" · показано: %1").arg(m_proxy->rowCount());
    text += QStringLiteral(" · файлов с ошибками: %1").arg(m_rejectedCount);
    m_counts->setText(text);
}

void MainWindow::showOpenError(const QString &error)
{
    QMessageBox::warning(this, QStringLiteral("Итоги теста по геометрии"),
                         QStringLiteral("Не удалось открыть папку: %1").arg(error));
}

void MainWindow::chooseFolder()
{
    QString start = m_folder;
    if (start.isEmpty())
        start = QSettings().value(FolderKey).toString();
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Папка с результатами теста"), start);
    if (folder.isEmpty())
        return;
    if (const QString error = openFolder(folder); !error.isEmpty())
        showOpenError(error);
}

void MainWindow::reload()
{
    if (m_folder.isEmpty())
        return;
    if (const QString error = openFolder(m_folder); !error.isEmpty())
        showOpenError(error);
}

QString MainWindow::askSavePath(const QString &title, const QString &filter, const QString &suffix)
{
    QSettings settings;
    QString dir = settings.value(ExportFolderKey).toString();
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::homePath();
    const QVariant cls = m_classFilter->currentData();
    const QString base = cls.isValid() ? QStringLiteral("Итоги - %1").arg(fileNameSafe(cls.toString()))
                                       : QStringLiteral("Итоги - все классы");
    QFileDialog dialog(this, title, QDir(dir).filePath(base + u'.' + suffix), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    settings.setValue(ExportFolderKey, QFileInfo(path).absolutePath());
    return path;
}

void MainWindow::chooseCsvFile()
{
    const QString path = askSavePath(QStringLiteral("Экспорт в CSV"),
                                     QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString error;
    if (exportCsv(path, &error))
        statusBar()->showMessage(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path)), 5000);
    else
        QMessageBox::warning(this, QStringLiteral("Экспорт в CSV"),
                             QStringLiteral("Не удалось записать файл %1: %2")
                                 .arg(QDir::toNativeSeparators(path), error));
}

void MainWindow::choosePdfFile()
{
    const QString path = askSavePath(QStringLiteral("Экспорт в PDF"),
                                     QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    QString error;
    if (exportPdf(path, &error))
        statusBar()->showMessage(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path)), 5000);
    else
        QMessageBox::warning(this, QStringLiteral("Экспорт в PDF"),
                             QStringLiteral("Не удалось записать файл %1: %2")
                                 .arg(QDir::toNativeSeparators(path), error));
}

bool MainWindow::exportCsv(const QString &path, QString *error)
{
    return writeCsv(path, m_proxy->visiblePupils(), error);
}

bool MainWindow::exportPdf(const QString &path, QString *error)
{
    return writePdf(path, m_proxy->visiblePupils(), PdfOptions{classLabel(), m_rejectedCount}, error);
}

} // namespace report
