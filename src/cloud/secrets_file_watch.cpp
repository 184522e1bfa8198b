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
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        rewatchFile();
        Q_EMIT changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        rewatchFile();
        Q_EMIT changed();
    });
}

void SecretsFileWatch::rewatchFile() {
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}

} // namespace somvale
