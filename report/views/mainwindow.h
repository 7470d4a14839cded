// The teacher's window: the pupils with the class summary under them, the item analysis, the
// two charts and the list of files that could not be read. It watches its folders and shows
// every change within a moment, keeping the sort, the class filter and the selection.
// Child widgets carry object names ("tabs", "results", "summaryRow", "summary", "classFilter",
// "items", "topics", "itemsScope", "includeUnfinished", "itemsHelp", "marksChart", "tasksChart",
// "rejectedFiles"; "frozenColumns" inside "results" and "summaryRow") for tests and accessibility
// tools.
#pragma once

#include "class/classlist.h"
#include "reading/folder.h"
#include "views/model.h"

#include <QMainWindow>
#include <QElapsedTimer>
#include <QTimer>

class QChartView;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QPrinter;
class QListWidget;
class QMenu;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;

namespace report {

class FolderWatcher;
struct PdfOptions;

// Roles of the items of the list of rejected files.
// Shown in place of the table while the folder has no results file yet.
inline const QString EmptyFolderHint = QStringLiteral("Файлы появятся, когда ученики зарегистрируются");

inline constexpr int RejectedFileRole = Qt::UserRole + 1;
inline constexpr int RejectedLineRole = Qt::UserRole + 2; // 0: the whole file

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Reads the folders and shows them; remembers them for the next start. Returns an error
    // text, empty on success, and then shows no message box and changes nothing.
    QString openFolder(const QString &folder);
    QString openFolders(const QStringList &folders, bool subfolders);
    // Each scanner a folder is opened with is handed to this before it reads: tests set its hooks.
    void setScannerHook(std::function<void(FolderScanner &)> prepare) { m_scannerHook = std::move(prepare); }
    // The time «идёт тест» is judged against, in milliseconds since the epoch: tests move it.
    void setClock(std::function<qint64()> now) { m_clock = std::move(now); }
    QString folder() const { return m_scanner.folders().value(0); }
    QStringList folders() const { return m_scanner.folders(); }
    void showOpenError(const QString &error);

    // Reads the class list and shows every pupil of it beside the folders' files; remembers it
    // for these folders. Returns the errors, empty on success, and then changes nothing.
    QString openClassList(const QString &path);
    void closeClassList();
    void showClassListError(const QString &path, const QString &error);
    const std::optional<ClassList> &classList() const { return m_classList; }
    // Which attempt of a pupil counts; the last by default.
    AttemptRule attemptRule() const { return m_attemptRule; }
    void setAttemptRule(AttemptRule rule);

    // Export what is on screen: the pupils the class filter lets through, in the order of the table.
    bool exportCsv(const QString &path, QString *error);
    bool exportItemsCsv(const QString &path, QString *error);
    bool exportXlsx(const QString &path, QString *error);
    bool exportPdf(const QString &path, QString *error);
    // The slips of the selected pupils, or of every pupil shown when none is selected; none for a
    // pupil of the class list who never started.
    bool exportSlips(const QString &path, QString *error);

    QList<PupilResult> visiblePupils() const { return m_proxy->visiblePupils(); }
    QList<PupilResult> slipPupils() const;
    QString classLabel() const;
    // Which attempt counts and whether a class list is open, as the outputs say it.
    OutputNotes outputNotes() const;
    // Whether the item analysis counts unfinished attempts too; by default it does not.
    bool includeUnfinished() const;
    void setIncludeUnfinished(bool on);

    // Prints on a printer already set up and says in the status bar where the pages went.
    bool printTo(QPrinter &printer, PupilRows pupils, const PdfOptions &options, QString *error);
    // "Отправлено на печать: Кабинет 12" or "Напечатано в файл: /home/…/итоги.pdf".
    static QString printedText(const QString &printerName, const QString &outputFile);

signals:
    // The rows, the summary and the charts show the folders as they were just read.
    void refreshed();

public slots:
    void chooseFolder();
    void chooseClassList();
    void addFolder();
    void reload();
    void refresh();
    void chooseCsvFile();
    void chooseItemsFile();
    void chooseXlsxFile();
    void choosePdfFile();
    void chooseSlipsFile();
    void print();
    void printSlips();
    void showItemsHelp();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The constructor's parts, in the order the window is built.
    void createActions();
    QWidget *createPupilsPage();
    QWidget *createItemsPage();
    QWidget *createCharts();
    void createProblemsDock();
    void readSettings();

