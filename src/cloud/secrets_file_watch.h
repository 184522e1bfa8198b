#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace somvale {

// Tells when secrets.json may have changed: written, replaced, created, removed or its mode changed.
// It watches the file and its folder (an editor that saves by renaming replaces the file, which ends a
// watch on the file alone). GUI thread; what changed is for the reader to find out.
class SecretsFileWatch final : public QObject {
    Q_OBJECT

public:
    explicit SecretsFileWatch(QString path, QObject* parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    // Watches the file again when it exists and is not watched (after a replacement or a creation).
    void rewatchFile();

    QString m_path;
    QFileSystemWatcher m_watcher;
};

} // namespace somvale
