// Tells when anything changes in a set of folders: a file comes, goes, is renamed over, or is
// written where it lies (an editor's save, a copy onto the folder). A folder watch of Qt's
// QFileSystemWatcher does not see the last, and watching each file by name cannot follow a name
// that is not UTF-8; one inotify watch per folder sees every file in it, whatever its name.
// inotify tells only of changes made through this computer: a folder on a file server (SMB, NFS),
// behind FUSE or 9p stays silent while other computers write into it. Such folders, and any for
// which no inotify watch was to be had, are looked at once a second instead.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <optional>

class QSocketNotifier;

namespace report {

// Whether a file system of this statfs type reports to inotify the changes that others (other
// computers, a FUSE server's own side) make: true only for file systems kept on this computer.
bool seesEveryChange(long fsType);

// Whose locks a lock query on a file system answers for. A FUSE client of a network file system
// (smbnetfs, sshfs, ...) implements no locking of its own: this computer's kernel keeps the locks
// taken through this mount and answers for them alone, so a pupil's computer that locks its file
// on the server is never seen, and "free" is said without an error. A kernel NFS or SMB mount told
// not to send locks to the server (nolock, local_lock, nobrl) is the same.
enum class LockReach { Everyone, ThisComputer };

// One line of /proc/self/mountinfo as far as it matters here.
struct MountEntry {
    QByteArray mountPoint; // unescaped
    QByteArray type;       // with its subtype: "ext4", "fuse.smbnetfs", "fuseblk.ntfs-3g"
    QByteArray source;     // what was mounted: a device, "host:path", a folder for bindfs
    QByteArray options;    // the file system's own (the last field)
    quint64 device = 0;    // makedev of major:minor
};

// The entry of the mount that holds `path` (absolute, links resolved) in a mountinfo text: of the
// mounts whose mount point contains the path, the one listed last (a later mount covers an earlier
// one), preferring those of the path's device when that is given (non-zero). None when no entry
// contains the path.
std::optional<MountEntry> mountHolding(const QByteArray &mountinfo, const QByteArray &path, quint64 device = 0);

// Whose locks a mount's lock query answers for, by its type, subtype and options.
LockReach lockReach(const MountEntry &mount);
// A FUSE mount that shows a folder of this computer (bindfs names that folder as what it
// mounted): its locks are those of the file system that holds the folder.
bool showsAFolder(const MountEntry &mount);

// lockReach of the mount holding `path` (absolute, links resolved) in a mountinfo text, looking
// through folders shown again by another mount. Everyone where no mount holds it.
LockReach lockReachIn(const QByteArray &mountinfo, const QByteArray &path, quint64 device = 0);

// This process's mountinfo text, empty where it cannot be read.
QByteArray readMountinfo();
// The two together for a folder or file of this computer, in the mountinfo text read now.
// Everyone where nothing can be found out: the lock query's own answer then stands.
LockReach lockReachOf(const QString &path, const QByteArray &mountinfo);

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches exactly these folders from now on.
    void setFolders(const QStringList &folders);
    // Watches these folders too, keeping the others.
    void addFolders(const QStringList &folders);
    void addFolder(const QString &folder);
    QStringList folders() const { return m_watches.keys(); }
    // The folders looked at once a second, as given to setFolders.
    QStringList polledFolders() const;
    // True when some of them are so because their file system does not report others' changes.
    bool remotePolled() const;

    // A poll comes once a second; off, only kernel notifications are heard (for tests of what
    // happens without it).
    void setPolling(bool on);

    // What the notifications since the last call named: the entries by folder, or everything
    // where a folder itself changed or the kernel lost count.
    struct Changes {
        bool everything = false;
        QHash<QString, QSet<QByteArray>> names;
    };
    Changes takeChanges();

signals:
    // A notified folder changed.
    void changed();
    // A second has passed: look at the polled folders again, and at the locks everywhere.
    void pollDue();

private:
    struct Watch {
        int wd = -1;         // inotify watch, -1 where none
        bool remote = false; // on a file system whose notifications miss others' changes
        bool known = false;  // statfs answered
    };
    void readEvents();
    void addWatch(const QString &folder, Watch &w);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<QString, Watch> m_watches;
    QTimer m_poll;
    bool m_polling = true;
    Changes m_changes;
};

} // namespace report
