// The folder scan: every *.txt entry of the folders asked for becomes an attempt or a listed
// problem, whatever it is (a file named in another code page, a hidden file, a link to nowhere, a
// pipe, a folder). No widgets; writes nothing.
#pragma once

#include "reading/collation.h"
#include "reading/format.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct stat; // the system's, as the scanner's helpers take it

class QThreadPool;

namespace report {

// What one scan of a folder gives beside the one before: the former versions of the files changed
// or gone, and the versions now of the files changed or come. A file moved in the order (its class
// retyped) is gone and come at once.
struct AttemptChanges {
    QList<Attempt> before, after;
    bool empty() const { return before.isEmpty() && after.isEmpty(); }
};

// How many changed attempts a scan tells one by one; past it the list is to be taken whole.
inline constexpr qsizetype MaxToldChanges = 64;

struct FolderContents {
    QString folder;      // the first folder asked for
    QStringList folders; // every folder asked for, absolute
    QString error;       // non-empty when a folder asked for could not be read
    QList<Attempt> pupils;        // every results file read, in the order of the folder (loadFolder sorts them)
    QList<RejectedFile> rejected; // ordered by source and file name
    QStringList directories;      // every folder read, subfolders included: what to watch
    bool changed = true;          // differs from what the same scanner gave the time before
    // The attempts that differ from the list the same scanner handed out the time before; nothing
    // on the first scan, or when more than ScanOptions::maxChanges differ.
    std::optional<AttemptChanges> changes;
};

// Bounds of one folder's scan. A lesson's folder holds some dozens of files, a school's year some
// thousands; a folder such as /proc or / holds without end, and reading it whole would take the
// computer. Past a bound the scan stops and says so among the problems.
inline constexpr int MaxFolderEntries = 100000; // entries listed, subfolders' included
inline constexpr int MaxFolderDepth = 8;        // subfolders inside subfolders

// How often a lock still held on a file that has not changed is asked again. The pupil program
// takes its lock before it writes the first byte, so a lock comes only with a change of the file;
// it goes without one when the program is killed or the computer switched off, and is seen gone
// this long after at most (plus the time to the next poll).
inline constexpr qint64 LockRecheckMs = 3000;

struct ScanOptions {
    bool subfolders = false; // also the folders inside, except hidden ones (a flash drive's trash)
    int maxEntries = MaxFolderEntries;
    int maxDepth = MaxFolderDepth;
    qsizetype maxChanges = MaxToldChanges; // FolderContents::changes
    bool readAhead = true; // a folder's first listing reads its files on several threads
};

// Reads folders, and on each later scan reads again only the files that changed since (size,
// modification and change time, inode), so that a watched folder of thousands of files is
// brought up to date in milliseconds. An unchanged folder costs one listing and one stat per entry:
// no file is opened but those whose lock was last seen held, and those once in LockRecheckMs.
class FolderScanner {
public:
    explicit FolderScanner(QStringList folders = {}, ScanOptions options = {});
    // Rows point into the cache: moved whole, never copied.
    FolderScanner(const FolderScanner &) = delete;
    FolderScanner &operator=(const FolderScanner &) = delete;
    FolderScanner(FolderScanner &&) = default;
    FolderScanner &operator=(FolderScanner &&) = default;

    const QStringList &folders() const { return m_folders; }
    const ScanOptions &options() const { return m_options; }
    // Lists every folder again and asks every lock of an attempt not finished.
    FolderContents scan();
    // Lists again only the folders asked for that are, or hold, one of `relist` (their changes
    // come from nobody else); of the others only the held locks that are due are asked again.
    FolderContents poll(const QStringList &relist);
    // Reads again only the entries named, by folder as listed (FolderContents::directories), as a
    // folder's notifications name them; a folder of its own that a change reaches (a subfolder,
    // anything not a results file or gone) is listed again whole. Folders not named stay as they
    // were, their locks not asked.
    FolderContents rescan(const QHash<QString, QSet<QByteArray>> &named);

