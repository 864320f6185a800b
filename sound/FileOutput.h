#pragma once

#include "sound/AudioOutput.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// For tests: takes the mix in real time, as a device would, and writes it to a
// WAVE file (stereo, 32-bit float) so that a test can hear what played; with no
// file named, drops it. A write that fails (a full disk) loses the output.
class FileOutput final : public AudioOutput
{
public:
    FileOutput(MixSource &mixer, const QString &path);
    ~FileOutput() override;

    Opening open();
    const char *name() const override { return m_file || !m_path.isEmpty() ? "wave" : "null"; }
    void pause() override;
    void resume() override;
    bool isConnected() const override { return m_connected.load(); }

private:
    void run();
    bool writeBlock(const float *samples, int frames);
    void finish();

    MixSource &m_mixer;
    QString m_path;
    std::FILE *m_file = nullptr;
    long m_dataBytes = 0;
    std::atomic<bool> m_connected{true};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_paused = false;
    bool m_stopping = false;
    std::thread m_thread;
};
