/*
 * Backs the tables of the report window: the pupils with their attempts, a summary of them, and an
 * analysis by task and by topic. ResultsModel holds the pupil rows and turns a new list or a set
 * of changed attempts into the smallest row signals it can. ResultsProxy filters and sorts those
 * rows, and follows the same signals to keep its sort keys and its tally of shown rows in step.
 * The pupil and summary tables draw their cells from one list of column descriptions. Listeners
 * read the model back at once, so data must be up to date before its signal goes out.
 */
#include "views/model.h"

#include "analysis/topics.h"
#include "reading/collation.h"
#include "reading/folder.h"
#include "table/palette.h"
#include "views/watcher.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

#include <limits>

namespace report {

namespace {

// Everything a row shows, the lock included; an attempt shared is the same without a look.
bool sameAttempt(const Attempt &a, const Attempt &b)
{
    return a == b;
}

// Compares the current attempt and then the earlier ones pair by pair, so the same attempts in
// another order count as a change. The ranks are left out on purpose: setPupils copies them over
// separately, without a signal, as no cell shows them.
bool samePupil(const Pupil &a, const Pupil &b)
{
    if (!sameAttempt(a.current, b.current) || a.earlier.size() != b.earlier.size())
        return false;
    for (qsizetype i = 0; i < a.earlier.size(); ++i)
        if (!sameAttempt(a.earlier[i], b.earlier[i]))
            return false;
    return true;
}

// The milliseconds count from the epoch in UTC, and the text is in this computer's local time.
QString when(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// An attempt not finished gets a dash for its mark and words in place of its time. The four texts
// go to one arg() call, which fills all the places in a single pass: a file name that itself holds
// "%3" is left as it is.
QString attemptLine(const PupilResult &a)
{
    return QStringLiteral("%1 — «%2»: %3, оценка %4")
        .arg(when(a.modifiedMs), a.fileName, a.finished() ? a.timeText : QStringLiteral("не закончен"),
             a.finished() ? QString::number(a.mark) : QStringLiteral("—"));
}

// A pupil who has not started is answered first, because there is no file whose name, folder or
// time could be told. For the others the lines are gathered in a list and joined, so an empty note
// leaves no blank line.
QString identityTooltip(const Pupil &pupil)
{
    if (!pupil.started())
        return QStringLiteral("Ученик из списка класса: файла результатов нет, тест не начат");
    const PupilResult &p = pupil.current;
    QStringList lines{QStringLiteral("Файл: %1").arg(p.fileName), QStringLiteral("Папка: %1").arg(p.source()),
                      QStringLiteral("Записан: %1").arg(when(p.modifiedMs))};
    if (const QString note = p.note(); !note.isEmpty())
        lines << note;
    if (!pupil.earlier.isEmpty()) {
        lines << QStringLiteral("Учитывается эта попытка; другие (%1):").arg(pupil.earlier.size());
        for (const Attempt &a : pupil.earlier)
            lines << QStringLiteral("• ") + attemptLine(*a);
    }
    return lines.join(u'\n');
}

// Where the lock query answers only for this computer's locks, "free" says nothing of a pupil at
// another computer: no lock information, and the row falls back to the time guess. A lock held is
// still one (a pupil's program on this computer, as on a terminal server).
void forgetLocalOnlyFreedom(QList<Pupil> &pupils)
{
    // Both are kept for the whole call: the mount table is read at the first free lock met, if
    // there is one, and each folder is judged once however many attempts lie in it.
    QByteArray mountinfo;
    QHash<QString, LockReach> reach;
    auto apply = [&](Attempt &a) {
        if (a->lock != FileLock::Free)
            return;
        // Null means "not asked yet", and empty means "asked, nothing came". The two must stay
        // apart, or an unreadable table would be read again for each attempt.
        if (mountinfo.isNull()) {
            mountinfo = readMountinfo();
            if (mountinfo.isNull())
                mountinfo = QByteArray(""); // unreadable: asked once
        }
        // The folder keeps its closing slash: "/srv/class/a.txt" gives "/srv/class/". A path
        // without a slash gives an empty folder, as lastIndexOf returns -1 and left(0) takes
        // nothing.
        const QString path = a->path();
        const QString folder = path.left(path.lastIndexOf(u'/') + 1);
        auto it = reach.constFind(folder);
        if (it == reach.constEnd())
            it = reach.insert(folder, lockReachOf(folder, mountinfo));
        if (*it == LockReach::ThisComputer)
            a.edit().lock = FileLock::Unknown;
    };
    for (qsizetype i = 0; i < pupils.size(); ++i) {
        // Eight rows ahead, so that the data may have arrived by the time the loop gets there. The
        // list is read through as_const here, so that this look ahead goes through the const
        // operator and cannot detach it.
        if (i + 8 < pupils.size()) // the attempts lie apart from the rows
            prefetchFigures(&*std::as_const(pupils)[i + 8].current);
        Pupil &p = pupils[i];
        apply(p.current);
        for (Attempt &a : p.earlier)
            apply(a);
    }
}

} // namespace

// Gives the last moment at which the guess still says "at work"; one millisecond later it turns.
// An attempt whose state is not guessed from the file's time gets NeverTurns, and setNow passes it
// over.
qint64 ResultsModel::workingUntil(const PupilResult &attempt)
{
    // As progressOf judges a pupil seen changing: at work while now - modified <= LessonMs.
    return progressGuessed(attempt) ? attempt.modifiedMs + LessonMs : NeverTurns;
}

// Replaces the list while telling the views as little as possible: gone rows are removed, new ones
// inserted, changed ones reported, and the rest left alone, which lets a view keep its selection
// and place. Where that is not possible, or too many rows come and go, the model is reset. Each
// key is taken to stand on one row only.
void ResultsModel::setPupils(QList<Pupil> pupils)
{
    // Must come before any comparison. The rows held have been through the same step, so a lock
    // still "free" in the new list would differ from the "unknown" held for the same attempt, and
    // the row would be reported as changed each time.
    forgetLocalOnlyFreedom(pupils);
    if (m_pupils.isEmpty() || pupils.isEmpty()) {
        // A new table, or an empty one: nothing to keep row by row.
        if (pupils.isEmpty())
            m_live.clear();
        beginResetModel();
        m_pupils = std::move(pupils);
        endResetModel();
        return;
    }
    // The keys are copied out because the pupils are moved from one by one further down, while the
    // order of the new list is needed to the end. The position of a key is its row in that list.
    QList<Identity> keys;
    keys.reserve(pupils.size());
    QHash<Identity, qsizetype> position;
    position.reserve(pupils.size());
    for (const Pupil &p : pupils) {
        position.insert(p.key, keys.size());
        keys << p.key;
    }
    if (pupils.isEmpty())
        m_live.clear();
    if (!m_pupils.isEmpty()) {
        QHash<Identity, qsizetype> before;
        for (qsizetype i = 0; i < m_pupils.size(); ++i)
            before.insert(m_pupils[i].key, i);
        // A pupil who is new, or whose current attempt differs from the one held, has been seen
        // changing, and is noted with the moment the guess turns. This needs the old rows still in
        // place, and has to be done before the first signal, since progress() looks in m_live. The
        // first list to fill an empty table notes nobody: there is nothing to compare it with.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const auto it = before.constFind(keys[i]);
            if (it == before.constEnd() || !sameAttempt(m_pupils[*it].current, pupils[i].current))
                m_live.insert(keys[i], workingUntil(pupils[i].current));
        }
    }
    // Row by row only for a few changes, as while a class is working; a new folder is a new table.
    qsizetype changes = 0;
    QSet<Identity> old;
    old.reserve(m_pupils.size());
    for (const Pupil &p : std::as_const(m_pupils))
        old.insert(p.key);
    // Arrivals and departures are added up: 3 pupils new and 2 gone make 5. Rows that stay but
    // have changed inside are not counted, as they cost one dataChanged each and move nothing.
    for (const Identity &k : std::as_const(keys))
        changes += !old.contains(k);
    for (const Pupil &p : std::as_const(m_pupils))
        changes += !position.contains(p.key);
    if (m_pupils.isEmpty() || keys.isEmpty() || changes > 64) {
        beginResetModel();
        m_pupils = std::move(pupils);
        endResetModel();
        return;
    }
    // From the bottom up, so that taking a row out does not shift the rows still to be looked at.
    for (qsizetype row = m_pupils.size() - 1; row >= 0; --row) {
        if (position.contains(m_pupils[row].key))
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_pupils.removeAt(row);
        endRemoveRows();
    }
    // The pupils who stay must keep their order among themselves; otherwise start afresh.
    qsizetype last = -1;
    for (const Pupil &p : std::as_const(m_pupils)) {
        const qsizetype at = position.value(p.key);
        // The rows left are checked against their places in the new list, which must rise. Places
        // 0, 2, 5 pass; 0, 5, 2 do not, as 2 < 5, and the table is reset. The removals already
        // announced do no harm, since the model agreed with its signals at each step.
        if (at < last) {
            beginResetModel();
            m_pupils = std::move(pupils);
            endResetModel();
            return;
        }
        last = at;
    }
    // Walks the new list with the old rows brought into line behind it. With A, C held and A, B, C
    // coming: row 0 matches, row 1 holds C and not B, so B is inserted, and at row 2 C matches
    // again. This rests on the two passes above: no row is left that the new list lacks, and those
    // left are in its order.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i < m_pupils.size() && m_pupils[i].key == keys[i]) {
            if (!samePupil(m_pupils[i], pupils[i])) {
                m_pupils[i] = std::move(pupils[i]);
                emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
            } else {
                m_pupils[i].ranks = pupils[i].ranks; // every row's ranks from the one grouping
            }
            continue;
        }
        // Everything before i matches, and the rows after it are in order: this pupil is new.
        beginInsertRows({}, int(i), int(i));
        m_pupils.insert(i, std::move(pupils[i]));
        endInsertRows();
    }
}

