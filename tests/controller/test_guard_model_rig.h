/*
 * Builds a guard controller whose every service is a fake held by the same struct, and gives tests
 * short calls to drive it and read back what it did. A test adjusts the fakes, calls make(), then
 * launches operations and drains the event queue, on which the fakes' answers resume. Time is
 * separate and moves only through advance(). Results are read from the fakes' call lists and from
 * the files in the temporary folder, so most of them can still be read after the model is gone.
 */
#pragma once

// One guard controller over fakes, in virtual time, with its records in a temporary folder.

#include "controller/guard_dependencies.h"
#include "controller/guard_model.h"
#include "controller/session_log.h"
#include "controller/system_log.h"
#include "controller_task.h"
#include "recording_system_log.h"
#include "platform/files/info_dictionary.h"
#include "platform/files/preferences.h"
#include "records/frame_archive.h"
#include "records/records_environment.h"
#include "support/counting_preferences.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_cloud_classifiers.h"
#include "support/fake_guard_devices.h"
#include "support/fake_idle_inhibitor.h"
#include "support/fake_notifier.h"
#include "support/fake_permissions.h"
#include "support/fake_scheduler.h"
#include "support/fake_screen_brightness.h"
#include "support/fake_settings_opener.h"
#include "support/fake_system_sounds.h"
#include "support/test_jpeg.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <memory>

namespace somvale::test {

using namespace std::chrono_literals;

// The fake clock, with every sleep's length noted (a sleep is a timer without a context).
class RecordingScheduler final : public Scheduler {
public:
    // Only a reference is kept, so the inner scheduler has to outlive this one.
    explicit RecordingScheduler(FakeScheduler& inner)
        : m_inner(inner) {}
    QList<std::int64_t> sleeps;
    [[nodiscard]] Moment now() const override { return m_inner.now(); }
    [[nodiscard]] std::int64_t uptimeMilliseconds() const override { return m_inner.uptimeMilliseconds(); }
    // A timer with a context belongs to an object and is passed on without being noted. Both kinds
    // run on the inner clock, so recording does not alter timing.
    TimerId schedule(Duration delay, QObject* context, std::function<void()> callback,
                     bool repeating) override {
        if (!context)
            sleeps.append(delay.count());
        return m_inner.schedule(delay, context, std::move(callback), repeating);
    }
    void cancel(TimerId id) override { m_inner.cancel(id); }

private:
    FakeScheduler& m_inner;
};

// A still the re-encoder and the aim scan accept.
inline QByteArray rigStill() {
    return solidJpeg(320, 240);
}

// The snore listener's report of snoring confirmed for `forMs`.
inline SnoreSnapshot confirmedSnore(std::int64_t forMs) {
    SnoreSnapshot snapshot;
    snapshot.state = SnoreListenState::confirmed;
    snapshot.confirmedForMs = forMs;
    snapshot.positives = 4;
    snapshot.windows = 6;
    return snapshot;
}

// Member order matters: the clock wraps the scheduler and so comes after it, and the model comes
// last so that everything it points to already exists and outlives it.
struct GuardRig {
    QTemporaryDir folder;
    FakeScheduler scheduler;
    RecordingScheduler clock{scheduler};
    test::CountingPreferences preferences;
    FakeAppLifecycle lifecycle;
    FakeCameraService camera;
    FakeTorchTester torch;
    FakeNightAudio audio;
    FakeAimScanner aim;
    FakeRelayClassifier relay;
    FakeDirectClassifier direct;
    MapInfoDictionary info;
    FakeNotifier notifier;
    FakeSystemSounds sounds;
    FakeIdleInhibitor idle;
    FakeScreenBrightness brightness{0.4};
    FakePermissions permissions;
    FakeSettingsOpener opener;
    RecordingSystemLog systemLog;
    // While set, the records' writes wait in heldWrites (as on a busy records queue) until released.
    bool holdWrites = false;
    // Jobs are kept in the order they were issued, so releasing them gives the same file as
    // immediate writing.
    std::vector<std::function<void()>> heldWrites;
    std::unique_ptr<GuardModel> model;

    // The relay's host lies in the reserved .invalid domain, which never resolves.
    GuardRig() {
        // The relay is in use and no direct key is set unless a test says otherwise.
        info.set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("https://relay.test.invalid"));
        camera.stills.setFallback(FakeOutcome<QByteArray>(rigStill()));
    }

    // The model goes first and its ended sleeps and calls resume while every service still exists.
    ~GuardRig() {
        // Leaving this to member destruction would skip the drain in between, and suspended calls
        // would then resume after some fakes were already gone.
        model.reset();
        drain();
    }
    // The dependencies and the records' functions hold pointers into this object, so a copy would
    // go on using the original's fakes.
    GuardRig(const GuardRig&) = delete;
    GuardRig& operator=(const GuardRig&) = delete;

    // The returned functions point back at this rig and its scheduler, so the environment must not
    // outlive it. The time zone is fixed to UTC, which keeps written times independent of the
    // machine.
    [[nodiscard]] RecordsEnvironment records() const {
        RecordsEnvironment env;
        const QString base = folder.path();
        env.baseFolder = [base] { return std::optional<QString>(base); };
        const FakeScheduler* clock = &scheduler;
        env.now = [clock] { return clock->now(); };
        env.timeZone = [] { return QTimeZone::utc(); };
        // The method is const so that const readers can use it, while the write function has to
        // queue into heldWrites; this holds as long as no rig is itself declared const.
        GuardRig* rig = const_cast<GuardRig*>(this);
        // A job runs inside the call unless writes are held, so a test can read the event file
        // right after the step that wrote to it.
        env.write = [rig](RecordWrite, std::function<void()> job) {
            if (rig->holdWrites)
                rig->heldWrites.push_back(std::move(job));
            else
                job();
        };
        return env;
    }
    // Writes what was held, in order, and writes at once from then on.
    void releaseWrites() {
        // Switched off first, so a job that issues another write runs it at once instead of
        // queueing it again.
        holdWrites = false;
        // The list is emptied before the jobs run, so nothing they do can disturb the loop's
        // iterators.
        for (auto& job : std::exchange(heldWrites, {}))
            job();
    }

