#pragma once

#include "core/moment.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>

namespace somvale {

// One line of the in-memory session log.
struct SessionLogLine {
    QUuid id;     // fresh for every line
    Moment date;  // when the line was made
    QString text; // trimmed, never empty

    friend bool operator==(const SessionLogLine&, const SessionLogLine&) = default;
};

// The session log of this launch, oldest first, at most the newest 200 lines, as a list model for the
// log page. Appending inserts one row and, past the limit, removes the oldest rows: views never see a
// reset per line. GUI thread only.
class SessionLog final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int maxLines = 200;

    enum Role {
        IdRole = Qt::UserRole + 1, // QString: the line's UUID text
        DateRole,                  // QDateTime (UTC) of the line
        TextRole,                  // QString: the line
        TimeTextRole,              // QString: SessionLogClock::text of the date ("HH:mm:ss")
    };
    Q_ENUM(Role)

    explicit SessionLog(QObject* parent = nullptr);

    // Adds the trimmed text as the newest line (a blank text adds nothing) and drops the oldest lines
    // beyond maxLines. Gives the line added, or nothing.
    std::optional<SessionLogLine> append(const QString& text, Moment date);

    [[nodiscard]] const QList<SessionLogLine>& lines() const { return m_lines; }
    [[nodiscard]] int count() const { return static_cast<int>(m_lines.size()); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<SessionLogLine> m_lines;
};

} // namespace somvale
