#include "sound/WasapiOutput.h"

#include "sound/MixSource.h"

#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <string>
#include <vector>

namespace {

// Holds one reference to a COM interface and gives it back at scope end.
template<typename T>
class Com
{
public:
    Com() = default;
    ~Com() { reset(); }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    T *operator->() const { return m_p; }
    T *get() const { return m_p; }
    T **put()
    {
        reset();
        return &m_p;
    }
    void **out() { return reinterpret_cast<void **>(put()); }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }

private:
    T *m_p = nullptr;
};

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, spelt out so that ksuser need not be linked.
constexpr GUID FloatSubformat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Float samples at the mixer's rate on as many channels as the engine mixes:
// the mix's left and right go to the first two (front left and right), a
// mono engine gets their mean, and any further channel stays silent.
WAVEFORMATEXTENSIBLE streamFormat(const WAVEFORMATEX &mix)
{
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = mix.nChannels;
    format.Format.nSamplesPerSec = AudioOutput::SampleRate;
    format.Format.wBitsPerSample = 32;
    format.Format.nBlockAlign = WORD(4 * mix.nChannels);
    format.Format.nAvgBytesPerSec = AudioOutput::SampleRate * format.Format.nBlockAlign;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = 32;
    if (mix.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        format.dwChannelMask = reinterpret_cast<const WAVEFORMATEXTENSIBLE &>(mix).dwChannelMask;
    else
        format.dwChannelMask = mix.nChannels == 1 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = FloatSubformat;
    return format;
}

// Tells the output when its device goes: removed, disabled, or no longer the
// default one that a new opening would take.
class DeviceWatch final : public IMMNotificationClient
{
public:
    DeviceWatch(WasapiOutput &output, std::wstring id)
        : m_output(output)
        , m_id(std::move(id))
    {
    }

    // Registered and unregistered by the output's thread, which owns it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
            *object = static_cast<IMMNotificationClient *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override
    {
        if (state != DEVICE_STATE_ACTIVE && id && m_id == id)
            m_output.lose();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override
    {
        if (id && m_id == id)
            m_output.lose();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override
    {
        if (flow == eRender && role == eConsole && (!id || m_id != id))
            m_output.lose();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

private:
    WasapiOutput &m_output;
    const std::wstring m_id;
};

} // namespace

WasapiOutput::WasapiOutput(MixSource &mixer)
    : m_mixer(mixer)
{
}

WasapiOutput::~WasapiOutput()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_control)
        CloseHandle(m_control);
}

AudioOutput::Opening WasapiOutput::open()
{
    m_control = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_control)
        return Opening::NoServer;
    std::promise<Opening> opening;
    std::future<Opening> opened = opening.get_future();
    m_thread = std::thread([this, opening = std::move(opening)]() mutable { run(opening); });
    const Opening result = opened.get();
    if (result != Opening::Opened)
        m_thread.join();
    return result;
}

void WasapiOutput::wake()
{
    if (m_control)
        SetEvent(m_control);
}

void WasapiOutput::lose()
{
    m_connected = false;
    wake();
}

void WasapiOutput::pause()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = true;
    }
    wake();
}

void WasapiOutput::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    wake();
}

