#include "platform/module_player.h"

#include <SDL.h>
#include <xmp.h>

#include <cstring>

namespace platform {
namespace {

constexpr int kRate = 48000;
// 512 frames at 48 kHz: a stop waits for at most about one buffer (~11 ms)
// plus the device's own latency.
constexpr Uint16 kBufferFrames = 512;

// What one playback holds, released in reverse order by Release(). Lives for
// the whole run so that an exit with the dialog still open stops the thread
// before the process tears down the libraries under it.
class Playback {
public:
    ~Playback() { Release(); }

    void* Start(const void* source, std::uint32_t size)
    {
        context_ = xmp_create_context();
        if (context_ == nullptr) return Fail();
        // libxmp copies what it needs while loading, so the caller's block
        // only has to live for this call.
        if (xmp_load_module_from_memory(context_, source, static_cast<long>(size)) != 0) return Fail();
        loaded_ = true;
        if (xmp_start_player(context_, kRate, 0) != 0) return Fail();
        started_ = true;

        // SDL would otherwise install its own SIGINT/SIGTERM handlers while
        // the audio subsystem is up and swallow Ctrl+C of the whole program.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail();
        audioUp_ = true;

        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kBufferFrames;
        want.callback = &Playback::Fill;
        want.userdata = context_;
        // No allowed changes: SDL converts for the device if it must, so the
        // callback always renders exactly what libxmp was started with.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device_ == 0) return Fail();
        SDL_PauseAudioDevice(device_, 0);
        return &device_;
    }

    void Release()
    {
        if (device_ != 0) {
            // Pausing, then closing, joins SDL's audio thread; the callback
            // takes no lock of ours, so this cannot deadlock against it.
            // Behind PulseAudio's null sink (a desktop without a sound card)
            // the sink takes about two seconds of sound at once and SDL's
            // thread sleeps until that has drained, so a stop in the first two
            // seconds waits out the rest of them (measured 0.5-1.8 s, through
            // SDL's pulseaudio and alsa drivers alike; PULSE_LATENCY_MSEC does
            // not help). The stop stays synchronous regardless: nothing may
            // outlive the dialog, and there is no sound to cut short there.
            SDL_PauseAudioDevice(device_, 1);
            SDL_CloseAudioDevice(device_);
            // SDL hands the same id out again later: never keep a stale one.
            device_ = 0;
        }
        if (audioUp_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioUp_ = false;
        }
        if (context_ != nullptr) {
            if (started_) xmp_end_player(context_);
            if (loaded_) xmp_release_module(context_);
            xmp_free_context(context_);
        }
        context_ = nullptr;
        started_ = loaded_ = false;
    }

private:
    void* Fail()
    {
        Release();
        return nullptr;
    }

    // Runs on SDL's audio thread.
    static void SDLCALL Fill(void* userdata, Uint8* stream, int length)
    {
        // With loop count 0 libxmp never ends the song; should it refuse a
        // buffer anyway it leaves it untouched, and SDL does not clear it.
        if (xmp_play_buffer(static_cast<xmp_context>(userdata), stream, length, 0) != 0)
            std::memset(stream, 0, static_cast<std::size_t>(length));
    }

    xmp_context context_ = nullptr;
    bool loaded_ = false;
    bool started_ = false;
    bool audioUp_ = false;
    SDL_AudioDeviceID device_ = 0;
};

Playback& ThePlayback()
{
    static Playback playback;
    return playback;
}

}  // namespace

void* PlayModule(const void* source, std::uint32_t parameter, std::uint32_t flags)
{
    StopModule();
    if (source == nullptr || flags != kXmMemory || parameter == 0) return nullptr;
    return ThePlayback().Start(source, parameter);
}

void StopModule()
{
    ThePlayback().Release();
}

}  // namespace platform