// A plain walk over the rows, -1 if the key is not there. No index is kept, since rows shift with
// each insertion and removal, so a row number found here holds only until the next one.
qsizetype ResultsModel::rowOf(const Identity &key) const
{
    for (qsizetype row = 0; row < m_pupils.size(); ++row)
        if (m_pupils[row].key == key)
            return row;
    return -1;
}

// Takes in changed files without regrouping the whole class: the pupils they touch are grouped
// anew from their own attempts and put back in their sorted places. False means the changes were
// not taken and nothing was altered, as each such return stands before the first change to the
// rows or to m_live. The rows must already be in the order attemptSortsBefore gives.
bool ResultsModel::applyChanges(const AttemptChanges &changes, AttemptRule rule)
{
    // A class list's rows: who is on it and who never started follow the list, not the files.
    if (m_pupils.isEmpty() || m_pupils.first().listing != Listing::NoList)
        return false;
    struct Touched {
        Identity key;
        qsizetype row = -1;
        QList<Attempt> attempts;
    };
    QList<Touched> touched;
    // Finds or adds the entry of the pupil an attempt belongs to, by name, surname and class. The
    // reference returned is good only until the next call, as an append may move the list.
    const auto touch = [&](const PupilResult &a) -> Touched & {
        const Identity key = identityOf(identityKey(a.firstName, a.surname, a.schoolClass));
        for (Touched &t : touched)
            if (t.key == key)
                return t;
        touched.append({key, rowOf(key), {}});
        return touched.last();
    };
    // An attempt is known by its path. A file written again stands in both lists: its old reading
    // is dropped by path and the new one added, so the pupil keeps one attempt for it and not two.
    // If the name inside the file changed, both the old and the new pupil are touched.
    QSet<QString> gonePaths;
    for (const PupilResult &a : changes.before) {
        touch(a);
        gonePaths.insert(a.path());
    }
    // The pupils of the new attempts are entered before the attempts kept are gathered. Otherwise
    // a pupil who only gained a file would be regrouped from that file alone and lose the others.
    for (const PupilResult &a : changes.after)
        touch(a);
    // Counts pupils, not files: one pupil with many changed files is a single entry.
    if (touched.size() > 64)
        return false;
    for (Touched &t : touched) {
        if (t.row < 0)
            continue;
        const Pupil &p = m_pupils[t.row];
        if (!p.started() || p.listing != Listing::NoList)
            return false;
        // What the pupil had, less the files gone or about to be replaced. The new readings are
        // added after this loop, so they are not dropped by the path they share with the old ones.
        for (const Attempt &a : p.attemptsInOrder())
            if (!gonePaths.contains(a->path()))
                t.attempts << a;
    }
    for (const Attempt &a : changes.after)
        touch(a).attempts << a;

    for (Touched &t : touched) {
        // The attempts all belong to one pupil, so the result is one row, or none if no attempt is
        // left. The locks then go through the same step as in setPupils, or the comparisons below
        // would find changes that are not there.
        QList<Pupil> regrouped = groupPupils(std::move(t.attempts), rule);
        forgetLocalOnlyFreedom(regrouped);
        // Rows move as pupils come and go: found again by key.
        qsizetype row = rowOf(t.key);
        if (regrouped.isEmpty()) {
            if (row >= 0) {
                beginRemoveRows({}, int(row), int(row));
                m_pupils.removeAt(row);
                endRemoveRows();
            }
            continue;
        }
        Pupil pupil = std::move(regrouped.first());
        // Such ranks cannot be set beside those of other rows. Without them the proxy compares
        // this row by its texts until a full grouping gives it new ones.
        pupil.ranks.reset(); // ranked among its own attempts only
        // The same rule as in setPupils: a new row or a changed current attempt marks the pupil as
        // seen changing. It is noted before the row signals, so that a view asking for the
        // progress gets the new answer.
        if (row < 0 || !sameAttempt(m_pupils[row].current, pupil.current))
            m_live.insert(t.key, workingUntil(pupil.current));
        // Refers into the pupil, so it has to be used for the last time before the pupil is moved
        // into the table.
        const PupilResult &lead = leadAttempt(pupil);
        if (row >= 0) {
            // In place means that it does not come before the row above, and the row below does
            // not come before it. Equal neighbours pass both tests, so a tie does not move the
            // row.
            const bool inPlace = (row == 0 || !attemptSortsBefore(lead, leadAttempt(m_pupils[row - 1])))
                                 && (row + 1 == m_pupils.size() || !attemptSortsBefore(leadAttempt(m_pupils[row + 1]), lead));
            if (inPlace) {
                if (!samePupil(m_pupils[row], pupil)) {
                    m_pupils[row] = std::move(pupil);
                    emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
                }
                continue;
            }
            // Taken out before the new place is looked for: the old row, sorted by its former
            // attempt, would break the order the binary search relies on.
            beginRemoveRows({}, int(row), int(row));
            m_pupils.removeAt(row);
            endRemoveRows();
        }
        // After the pupils it does not come before, as a stable sort of the whole class puts it.
        const auto at = std::upper_bound(m_pupils.cbegin(), m_pupils.cend(), lead, [](const PupilResult &a, const Pupil &p) {
            return attemptSortsBefore(a, leadAttempt(p));
        });
        // Among equals the place is after the last: with leads sorting as A, B, B, D, another B
        // goes to row 3.
        const qsizetype place = at - m_pupils.cbegin();
        beginInsertRows({}, int(place), int(place));
        m_pupils.insert(place, std::move(pupil));
        endInsertRows();
    }
    return true;
}

