// Tells when anything changes in a set of folders: a file comes, goes, is renamed over, or is
// written where it lies (an editor's save, a copy onto the folder). A folder watch of Qt's
// QFileSystemWatcher does not see the last, and watching each file by name cannot follow a name
// that is not UTF-8; one inotify watch per folder sees every file in it, whatever its name.
// Where inotify is not to be had (its limits reached), the folders are looked at once a second.
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

namespace report {

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches exactly these folders from now on.
    void setFolders(const QStringList &folders);
    QStringList folders() const { return m_watches.keys(); }
    // False while the folders are looked at by the clock instead.
    bool notified() const { return !m_poll.isActive(); }

signals:
    void changed();

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<QString, int> m_watches; // folder -> watch descriptor, -1 where none could be had
    QTimer m_poll;
};

} // namespace report