    // What the scans cost so far, for tests that a poll of an unchanged folder opens nothing.
    struct Counts {
        quint64 opened = 0; // files opened, to read them or to ask their lock
        quint64 stats = 0;  // entries looked at
    };
    const Counts &counts() const { return m_counts; }
    // The steady clock the lock's cadence is counted on, in milliseconds (the system's monotonic
    // clock unless a test sets its own), and the cadence.
    void setLockClock(std::function<qint64()> clock, qint64 recheckMs = LockRecheckMs);
    // Called with each results file's name as rows show it once the file has been read, for tests
    // that change a file while a scan runs.
    void setReadHook(std::function<void(const QString &fileName)> hook) { m_readHook = std::move(hook); }
    // Called with each folder as shown just before it is listed: the window watches it from then on.
    void setListingHook(std::function<void(const QString &folder)> hook) { m_listingHook = std::move(hook); }

private:
    struct NameHash {
        // Not noexcept: the map then keeps each name's hash and does not hash again on every look-up.
        // The library's byte hash: Qt's seeded one took 1.6 times its instructions on these names.
        size_t operator()(const QByteArray &name) const
        {
            return std::hash<std::string_view>{}(std::string_view(name.constData(), size_t(name.size())));
        }
    };
    // A file as last read. A pupil's attempt is kept once, in the part's list of pupils: the cache
    // holds it only from its reading until the list is made, then its place in the list.
    // 64 bytes, so that a node of the cache takes 112 of the allocator's, not 128.
    struct Cached {
        quint64 inode = 0;
        qint64 size = 0, modifiedNs = 0, changedNs = 0;
        // A rejection as told; a pupil only while not yet in the list, then nothing: a school's
        // archive keeps a hundred thousand of these.
        std::unique_ptr<ParseResult> result;
        qint64 lockDueMs = 0; // when a lock seen held is asked again
        // The kernel's device numbers (a 12-bit major, a 20-bit minor) fit in 32 bits as the C
        // library encodes them.
        quint32 device = 0;
        quint32 seen = 0; // the listing that last met it
        qint32 row = -1;  // a pupil's place in Part::pupils once told; a folder's rows are bounded
        bool pupil = false, finished = false;
        bool fresh = false;   // differs from its row as last told: told among the changes next time
        FileLock lock = FileLock::Unknown; // as last asked, for a pupil not finished
    };
    // A folder's files by name. Node-based, so that the rows' links into it stay valid while it grows.
    using Files = std::unordered_map<QByteArray, Cached, NameHash>;
    // What one folder asked for gave the last time it was listed.
    struct Part {
        bool listed = false;
        QList<Attempt> pupils; // the attempts read, shared with what was handed out
        struct Held {
            Cached *file;
            const QByteArray *folder, *name; // the cache's own keys: its path as the system names it
        };
        std::vector<Held> pupilFiles; // each pupil's entry in the cache, for asking its lock
        std::vector<Held> files;      // every file kept, pupils and files turned away, in the order met
        QList<RejectedFile> rejected;     // files turned away and problems, as told
        QList<RejectedFile> problems;     // of those, what the listing found itself (not in the cache)
        std::vector<qsizetype> vacated;   // rows of pupils whose files left the cache since the list was told
        bool rejectedStale = false;       // a file turned away came or went since
        QStringList directories;
        QString error;
        std::unordered_map<QByteArray, Files, NameHash> cache; // by folder as the system names it
    };
    struct Walk;
    // `touched`: its cache was changed already (by a reread that gave up), so it is told anew.
    bool list(qsizetype index, const QString &parent, Walk &walk, bool touched = false);
    // Reads again the named entries of folder `index` alone: changed, or nullopt where it cannot
    // tell and the folder is to be listed whole.
    std::optional<bool> reread(qsizetype index, const QString &parent, Walk &walk, const QSet<QByteArray> &names);
    void tell(Part &part);
    // Tells only what changed: `met` read again by name, the rows vacated filled or closed up.
    void tellChanged(Part &part, const std::vector<Part::Held> &met);
    // The changes told with the next list: an attempt's version as last told, gone or replaced,
    // and its version now.
    void toldBefore(const Attempt &was);
    void toldAfter(const Attempt &now);
    void partGone(const Part &part);
    // A file leaves the cache: its row, if it had one, is gone.
    void forget(Part &part, const Cached &file);
    void scanDirectory(Walk &walk, int dirfd, const QByteArray &rawPath, const QString &shownPath,
                       const QString &relative);
    // What a folder's first listing looked up and read of an entry on another thread.
    struct Ahead;
    void readEntry(Walk &walk, int dirfd, const QByteArray &rawPath, const QByteArray &name,
                   const QString &shownPath, const QString &relative, unsigned char type, Ahead *ahead = nullptr);
    struct Entry;
    void enterFolder(Entry &entry, const ::stat &st);
    // Takes a file unchanged since it was read (identity, size and times as kept) from the cache;
    // false when it is not there or changed, and readFile is to read it.
    bool known(Walk &walk, int dirfd, const QByteArray &name, const ::stat &st);
    void readFile(Entry &entry, const ::stat &st, Ahead *ahead = nullptr);
    bool readBytes(Entry &entry, qsizetype &got, ::stat &opened);
    FolderContents update(const QStringList *relist, const QHash<QString, QSet<QByteArray>> *named = nullptr);
    int statAt(int dirfd, const char *name, struct ::stat *st, int flags);
    QString shared(const QString &text);
    // Asks the lock of an attempt not finished; true when the answer differs from the one kept.
    bool askLock(Cached &file, int dirfd, const char *name);
    // Whether the lock of an unchanged attempt is to be asked now: between whole scans only one
    // seen held, once it is due.
    bool lockDue(const Cached &file) const;