// Sets the clock that guessed states are judged by, and reports just the rows whose guess crosses
// its limit between the old time and the new. The new time is stored first, because views ask for
// the progress while the signal is being sent. Slots must not alter m_live, which is being walked.
void ResultsModel::setNow(qint64 ms)
{
    const qint64 was = m_now;
    m_now = ms;
    // Only a guess from the file's time changes with the clock: the rows whose guess turns.
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
        // The limit itself still counts as working. With a limit of 1000, a step from 990 to 1000
        // turns nothing, and one from 1000 to 1001 does. A clock set back turns the guess the
        // other way by the same test.
        const qint64 until = *it;
        if (until == NeverTurns || (was <= until) == (ms <= until))
            continue;
        // A pupil's note can outlast the row, as removing a row leaves m_live alone; such a key
        // gives -1 and is passed over.
        const qsizetype row = rowOf(it.key());
        if (row >= 0)
            emit dataChanged(index(int(row), TimeColumn), index(int(row), StatusColumn));
    }
}

// Being noted in m_live, whatever the moment stored there, is what tells progressOf that the pupil
// was seen changing. The clock is the one last given to setNow, so all rows are judged at the same
// moment.
Progress ResultsModel::progress(int row) const
{
    return progressOf(m_pupils[row].current, m_live.contains(m_pupils[row].key), m_now);
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pupils.size());
}

