#pragma once

#include "controller/circuit_store.h"
#include "core/gateway_quota.h"
#include "core/moment.h"
#include "policies/cloud_upload_policy.h"
#include "records/records_environment.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace somvale {

class Preferences;

// What one event line says besides the state every line reports.
struct EventFields {
    QString kind = QStringLiteral("lifecycle");
    std::optional<QString> note;            // trimmed and cut to 240 characters; left out when blank
    std::optional<QString> vote;            // a vote or round tag; left out when empty
    std::optional<QString> error;           // an error code; left out when empty
    std::optional<std::int64_t> httpStatus; // written whenever given, 0 included
    std::optional<QString> sleepDay;        // the line's sleep day; the moment's own when empty
    QJsonObject extras;                     // set after the fields above, replacing any of the same key
};

// The controller's state that every line reports, taken when the line is written.
struct EventContext {
    bool foreground = true;            // false only while the app is in the background
    bool settleArmed = false;          // the settle minute is over and mask-off alarms may begin
    std::optional<GatewayQuota> quota; // the relay quota the controller holds
    // The circuit as the controller holds it, on the wall clock; the stored one when absent.
    std::optional<StoredCircuitState> circuit;
};

namespace EventRecord {

inline constexpr qsizetype maxNoteCharacters = 240;

// The whole event line at `now`, from the stored circuit and upload state read at that same moment.
// Keys in this order: time, kind, sleep_day, circuit, circuit_fails, upload_enabled, resume_used,
// resume_remaining, foreground, settle_armed, [circuit_open_until], [classify_used,
// classify_remaining, classify_limit], [vote], [error], [http_status], extras, [note].
[[nodiscard]] QJsonObject build(const EventFields& fields, const EventContext& context,
                                const StoredCircuitState& circuit, const CloudUploadState& upload, Moment now,
                                const RecordsEnvironment& env);

// The note as written: trimmed, at most 240 user-perceived characters; nothing when blank.
[[nodiscard]] std::optional<QString> noteText(const std::optional<QString>& note);

} // namespace EventRecord

// Writes event lines to the night event log: reads the stored upload state (and the stored circuit
// unless the context gives it) at the environment's current time, takes the controller's context,
// builds the line and appends it.
class EventRecordWriter {
public:
    using ContextSource = std::function<EventContext()>;

    // `preferences` must outlive the writer.
    EventRecordWriter(Preferences& preferences, RecordsEnvironment env, ContextSource context);

    void write(const EventFields& fields);

    [[nodiscard]] const RecordsEnvironment& environment() const { return m_env; }

private:
    Preferences& m_preferences;
    RecordsEnvironment m_env;
    ContextSource m_context;
};

} // namespace somvale