    QStringList m_folders;
    ScanOptions m_options;
    std::vector<Part> m_parts; // one per folder asked for, made with the scanner and never moved
    ResultsReader m_reader;
    QByteArray m_buffer;
    quint32 m_listing = 0; // counts listings, for Cached::seen
    qint64 m_now = 0;      // the steady clock at the start of this scan
    bool m_allLocks = false; // a whole scan asks every lock of an attempt not finished
    std::function<qint64()> m_clock;
    std::function<void(const QString &)> m_readHook;
    std::function<void(const QString &)> m_listingHook;
    qint64 m_lockRecheckMs = LockRecheckMs;
    Counts m_counts;
    std::optional<AttemptChanges> m_changes; // since the list last handed out; nothing past the bound
    QSet<QString> m_texts; // classes, times and first names, kept once for all the files that have them
    // The most entries, and bytes of their names, a folder listed at each depth held: the next
    // listing takes room for them at once instead of growing (and copying) its lists.
    std::vector<std::pair<size_t, size_t>> m_listed;
};

// One folder, without subfolders; the pupils ordered as sortPupils orders them.
FolderContents loadFolder(const QString &folder);

// Orders attempts by class, surname, first name and file name, in Russian alphabetical order
// with numbers by value (5А before 10А). classOrder, when given, turns the typed class into what
// is compared.
void sortPupils(QList<PupilResult> &pupils, QString (*classOrder)(const QString &) = nullptr);
void sortPupils(QList<Attempt> &pupils, QString (*classOrder)(const QString &) = nullptr);

// What the pupils' order compares of one item.
// The threads that read a folder ahead, and collate the texts of a school's archive.
QThreadPool &readers();

struct OrderFields {
    QString schoolClass, surname, firstName;
};
// The order sortPupils puts `count` items in: out[i] is the item that goes to place i. The sort is
// stable; `tie`, when given, decides between items whose fields collate alike. `ranks`, when
// given, receives each item's ranks, by item.
std::vector<qsizetype> pupilOrder(qsizetype count, const std::function<OrderFields(qsizetype)> &fields,
                                  const std::function<bool(qsizetype, qsizetype)> &tie = nullptr,
                                  QString (*classOrder)(const QString &) = nullptr,
                                  std::vector<OrderRanks> *ranks = nullptr);

// Puts the items in the places pupilOrder gave, by swaps cycle by cycle: no second list of them.
template <typename T>
void putInOrder(QList<T> &items, std::vector<qsizetype> order)
{
    for (qsizetype start = 0; start < qsizetype(order.size()); ++start) {
        qsizetype at = start;
        while (order[size_t(at)] != start) {
            const qsizetype from = order[size_t(at)];
            std::swap(items[at], items[from]);
            order[size_t(at)] = at;
            at = from;
        }
        order[size_t(at)] = at;
    }
}

} // namespace report
