#pragma once

#include "sound/AudioOutput.h"

#include <atomic>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

// A native PipeWire stream: the mix is rendered in the graph's real-time
// thread, one small quantum at a time, so a cue is heard within a quantum.
class PipeWireOutput final : public AudioOutput
{
public:
    explicit PipeWireOutput(MixSource &mixer);
    ~PipeWireOutput() override;

    Opening open();
    const char *name() const override { return "pipewire"; }
    void pause() override;
    void resume() override;
    bool isConnected() const override { return m_connected.load(); }

private:
    static void onProcess(void *self);
    static void onStreamStateChanged(void *self, int old, int state, const char *error);
    static void onCoreError(void *self, unsigned id, int seq, int res, const char *message);
    void setActive(bool active);

    MixSource &m_mixer;
    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    struct Listeners;
    Listeners *m_listeners = nullptr;
    std::atomic<bool> m_connected{true};
};
