#pragma once

// Fakes of the controller's device seams. Header-only (see fake_call_queue.h). Each records every call
// in `calls` (in call order), answers from scripts the test fills (a default otherwise), keeps FIFO
// order per serial queue, resumes callers through the event queue, and can hold calls until released.

#include "controller/aim_scan_service.h"
#include "controller/camera_service.h"
#include "controller/night_audio_service.h"
#include "controller/torch_tester.h"
#include "devices/capture_error.h"
#include "support/fake_call_queue.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace somvale::test {

inline QString fakeCallText(bool value) {
    return value ? QStringLiteral("on") : QStringLiteral("off");
}
inline QString fakeCallText(float value) {
    return QString::number(static_cast<double>(value));
}
inline QString fakeCallText(CameraPosition position) {
    switch (position) {
    case CameraPosition::front:
        return QStringLiteral("front");
    case CameraPosition::back:
        return QStringLiteral("back");
    case CameraPosition::unspecified:
        break;
    }
    return QStringLiteral("unspecified");
}

// The camera service. Two serial queues as in the real service: `captureQueue` (start, setTorch, stop)
// and `videoQueue` (takeJPEG). Releasing a stop fails the stills still waiting with `stopped`. Going
// away fails waiting starts with notRunning and stills with stopped; torch calls and stops end plainly.
class FakeCameraService final : public CameraService {
public:
    static TorchReport offReport() { return TorchReport(false, 0.0f, true, QStringLiteral("已关闭")); }

    // Records, e.g. "start(back, on, 0.02)", "setTorch(off, 0.02)", "takeJPEG", "stop".
    QStringList calls;
    // Scripts.
    FakeScript<TorchReport> startResults{offReport()};
    FakeScript<TorchReport> torchResults{offReport()};
    FakeScript<QByteArray> stills{QByteArray("fake-jpeg")};
    // State the fake keeps as a camera would.
    bool running = false;
    std::optional<CameraPosition> position;
    int stopsCompleted = 0;

    FakeCallQueue captureQueue;
    FakeCallQueue videoQueue;

    // The session-note handler installed by the controller; call it to deliver a note.
    void deliverNote(const QString& note) {
        SessionNotes::Handler handler;
        {
            std::lock_guard lock(m_handlerMutex);
            handler = m_handler;
        }
        if (handler)
            handler(note);
    }
    [[nodiscard]] bool hasSessionHandler() const {
        std::lock_guard lock(m_handlerMutex);
        return static_cast<bool>(m_handler);
    }

    void setSessionHandler(SessionNotes::Handler handler) override {
        calls.append(QStringLiteral("setSessionHandler"));
        std::lock_guard lock(m_handlerMutex);
        m_handler = std::move(handler);
    }

    QCoro::Task<TorchReport> start(CameraPosition at, bool torchEnabled, float level) override {
        calls.append(QStringLiteral("start(") + fakeCallText(at) + QStringLiteral(", ") +
                     fakeCallText(torchEnabled) + QStringLiteral(", ") + fakeCallText(level) +
                     QStringLiteral(")"));
        FakeCallQueue::Call<TorchReport> call(
            captureQueue, QStringLiteral("start"),
            [this, at] {
                FakeOutcome<TorchReport> outcome = startResults.next();
                running = !outcome.failed();
                position = running ? std::optional(at) : std::nullopt;
                return outcome;
            },
            [] { return FakeOutcome<TorchReport>::failure(CaptureError::notRunning()); });
        co_return co_await call;
    }

    QCoro::Task<TorchReport> setTorch(bool enabled, float level) override {
        calls.append(QStringLiteral("setTorch(") + fakeCallText(enabled) + QStringLiteral(", ") +
                     fakeCallText(level) + QStringLiteral(")"));
        FakeCallQueue::Call<TorchReport> call(
            captureQueue, QStringLiteral("setTorch"), [this] { return torchResults.next(); },
            [] { return FakeOutcome<TorchReport>(offReport()); });
        co_return co_await call;
    }

    QCoro::Task<QByteArray> takeJPEG() override {
        calls.append(QStringLiteral("takeJPEG"));
        FakeCallQueue::Call<QByteArray> call(
            videoQueue, QStringLiteral("takeJPEG"),
            [this] {
                if (!running)
                    return FakeOutcome<QByteArray>::failure(CaptureError::notRunning());
                return stills.next();
            },
            [] { return FakeOutcome<QByteArray>::failure(CaptureError::stopped()); });
        co_return co_await call;
    }

    QCoro::Task<> stop() override {
        calls.append(QStringLiteral("stop"));
        FakeCallQueue::Call<FakeNothing> call(
            captureQueue, QStringLiteral("stop"),
            [this] {
                running = false;
                position.reset();
                ++stopsCompleted;
                // The frame gate closes: stills still waiting fail with `stopped`.
                videoQueue.endWaiting(QStringLiteral("takeJPEG"),
                                      [](FakeCallQueue::Entry& e) { e.shutdown(); });
                return FakeOutcome<FakeNothing>(FakeNothing{});
            },
            [] { return FakeOutcome<FakeNothing>(FakeNothing{}); });
        co_await call;
    }

    [[nodiscard]] QVideoSink* previewSink() const override { return nullptr; }

private:
    mutable std::mutex m_handlerMutex;
    SessionNotes::Handler m_handler;
};

// The stand-alone rear torch: one serial queue. Records "apply(on, 0.02)", "shutdown".
class FakeTorchTester final : public TorchTester {
public:
    static TorchReport onReport(float level) {
        return TorchReport(true, level, true, QStringLiteral("已打开"));
    }