// The table is flat, so a valid parent has no cells. Anything out of range gives an invalid index,
// which data() answers with an empty value.
QModelIndex ResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_pupils.size() || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column);
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

// The window's columns are the description's, in the order the Column names give them.
const QList<PupilColumn> &columns()
{
    return columnsOf(ShownIn::Window);
}

QVariant shown(const Value &v)
{
    // Counts stay numbers, as a view's editor and a test compare them.
    return v.kind == Value::Kind::Count ? QVariant(qint64(v.number)) : QVariant(v.text);
}

// An invalid colour becomes an empty value and not an empty brush, so that the view falls back on
// its own palette.
QVariant brush(const QColor &colour)
{
    return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
}

QVariant alignment(const PupilColumn &c)
{
    return int(c.alignment() | Qt::AlignVCenter);
}

// Only the weight is set, so a view that resolves the font against its own keeps its family and
// size.
QVariant boldFont()
{
    QFont f;
    f.setBold(true);
    return f;
}

} // namespace

// Reads the key straight from the column's description, without an index or a role, as the proxy
// needs it for whole columns. Row and column must be in range. It is also called from several
// threads at once by makeKeys, so nothing it reaches may write shared state.
QVariant ResultsModel::sortKey(int row, int column) const
{
    const Pupil &pupil = m_pupils[row];
    return columns()[column].sortKey(PupilRow{pupil.current, progress(row), pupil.attempts(), pupil.listing});
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_pupils.size() || index.column() >= columns().size())
        return {};
    const Pupil &pupil = m_pupils[index.row()];
    const PupilResult &p = pupil.current;
    const PupilColumn &c = columns()[index.column()];
    // The key and the sort value are answered before the cell is made, since neither needs its
    // text or tone.
    if (role == PupilKeyRole)
        return m_pupils[index.row()].key.bytes();
    if (role == SortRole)
        return sortKey(index.row(), index.column());

    const Progress progress = this->progress(index.row());
    const Value v = c.value(PupilRow{p, progress, pupil.attempts(), pupil.listing});
    switch (role) {
    case Qt::DisplayRole: return shown(v);
    case Qt::TextAlignmentRole: return alignment(c);
    case Qt::ForegroundRole: return brush(toneForeground(v.tone));
    case Qt::BackgroundRole: return brush(toneBackground(v.tone));
    case Qt::FontRole: return c.bold() ? boldFont() : QVariant();
    case Qt::ToolTipRole:
        switch (c.field()) {
        case Field::Surname:
        case Field::FirstName:
        case Field::Class:
        case Field::Attempts:
            return identityTooltip(pupil);
        // A finished test needs no explanation. Otherwise the first line tells the state and the
        // second how it is known: from a guess by the file's time, or from whether the pupil's
        // program is open. The guess must be asked about first, as the last two texts state a
        // fact.
        case Field::Time: {
            if (progress == Progress::Finished)
                return {};
            const QString tip = progress == Progress::Working
                                    ? QStringLiteral("Ученик ещё отвечает: файл обновлён %1").arg(when(p.modifiedMs))
                                    : QStringLiteral("Ученик не нажал «Закончить»: времени и оценки нет");
            if (progressGuessed(p))
                return tip + QStringLiteral("\nЭто догадка по времени записи файла: папка не сообщает, открыта ли "
                                            "ещё программа ученика");
            return tip + (progress == Progress::Working ? QStringLiteral("\nПрограмма теста у ученика открыта")
                                                        : QStringLiteral("\nПрограмма теста у ученика закрыта"));
        }
        case Field::Task: {
            const TaskOutcome t = v.outcome;
            return QStringLiteral("%1\n%2").arg(c.hint(), t == TaskOutcome::Right   ? QStringLiteral("верно")
                                                          : t == TaskOutcome::Wrong ? QStringLiteral("неверно")
                                                                                    : QStringLiteral("нет ответа"));
        }
        case Field::Source: return p.path();
        default: return {};
        }
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class numbers the rows here; the proxy replaces those numbers with its own.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= columns().size())
        return {};
    const PupilColumn &c = columns()[section];
    if (role == Qt::DisplayRole)
        return c.title(ShownIn::Window);
    if (role == Qt::ToolTipRole) {
        const QString hint = c.hint();
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    return {};
}

