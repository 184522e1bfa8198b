#pragma once

#include "records/records_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

namespace somvale::test {

// A records environment over a temporary base folder, a clock the test sets, a fixed zone and
// numbered UUIDs (00000001-…, 00000002-…).
class RecordsFixture {
public:
    explicit RecordsFixture(QTimeZone zone = QTimeZone::utc())
        : m_state(std::make_shared<State>()) {
        m_state->zone = zone;
        const auto state = m_state;
        env.baseFolder = [state]() -> std::optional<QString> { return state->dir.path(); };
        env.now = [state] { return state->now; };
        env.timeZone = [state] { return state->zone; };
        env.makeUuid = [state] {
            ++state->uuids;
            return QUuid::fromString(
                QStringLiteral("%1-1111-4111-8111-111111111111").arg(state->uuids, 8, 16, QLatin1Char('0')));
        };
    }

    void setNow(Moment now) { m_state->now = now; }
    [[nodiscard]] Moment now() const { return m_state->now; }
    [[nodiscard]] QString base() const { return m_state->dir.path(); }
    [[nodiscard]] QString folder() const { return QDir(base()).filePath(QStringLiteral("MaskFrames")); }
    [[nodiscard]] QString path(const QString& name) const { return QDir(folder()).filePath(name); }

    // The names in the data folder, hidden ones included, in name order.
    [[nodiscard]] QStringList names() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

    [[nodiscard]] QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(folder());
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    // The permission bits of a file or folder, -1 when it is missing.
    [[nodiscard]] static int mode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    RecordsEnvironment env;

private:
    struct State {
        QTemporaryDir dir;
        Moment now = Moment::fromSecondsSince1970(1767225909.123); // 2026-01-01T00:05:09.123Z
        QTimeZone zone;
        int uuids = 0;
    };
    std::shared_ptr<State> m_state;
};

} // namespace somvale::test