    QStringList calls;
    // Answers of apply; the default lights at the asked level when enabled, off otherwise.
    FakeScript<std::optional<TorchReport>> applyResults{std::optional<TorchReport>{}};
    FakeScript<TorchReport> shutdownResults{FakeCameraService::offReport()};
    FakeCallQueue queue;

    QCoro::Task<TorchReport> apply(bool enabled, float level) override {
        calls.append(QStringLiteral("apply(") + fakeCallText(enabled) + QStringLiteral(", ") +
                     fakeCallText(level) + QStringLiteral(")"));
        FakeCallQueue::Call<TorchReport> call(
            queue, QStringLiteral("apply"),
            [this, enabled, level] {
                if (auto scripted = applyResults.next().take())
                    return FakeOutcome<TorchReport>(*scripted);
                return FakeOutcome<TorchReport>(enabled ? onReport(level) : FakeCameraService::offReport());
            },
            [] { return FakeOutcome<TorchReport>(FakeCameraService::offReport()); });
        co_return co_await call;
    }

    QCoro::Task<TorchReport> shutdown() override {
        calls.append(QStringLiteral("shutdown"));
        FakeCallQueue::Call<TorchReport> call(
            queue, QStringLiteral("shutdown"), [this] { return shutdownResults.next(); },
            [] { return FakeOutcome<TorchReport>(FakeCameraService::offReport()); });
        co_return co_await call;
    }
};

// The snore listener and siren: one serial queue for the asynchronous operations. Records
// "startSnore", "stopSnore", "resetSnoreConfirmation", "prepareSessionForAlarm", "playAlarmOnMain",
// "stopAlarm". The snapshot, volume and siren answer are plain fields the test sets.
class FakeNightAudio final : public NightAudioService {
public:
    QStringList calls;
    SnoreSnapshot current = SnoreSnapshot::off;
    // The state a released startSnore publishes (listening, or denied / unavailable).
    SnoreListenState startedState = SnoreListenState::listening;
    float volume = 1.0f;
    SoundOutputState output = SoundOutputState::ready;
    bool sirenPlays = true;
    bool alarmPlaying = false;
    std::function<void(const QString& reason)> sirenSilent; // the current alarm's, until it has run
    FakeCallQueue queue;

    [[nodiscard]] SnoreSnapshot snapshot() const override { return current; }
    // The controller's handler for the listener's notes; a test calls it as the listener would.
    std::function<void(const QString& note)> listenHandler;
    void setListenHandler(std::function<void(const QString& note)> handler) override {
        listenHandler = std::move(handler);
    }

    QCoro::Task<> startSnore() override {
        auto step = run(QStringLiteral("startSnore"), [this] {
            current = SnoreSnapshot::off;
            current.state = startedState;
        });
        co_await step;
    }
    QCoro::Task<> stopSnore() override {
        auto step = run(QStringLiteral("stopSnore"), [this] { current = SnoreSnapshot::off; });
        co_await step;
    }
    QCoro::Task<> resetSnoreConfirmation() override {
        auto step = run(QStringLiteral("resetSnoreConfirmation"), [this] {
            if (current.state == SnoreListenState::confirmed) {
                current.state = SnoreListenState::listening;
                current.confirmedForMs = 0;
                current.positives = 0;
            }
        });
        co_await step;
    }
    QCoro::Task<> prepareSessionForAlarm() override {
        auto step = run(QStringLiteral("prepareSessionForAlarm"), [] {});
        co_await step;
    }
    void playAlarmOnMain(std::function<void(const QString& reason)> silent) override {
        calls.append(QStringLiteral("playAlarmOnMain"));
        alarmPlaying = true; // the vibration runs even when the siren does not
        sirenSilent = std::move(silent);
        if (!sirenPlays)
            failSiren(QStringLiteral("no sound output"));
    }
    // The playing siren stops by itself (its output went away); false when no alarm waits for it.
    bool failSiren(const QString& reason) {
        auto silent = std::exchange(sirenSilent, {});
        if (!silent)
            return false;
        silent(reason);
        return true;
    }
    void stopAlarm() override {
        calls.append(QStringLiteral("stopAlarm"));
        alarmPlaying = false;
        sirenSilent = {};
    }
    [[nodiscard]] float outputVolume() const override { return volume; }
    [[nodiscard]] SoundOutputState soundOutput() const override { return output; }

private:
    QCoro::Task<> run(QString name, std::function<void()> effect) {
        calls.append(name);
        FakeCallQueue::Call<FakeNothing> call(
            queue, name,
            [effect] {
                effect();
                return FakeOutcome<FakeNothing>(FakeNothing{});
            },
            [] { return FakeOutcome<FakeNothing>(FakeNothing{}); });
        co_await call;
    }
};

// The aim check: one queue; answers from `scans` (a valid face verdict with a flat signature by
// default). Records "scan(<width>x<height>)" and keeps the images.
class FakeAimScanner final : public AimScanService {
public:
    static AimScan validScan() { return AimScan{AimVerdict{true, AimReason::face}, QList<float>(16, 0.5f)}; }

    QStringList calls;
    QList<QImage> images;
    FakeScript<AimScan> scans{validScan()};
    FakeCallQueue queue;

    QCoro::Task<AimScan> scan(QImage image) override {
        calls.append(QStringLiteral("scan(") + QString::number(image.width()) + QStringLiteral("x") +
                     QString::number(image.height()) + QStringLiteral(")"));
        images.append(image);
        FakeCallQueue::Call<AimScan> call(
            queue, QStringLiteral("scan"), [this] { return scans.next(); },
            [] {
                return FakeOutcome<AimScan>(AimScan{AimVerdict{false, AimReason::black}, {}});
            });
        co_return co_await call;
    }
};

} // namespace somvale::test
