#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace somvale {

// One stored preference value. Reads are typed: a value stored with another type reads as absent.
using PreferenceValue = std::variant<bool, std::int64_t, double, QString>;

class PreferencesBatch;
class PreferencesHold;

// The user preferences: a typed key-value store, cached in memory and safe to use from any thread.
// Subclasses decide where the values live; every write is persisted before the setter returns, unless
// a PreferencesHold lives. A set or remove that changes nothing writes nothing.
// Several changes that belong together go through a PreferencesBatch: one write for all of them.
class Preferences {
public:
    Preferences();
    virtual ~Preferences() = default;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    [[nodiscard]] std::optional<PreferenceValue> value(const QString& key) const;
    [[nodiscard]] std::optional<bool> boolValue(const QString& key) const;
    [[nodiscard]] std::optional<std::int64_t> intValue(const QString& key) const;
    [[nodiscard]] std::optional<double> doubleValue(const QString& key) const;
    [[nodiscard]] std::optional<QString> stringValue(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QStringList keys() const;

    void setValue(const QString& key, PreferenceValue value);
    void setBool(const QString& key, bool value) { setValue(key, PreferenceValue(value)); }
    void setInt(const QString& key, std::int64_t value) { setValue(key, PreferenceValue(value)); }
    void setDouble(const QString& key, double value) { setValue(key, PreferenceValue(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, PreferenceValue(value)); }
    void remove(const QString& key);

    // Writes the changes that holds keep back now (nothing when there are none): what the user did
    // is stored at once, even while a round holds its own writes.
    void writeHeld();

protected:
    friend class PreferencesBatch;
    friend class PreferencesHold;
    using Values = std::map<QString, PreferenceValue>;
    // Called with the lock held after every change, with the complete new contents.
    virtual void persist(const Values& values) = 0;
    // For subclasses that load stored values at construction.
    void replaceAll(Values values);

private:
    // Persists now, or marks the change held while a hold lives. With the lock held.
    void writeOrHold();
    // Persists the held changes, if any. With the lock held.
    void writeHeldLocked();
    // Applies a batch's changes in order (absent = remove) and persists once, under one lock.
    void apply(const std::vector<std::pair<QString, std::optional<PreferenceValue>>>& changes);

    mutable std::mutex m_mutex;
    Values m_values;
    int m_holds = 0;     // live PreferencesHold objects
    bool m_held = false; // changes made under a hold that are not written yet
    // What a hold refers to, so that a hold outliving the store does nothing.
    std::shared_ptr<Preferences*> m_handle;
};

// Holds back the writes of plain sets and removes while it lives: the last hold to end writes them
// all at once, one write however many changes. Readers see each change at once. A PreferencesBatch
// still writes at once, the held changes with it. It may span a suspension of a coroutine (a round
// holds its writes from its still to its end) and may outlive the store, which then writes what is
// held when it is destroyed.
//
//     {
//         PreferencesHold round(preferences);
//         ... the round's sets ...
//     } // one write here
class PreferencesHold {
public:
    explicit PreferencesHold(Preferences& preferences);
    ~PreferencesHold();
    PreferencesHold(const PreferencesHold&) = delete;
    PreferencesHold& operator=(const PreferencesHold&) = delete;

private:
    std::weak_ptr<Preferences*> m_preferences;
};

// Several sets and removes written together with one persist, when commit() is called or the batch
// goes out of scope. Readers see none of the changes before that, and all of them after it.
// A batch left by an exception, or dropped with discard(), changes nothing. Not shared between threads.
//
//     PreferencesBatch batch(preferences);
//     batch.setString(QStringLiteral("guard.language"), QStringLiteral("zh"));
//     batch.setInt(QStringLiteral("guard.intervalSeconds"), 5);
//     // written here, at the end of the scope (or at batch.commit())
class PreferencesBatch {
public:
    explicit PreferencesBatch(Preferences& preferences);
    ~PreferencesBatch();
    PreferencesBatch(const PreferencesBatch&) = delete;
    PreferencesBatch& operator=(const PreferencesBatch&) = delete;

    void setValue(const QString& key, PreferenceValue value);
    void setBool(const QString& key, bool value) { setValue(key, PreferenceValue(value)); }
    void setInt(const QString& key, std::int64_t value) { setValue(key, PreferenceValue(value)); }
    void setDouble(const QString& key, double value) { setValue(key, PreferenceValue(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, PreferenceValue(value)); }
    void remove(const QString& key);

    // Writes the changes gathered so far (nothing when there are none); the batch can be used again.
    void commit();
    // Forgets the changes gathered so far.
    void discard();

private:
    Preferences& m_preferences;
    std::vector<std::pair<QString, std::optional<PreferenceValue>>> m_changes;
    int m_uncaught = 0;
};

// Kept in memory only: tests and throw-away runs.
class MemoryPreferences final : public Preferences {
protected:
    void persist(const Values&) override {}
};

// Kept as one JSON object in a file, rewritten atomically on every change. A write that fails (a full
// disk, say) leaves the file as it was and the values in memory, so the next write that succeeds
// stores them all; the first failure after a success is logged as a warning with the system's reason.
// Booleans, strings and numbers map to JSON directly; integers are stored as {"int": "<decimal>"} so
// that 64-bit values survive JSON's doubles, and doubles that are not finite as
// {"double": "nan"|"inf"|"-inf"}.
class JsonFilePreferences final : public Preferences {
public:
    // Writes what holds still keep back.
    ~JsonFilePreferences() override;
    // More than a preferences file ever holds; a larger file is not read.
    static constexpr std::int64_t maxFileBytes = 4 * 1024 * 1024;

    // Loads the file when it exists, reading only a regular file of at most maxFileBytes and never
    // blocking on what stands at the path. Anything else starts empty, with a warning that names the
    // file and why:
    // - a malformed file is moved aside to "<path>.corrupt", its device id carried over when it can
    //   still be made out; an earlier "<path>.corrupt" is never overwritten;
    // - a named pipe, a device or a folder is moved aside the same way when it can be, else replaced
    //   by the next write;
    // - a file too large or unreadable, or a damaged one that can be neither moved aside nor mined for
    //   its device id, is left as it is, and nothing is stored this run: it may hold the device id.
    explicit JsonFilePreferences(QString path);
    [[nodiscard]] QString path() const { return m_path; }

    // The standard location: "preferences.json" in the user's config folder for this app.
    [[nodiscard]] static QString defaultPath();

protected:
    void persist(const Values& values) override;

private:
    QString m_path;
    bool m_failing = false;    // the last write failed and was reported; guarded by the base's lock
    bool m_keepStored = false; // the stored file is left as it is: nothing is written this run
};

} // namespace somvale
