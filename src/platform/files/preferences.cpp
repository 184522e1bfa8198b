/*
 * Keeps typed values in a map behind one mutex and stores them as a JSON file. Each change updates
 * the map first and then reaches persist() with the complete contents: at once, when the last hold
 * ends, or once for a whole batch. The mutex is not recursive and is held during persist(), so an
 * implementation of persist() must not call the public readers or setters. The JSON store loads
 * through replaceAll(), which writes nothing.
 */
#include "platform/files/preferences.h"

#include "platform/files/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <exception>

namespace somvale {

Q_LOGGING_CATEGORY(lcPreferences, "somvale.preferences")

Preferences::Preferences()
    : m_handle(std::make_shared<Preferences*>(this)) {}

std::optional<PreferenceValue> Preferences::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

namespace {
// Nothing is converted: an integer 5 asked for as a double gives no value.
template <typename T> std::optional<T> typed(const std::optional<PreferenceValue>& v) {
    if (v && std::holds_alternative<T>(*v))
        return std::get<T>(*v);
    return std::nullopt;
}
} // namespace

std::optional<bool> Preferences::boolValue(const QString& key) const {
    return typed<bool>(value(key));
}
std::optional<std::int64_t> Preferences::intValue(const QString& key) const {
    return typed<std::int64_t>(value(key));
}
std::optional<double> Preferences::doubleValue(const QString& key) const {
    return typed<double>(value(key));
}
std::optional<QString> Preferences::stringValue(const QString& key) const {
    return typed<QString>(value(key));
}

bool Preferences::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.count(key) != 0;
}

// A snapshot in the map's key order; later changes do not show in it.
QStringList Preferences::keys() const {
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto& [key, v] : m_values)
        out.append(key);
    return out;
}

void Preferences::setValue(const QString& key, PreferenceValue value) {
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    // The comparison includes the type, so replacing the integer 1 with true is a change. NaN
    // never equals itself, so setting it again writes again.
    if (it != m_values.end() && it->second == value)
        return;
    m_values.insert_or_assign(key, std::move(value));
    writeOrHold();
}

void Preferences::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (m_values.erase(key) != 0)
        writeOrHold();
}

void Preferences::writeOrHold() {
    // The map already has the change, so a flag is enough to remember that a write is due.
    if (m_holds > 0) {
        m_held = true;
        return;
    }
    persist(m_values);
}

void Preferences::writeHeld() {
    std::lock_guard lock(m_mutex);
    // Split from writeHeld() because a hold's destructor already owns the lock and would deadlock
    // taking it again.
    writeHeldLocked();
}

void Preferences::writeHeldLocked() {
    if (!m_held)
        return;
    m_held = false;
    persist(m_values);
}

void Preferences::apply(const std::vector<std::pair<QString, std::optional<PreferenceValue>>>& changes) {
    std::lock_guard lock(m_mutex);
    // Starts from the held flag, so that a batch which changes nothing itself still writes what
    // holds kept back.
    bool changed = m_held;
    // Order matters: a set followed by a remove of the same key leaves it absent, and still counts
    // as a change.
    for (const auto& [key, value] : changes) {
        if (value) {
            const auto it = m_values.find(key);
            if (it == m_values.end() || !(it->second == *value)) {
                m_values.insert_or_assign(key, *value);
                changed = true;
            }
        } else if (m_values.erase(key) != 0) {
            changed = true;
        }
    }
    if (changed) {
        // The write below carries the whole map, held changes included, so the end of the hold
        // need not write them again.
        m_held = false;
        persist(m_values);
    }
}

PreferencesHold::PreferencesHold(Preferences& preferences)
    : m_preferences(preferences.m_handle) {
    std::lock_guard lock(preferences.m_mutex);
    ++preferences.m_holds;
}

PreferencesHold::~PreferencesHold() {
    // Gives null once the store and its handle are destroyed; the hold count went with them.
    const std::shared_ptr<Preferences*> handle = m_preferences.lock();
    if (!handle)
        return;
    Preferences& preferences = **handle;
    std::lock_guard lock(preferences.m_mutex);
    // With two holds alive, the first to end takes the count from 2 to 1 and writes nothing; the
    // second reaches 0 and writes.
    if (--preferences.m_holds == 0)
        preferences.writeHeldLocked();
}