// Numeric mode compares digits by their value, so class «9А» comes before «10А», where a
// comparison letter by letter would put it after.
ResultsProxy::ResultsProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_collator(QLocale(QLocale::Russian, QLocale::Russia))
{
    m_collator.setNumericMode(true);
    setSortRole(SortRole);
}

// An unset key lets all classes through, while a set but empty one shows only the rows whose class
// key is empty. The recount is needed because a filter sends no signal from the source, and the
// tally covers shown rows only.
void ResultsProxy::setClassFilter(std::optional<QString> key)
{
    if (key == m_class)
        return;
    m_class = std::move(key);
    invalidateRowsFilter();
    recount();
}

QList<PupilResult> ResultsProxy::visiblePupils() const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    return eachShown<PupilResult>([model](int source) { return model->pupil(source); });
}

// Unlike visiblePupils, this gives pointers into the model and not copies. They are to be used at
// once, as a change of the rows can leave them pointing nowhere.
QList<const PupilResult *> ResultsProxy::shownPupils() const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    return eachShown<const PupilResult *>([model](int source) { return &model->pupil(source); });
}

QList<Progress> ResultsProxy::visibleProgress() const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    return eachShown<Progress>([model](int source) { return model->progress(source); });
}

QList<RowState> ResultsProxy::visibleStates() const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    return eachShown<RowState>([model](int source) { return rowState(model->pupilAt(source), model->progress(source)); });
}

// The base class would pass the question to the source and give the source's row number. Numbered
// here, the third row shown reads 3, even if it is the tenth in the source.
QVariant ResultsProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

void ResultsProxy::setProgressFilter(std::optional<Progress> progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    invalidateRowsFilter();
    recount();
}

void ResultsProxy::setListingFilter(std::optional<Listing> listing)
{
    if (listing == m_listing)
        return;
    m_listing = listing;
    invalidateRowsFilter();
    recount();
}

// The filters set must all agree, and one not set lets a row through. It reads the source and the
// filters only, not the proxy's mapping, so countedOf can call it while the mapping is not yet up
// to date.
bool ResultsProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    if (m_progress && model->progress(sourceRow) != *m_progress)
        return false;
    if (m_listing && model->pupilAt(sourceRow).listing != *m_listing)
        return false;
    return !m_class || model->pupilAt(sourceRow).classKey == *m_class;
}

// Attaches two sets of handlers, one for the sort keys and one for the tally. Each vector has one
// entry for each source row, so a handler changes it at the same rows as the source. Where the
// sizes do not fit, or rows are moved or reset, the whole is dropped or counted again.
void ResultsProxy::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &c : m_keyWatch)
        disconnect(c);
    m_keyWatch.clear();
    dropKeys();
    // Connected before the proxy's own handlers, which sort the changed rows at once: the keys
    // are up to date by then.
    if (source) {
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    // With no keys made, m_keysColumn is below 0 and so left of any changed
                    // column: the same test covers that case.
                    if (m_keysColumn < topLeft.column() || m_keysColumn > bottomRight.column())
                        return;
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                        if (size_t(row) < m_keys.size())
                            m_keys[size_t(row)] = keyOf(row, m_keysColumn);
                }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            if (m_keysColumn < 0)
                return;
            // Inserting at the very end is allowed, as first then equals the size; only a gap
            // means that the keys no longer match the rows.
            if (size_t(first) > m_keys.size()) {
                dropKeys();
                return;
            }
            std::vector<qint64> added;
            for (int row = first; row <= last; ++row)
                added.push_back(keyOf(row, m_keysColumn));
            m_keys.insert(m_keys.begin() + first, added.begin(), added.end());
        }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            if (m_keysColumn < 0)
                return;
            if (size_t(last) >= m_keys.size()) {
                dropKeys();
                return;
            }
            m_keys.erase(m_keys.begin() + first, m_keys.begin() + last + 1);
        }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::modelReset, this, [this] { dropKeys(); }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::layoutChanged, this, [this] { dropKeys(); }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::rowsMoved, this, [this] { dropKeys(); }));

        // The tally follows the source row by row; each row as it was counted is taken out again.
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                        if (size_t(row) >= m_counted.size()) {
                            recount();
                            return;
                        }
                        // The source already holds the new values, so what is taken out must be
                        // the stored copy. A pupil going from working to finished takes 1 off
                        // m_working by the old entry and adds 0 by the new one.
                        Counted &was = m_counted[size_t(row)];
                        Counted now = countedOf(row);
                        count(was, -1);
                        count(now, 1);
                        was = now;
                    }
                }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            if (size_t(first) > m_counted.size()) {
                recount();
                return;
            }
            std::vector<Counted> added;
            for (int row = first; row <= last; ++row) {
                added.push_back(countedOf(row));
                count(added.back(), 1);
            }
            m_counted.insert(m_counted.begin() + first, added.begin(), added.end());
        }));
        // By the time of this signal the rows are gone from the source, so the stored entries are
        // the only record of what to subtract.
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            if (size_t(last) >= m_counted.size()) {
                recount();
                return;
            }
            for (int row = first; row <= last; ++row)
                count(m_counted[size_t(row)], -1);
            m_counted.erase(m_counted.begin() + first, m_counted.begin() + last + 1);
        }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::modelReset, this, [this] { recount(); }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::layoutChanged, this, [this] { recount(); }));
        m_keyWatch.push_back(connect(source, &QAbstractItemModel::rowsMoved, this, [this] { recount(); }));
    }
    // The recount has to follow, as it reads the rows through sourceModel(), which changes only
    // with this call. A null source leaves the tally empty.
    QSortFilterProxyModel::setSourceModel(source);
    recount();
}

