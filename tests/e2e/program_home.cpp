/*
 * Builds the folder tree a program under test uses as its home, fills it with camera stills and
 * preferences, and reads back what is stored there. The constructor creates the folders first,
 * since drawStills writes straight into the camera folder. The reading methods look at the disk on
 * each call, so they show its state at that moment.
 */
#include "program_home.h"

#include "policies/aim_test_images.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QJsonDocument>

namespace somvale::test {

ProgramHome::ProgramHome() {
    for (const QString& folder : {home(), configHome(), dataHome(), runtimeDir(), cameraFolder()})
        QDir().mkpath(folder);
    // A runtime directory is expected to be accessible to its owner alone, which is mode 0700.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The red value i * 20 is a valid colour only up to i = 12 (240), so count should stay at 13 or
// below.
void ProgramHome::drawStills(int count) const {
    const QImage still =
        bedsideFaceImage().scaled(1280, 960, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int i = 0; i < count; ++i) {
        QImage frame = still.copy();
        // A little change per frame, as a real camera's noise would give.
        frame.setPixelColor(i, 0, QColor(i * 20, 0, 0));
        frame.setText(QStringLiteral("Description"), QStringLiteral("e2e-still-metadata-%1").arg(i));
        // Two-digit padding, as in still-03.jpg, keeps name order equal to drawing order up to 99.
        QImageWriter writer(cameraFolder() + QStringLiteral("/still-%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                            "JPEG");
        writer.setQuality(90);
        writer.write(frame);
    }
}

void ProgramHome::writePreferences(const QJsonObject& values) const {
    QDir().mkpath(QFileInfo(preferencesFile()).path());
    QFile file(preferencesFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(values).toJson());
}

// A missing log gives an empty list. Lines that are not a whole JSON object are skipped, such as
// one torn off mid-write or the empty piece after the last newline.
QList<QJsonObject> ProgramHome::events() const {
    QList<QJsonObject> events;
    QFile file(eventLog());
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray& line : file.readAll().split('\n')) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            events.append(document.object());
    }
    return events;
}

QStringList ProgramHome::allFiles() const {
    QStringList files;
    // Hidden and system entries are left out by default, so they are asked for to make the list
    // complete.
    QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// Returns bare file names sorted by name, without the folder; a folder that does not exist gives
// an empty list.
QStringList ProgramHome::archivedStills() const {
    return QDir(maskFrames()).entryList({QStringLiteral("frame-*.jpg")}, QDir::Files, QDir::Name);
}

QStringList ProgramHome::archivedSidecars() const {
    return QDir(maskFrames()).entryList({QStringLiteral("frame-*.json")}, QDir::Files, QDir::Name);
}

} // namespace somvale::test
