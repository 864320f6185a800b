#include "sound/SoundDevice.h"

#include "Failure.h"

SoundDevice::SoundDevice(Opening opening)
{
    if (opening == Opening::AtOnce)
        takeOver(OpenAudioOutput(m_mixer), true);
}

SoundDevice::~SoundDevice()
{
    finishOpening();
    if (m_opening.valid())
        m_opening.get(); // its output, if any, closes with it
    m_output.reset(); // before the mixer it pulls from
}

void SoundDevice::startOpening(std::function<void()> opened)
{
    if (m_settled || m_opening.valid())
        return;
    std::promise<OpenedOutput> result;
    m_opening = result.get_future();
    m_openingThread = std::thread([this, result = std::move(result), opened = std::move(opened)]() mutable {
        OpenedOutput output = OpenAudioOutput(m_mixer);
        const bool isOpen = output.output != nullptr;
        if (isOpen && m_firstWork)
            m_firstWork();
        result.set_value(std::move(output));
        opened();
        if (isOpen && m_restWork)
            m_restWork();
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
