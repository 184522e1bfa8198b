/*
 * Funnels file and folder notifications into one restartable single-shot timer, whose expiry emits
 * changed().
 */
#include "secrets_file_watch.h"

#include <QFileInfo>

namespace somvale {

SecretsFileWatch::SecretsFileWatch(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path)) {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    rewatchFile();
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietPeriod);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        rewatchFile();
        Q_EMIT changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SecretsFileWatch::touched);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &SecretsFileWatch::touched);
}

void SecretsFileWatch::touched() {
    rewatchFile();
    // Touches at 0 s and 1 s with the 2.5 s quiet period give one changed(), at 3.5 s.
    m_quiet.start(); // again from now
}

void SecretsFileWatch::rewatchFile() {
    // QFileSystemWatcher drops a file once it is removed or renamed, so every touch checks whether
    // the path must be added again.
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}

} // namespace somvale
