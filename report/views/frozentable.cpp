#include "views/frozentable.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace report {

FrozenColumnsTable::FrozenColumnsTable(int frozen, QWidget *parent)
    : QTableView(parent)
    , m_count(frozen)
    , m_frozen(new QTableView(this))
{
    m_frozen->setObjectName(QStringLiteral("frozenColumns"));
    // The table keeps the keyboard; a click on the frozen part still selects through the shared
    // selection.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->horizontalHeader()->setSortIndicatorShown(true);
    viewport()->stackUnder(m_frozen);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section >= m_count)
            return;
        m_frozen->setColumnWidth(section, size);
        placeFrozenView();
    });
    // A frozen column widened by its own header widens the table's.
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section < m_count)
            setColumnWidth(section, size);
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { m_frozen->setRowHeight(section, size); });
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, m_frozen->horizontalHeader(),
            &QHeaderView::setSortIndicator);
    // A click on a frozen column's header sorts the table as a click on its own header would.
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!isSortingEnabled())
            return;
        QHeaderView *header = horizontalHeader();
        Qt::SortOrder order = Qt::AscendingOrder;
        if (header->sortIndicatorSection() == section)
            order = header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        header->setSortIndicator(section, order);
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { keepFrozenInFront(); });
}

void FrozenColumnsTable::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    QTableView::setModel(model);
    m_frozen->setModel(model);
    m_frozen->setSelectionModel(selectionModel());
    if (model) {
        const auto again = [this] { showOnlyFrozenColumns(); };
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, again)
                           << connect(model, &QAbstractItemModel::layoutChanged, this, again)
                           << connect(model, &QAbstractItemModel::columnsInserted, this, again);
    }
    showOnlyFrozenColumns();
}

void FrozenColumnsTable::setSelectionModel(QItemSelectionModel *selectionModel)
{
    QTableView::setSelectionModel(selectionModel);
    // Called by setModel before the frozen view has the model: it is given the selection then.
    if (selectionModel && m_frozen->model() == selectionModel->model())
        m_frozen->setSelectionModel(selectionModel);
}

int FrozenColumnsTable::frozenWidth() const
{
    int width = 0;
    for (int c = 0; c < m_count; ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    return width;
}

void FrozenColumnsTable::showOnlyFrozenColumns()
{
    const int columns = model() ? model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        m_frozen->setColumnHidden(c, c >= m_count || isColumnHidden(c));
        if (c < m_count)
            m_frozen->setColumnWidth(c, columnWidth(c));
    }
    placeFrozenView();
}

// The table's header may be dragged about, but the frozen columns stay in front, in their order.
void FrozenColumnsTable::keepFrozenInFront()
{
    if (m_pinning)
        return;
    m_pinning = true;
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < m_count && c < header->count(); ++c)
        if (header->visualIndex(c) != c)
            header->moveSection(header->visualIndex(c), c);
    m_pinning = false;
}

// Over the table's viewport and header, from the left edge of the viewport (right of the row
// numbers) as wide as the frozen columns; the same row height, header height and look.
void FrozenColumnsTable::placeFrozenView()
{
    const auto follow = [](auto current, auto wanted, auto set) {
        if (current != wanted)
            set(wanted);
    };
    QTableView *f = m_frozen;
    follow(f->alternatingRowColors(), alternatingRowColors(), [f](bool on) { f->setAlternatingRowColors(on); });
    follow(f->selectionBehavior(), selectionBehavior(), [f](SelectionBehavior b) { f->setSelectionBehavior(b); });
    follow(f->selectionMode(), selectionMode(), [f](SelectionMode m) { f->setSelectionMode(m); });
    follow(f->editTriggers(), editTriggers(), [f](EditTriggers t) { f->setEditTriggers(t); });
    follow(f->wordWrap(), wordWrap(), [f](bool on) { f->setWordWrap(on); });
    follow(f->showGrid(), showGrid(), [f](bool on) { f->setShowGrid(on); });
    follow(f->verticalHeader()->defaultSectionSize(), verticalHeader()->defaultSectionSize(),
           [f](int size) { f->verticalHeader()->setDefaultSectionSize(size); });
    follow(f->horizontalHeader()->highlightSections(), horizontalHeader()->highlightSections(),
           [f](bool on) { f->horizontalHeader()->setHighlightSections(on); });
    follow(f->toolTip(), toolTip(), [f](const QString &tip) { f->setToolTip(tip); });

    const QRect viewportRect = viewport()->geometry();
    const bool header = !horizontalHeader()->isHidden();
    const int headerHeight = header ? horizontalHeader()->height() : 0;
    follow(f->horizontalHeader()->isHidden(), !header, [f](bool hidden) { f->horizontalHeader()->setHidden(hidden); });
    if (header && f->horizontalHeader()->height() != headerHeight)
        f->horizontalHeader()->setFixedHeight(headerHeight);
    f->setGeometry(viewportRect.left(), viewportRect.top() - headerHeight, std::min(frozenWidth(), viewportRect.width()),
                   viewportRect.height() + headerHeight);
    f->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void FrozenColumnsTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFrozenView();
}

void FrozenColumnsTable::updateGeometries()
{
    QTableView::updateGeometries();
    placeFrozenView();
}

void FrozenColumnsTable::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // A frozen cell is always in view sideways: only the rows may have to move.
    if (index.isValid() && index.column() < m_count) {
        const int sideways = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(sideways);
        return;
    }
    QTableView::scrollTo(index, hint);
    if (!index.isValid())
        return;
    // Nor is any other cell left under the frozen columns.
    QScrollBar *bar = horizontalScrollBar();
    for (int covered = frozenWidth() - columnViewportPosition(index.column()); covered > 0 && bar->value() > 0;
         covered = frozenWidth() - columnViewportPosition(index.column()))
        bar->setValue(horizontalScrollMode() == ScrollPerPixel ? bar->value() - covered : bar->value() - 1);
}

} // namespace report