    [[nodiscard]] GuardDependencies dependencies() {
        GuardDependencies deps;
        // The recording wrapper goes in, not the bare scheduler; otherwise no sleep would be
        // noted.
        deps.scheduler = &clock;
        deps.preferences = &preferences;
        deps.lifecycle = &lifecycle;
        deps.camera = &camera;
        deps.rearTorch = &torch;
        deps.nightAudio = &audio;
        deps.aimScanner = &aim;
        deps.relay = &relay;
        deps.direct = &direct;
        deps.info = &info;
        deps.records = records();
        deps.notifier = &notifier;
        deps.sounds = &sounds;
        deps.idleInhibitor = &idle;
        deps.brightness = &brightness;
        deps.permissions = &permissions;
        deps.settingsOpener = &opener;
        deps.systemLog = &systemLog;
        return deps;
    }

    // Separate from the constructor so a test can set up fakes first. A second call builds a new
    // model over the same folder and preferences, and the old one is destroyed only after the new
    // one exists.
    GuardModel& make() {
        model = std::make_unique<GuardModel>(dependencies());
        return *model;
    }
    // Valid only between make() and a reset of the model.
    GuardModel& m() { return *model; }

    void drain() { FakeScheduler::drainEvents(); }
    // Enough drains for a chain of fakes that each resume through the event queue.
    void drainLong() {
        // One drain may only bring a chain to its next queued answer, so the count bounds how long
        // a chain can be followed. Too few would look like an operation that hangs.
        for (int i = 0; i < 40; ++i)
            drain();
    }
    void advance(Scheduler::Duration by) { scheduler.advance(by); }

    // Starts a night and lets it come up (the camera, the side channels), without moving the clock.
    void startNight() {
        // Gives up silently after 30 drains, so a start held by a fake does not hang the test;
        // callers check the phase themselves. The last drain gives the side channels a turn after
        // the start is done.
        auto started = startTask(model->startAsync());
        for (int i = 0; i < 30 && !started->done; ++i)
            drain();
        drain();
    }
    void runFillMode(FillLightMode mode) {
        auto changed = startTask(model->setFillModeAsync(mode));
        for (int i = 0; i < 30 && !changed->done; ++i)
            drain();
    }
    // Bounded like startNight, so a stop parked on a held device returns here unfinished.
    void stopNight() {
        auto stopped = startTask(model->stopAsync());
        for (int i = 0; i < 30 && !stopped->done; ++i)
            drain();
    }

    // Every event line written so far, oldest first.
    [[nodiscard]] QList<QJsonObject> events() const {
        // Reads the file anew on each call. A file not yet written gives an empty list, so tests
        // can take a count of 0 before the first event.
        QList<QJsonObject> lines;
        QFile file(QDir(folder.path()).filePath(QStringLiteral("MaskFrames/night-events.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        // The text after the final newline is an empty piece and is skipped. A line that is not
        // valid JSON still counts, as an empty object.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }
    [[nodiscard]] QList<QJsonObject> events(const QString& kind) const {
        QList<QJsonObject> found;
        for (const QJsonObject& event : events()) {
            if (event.value(QStringLiteral("kind")).toString() == kind)
                found.append(event);
        }
        return found;
    }
    // An event without a note adds an empty string, so the list keeps one entry for each event of
    // that kind.
    [[nodiscard]] QStringList notes(const QString& kind) const {
        QStringList found;
        for (const QJsonObject& event : events(kind))
            found.append(event.value(QStringLiteral("note")).toString());
        return found;
    }
    // Read from the live model and not from a file, so unlike events() this cannot be used once
    // the model is reset.
    [[nodiscard]] QStringList logLines() const {
        QStringList lines;
        for (const SessionLogLine& line : model->sessionLog().lines())
            lines.append(line.text);
        return lines;
    }
    [[nodiscard]] QList<ArchiveItem> archived() const { return FrameArchive::list(records()); }
    // The sidecars of the archived frames, oldest first.
    [[nodiscard]] QList<QJsonObject> sidecars() const {
        // Oldest first holds because files are sorted by name; it depends on frame names sorting
        // in time order.
        QList<QJsonObject> found;
        QDir dir(QDir(folder.path()).filePath(QStringLiteral("MaskFrames")));
        for (const QString& name : dir.entryList({QStringLiteral("frame-*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                found.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return found;
    }
    // Keeps posting order and repeats, so tests can compare the whole list or count duplicates.
    [[nodiscard]] QStringList posted() const {
        QStringList ids;
        for (const LocalNotification& n : notifier.posts)
            ids.append(n.identifier);
        return ids;
    }
    [[nodiscard]] int rounds() const {
        // Counts calls logged as exactly "takeJPEG", so it tells how many stills were asked for,
        // not how many succeeded.
        return static_cast<int>(camera.calls.count(QStringLiteral("takeJPEG")));
    }
    [[nodiscard]] QList<QJsonObject> cycles() const { return events(QStringLiteral("cycle")); }
    [[nodiscard]] int played(SystemSound sound) const {
        return static_cast<int>(std::count(sounds.played.begin(), sounds.played.end(), sound));
    }
};

} // namespace somvale::test
