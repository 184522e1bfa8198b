#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace somvale {

// The format the microphone delivers: its rate and channel count (0 when there is no usable input).
struct AudioInputFormat {
    double sampleRate = 0.0;
    std::int64_t channelCount = 0;
};

// One buffer handed to the tap. `samples` points at `frameLength` frames of `channelCount` interleaved
// 32-bit float samples, or is null when the input did not deliver float samples. Valid only during
// the handler's call.
struct AudioInputBuffer {
    const float* samples = nullptr;
    std::int64_t channelCount = 0;
    std::int64_t frameLength = 0;
    double sampleRate = 0.0;
};

// The microphone a recording uses, as the sound server names and describes it.
struct AudioInputSource {
    QByteArray name;
    QString description;
};

// What an input says by itself once started: its recording went (the server dropped the stream,
// moved it off its microphone or never let it start; it does not come back by itself); it records
// from `source`; that microphone was muted or unmuted; or the microphone a fresh recording would use
// is now `source`, another than the one this recording uses.
enum class AudioInputEvent { lost, recording, muted, unmuted, microphoneChanged };

struct AudioInputNotice {
    AudioInputEvent event = AudioInputEvent::lost;
    QString reason; // why a recording was lost
    AudioInputSource source;
};

// The microphone: one input with at most one tap. Every call but the handlers comes from the snore
// queue; the handlers may run on any thread.
class AudioInput {
public:
    using TapHandler = std::function<void(const AudioInputBuffer&)>;
    using EventHandler = std::function<void(const AudioInputNotice& notice)>;

    virtual ~AudioInput() = default;

    // Whether the user lets the program record.
    [[nodiscard]] virtual bool isAuthorized() const = 0;
    [[nodiscard]] virtual AudioInputFormat inputFormat() = 0;
    virtual void installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) = 0;
    virtual void removeTap() = 0;
    virtual void prepare() = 0;
    // Starts delivering buffers to the tap; false when the input could not start. An input whose
    // recording starts later reports `recording`, or `lost` when it cannot, through the event handler.
    virtual bool start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // The handler may be called on any thread until this returns with another one; an input that
    // never loses its recording by itself reports nothing. After a start that succeeded, an input with
    // a handler reports `recording` once it records, then `muted` when its microphone is muted.
    virtual void setEventHandler(EventHandler handler) { (void)handler; }
};

} // namespace somvale