// Replaces the contents without calling persist(): what was just loaded need not be written back.
void Preferences::replaceAll(Values values) {
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
}

// Remembers how many exceptions are in flight now. A batch made during unwinding starts at 1 and
// still commits at 1; only a further exception, making 2, drops it.
PreferencesBatch::PreferencesBatch(Preferences& preferences)
    : m_preferences(preferences)
    , m_uncaught(std::uncaught_exceptions()) {}

PreferencesBatch::~PreferencesBatch() {
    // Unwinding from an exception thrown inside the batch's scope: the batch is half done, keep none of it.
    if (std::uncaught_exceptions() > m_uncaught)
        return;
    commit();
}

// Only queued here; whether it changes anything is decided in apply(), against the values of that
// moment.
void PreferencesBatch::setValue(const QString& key, PreferenceValue value) {
    m_changes.emplace_back(key, std::move(value));
}

void PreferencesBatch::remove(const QString& key) {
    m_changes.emplace_back(key, std::nullopt);
}

void PreferencesBatch::commit() {
    if (m_changes.empty())
        return;
    // Taken out before apply(), so that if that throws, the destructor finds an empty list and
    // does not apply the changes a second time.
    const auto changes = std::move(m_changes);
    m_changes.clear();
    m_preferences.apply(changes);
}

void PreferencesBatch::discard() {
    m_changes.clear();
}

