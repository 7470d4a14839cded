#include "model.h"

#include "topics.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <limits>

namespace report {

void ResultsModel::setPupils(QList<PupilResult> pupils)
{
    beginResetModel();
    m_pupils = std::move(pupils);
    endResetModel();
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pupils.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_pupils.size())
        return {};
    const PupilResult &p = m_pupils[index.row()];
    const int column = index.column();

    if (column >= FirstTaskColumn) {
        const TaskOutcome t = p.tasks[column - FirstTaskColumn];
        switch (role) {
        case Qt::DisplayRole:
            return t == TaskOutcome::Right   ? QStringLiteral("+")
                   : t == TaskOutcome::Wrong ? QStringLiteral("−")
                                             : QString();
        case SortRole:
            return int(t);
        case Qt::ForegroundRole:
            return t == TaskOutcome::Right ? QBrush(QColor(0x2e, 0x7d, 0x32))
                                           : QBrush(QColor(0xc6, 0x28, 0x28));
        case Qt::BackgroundRole:
            if (t == TaskOutcome::Right)
                return QBrush(QColor(0xe3, 0xf2, 0xe3));
            if (t == TaskOutcome::Wrong)
                return QBrush(QColor(0xfb, 0xe4, 0xe4));
            return {};
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case Qt::ToolTipRole:
            return QStringLiteral("%1\n%2")
                .arg(taskTopic(column - FirstTaskColumn + 1),
                     t == TaskOutcome::Right   ? QStringLiteral("верно")
                     : t == TaskOutcome::Wrong ? QStringLiteral("неверно")
                                               : QStringLiteral("нет ответа"));
        default:
            return {};
        }
    }

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case SurnameColumn: return p.surname;
        case FirstNameColumn: return p.firstName;
        case ClassColumn: return p.schoolClass;
        case TimeColumn: return p.finished() ? p.timeText : QStringLiteral("не закончен");
        case SolvedColumn: return p.solved;
        case CorrectColumn: return p.correct;
        case MarkColumn: return p.finished() ? QVariant(p.mark) : QVariant(QStringLiteral("—"));
        }
        return {};
    case SortRole:
        switch (column) {
        case SurnameColumn: return p.surname;
        case FirstNameColumn: return p.firstName;
        case ClassColumn: return p.schoolClass;
        // Unfinished tests go after every finished one.
        case TimeColumn: return p.finished() ? p.seconds : std::numeric_limits<int>::max();
        case SolvedColumn: return p.solved;
        case CorrectColumn: return p.correct;
        case MarkColumn: return p.mark;
        }
        return {};
    case Qt::TextAlignmentRole:
        return column >= TimeColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                    : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if ((column == TimeColumn || column == MarkColumn) && !p.finished())
            return QBrush(QColor(0x80, 0x80, 0x80));
        return {};
    case Qt::ToolTipRole:
        if (column <= ClassColumn)
            return p.fileName;
        if (column == TimeColumn && !p.finished())
            return QStringLiteral("Ученик не нажал «Закончить»: время и оценки нет");
        return {};
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        switch (section) {
        case SurnameColumn: return QStringLiteral("Фамилия");
        case FirstNameColumn: return QStringLiteral("Имя");
        case ClassColumn: return QStringLiteral("Класс");
        case TimeColumn: return QStringLiteral("Время");
        case SolvedColumn: return QStringLiteral("Решено");
        case CorrectColumn: return QStringLiteral("Верно");
        case MarkColumn: return QStringLiteral("Оценка");
        default: return QString::number(section - FirstTaskColumn + 1);
        }
    }
    if (role == Qt::ToolTipRole) {
        if (section >= FirstTaskColumn)
            return taskTopic(section - FirstTaskColumn + 1);
        if (section == TimeColumn)
            return QStringLiteral("Минуты и секунды");
        if (section == SolvedColumn)
            return QStringLiteral("Задач, на которые дан ответ");
    }
    return {};
}

ResultsProxy::ResultsProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_collator(QLocale(QLocale::Russian, QLocale::Russia))
{
    setSortRole(SortRole);
}

void ResultsProxy::setClassFilter(std::optional<QString> schoolClass)
{
    if (schoolClass == m_class)
        return;
    m_class = std::move(schoolClass);
    invalidateRowsFilter();
}

QList<PupilResult> ResultsProxy::visiblePupils() const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    QList<PupilResult> out;
    out.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        out.append(model->pupil(mapToSource(index(row, 0)).row()));
    return out;
}

bool ResultsProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_class)
        return true;
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    return model->pupil(sourceRow).schoolClass == *m_class;
}

bool ResultsProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(SortRole);
    const QVariant b = right.data(SortRole);
    if (a.typeId() == QMetaType::Int && b.typeId() == QMetaType::Int)
        return a.toInt() < b.toInt();
    return m_collator.compare(a.toString(), b.toString()) < 0;
}

} // namespace report
