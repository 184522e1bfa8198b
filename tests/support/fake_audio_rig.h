/*
 * Wires a NightAudio to fakes that share one log, and lets a plain test function drive it.
 * start(), stop() and drain() each run their coroutine to its end before returning, so results can
 * be checked on the next line. The toString overloads sit in the namespace of their types, where
 * QTest finds them by argument-dependent lookup.
 */
#pragma once

#include "devices/night_audio.h"
#include "support/fake_audio.h"
#include "support/fake_scheduler.h"

#include <QCoroTask>
#include <QString>
#include <QTest>

#include <memory>
#include <vector>

namespace somvale {

// Readable values in failed comparisons.
inline char* toString(SnoreListenState state) {
    // The state's numeric value is the index, so the names must follow the enumerators in order
    // from 0 and cover them all: value 3 reads "listening".
    static const char* const names[] = {"off", "denied", "unavailable", "listening", "confirmed", "muted"};
    return qstrdup(names[static_cast<int>(state)]);
}

inline char* toString(const SnoreSnapshot& s) {
    // The inner string comes from new[], so the unique_ptr frees it after its text is copied. Nine
    // significant digits keep two different floats apart.
    return qstrdup(QStringLiteral("{%1, confirmedForMs %2, positives %3, windows %4, rms %5}")
                       .arg(QString::fromLatin1(std::unique_ptr<char[]>(toString(s.state)).get()))
                       .arg(s.confirmedForMs)
                       .arg(s.positives)
                       .arg(s.windows)
                       .arg(double(s.rms), 0, 'g', 9)
                       .toUtf8()
                       .constData());
}

} // namespace somvale

namespace somvale::test {

// A NightAudio over fake backends in virtual time, with handles on every fake. Header-only: only the
// devices tests, which link the listener, include it.
struct FakeAudioRig {
    // Declared before `audio` so that it is destroyed later: the backends carry a plain pointer to
    // it.
    FakeScheduler scheduler;
    std::shared_ptr<FakeAudioLog> log = std::make_shared<FakeAudioLog>();
    FakeAudioInput* input = nullptr;
    FakeAudioSession* session = nullptr;
    FakeAlarmPlayer* player = nullptr;
    FakeVibrator* vibrator = nullptr;
    FakeVolumeProbe* volume = nullptr;
    std::unique_ptr<NightAudio> audio;

    FakeAudioRig() {
        NightAudio::Backends backends;
        backends.scheduler = &scheduler;
        auto in = std::make_unique<FakeAudioInput>(log);
        auto se = std::make_unique<FakeAudioSession>(log);
        auto pl = std::make_unique<FakeAlarmPlayer>(log);
        auto vi = std::make_unique<FakeVibrator>(log);
        auto vo = std::make_unique<FakeVolumeProbe>();
        // Taken before the moves below, which empty these owners.
        input = in.get();
        session = se.get();
        player = pl.get();
        vibrator = vi.get();
        volume = vo.get();
        backends.input = std::move(in);
        backends.session = std::move(se);
        backends.player = std::move(pl);
        backends.vibrator = std::move(vi);
        backends.volume = std::move(vo);
        audio = std::make_unique<NightAudio>(std::move(backends));
    }

    ~FakeAudioRig() {
        drain();
        audio.reset();
    }

    static void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    void start() { run(audio->startSnore()); }
    void stop() { run(audio->stopSnore()); }
    void drain() { run(audio->drain()); }

    // Hands `samples` to the microphone tap in buffers of at most `bufferFrames`, then waits until
    // the snore queue has consumed them.
    void deliver(const std::vector<float>& samples, double rate, std::size_t bufferFrames = 4096) {
        // At the default size 10000 samples go out as 4096, 4096 and 1808. They are mono, so
        // samples and frames are the same number. `bufferFrames` must be above zero or the loop
        // never advances.
        for (std::size_t at = 0; at < samples.size(); at += bufferFrames) {
            const std::size_t n = std::min(bufferFrames, samples.size() - at);
            input->deliver(std::span<const float>(samples.data() + at, n), rate);
        }
        drain();
    }
};

} // namespace somvale::test