// Keeps all that count() needs in one copy, the filter's answer included, so that a row can be
// subtracted later exactly as it was added, whatever the source says by then.
ResultsProxy::Counted ResultsProxy::countedOf(int sourceRow) const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    Counted c;
    c.entry = TallyEntry::of(model->pupil(sourceRow));
    c.progress = model->progress(sourceRow);
    c.listing = model->pupilAt(sourceRow).listing;
    c.shown = filterAcceptsRow(sourceRow, {});
    return c;
}

// Takes 1 to add a row and -1 to take it out. A row the filters hide changes nothing either way,
// which is why c.shown must be the answer from the time it was counted.
void ResultsProxy::count(const Counted &c, int by)
{
    if (!c.shown)
        return;
    if (by > 0)
        m_tally.add(c.entry);
    else
        m_tally.remove(c.entry);
    m_working += by * (c.progress == Progress::Working);
    m_notListed += by * (c.listing == Listing::NotListed);
}

void ResultsProxy::recount()
{
    m_tally.clear();
    m_working = m_notListed = 0;
    m_counted.clear();
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    m_counted.reserve(size_t(rows));
    const auto *model = static_cast<const ResultsModel *>(sourceModel());
    for (int row = 0; row < rows; ++row) {
        if (row + 8 < rows) // the rows' attempts lie apart
            prefetchFigures(&model->pupil(row + 8));
        m_counted.push_back(countedOf(row));
        count(m_counted.back(), 1);
    }
}

namespace {
// A sort key the model gives as a number, not a text.
bool isNumber(const QVariant &key)
{
    return key.typeId() == QMetaType::Int || key.typeId() == QMetaType::LongLong;
}
} // namespace

// Gives a changed or inserted row its key without touching the others. That works for numbers,
// which stand on their own. A text that belongs between ranks 1 and 2 has no whole number free, so
// it stays Unkeyed and lessThan compares it through the model.
qint64 ResultsProxy::keyOf(int sourceRow, int column) const
{
    if (!m_keysNumeric)
        return Unkeyed; // a text's rank is its place among the texts ranked together
    const QVariant v = static_cast<const ResultsModel *>(sourceModel())->sortKey(sourceRow, column);
    return isNumber(v) ? v.toLongLong() : Unkeyed;
}

// Makes one number for each source row, so that a sort need not build and collate cells at each
// comparison. Three ways are tried in turn: the ranks from the grouping, the column's own numbers,
// and ranks worked out here from the texts. Rows left Unkeyed are still sorted, only more slowly.
void ResultsProxy::makeKeys(int column) const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    const int rows = model ? model->rowCount() : 0;
    m_keys.assign(size_t(rows), Unkeyed);
    m_keysNumeric = false;
    m_keysColumn = column;
    // The names and the class were ranked when the pupils were grouped: a sort by them collates
    // nothing, as long as the rows that came in apart (a class list's spelling) are few.
    quint32 OrderRanks::*grouped = column == SurnameColumn ? &OrderRanks::surname
                                   : column == FirstNameColumn ? &OrderRanks::firstName
                                   : column == ClassColumn ? &OrderRanks::schoolClass
                                                            : nullptr;
    // The rows without ranks are counted first. Up to MaxUnrankedRows they are left Unkeyed and
    // the rest take their ranks as they are; above that the column is ranked from its texts like
    // any other.
    if (grouped) {
        qsizetype apart = 0;
        for (int row = 0; row < rows; ++row)
            apart += !model->pupilAt(row).ranks;
        if (apart <= MaxUnrankedRows) {
            for (int row = 0; row < rows; ++row)
                if (const std::optional<OrderRanks> &r = model->pupilAt(row).ranks)
                    m_keys[size_t(row)] = qint64((*r).*grouped);
            return;
        }
    }
    // Gathered on the pool's threads, a slice of rows each: a key is a row's whole cell made.
    std::vector<QString> texts{size_t(rows)}; // the rows' texts
    // One char for each row and not vector<bool>, which packs its flags into shared words: threads
    // writing neighbouring rows would then race.
    std::vector<char> numeric(size_t(rows), 0);
    std::vector<int> slices;
    // With 10000 rows the slices begin at 0, 4096 and 8192, and the last ends at 10000 by the
    // std::min below.
    for (int from = 0; from < rows; from += 4096)
        slices.push_back(from);
    // The threads need no lock, as each writes only to the rows of its slice, in vectors already
    // at full size. The call returns when all are done, so the locals taken by reference outlive
    // their use.
    QtConcurrent::blockingMap(&readers(), slices, [&](int from) {
        const int to = std::min(rows, from + 4096);
        for (int row = from; row < to; ++row) {
            // The rows' attempts lie apart, in the order the files were read: asked for ahead.
            if (row + 16 < to)
                prefetchFigures(&*model->pupilAt(row + 16).current);
            const QVariant v = model->sortKey(row, column);
            if (isNumber(v)) {
                m_keys[size_t(row)] = v.toLongLong();
                numeric[size_t(row)] = 1;
            } else {
                texts[size_t(row)] = v.toString();
            }
        }
    });
    const size_t numbers = size_t(std::count(numeric.begin(), numeric.end(), 1));
    // An empty table also lands here, as 0 equals 0. Rows inserted later then get their number
    // from keyOf, or Unkeyed if the column turns out to hold texts.
    if (numbers == size_t(rows)) {
        m_keysNumeric = true;
        return;
    }
    if (numbers > 0) { // numbers beside texts: each pair compared as the model gives them
        std::fill(m_keys.begin(), m_keys.end(), Unkeyed);
        return;
    }
    // Each text ranked among the others (a class or a first name shared by many rows collated
    // once), on the pool's threads: a sort then compares numbers.
    const std::vector<quint32> rank =
        collationRanks(size_t(rows), [&](size_t row) -> const QString & { return texts[row]; }, readers());
    for (size_t row = 0; row < size_t(rows); ++row)
        m_keys[row] = qint64(rank[row]);
}

