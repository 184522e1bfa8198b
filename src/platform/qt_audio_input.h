#pragma once

#include "platform/audio_input.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QAudioSource;
class QIODevice;

namespace somvale {

// The default microphone through QAudioSource, asked for 32-bit float samples. Lives on the thread
// that calls it (the snore queue, which has an event loop): the source and its buffers stay there,
// and the tap handler runs there too.
class QtAudioInput final : public AudioInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    // A desktop has no recording permission of its own; a missing device shows as no input instead.
    [[nodiscard]] bool isAuthorized() const override;
    [[nodiscard]] AudioInputFormat inputFormat() override;
    void installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) override;
    void removeTap() override;
    void prepare() override;
    bool start() override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override;

private:
    void readAvailable();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_device = nullptr; // owned by m_source while it runs
    TapHandler m_handler;
    AudioInputFormat m_format;
    std::int64_t m_bufferFrames = 0;
    QByteArray m_pending; // bytes of an incomplete frame, kept for the next read
    std::vector<float> m_floats;
};

} // namespace somvale
