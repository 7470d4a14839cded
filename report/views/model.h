// The window's table models: one row per pupil, the summary rows under them, and the item
// analysis per task and per topic.
#pragma once

#include "analysis/items.h"
#include "analysis/running.h"
#include "analysis/summary.h"
#include "class/pupils.h"
#include "table/columns.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>

#include <limits>
#include <optional>
#include <vector>

namespace report {

enum Column {
    SurnameColumn,
    FirstNameColumn,
    ClassColumn,
    TimeColumn,
    SolvedColumn,
    CorrectColumn,
    MarkColumn,
    StatusColumn,
    AttemptsColumn,
    WrittenColumn,
    FirstTaskColumn,
    SourceColumn = FirstTaskColumn + TaskCount,
    ColumnCount
};
// The names above are the window's columns of the description, in its order.
static_assert(WindowFields[SurnameColumn] == Field::Surname && WindowFields[FirstNameColumn] == Field::FirstName
              && WindowFields[ClassColumn] == Field::Class && WindowFields[TimeColumn] == Field::Time
              && WindowFields[SolvedColumn] == Field::Solved && WindowFields[CorrectColumn] == Field::Correct
              && WindowFields[MarkColumn] == Field::Mark && WindowFields[StatusColumn] == Field::Status
              && WindowFields[AttemptsColumn] == Field::Attempts && WindowFields[WrittenColumn] == Field::Written
              && WindowFields[FirstTaskColumn] == Field::Task
              && WindowFields[FirstTaskColumn + 1] == Field::Source && std::size(WindowFields) == FirstTaskColumn + 2);

// Sort keys: numbers for numeric columns, text otherwise.
inline constexpr int SortRole = Qt::UserRole + 1;
// The pupil's identity key, to find a row again after the class changed.
inline constexpr int PupilKeyRole = Qt::UserRole + 2;

class ResultsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Takes the class as it now is; an empty list starts afresh. Rows of pupils who are still there stay (changed in place,
    // so a selection and the view's sort survive), gone pupils' rows go, new pupils' rows come
    // in at their place in class order.
    void setPupils(QList<Pupil> pupils);
    // Brings up to date only the rows of the pupils whose files changed: each row changed in
    // place, or gone, or come at its place in class order. False, nothing touched, where it
    // cannot (no rows yet, pupils of a class list, more than a few pupils): setPupils then.
    bool applyChanges(const AttemptChanges &changes, AttemptRule rule);
    // The time "still working" is judged against.
    void setNow(qint64 ms);

    const QList<Pupil> &pupils() const { return m_pupils; }
    const PupilResult &pupil(int row) const { return m_pupils[row].current; }
    const Pupil &pupilAt(int row) const { return m_pupils[row]; }
    Progress progress(int row) const;
    // What SortRole gives; reads the rows only, so that a sort's keys can be gathered on several
    // threads.
    QVariant sortKey(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Without asking rowCount and columnCount again: a sort of a school's archive makes three
    // million indexes.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Pupil> m_pupils;
    qsizetype rowOf(const Identity &key) const; // -1 when no row has it
    // Pupils whose file changed while the folder was watched, with the last moment their attempt
    // is guessed to be at work (NeverTurns where the time does not decide it).
    static constexpr qint64 NeverTurns = std::numeric_limits<qint64>::min();
    static qint64 workingUntil(const PupilResult &attempt);
    QHash<Identity, qint64> m_live;
    qint64 m_now = 0;
};

// Filters by class (its normalised key) and sorts by SortRole: numbers as numbers, text in
// Russian alphabetical order. Rows are numbered by position, whatever the order.
class ResultsProxy : public QSortFilterProxyModel {
public:
    explicit ResultsProxy(QObject *parent = nullptr);

    // No value shows every class.
    void setClassFilter(std::optional<QString> classKey);
    const std::optional<QString> &classFilter() const { return m_class; }
    // No value shows every pupil whatever the state of the test.
    void setProgressFilter(std::optional<Progress> progress);
    // No value shows every pupil whether on the class list or not.
    void setListingFilter(std::optional<Listing> listing);

    // The pupils shown (their attempts that count), in the order shown.
    QList<PupilResult> visiblePupils() const;
    // The same without copying them: pointers into the model's rows, good until its rows change.
    QList<const PupilResult *> shownPupils() const;
    // Where each of them stands, in the same order.
    QList<Progress> visibleProgress() const;
    // What the outputs show of each of them beside the attempt, in the same order.
    QList<RowState> visibleStates() const;

    // The figures of the rows shown, kept as rows and filters change: the summary and the charts
    // need no pass over the pupils.
    const RunningTally &shownTally() const { return m_tally; }
    // Of the rows shown, those still at work and those not on the class list.
    int shownWorking() const { return m_working; }
    int shownNotListed() const { return m_notListed; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void setSourceModel(QAbstractItemModel *source) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // The sort column's keys, one per source row: a sort of a school's archive compares some
    // two million pairs, too many to ask the model and collate each time. Made when the column is
    // first compared, kept up to date row by row as the rows change.
    // Small, so that a sort's comparisons, which reach rows far apart, find them in the cache.
    // One number a row: what a numeric column holds, or a text's rank among the column's texts.
    // Small, so that a sort's comparisons, which reach rows far apart, find them in the cache. A
    // row without one (come since the keys were made, a text not ranked, a column of numbers and
    // texts both) is compared by what the model gives.
    static constexpr qint64 Unkeyed = std::numeric_limits<qint64>::min();
    qint64 keyOf(int sourceRow, int column) const; // a row come since: a number keeps its key
    bool lessByModel(const QModelIndex &left, const QModelIndex &right) const;
    // Rows whose names were not ranked with the others that a sort compares with the collator.
    static constexpr qsizetype MaxUnrankedRows = 64;
    // What `of` gives for each shown row's source row, in the order shown.
    template <typename T, typename Of>
    QList<T> eachShown(Of of) const
    {
        QList<T> out;
        out.reserve(rowCount());
        for (int row = 0; row < rowCount(); ++row)
            out.append(of(mapToSource(index(row, 0)).row()));
        return out;
    }
    void makeKeys(int column) const;
    void dropKeys() const
    {
        m_keysColumn = -1;
        m_keys = {};
    }

    // What the tally holds of each source row, to take it out again as it was counted.
    struct Counted {
        TallyEntry entry;
        Progress progress = Progress::Finished;
        Listing listing = Listing::NoList;
        bool shown = false;
    };
    Counted countedOf(int sourceRow) const;
    void count(const Counted &c, int by);
    void recount();

    std::optional<QString> m_class;
    std::optional<Progress> m_progress;
    std::optional<Listing> m_listing;
    QCollator m_collator;
    mutable int m_keysColumn = -1;
    mutable std::vector<qint64> m_keys;
    mutable bool m_keysNumeric = false; // the column's keys are its numbers, not ranks
    std::vector<QMetaObject::Connection> m_keyWatch;
    std::vector<Counted> m_counted; // one per source row
    RunningTally m_tally;
    int m_working = 0, m_notListed = 0;
};

// The two rows under the table, column for column: the mean and the median of the pupils shown.
class SummaryModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setPupils(const QList<PupilResult> &pupils);
    // The same from figures kept as the rows changed.
    void setFigures(SummaryFigures figures);
    const Summary &summary() const { return m_figures.summary; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    SummaryFigures m_figures{{}};
};

// The item analysis per task: number, topic, counts, facility, discrimination, a remark.
class TasksModel : public QAbstractTableModel {
public:
    enum { NumberColumn, TopicColumn, RightColumn, WrongColumn, NoneColumn, FacilityColumn, DiscriminationColumn,
           RemarkColumn, Columns };
    using QAbstractTableModel::QAbstractTableModel;
    void setAnalysis(const ItemAnalysis &analysis);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ItemAnalysis m_analysis;
};

// An item-analysis table sorted on a header click by SortRole: numbers by value, text in Russian
// alphabetical order, and cells without a figure («—», no remark) last whichever the direction.
class AnalysisSortProxy : public QSortFilterProxyModel {
public:
    explicit AnalysisSortProxy(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QCollator m_collator;
};

// The share of right answers per topic; the weak topics (weakTopic) stand out.
class TopicsModel : public QAbstractTableModel {
public:
    enum { TopicColumn, TasksColumn, ShareColumn, Columns };
    using QAbstractTableModel::QAbstractTableModel;
    void setAnalysis(const ItemAnalysis &analysis);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<TopicAnalysis> m_topics;
};

} // namespace report
