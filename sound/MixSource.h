#pragma once

// What an output pulls from its own thread: the mix, a quantum at a time. The
// outputs that use the system's audio libraries live apart from the mixer
// (sound/SystemAudio.h), and reach it only through this.
class MixSource
{
public:
    static constexpr int Channels = 2;

    // The next `frames` frames, left and right interleaved (2 × frames
    // samples), each in [-1, 1]. Never allocates, waits or frees.
    virtual void render(float *out, int frames) noexcept = 0;
    // What the last render left sounding.
    virtual bool isSounding() const = 0;

protected:
    ~MixSource() = default;
};
