// A table whose first columns stay in view while the others scroll sideways: a second view over
// the same model and selection lies on the left of the table, showing only those columns, and
// follows the table's rows, widths, header height, sort indicator and vertical scrolling. The
// table itself keeps every column, so whatever lines up with its columns still does.
#pragma once

#include <QTableView>

namespace report {

class FrozenColumnsTable : public QTableView {
public:
    // The first `frozen` columns of the model (by their logical number) stay in view, in front.
    explicit FrozenColumnsTable(int frozen, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // The view that lies over the first columns (object name "frozenColumns").
    QTableView *frozenView() const { return m_frozen; }
    int frozenCount() const { return m_count; }
    // How wide the frozen columns are together.
    int frozenWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void showOnlyFrozenColumns();
    void keepFrozenInFront();
    void placeFrozenView();

    int m_count;
    QTableView *m_frozen;
    QList<QMetaObject::Connection> m_modelConnections;
    bool m_pinning = false;
};

} // namespace report
