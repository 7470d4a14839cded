#pragma once

#include "results.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>

#include <optional>

namespace report {

enum Column {
    SurnameColumn,
    FirstNameColumn,
    ClassColumn,
    TimeColumn,
    SolvedColumn,
    CorrectColumn,
    MarkColumn,
    FirstTaskColumn,
    ColumnCount = FirstTaskColumn + TaskCount
};

// Sort keys: numbers for numeric columns, text otherwise.
inline constexpr int SortRole = Qt::UserRole + 1;

class ResultsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setPupils(QList<PupilResult> pupils);
    const QList<PupilResult> &pupils() const { return m_pupils; }
    const PupilResult &pupil(int row) const { return m_pupils[row]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<PupilResult> m_pupils;
};

// Filters by class and sorts by SortRole: numbers as numbers, text in
// Russian alphabetical order.
class ResultsProxy : public QSortFilterProxyModel {
public:
    explicit ResultsProxy(QObject *parent = nullptr);

    // No value shows every class.
    void setClassFilter(std::optional<QString> schoolClass);
    const std::optional<QString> &classFilter() const { return m_class; }

    // The pupils shown, in the order shown.
    QList<PupilResult> visiblePupils() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    std::optional<QString> m_class;
    QCollator m_collator;
};

} // namespace report