void WasapiOutput::run(std::promise<Opening> &opened)
{
    // COM for this thread alone, in the multithreaded apartment: the event
    // loop's thread is Qt's, in a single-threaded one.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    [&] {
        Com<IMMDeviceEnumerator> enumerator;
        Com<IMMDevice> device;
        Com<IAudioClient> client;
        if (FAILED(com) || !ready
            || FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                       enumerator.out()))
            || FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put()))
            || FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.out()))) {
            opened.set_value(Opening::NoServer);
            return;
        }
        WAVEFORMATEX *mix = nullptr;
        if (FAILED(client->GetMixFormat(&mix))) {
            opened.set_value(Opening::StreamRefused);
            return;
        }
        const WAVEFORMATEXTENSIBLE format = streamFormat(*mix);
        const bool engineAtOurRate = mix->nSamplesPerSec == DWORD(SampleRate);
        CoTaskMemFree(mix);

        // The smallest period the engine allows, through IAudioClient3 (Windows
        // 10 and later) and only at the engine's own rate; else the default
        // period, the engine converting our rate to its own.
        bool initialized = false;
        Com<IAudioClient3> client3;
        UINT32 defaultPeriod = 0, fundamental = 0, minPeriod = 0, maxPeriod = 0;
        if (engineAtOurRate && SUCCEEDED(client->QueryInterface(__uuidof(IAudioClient3), client3.out()))
            && SUCCEEDED(client3->GetSharedModeEnginePeriod(&format.Format, &defaultPeriod, &fundamental, &minPeriod,
                                                            &maxPeriod))) {
            initialized = SUCCEEDED(client3->InitializeSharedAudioStream(AUDCLNT_STREAMFLAGS_EVENTCALLBACK, minPeriod,
                                                                         &format.Format, nullptr));
            if (!initialized) {
                // A client whose initialization failed cannot be initialized again.
                client3.reset();
                if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.out()))) {
                    opened.set_value(Opening::StreamRefused);
                    return;
                }
            }
        }
        client3.reset();
        if (!initialized
            && FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                         AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
                                             | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                         0, 0, &format.Format, nullptr))) {
            opened.set_value(Opening::StreamRefused);
            return;
        }

        UINT32 bufferFrames = 0;
        Com<IAudioRenderClient> renderClient;
        LPWSTR id = nullptr;
        if (FAILED(client->SetEventHandle(ready)) || FAILED(client->GetBufferSize(&bufferFrames))
            || FAILED(client->GetService(__uuidof(IAudioRenderClient), renderClient.out()))
            || FAILED(device->GetId(&id))) {
            opened.set_value(Opening::StreamRefused);
            return;
        }
        DeviceWatch watch(*this, id);
        CoTaskMemFree(id);
        const bool watching = SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(&watch));

        DWORD taskIndex = 0;
        HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
        const bool started = SUCCEEDED(client->Start());
        opened.set_value(started ? Opening::Opened : Opening::StreamRefused);

        const int channels = format.Format.nChannels;
        std::vector<float> stereo(std::size_t(bufferFrames) * MixSource::Channels);
        bool running = started;
        const HANDLE events[2] = {m_control, ready};
        while (started) {
            const DWORD woken = WaitForMultipleObjects(running ? 2 : 1, events, FALSE, INFINITE);
            bool wanted;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                wanted = !m_paused;
            }
            if (!m_connected)
                break;
            if (wanted != running) {
                // Stopped, the engine stops asking and the thread sleeps; on
                // restarting, what was left in the buffer is dropped.
                const HRESULT done = running ? client->Stop() : client->Reset();
                if (FAILED(done) || (!running && FAILED(client->Start()))) {
                    m_connected = false;
                    break;
                }
                running = wanted;
                continue;
            }
            if (woken != WAIT_OBJECT_0 + 1)
                continue;
            UINT32 padding = 0;
            BYTE *data = nullptr;
            if (FAILED(client->GetCurrentPadding(&padding))) {
                m_connected = false; // AUDCLNT_E_DEVICE_INVALIDATED, or the engine has gone
                break;
            }
            const UINT32 frames = bufferFrames - padding;
            if (frames == 0)
                continue;
            if (FAILED(renderClient->GetBuffer(frames, &data))) {
                m_connected = false;
                break;
            }
            m_mixer.render(stereo.data(), int(frames));
            auto *out = reinterpret_cast<float *>(data);
            for (UINT32 f = 0; f < frames; ++f) {
                const float left = stereo[2 * f], right = stereo[2 * f + 1];
                if (channels == 1) {
                    *out++ = 0.5f * (left + right);
                    continue;
                }
                *out++ = left;
                *out++ = right;
                for (int c = 2; c < channels; ++c)
                    *out++ = 0.0f;
            }
            renderClient->ReleaseBuffer(frames, 0);
        }
        client->Stop();
        if (watching)
            enumerator->UnregisterEndpointNotificationCallback(&watch);
        if (task)
            AvRevertMmThreadCharacteristics(task);
    }();
    if (ready)
        CloseHandle(ready);
    if (SUCCEEDED(com))
        CoUninitialize();
}