namespace {

// The counterpart of decode(): a new alternative in PreferenceValue needs a form in both, or it is
// lost on reload.
QJsonValue encode(const PreferenceValue& value) {
    if (const auto* b = std::get_if<bool>(&value))
        return *b;
    // As a double, 9007199254740993 would come back as 9007199254740992; as text it keeps every
    // digit.
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return QJsonObject{{QStringLiteral("int"), QString::number(*i)}};
    if (const auto* d = std::get_if<double>(&value)) {
        // JSON has no notation for NaN or the infinities, hence the object form below.
        if (std::isfinite(*d))
            return *d;
        const QString text = std::isnan(*d) ? QStringLiteral("nan")
                                            : (*d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        return QJsonObject{{QStringLiteral("double"), text}};
    }
    return std::get<QString>(value);
}

// Gives nothing for null, arrays and objects of another shape. The loader skips such members, so
// the next write drops them from the file.
std::optional<PreferenceValue> decode(const QJsonValue& json) {
    if (json.isBool())
        return PreferenceValue(json.toBool());
    if (json.isString())
        return PreferenceValue(json.toString());
    // A bare number is always a double, even a whole one: a plain 5 in the file is not seen by
    // intValue().
    if (json.isDouble())
        return PreferenceValue(json.toDouble());
    if (json.isObject()) {
        const QJsonObject o = json.toObject();
        if (o.size() == 1 && o.value(QStringLiteral("int")).isString()) {
            bool ok = false;
            const qlonglong i = o.value(QStringLiteral("int")).toString().toLongLong(&ok);
            // Text that is no number, or is beyond 64 bits, clears ok and ends up as no value.
            if (ok)
                return PreferenceValue(std::int64_t(i));
        }
        if (o.size() == 1 && o.value(QStringLiteral("double")).isString()) {
            const QString t = o.value(QStringLiteral("double")).toString();
            if (t == QLatin1String("nan"))
                return PreferenceValue(std::nan(""));
            if (t == QLatin1String("inf"))
                return PreferenceValue(HUGE_VAL);
            if (t == QLatin1String("-inf"))
                return PreferenceValue(-HUGE_VAL);
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

const QString deviceKey = QStringLiteral("tirra.relay.device");

// The device id of a file that no longer parses as a whole, when its member can still be made out:
// the id outlives the file it was stored in.
std::optional<QString> salvagedDeviceId(const QByteArray& bytes) {
    // Captures the value with its quotes. Inside, a backslash is matched together with the
    // character after it, so an escaped quote does not end the string early.
    static const QRegularExpression member(
        QStringLiteral("\"tirra\\.relay\\.device\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\")"));
    const QRegularExpressionMatch match = member.match(QString::fromUtf8(bytes));
    if (!match.hasMatch())
        return std::nullopt;
    // The quoted text decoded as JSON, escapes included.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + match.captured(1).toUtf8() + "]");
    // Text that is not valid JSON gives an empty array, whose absent first element reads as an
    // empty string and so as no id.
    const QString id = wrapped.array().at(0).toString();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

} // namespace

JsonFilePreferences::JsonFilePreferences(QString path)
    : m_path(std::move(path)) {
    const WholeFile::Reading reading = WholeFile::readRegular(m_path, maxFileBytes);
    // Only a file that was read goes on past the switch; each other case returns with the map
    // empty.
    switch (reading.problem) {
    case WholeFile::ReadProblem::none:
        break;
    case WholeFile::ReadProblem::missing:
        return;
    case WholeFile::ReadProblem::notRegular: {
        // A named pipe, a device or a folder holds no stored values: it is moved aside when it can be
        // (nothing is deleted), and the next write puts a file in its place.
        const QString aside = m_path + QStringLiteral(".corrupt");
        const bool moved = !QFileInfo::exists(aside) && QFile::rename(m_path, aside);
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("the preferences file %1 is not used: %2; starting empty%3")
                   .arg(m_path, reading.reason,
                        moved ? QStringLiteral(", moved aside to %1").arg(aside) : QString());
        return;
    }
    case WholeFile::ReadProblem::tooLarge:
    case WholeFile::ReadProblem::unreadable:
        // It may still hold the device id, which cannot be made again: the file stays as it is.
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("the preferences file %1 is not used: %2; it is left as it is, and this "
                              "run starts empty and stores nothing")
                   .arg(m_path, reading.reason);
        m_keepStored = true;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reading.bytes, &error);
    // Covers a parse error, which yields a null document, and also valid JSON whose top level is
    // not an object, such as an array.
    if (!doc.isObject()) {
        const QString aside = m_path + QStringLiteral(".corrupt");
        const std::optional<QString> device = salvagedDeviceId(reading.bytes);
        // A copy kept aside earlier is not overwritten: it may be the only one holding the device id.
        const bool moved = !QFileInfo::exists(aside) && QFile::rename(m_path, aside);
        // Writing is given up only when it could lose the id: a moved file still has its bytes,
        // and a salvaged id goes into the map and from there into the next write.
        if (!moved && !device) {
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("the preferences file %1 is damaged; it is left as it is (%2 exists "
                                  "already), and this run starts empty and stores nothing")
                       .arg(m_path, aside);
            m_keepStored = true;
            return;
        }
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("the preferences file %1 is damaged; starting empty%2%3")
                   .arg(m_path,
                        moved ? QStringLiteral(", the damaged file kept as %1").arg(aside) : QString(),
                        device ? QStringLiteral(", the device id kept") : QString());
        // In memory only for now; the next write of any key stores it.
        if (device)
            replaceAll(Values{{deviceKey, PreferenceValue(*device)}});
        return;
    }
    Values values;
    const QJsonObject object = doc.object();
    // Members are decoded one by one, so one that cannot be read does not cost the others.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (auto v = decode(it.value()))
            values.insert_or_assign(it.key(), std::move(*v));
    replaceAll(std::move(values));
}

JsonFilePreferences::~JsonFilePreferences() {
    // Has to happen here and not in the base destructor, where persist() no longer reaches this
    // class. A hold that ends later finds no store.
    writeHeld();
}

QString JsonFilePreferences::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

void JsonFilePreferences::persist(const Values& values) {
    // Setters still change the values in memory; they last for this run only.
    if (m_keepStored)
        return;
    QJsonObject object;
    for (const auto& [key, v] : values)
        object.insert(key, encode(v));
    const QFileInfo info(m_path);
    // The folder has to exist before the file can be written into it; on a first run it may not.
    QDir().mkpath(info.absolutePath());
    // Applied on every write, so a folder that already existed is narrowed to its owner as well.
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::optional<QString> failure =
        WholeFile::replace(m_path, QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!failure) {
        // Ends the spell of failures, so that the next failure is logged again.
        m_failing = false;
        return;
    }
    // Every write carries all values, so the next one that succeeds makes up for this one; one
    // warning per spell of failures is enough.
    if (!m_failing)
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("cannot write the preferences to %1: %2 (kept in memory; the next write "
                              "that succeeds stores them all)")
                   .arg(m_path, *failure);
    m_failing = true;
}

} // namespace somvale
