/*
 * Turns a Moment into local clock text through one static formatter per pattern, built on the
 * first call of its function.
 */
#include "controller/session_log_clock.h"

#include <QLocale>
#include <QTimeZone>

namespace somvale::SessionLogClock {

namespace {

// One fixed-format formatter: its zone is the one current when it was made.
class Formatter {
public:
    explicit Formatter(QString format)
        : m_format(std::move(format))
        , m_zone(QTimeZone::systemTimeZone())
        , m_locale(QLocale::c()) {}

    [[nodiscard]] QString format(Moment moment) const {
        // The Moment arrives as UTC and is shifted to the stored zone before formatting. Its
        // milliseconds are already floored, so 1.9999 s shows as 01.999.
        return m_locale.toString(moment.toDateTime().toTimeZone(m_zone), m_format);
    }

private:
    QString m_format;
    QTimeZone m_zone;
    QLocale m_locale;
};

} // namespace

QString text(Moment moment) {
    static const Formatter formatter(QStringLiteral("HH:mm:ss"));
    return formatter.format(moment);
}

QString precise(Moment moment) {
    static const Formatter formatter(QStringLiteral("HH:mm:ss.zzz"));
    return formatter.format(moment);
}

} // namespace somvale::SessionLogClock
