#pragma once

#include "cloud/secrets_info_dictionary.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace somvale {

// Tells when secrets.json may have changed: written, replaced, created, removed or its mode changed.
// It watches the file and its folder (an editor that saves by renaming replaces the file, which ends a
// watch on the file alone). A burst of changes is told once, when the file has been left alone for
// quietPeriod: by then a file being written is whole, or its reader takes it as final (see
// SecretsInfoDictionary::settleTime). GUI thread; what changed is for the reader to find out.
class SecretsFileWatch final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds quietPeriod =
        SecretsInfoDictionary::settleTime + std::chrono::milliseconds(500);

    explicit SecretsFileWatch(QString path, QObject* parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    // Watches the file again when it exists and is not watched (after a replacement or a creation).
    void rewatchFile();
    void touched();

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
};

} // namespace somvale