// Makes the keys when they are first needed, or when the column or the number of rows no longer
// fits them. Two keyed rows compare as numbers; if either is Unkeyed, both are compared through
// the model, as a rank says nothing beside a row without one.
bool ResultsProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (left.column() != m_keysColumn || size_t(static_cast<const ResultsModel *>(sourceModel())->pupils().size()) != m_keys.size())
        makeKeys(left.column());
    const qint64 a = m_keys[size_t(left.row())], b = m_keys[size_t(right.row())];
    if (a != Unkeyed && b != Unkeyed)
        return a < b;
    return lessByModel(left, right);
}

// The slow way, which makes both sort keys anew for the pair. Two numbers compare by value and
// anything else by the Russian collation.
bool ResultsProxy::lessByModel(const QModelIndex &left, const QModelIndex &right) const
{
    auto *model = static_cast<const ResultsModel *>(sourceModel());
    const QVariant a = model->sortKey(left.row(), left.column()), b = model->sortKey(right.row(), right.column());
    if (isNumber(a) && isNumber(b))
        return a.toLongLong() < b.toLongLong();
    // A text, or a number beside a text: as the texts they show.
    return m_collator.compare(a.toString(), b.toString()) < 0;
}

void SummaryModel::setPupils(const QList<PupilResult> &pupils)
{
    setFigures(SummaryFigures(pupils));
}

// The rows are a fixed set, so new figures change only the contents: one dataChanged over the
// whole table is enough, and a view keeps its state.
void SummaryModel::setFigures(SummaryFigures figures)
{
    m_figures = std::move(figures);
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int SummaryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::size(AllSummaryRows));
}

int SummaryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Uses the same columns as the pupil table, so that each figure stands under the column it sums
// up. The first name's cell has no figure of its own and tells how many pupils the row counts: all
// of them for the mean, those who finished for the other rows.
QVariant SummaryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns().size())
        return {};
    const SummaryRow row = AllSummaryRows[index.row()];
    const bool mean = row == SummaryRow::Mean;
    const PupilColumn &c = columns()[index.column()];
    const Summary &s = m_figures.summary;
    switch (role) {
    case Qt::DisplayRole:
        // The window has room beside the row's name for whom it counts.
        if (c.field() == Field::FirstName)
            return mean ? QStringLiteral("учеников: %1").arg(s.pupils) : QStringLiteral("закончили: %1").arg(s.finished);
        return c.summary(m_figures, row).text;
    case Qt::TextAlignmentRole: return alignment(c);
    case Qt::FontRole: return boldFont();
    case Qt::ToolTipRole:
        if (c.field() == Field::Mark || c.field() == Field::Time)
            return QStringLiteral("Только по закончившим тест (%1 из %2)").arg(s.finished).arg(s.pupils);
        if (mean && c.field() == Field::Task)
            return QStringLiteral("Доля верных ответов, %");
        return {};
    default:
        return {};
    }
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString(); // the first column names the row; the header only keeps the columns in line
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The number of rows never changes, but any cell may, so the table is reset as a whole.
void TasksModel::setAnalysis(const ItemAnalysis &analysis)
{
    beginResetModel();
    m_analysis = analysis;
    endResetModel();
}

int TasksModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : TaskCount;
}

int TasksModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

