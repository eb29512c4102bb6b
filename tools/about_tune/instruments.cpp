#include "instruments.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace tune {
namespace {

// One waveform cycle of 64 samples: at the format's 8363 Hz for C-4 that
// would sound an octave low, so the voices carry a relative note of +12.
constexpr int kCycle = 64;
constexpr std::int8_t kVoiceTranspose = 12;
// The drums are synthesized at four times 8363 Hz and played at C-4, two
// octaves up, so noise keeps its brightness.
constexpr double kDrumRate = 8363.0 * 4;
constexpr std::int8_t kDrumTranspose = 24;

std::int8_t Clip(double value)
{
    return static_cast<std::int8_t>(std::lround(std::fmax(-127.0, std::fmin(127.0, value * 127.0))));
}

std::vector<std::int8_t> Pulse(double duty, double amplitude)
{
    std::vector<std::int8_t> cycle(kCycle);
    for (int i = 0; i < kCycle; ++i) cycle[i] = Clip(i < duty * kCycle ? amplitude : -amplitude);
    return cycle;
}

std::vector<std::int8_t> Triangle(double amplitude)
{
    std::vector<std::int8_t> cycle(kCycle);
    for (int i = 0; i < kCycle; ++i) {
        const double phase = static_cast<double>(i) / kCycle;
        cycle[i] = Clip(amplitude * (phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase));
    }
    return cycle;
}

// A fixed-seed generator so that the module comes out byte for byte the same
// on every build.
class Noise {
public:
    double Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

std::vector<std::int8_t> Kick()
{
    std::vector<std::int8_t> out(static_cast<std::size_t>(kDrumRate * 0.22));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = i / kDrumRate;
        const double frequency = 45 + 115 * std::exp(-t * 30);
        phase += 2 * std::numbers::pi * frequency / kDrumRate;
        out[i] = Clip(std::sin(phase) * std::exp(-t * 11));
    }
    return out;
}

std::vector<std::int8_t> Snare()
{
    Noise noise;
    std::vector<std::int8_t> out(static_cast<std::size_t>(kDrumRate * 0.18));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = i / kDrumRate;
        const double body = std::sin(2 * std::numbers::pi * 185 * t) * std::exp(-t * 30);
        out[i] = Clip(0.45 * body + 0.6 * noise.Next() * std::exp(-t * 16));
    }
    return out;
}

std::vector<std::int8_t> Hat()
{
    Noise noise;
    std::vector<std::int8_t> out(static_cast<std::size_t>(kDrumRate * 0.05));
    double previous = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = i / kDrumRate;
        // The difference of successive noise values keeps only the hiss.
        const double white = noise.Next();
        out[i] = Clip(0.5 * (white - previous) * std::exp(-t * 70));
        previous = white;
    }
    return out;
}

xm::Instrument Voice(const char* name, std::vector<std::int8_t> cycle, std::uint8_t volume,
                     std::uint8_t panning, xm::Envelope envelope, std::uint16_t fadeout)
{
    xm::Instrument instrument;
    instrument.name = name;
    instrument.sample = std::move(cycle);
    instrument.loopLength = kCycle;
    instrument.volume = volume;
    instrument.panning = panning;
    instrument.relativeNote = kVoiceTranspose;
    instrument.envelope = std::move(envelope);
    instrument.fadeout = fadeout;
    return instrument;
}

xm::Instrument Drum(const char* name, std::vector<std::int8_t> sample, std::uint8_t volume,
                    std::uint8_t panning)
{
    xm::Instrument instrument;
    instrument.name = name;
    instrument.sample = std::move(sample);
    instrument.volume = volume;
    instrument.panning = panning;
    instrument.relativeNote = kDrumTranspose;
    return instrument;
}

}  // namespace

std::vector<xm::Instrument> MakeInstruments()
{
    // Envelope ticks run at the song's speed of 6 ticks a row.
    const xm::Envelope pluck{{{0, 64}, {6, 46}, {30, 36}, {70, 0}}, 2};
    xm::Instrument lead = Voice("lead pulse", Pulse(0.25, 0.8), 48, 96, pluck, 1024);
    lead.vibratoSweep = 40;
    lead.vibratoDepth = 3;
    lead.vibratoRate = 6;
    xm::Instrument echo = lead;
    echo.name = "lead echo";
    echo.volume = 18;
    echo.panning = 184;

    return {
        lead,
        echo,
        Voice("bass triangle", Triangle(1.0), 60, 128, {{{0, 64}, {8, 52}, {24, 0}}, 1}, 2048),
        Voice("arp pulse", Pulse(0.5, 0.6), 28, 72, {{{0, 64}, {10, 28}, {40, 14}}, 2}, 1024),
        Voice("pad triangle", Triangle(0.9), 30, 176, {{{0, 0}, {30, 52}, {60, 40}, {120, 0}}, 2}, 512),
        Drum("kick", Kick(), 64, 128),
        Drum("snare", Snare(), 44, 140),
        Drum("hat", Hat(), 30, 170),
    };
}

}  // namespace tune
