#pragma once

#include "platform/PulseAudioInput.h"
#include "platform/WavFile.h"
#include "support/TestUtil.h"

namespace testutil {

// The sound server's microphone, counting the samples it hands over. The server delivers capture at its own
// pace (in bursts on a busy machine), so a recording's length is checked against what was captured, never
// against the wall clock or a clock of the app's.
class CountingInput : public AudioInput
{
public:
    bool hasDefaultDevice() const override { return m_input.hasDefaultDevice(); }
    void start(SampleSink sink, StartDone done, Ended ended) override
    {
        m_delivered = 0;
        m_input.start(
            [this, sink = std::move(sink)](const qint16 *samples, qsizetype count) {
                m_delivered += count;
                sink(samples, count);
            },
            std::move(done), std::move(ended));
    }
    void stop() override { m_input.stop(); }

    // Samples handed over since the last start.
    qint64 delivered() const { return m_delivered; }
    // Waits until `seconds` more of audio than now have been handed over.
    bool waitForMore(double seconds)
    {
        const qint64 target = m_delivered + qint64(seconds * WavWriter::kSampleRate);
        return waitUntil([&] { return m_delivered >= target; }, int(seconds * 1000) + 5000);
    }

private:
    PulseAudioInput m_input;
    qint64 m_delivered = 0;
};

}  // namespace testutil