// Display and sorting go separate ways: the first gives rounded or worded texts, the second the
// values behind them. Where a figure is missing the display has a dash and the sort value is
// empty, which AnalysisSortProxy puts at the end.
QVariant TasksModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TaskAnalysis &t = m_analysis.tasks[index.row()];
    // With no pupils a facility would have nothing to rest on, and a 0 there would read as a task
    // nobody solved.
    const bool none = m_analysis.pupils == 0;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NumberColumn: return t.task;
        case TopicColumn: return topicOnly(t.task);
        case RightColumn: return t.right;
        case WrongColumn: return t.wrong;
        case NoneColumn: return t.unanswered;
        case FacilityColumn: return none ? QStringLiteral("—") : percentText(t.facility);
        case DiscriminationColumn: return t.discrimination ? discriminationText(t) : QStringLiteral("—");
        case RemarkColumn: return remarkText(t.remark);
        }
        return {};
    case SortRole:
        switch (index.column()) {
        case NumberColumn: return t.task;
        case TopicColumn: return topicOnly(t.task);
        case RightColumn: return t.right;
        case WrongColumn: return t.wrong;
        case NoneColumn: return t.unanswered;
        case FacilityColumn: return none ? QVariant() : QVariant(t.facility);
        // Sorts by exactDiscrimination, while the display is decided by the discrimination field,
        // so two tasks that read alike can still be told apart.
        case DiscriminationColumn: return t.exactDiscrimination ? QVariant(t.exactDiscrimination->value()) : QVariant();
        // Remarks of one kind together, in the order of their precedence.
        case RemarkColumn: return t.remark == Remark::None ? QVariant() : QVariant(int(t.remark));
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == TopicColumn || index.column() == RemarkColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                                              : int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The warning colour always marks the remark, and the discrimination only when the remark
        // is about it, that is Negative or Weak.
        if (index.column() == RemarkColumn
            || (index.column() == DiscriminationColumn && (t.remark == Remark::Negative || t.remark == Remark::Weak)))
            return QBrush(toneForeground(Tone::Warning));
        return {};
    case Qt::ToolTipRole:
        if (index.column() == RemarkColumn && t.remark != Remark::None)
            return remarkExplanation(t.remark);
        return {};
    default:
        return {};
    }
}

QVariant TasksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NumberColumn: return QStringLiteral("№");
        case TopicColumn: return QStringLiteral("Тема");
        case RightColumn: return QStringLiteral("Верно");
        case WrongColumn: return QStringLiteral("Неверно");
        // On two lines, as in the topics' table: on a laptop's screen both tables fit side by side.
        case NoneColumn: return QStringLiteral("Без\nответа");
        case FacilityColumn: return QStringLiteral("Лёгкость");
        case DiscriminationColumn: return QStringLiteral("Различение");
        case RemarkColumn: return QStringLiteral("Замечание");
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case FacilityColumn: return facilityDefinition();
        case DiscriminationColumn: return discriminationDefinition();
        }
    }
    return {};
}

// Keeps only the topics of the analysis. Their number can differ from one analysis to the next, so
// the rows are reset.
void TopicsModel::setAnalysis(const ItemAnalysis &analysis)
{
    beginResetModel();
    m_topics = analysis.topics;
    endResetModel();
}

int TopicsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_topics.size());
}

int TopicsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant TopicsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_topics.size())
        return {};
    const TopicAnalysis &t = m_topics[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TopicColumn: return t.topic;
        case TasksColumn: {
            QStringList numbers;
            for (int n : t.tasks)
                numbers << QString::number(n);
            return numbers.join(QStringLiteral(", "));
        }
        // A topic with no answers has no share to show, so it gets a dash here and an empty value
        // under SortRole, not 0.
        case ShareColumn: return t.answers > 0 ? percentText(t.share) : QStringLiteral("—");
        }
    }
    if (role == SortRole) {
        switch (index.column()) {
        case TopicColumn: return t.topic;
        // Sorts by the topic's first task: "3, 7" counts as 3. For a topic without tasks value(0)
        // gives 0 instead of reading past the end.
        case TasksColumn: return t.tasks.value(0);
        case ShareColumn: return t.answers > 0 ? QVariant(t.share) : QVariant();
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return index.column() == ShareColumn ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    // The tint covers the whole row, while the stronger text colour marks the share alone. The
    // explanation is offered on each cell of the row.
    if (weakTopic(t)) {
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(0xfb, 0xe4, 0xe4));
        if (role == Qt::ForegroundRole && index.column() == ShareColumn)
            return QBrush(QColor(0xc6, 0x28, 0x28));
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Слабая тема: верных ответов меньше %1 %").arg(WeakTopicPercent);
    }
    return {};
}

AnalysisSortProxy::AnalysisSortProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_collator(QLocale(QLocale::Russian, QLocale::Russia))
{
    m_collator.setNumericMode(true);
    setSortRole(SortRole);
}

// Compares the SortRole values: empty ones apart from the rest, a pair with a text by the Russian
// collation, and the others as doubles, so that whole counts and fractions go through the same
// test.
bool AnalysisSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // The view reverses the comparison for a descending sort: a cell without a figure is the
    // largest going up and the smallest going down, and so always at the end.
    if (!a.isValid() || !b.isValid()) {
        // Two empty cells are equal, so neither comes before the other, as a sort requires.
        if (a.isValid() == b.isValid())
            return false;
        // Going up with only the left cell empty: true != true is false, so it is not the smaller
        // and goes last. Going down: false != true is true, so it is the smaller, and the reversed
        // order puts it last again.
        return (sortOrder() == Qt::AscendingOrder) != b.isValid();
    }
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return m_collator.compare(a.toString(), b.toString()) < 0;
    return a.toDouble() < b.toDouble();
}

QVariant TopicsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TopicColumn: return QStringLiteral("Тема");
    case TasksColumn: return QStringLiteral("Задания");
    case ShareColumn: return QStringLiteral("Верных\nответов");
    }
    return {};
}

} // namespace report
