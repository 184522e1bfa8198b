#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace somvale::test {

// A home folder of the program's own: its config and data folders, an empty runtime folder, and the
// simulated camera's folder of drawn stills. Nothing of the user's home is read or written.
class ProgramHome {
public:
    ProgramHome();

    [[nodiscard]] bool isValid() const { return m_root.isValid(); }
    [[nodiscard]] QString path(const QString& relative) const { return m_root.filePath(relative); }
    [[nodiscard]] QString home() const { return path(QStringLiteral("home")); }
    [[nodiscard]] QString configHome() const { return path(QStringLiteral("home/.config")); }
    [[nodiscard]] QString dataHome() const { return path(QStringLiteral("home/.local/share")); }
    [[nodiscard]] QString runtimeDir() const { return path(QStringLiteral("runtime")); }
    [[nodiscard]] QString cameraFolder() const { return path(QStringLiteral("camera")); }

    // The program's own folders under them.
    [[nodiscard]] QString dataFolder() const { return dataHome() + QStringLiteral("/Somvale"); }
    [[nodiscard]] QString maskFrames() const { return dataFolder() + QStringLiteral("/MaskFrames"); }
    [[nodiscard]] QString eventLog() const { return maskFrames() + QStringLiteral("/night-events.jsonl"); }
    [[nodiscard]] QString preferencesFile() const {
        return configHome() + QStringLiteral("/Somvale/preferences.json");
    }

    // Writes `count` drawn bedside stills of 1280 × 960 that pass the aim check, each carrying text
    // metadata that must never reach an upload.
    void drawStills(int count) const;
    // Writes a preferences file before the first start.
    void writePreferences(const QJsonObject& values) const;

    // The event log's readable lines, in order; torn or garbled lines are left out.
    [[nodiscard]] QList<QJsonObject> events() const;
    // Every regular file under the home, recursively.
    [[nodiscard]] QStringList allFiles() const;
    // Archived stills ("frame-*.jpg") and sidecars ("frame-*.json"), by name.
    [[nodiscard]] QStringList archivedStills() const;
    [[nodiscard]] QStringList archivedSidecars() const;

private:
    QTemporaryDir m_root;
};

} // namespace somvale::test
