#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A FastTracker 2 Extended Module (format 1.04) as the tune generator builds
// it, and its writer. Only what the tune uses: one sample per instrument,
// 8-bit samples, volume envelopes, linear frequency table.
namespace xm {

inline constexpr std::uint8_t kKeyOff = 97;

struct Cell {
    std::uint8_t note = 0;        // 1 = C-0 ... 96 = B-7, kKeyOff
    std::uint8_t instrument = 0;  // 1-based, 0 = none
    std::uint8_t volume = 0;      // volume column byte (0x10 + 0..64 sets volume)
    std::uint8_t effect = 0;
    std::uint8_t param = 0;

    bool Empty() const
    {
        return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0;
    }
};

class Pattern {
public:
    Pattern(int rows, int channels) : rows_(rows), channels_(channels), cells_(rows * channels) {}
    int Rows() const { return rows_; }
    int Channels() const { return channels_; }
    Cell& At(int row, int channel) { return cells_.at(row * channels_ + channel); }
    const Cell& At(int row, int channel) const { return cells_.at(row * channels_ + channel); }

private:
    int rows_;
    int channels_;
    std::vector<Cell> cells_;
};

struct Envelope {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> points;  // (tick, level 0..64)
    int sustain = -1;                                            // point index, -1 = none
};

struct Instrument {
    std::string name;
    std::vector<std::int8_t> sample;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;  // 0 = one-shot
    std::uint8_t volume = 64;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    Envelope envelope;  // no points = envelope off
    std::uint16_t fadeout = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoRate = 0;
};

struct Module {
    std::string name;
    std::string tracker;
    int channels = 8;
    int restart = 0;
    int speed = 6;
    int bpm = 125;
    std::vector<std::uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// The module's bytes exactly as FastTracker 2 would store them.
std::vector<std::uint8_t> Write(const Module& module);

}  // namespace xm
