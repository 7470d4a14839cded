#pragma once

#include "model.h"

#include <QMainWindow>

class QChartView;
class QComboBox;
class QDockWidget;
class QLabel;
class QSplitter;
class QTableView;
class QListWidget;

namespace report {

// The teacher's window: the table, the class filter, the two charts and the
// list of files that could not be read. Child widgets carry object names
// ("results", "classFilter", "marksChart", "tasksChart", "rejectedFiles")
// for tests and accessibility tools.
// Roles of the items of the list of rejected files.
inline constexpr int RejectedFileRole = Qt::UserRole + 1;
inline constexpr int RejectedLineRole = Qt::UserRole + 2; // 0: the whole file

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Reads the folder and shows it; remembers it for the next start.
    // Returns an error text, empty on success. Shows no message box.
    QString openFolder(const QString &folder);
    QString folder() const { return m_folder; }
    void showOpenError(const QString &error);

    // Export what is on screen: the rows the class filter lets through, in
    // the order of the table.
    bool exportCsv(const QString &path, QString *error);
    bool exportPdf(const QString &path, QString *error);

    QList<PupilResult> visiblePupils() const { return m_proxy->visiblePupils(); }
    QString classLabel() const;

public slots:
    void chooseFolder();
    void reload();
    void chooseCsvFile();
    void choosePdfFile();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showFolder(FolderContents contents);
    void fillClassFilter(const QList<PupilResult> &pupils);
    void classFilterChanged();
    void updateCharts();
    void updateStatus();
    QString askSavePath(const QString &title, const QString &filter, const QString &suffix);

    ResultsModel *m_model;
    ResultsProxy *m_proxy;
    QTableView *m_table;
    QComboBox *m_classFilter;
    QChartView *m_marksView;
    QChartView *m_tasksView;
    QSplitter *m_splitter;
    QSplitter *m_chartsSplitter;
    QDockWidget *m_rejectedDock;
    QListWidget *m_rejectedList;
    QLabel *m_counts;
    QAction *m_reloadAction;
    QAction *m_csvAction;
    QAction *m_pdfAction;
    QString m_folder;
    int m_rejectedCount = 0;
};

} // namespace report