    void showContents(FolderContents contents);
    // The folders shown again with the attempt rule and the class list as they now are.
    void regroup();
    void fillClassFilter();
    void fillProgressFilter();
    void classFilterChanged();
    void updateAnalysis();
    // The summary above the table and the count of those at work, from the sums kept.
    void updateSummary();
    void updateItems();
    void updateStatus();
    // Once a second: the polled folders listed again, the locks asked again everywhere.
    void poll();
    void watch(const QStringList &directories);
    void fitScreen();
    void syncFooter();
    QString askSavePath(const QString &title, const QString &filter, const QString &suffix, const QString &kind = {});
    void warnIfFailed(const QString &title, const QString &path, bool ok, const QString &error);
    // Asks where to save, writes there, and tells how it went.
    void exportChosen(const QString &title, const QString &filter, const QString &suffix, const QString &kind,
                      bool (MainWindow::*exporter)(const QString &, QString *));
    bool wrote(const QString &path, bool ok, qsizetype pupils);
    void printPages(PupilRows pupils, const PdfOptions &options);

    FolderScanner m_scanner;
    std::function<void(FolderScanner &)> m_scannerHook;
    std::function<qint64()> m_clock;
    qint64 now() const;
    ResultsModel *m_model;
    ResultsProxy *m_proxy;
    SummaryModel *m_summaryModel;
    TasksModel *m_tasksModel;
    TopicsModel *m_topicsModel;
    QTabWidget *m_tabs;
    QTableView *m_table = nullptr;
    QTableView *m_footer;
    // Beside the footer: as wide as the table's row numbers and its vertical scroll bar.
    QWidget *m_footerStart;
    QWidget *m_footerEnd;
    QLabel *m_summary;
    QLabel *m_emptyHint;
    QStackedWidget *m_tableArea;
    QComboBox *m_classFilter;
    QComboBox *m_progressFilter;
    QComboBox *m_attemptChooser;
    QAction *m_classListAction;
    QAction *m_closeClassListAction;
    std::optional<ClassList> m_classList;
    bool m_itemsDeferrable = false; // a refresh of a few rows: the hidden item analysis and charts may wait
    bool m_itemsStale = false;      // they wait for their tab
    bool m_classesStale = true;     // rows came or went since the class filter's list was made
    AttemptRule m_attemptRule = AttemptRule::Last;
    QString m_classListError; // a remembered list that could not be read
    int m_notListed = 0;
    QTableView *m_tasksTable;
    QTableView *m_topicsTable;
    QCheckBox *m_unfinishedBox;
    QLabel *m_itemsScope;
    QChartView *m_marksView;
    QChartView *m_tasksView;
    QScrollArea *m_tasksScroll;
    QSplitter *m_chartsSplitter;
    QDockWidget *m_rejectedDock;
    QListWidget *m_rejectedList;
    QLabel *m_counts;
    QMenu *m_viewMenu;
    QAction *m_reloadAction;
    QAction *m_addAction;
    QAction *m_subfoldersAction;
    QList<QAction *> m_exportActions;
    FolderWatcher *m_watcher;
    QTimer m_refreshTimer; // "refreshTimer", a child for tests to look at
    QElapsedTimer m_lastChange; // since the folders' last change notified
    QTimer m_clockTimer;
    QString m_refreshError;
    int m_rejectedCount = 0;
    QList<RejectedFile> m_rejected; // as the list of rejected files shows them
    bool m_rejectedSeveral = false; // the list names their folders
    int m_working = 0;
};

} // namespace report
