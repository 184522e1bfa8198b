/*
 * Keeps a bounded list of log lines and serves it to views as a flat list model. Each accepted
 * line goes in at the end, so row order is arrival order and row 0 is the oldest. The cap is
 * applied after the insertion, in a row removal of its own.
 */
#include "controller/session_log.h"

#include "controller/session_log_clock.h"
#include "core/text.h"

namespace somvale {

SessionLog::SessionLog(QObject* parent)
    : QAbstractListModel(parent) {}

std::optional<SessionLogLine> SessionLog::append(const QString& text, Moment date) {
    const QString line = Text::trimmed(text);
    if (line.isEmpty())
        return std::nullopt;
    SessionLogLine added{QUuid::createUuid(), date, line};
    const int row = count();
    beginInsertRows({}, row, row);
    m_lines.append(added);
    endInsertRows();
    // With 200 lines held, an append makes 201, so surplus is 1 and rows 0 to 0 go. The count ends
    // at 200 as before, hence no countChanged on this path.
    if (count() > maxLines) {
        // One removal of every surplus line, the oldest first.
        const int surplus = count() - maxLines;
        beginRemoveRows({}, 0, surplus - 1);
        m_lines.remove(0, surplus);
        endRemoveRows();
    } else {
        Q_EMIT countChanged();
    }
    return added;
}

int SessionLog::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant SessionLog::data(const QModelIndex& index, int role) const {
    // Rejects invalid, foreign or out-of-range indexes, so at() below stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SessionLogLine& line = m_lines.at(index.row());
    switch (role) {
    case IdRole:
        return line.id.toString(QUuid::WithoutBraces);
    case DateRole:
        return line.date.toDateTime();
    case Qt::DisplayRole:
    case TextRole:
        return line.text;
    case TimeTextRole:
        return SessionLogClock::text(line.date);
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionLog::roleNames() const {
    return {{IdRole, "id"}, {DateRole, "date"}, {TextRole, "text"}, {TimeTextRole, "timeText"}};
}

} // namespace somvale
