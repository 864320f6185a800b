#include "sound/SoundDevice.h"

#include "Failure.h"

SoundDevice::SoundDevice(Opening opening)
{
    if (opening == Opening::AtOnce)
        takeOver(OpenAudioOutput(m_mixer), true);
}

SoundDevice::~SoundDevice()
{
    if (m_opening.valid())
        m_opening.get(); // its output, if any, closes with it
    m_output.reset(); // before the mixer it pulls from
}

void SoundDevice::startOpening(std::function<void()> opened)
{
    if (m_settled || m_opening.valid())
        return;
    m_opening = std::async(std::launch::async, [this, opened = std::move(opened)] {
        OpenedOutput result = OpenAudioOutput(m_mixer);
        if (result.output && m_whileOpening)
            m_whileOpening();
        opened();
        return result;
    });
}

void SoundDevice::settle()
{
    if (m_opening.valid())
        takeOver(m_opening.get(), true);
}

// A server that gives no stream ends the start; later, on reopening, it only
// leaves the device closed.
void SoundDevice::takeOver(OpenedOutput opened, bool atStart)
{
    if (atStart)
        m_settled = true;
    if (opened.streamRefused && atStart)
        throw Failure(QStringLiteral("プライマリバッファ を作成できません"));
    m_output = std::move(opened.output);
    m_paused = false;
    if (atStart)
        m_openedAtStart = isOpen();
}

bool SoundDevice::reopen()
{
    m_output.reset();
    m_mixer.reset();
    takeOver(OpenAudioOutput(m_mixer), false);
    return isOpen();
}

void SoundDevice::pause()
{
    if (m_output && !m_paused) {
        m_output->pause();
        m_paused = true;
    }
}

void SoundDevice::resume()
{
    if (m_output && m_paused) {
        m_output->resume();
        m_paused = false;
    }
}
