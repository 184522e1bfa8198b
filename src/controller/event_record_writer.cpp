/*
 * Assembles one JSON line for the night event log and appends it. `write` fixes a single moment,
 * asks the controller for its context, reads the stored state and passes all of it to `build`,
 * which works from its arguments. Optional fields without a usable value leave their key out of
 * the line.
 */
#include "controller/event_record_writer.h"

#include "controller/circuit_store.h"
#include "core/text.h"
#include "platform/files/preferences.h"
#include "policies/cloud_upload_memory.h"
#include "records/night_event_log.h"

namespace somvale {

namespace EventRecord {

namespace {
// An open-until time at or before this lies in 1970 or earlier: never opened, or reset.
constexpr Moment openUntilShownAfter = Moment::fromMicroseconds(1000000);

// Present but empty text counts as not given. Nothing is trimmed here, so a single space does
// count.
bool given(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}
} // namespace

std::optional<QString> noteText(const std::optional<QString>& note) {
    if (!note)
        return std::nullopt;
    const QString trimmed = Text::trimmed(*note);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Trimming comes first so that leading blanks do not use up the 240 characters. The cut comes
    // last, so a long note may still end in a space.
    return Text::prefixCharacters(trimmed, maxNoteCharacters);
}

QJsonObject build(const EventFields& fields, const EventContext& context, const StoredCircuitState& circuit,
                  const CloudUploadState& upload, Moment now, const RecordsEnvironment& env) {
    // Settled before the line is filled, because it is both written and used below to decide
    // whether the quota belongs to this line.
    const QString sleepDay = given(fields.sleepDay) ? *fields.sleepDay : CloudUploadPolicy::dayKey(now);
    QJsonObject line;
    line.insert(QStringLiteral("time"), NightEventLog::localISO(now, env));
    line.insert(QStringLiteral("kind"), fields.kind);
    line.insert(QStringLiteral("sleep_day"), sleepDay);
    line.insert(QStringLiteral("circuit"),
                CircuitStore::isOpen(circuit, now) ? QStringLiteral("open") : QStringLiteral("closed"));
    line.insert(QStringLiteral("circuit_fails"), static_cast<qint64>(circuit.consecutiveFailures));
    line.insert(QStringLiteral("upload_enabled"), upload.uploadEnabled);
    line.insert(QStringLiteral("resume_used"), static_cast<qint64>(upload.resumesUsed));
    line.insert(QStringLiteral("resume_remaining"),
                static_cast<qint64>(CloudUploadPolicy::remaining(upload)));
    line.insert(QStringLiteral("foreground"), context.foreground);
    line.insert(QStringLiteral("settle_armed"), context.settleArmed);
    // Only the fixed bound of one second after the epoch is tested, not `now`, so an open-until
    // time that has already passed is still written.
    if (circuit.openUntil > openUntilShownAfter)
        line.insert(QStringLiteral("circuit_open_until"), NightEventLog::localISO(circuit.openUntil, env));
    // A quota of another sleep day is left out, so a line about yesterday's round does not carry
    // today's counts. A quota without a day is accepted for any line.
    if (context.quota && (context.quota->sleepDay.isEmpty() || context.quota->sleepDay == sleepDay)) {
        line.insert(QStringLiteral("classify_used"), static_cast<qint64>(context.quota->classifyUsed));
        line.insert(QStringLiteral("classify_remaining"),
                    static_cast<qint64>(context.quota->classifyRemaining));
        line.insert(QStringLiteral("classify_limit"), static_cast<qint64>(context.quota->classifyLimit));
    }
    if (given(fields.vote))
        line.insert(QStringLiteral("vote"), *fields.vote);
    if (given(fields.error))
        line.insert(QStringLiteral("error"), *fields.error);
    if (fields.httpStatus)
        line.insert(QStringLiteral("http_status"), static_cast<qint64>(*fields.httpStatus));
    // Insert replaces an existing key, so extras win over the fields above. The note follows and
    // wins over an extra of that name, but when the note is blank the extra stays.
    for (auto it = fields.extras.constBegin(); it != fields.extras.constEnd(); ++it)
        line.insert(it.key(), it.value());
    if (const auto note = noteText(fields.note))
        line.insert(QStringLiteral("note"), *note);
    return line;
}

} // namespace EventRecord

// The context is kept as a callable, not a value, so each line gets the state at the time it is
// written.
EventRecordWriter::EventRecordWriter(Preferences& preferences, RecordsEnvironment env, ContextSource context)
    : m_preferences(preferences)
    , m_env(std::move(env))
    , m_context(std::move(context)) {}

void EventRecordWriter::write(const EventFields& fields) {
    // One moment for every time-dependent field of the line.
    const Moment now = m_env.now();
    // Calling an empty std::function throws, so a writer without a source falls back to the
    // defaults: foreground, not armed, no quota and no circuit.
    const EventContext context = m_context ? m_context() : EventContext{};
    const StoredCircuitState circuit = context.circuit ? *context.circuit : CircuitStore::load(m_preferences);
    CloudUploadMemory memory(m_preferences);
    const CloudUploadState upload = memory.load(now);
    NightEventLog::append(EventRecord::build(fields, context, circuit, upload, now, m_env), m_env);
}

} // namespace somvale
