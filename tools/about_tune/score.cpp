#include "score.h"

#include "instruments.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace tune {
namespace {

enum Channel {
    kLeadChannel,
    kEchoChannel,
    kBassChannel,
    kArpChannel,
    kPadChannel,
    kKickChannel,
    kSnareChannel,
    kHatChannel
};
constexpr int kChannels = 8;
constexpr int kRowsPerBar = 16;
constexpr int kBars = 4;
constexpr int kRows = kRowsPerBar * kBars;
constexpr int kEchoDelay = 3;  // rows: a dotted eighth behind the lead

struct Chord {
    int root;  // semitone above C
    bool minor;
};
constexpr Chord kC{0, false}, kAm{9, true}, kF{5, false}, kG{7, false};

// Note byte of a semitone in an octave: C-4 is 49 and sounds at 261 Hz with
// the instruments' transposition.
std::uint8_t Note(int semitone, int octave)
{
    return static_cast<std::uint8_t>(12 * octave + semitone + 1);
}

// "C5", "F#4", "Bb3".
std::uint8_t ParseNote(const std::string& name)
{
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw std::invalid_argument("bad note " + name);
    int semitone = kSemitones[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#')
        ++semitone, ++at;
    else if (name[at] == 'b')
        --semitone, ++at;
    return Note(semitone, std::stoi(name.substr(at)));
}

std::uint8_t Volume(int level)
{
    return static_cast<std::uint8_t>(0x10 + level);
}

// One melody line in eighth notes, eight tokens a bar: a note name, "-" to
// hold, "^" to release.
void PlaceMelody(xm::Pattern& pattern, int channel, std::uint8_t instrument, int delay,
                 const std::string& line)
{
    std::istringstream tokens(line);
    std::string token;
    for (int row = delay; tokens >> token; row += 2) {
        if (row >= pattern.Rows() || token == "-") continue;
        xm::Cell& cell = pattern.At(row, channel);
        if (token == "^") {
            cell.note = xm::kKeyOff;
        } else {
            cell.note = ParseNote(token);
            cell.instrument = instrument;
        }
    }
}

void PlaceMelodyWithEcho(xm::Pattern& pattern, const std::string& line)
{
    PlaceMelody(pattern, kLeadChannel, kLead, 0, line);
    PlaceMelody(pattern, kEchoChannel, kEcho, kEchoDelay, line);
}

// Chip-style chords: the root retriggered on each beat, spun through third
// and fifth by the arpeggio effect on every row; a soft pad holds the third.
void PlaceHarmony(xm::Pattern& pattern, int bar, Chord chord)
{
    const int first = bar * kRowsPerBar;
    const std::uint8_t spread = chord.minor ? 0x37 : 0x47;
    for (int row = first; row < first + kRowsPerBar; ++row) {
        xm::Cell& cell = pattern.At(row, kArpChannel);
        if ((row - first) % 4 == 0) {
            cell.note = Note(chord.root, 4);
            cell.instrument = kArp;
        }
        cell.effect = 0;  // arpeggio
        cell.param = spread;
    }
    xm::Cell& pad = pattern.At(first, kPadChannel);
    pad.note = Note((chord.root + (chord.minor ? 3 : 4)) % 12, 4);
    pad.instrument = kPad;
}

// Octave-jumping eighths, or one long root when the bass only sets the floor.
void PlaceBass(xm::Pattern& pattern, int bar, Chord chord, bool walking)
{
    const int first = bar * kRowsPerBar;
    for (int step = 0; step < 8; ++step) {
        if (!walking && step > 0) break;
        xm::Cell& cell = pattern.At(first + 2 * step, kBassChannel);
        cell.note = Note(chord.root, step % 2 == 0 ? 2 : 3);
        cell.instrument = kBass;
    }
}

void Hit(xm::Pattern& pattern, int row, int channel, std::uint8_t instrument, int level)
{
    xm::Cell& cell = pattern.At(row, channel);
    cell.note = Note(0, 4);
    cell.instrument = instrument;
    cell.volume = Volume(level);
}

// Kick on one and three, snare on two and four, hats on the eighths; the
// last bar may end in a snare run into the next pattern.
void PlaceDrums(xm::Pattern& pattern, int bar, bool fill)
{
    const int first = bar * kRowsPerBar;
    for (int step = 0; step < 8; ++step)
        Hit(pattern, first + 2 * step, kHatChannel, kHat, step % 2 == 0 ? 40 : 24);
    Hit(pattern, first, kKickChannel, kKick, 64);
    Hit(pattern, first + 8, kKickChannel, kKick, 64);
    Hit(pattern, first + 4, kSnareChannel, kSnare, 64);
    if (!fill) {
        Hit(pattern, first + 12, kSnareChannel, kSnare, 64);
        return;
    }
    Hit(pattern, first + 10, kKickChannel, kKick, 56);
    for (int row = 12; row < 16; ++row)
        Hit(pattern, first + row, kSnareChannel, kSnare, 40 + 6 * (row - 12));
}

xm::Pattern Intro()
{
    xm::Pattern pattern(kRows, kChannels);
    const Chord chords[kBars] = {kC, kAm, kF, kG};
    for (int bar = 0; bar < kBars; ++bar) {
        PlaceHarmony(pattern, bar, chords[bar]);
        PlaceBass(pattern, bar, chords[bar], bar >= 2);
    }
    for (int step = 0; step < 16; ++step)
        Hit(pattern, 2 * kRowsPerBar + 2 * step, kHatChannel, kHat, 16 + step);
    for (int row = kRows - 4; row < kRows; ++row)
        Hit(pattern, row, kSnareChannel, kSnare, 24 + 8 * (row - kRows + 4));
    return pattern;
}

xm::Pattern Verse(const Chord (&chords)[kBars], const std::string& melody)
{
    xm::Pattern pattern(kRows, kChannels);
    for (int bar = 0; bar < kBars; ++bar) {
        PlaceHarmony(pattern, bar, chords[bar]);
        PlaceBass(pattern, bar, chords[bar], true);
        PlaceDrums(pattern, bar, bar == kBars - 1);
    }
    PlaceMelodyWithEcho(pattern, melody);
    return pattern;
}

}  // namespace

xm::Module ComposeTune()
{
    const Chord home[kBars] = {kC, kAm, kF, kG};
    const Chord away[kBars] = {kAm, kF, kC, kG};

    xm::Module module;
    module.name = "DIPBench About";
    module.tracker = "DIPBench tune tool";
    module.channels = kChannels;
    module.speed = 6;
    module.bpm = 140;
    module.instruments = MakeInstruments();
    module.patterns.push_back(Intro());
    module.patterns.push_back(Verse(home,
                                    "E5 - G5 - A5 G5 E5 -   C5 - E5 - D5 C5 A4 -   "
                                    "A4 - C5 - F5 - E5 D5   D5 - - - B4 - G4 ^"));
    module.patterns.push_back(Verse(home,
                                    "E5 - G5 - A5 G5 E5 -   C5 - E5 - G5 - A5 -   "
                                    "C6 - A5 - F5 A5 G5 F5   G5 - - - - - ^ -"));
    module.patterns.push_back(Verse(away,
                                    "A5 - - G5 E5 - C5 -   F5 - - E5 C5 - A4 -   "
                                    "G5 - - E5 C6 - B5 A5   B5 - - - D6 - - -"));
    module.patterns.push_back(Verse(away,
                                    "A5 - C6 - B5 A5 E5 -   F5 - A5 - G5 F5 C5 -   "
                                    "E5 - G5 - C6 - E6 -   D6 - - - B5 - G5 ^"));
    // The intro plays once; the song then loops from the first verse.
    module.orders = {0, 1, 2, 3, 4};
    module.restart = 1;
    return module;
}

}  // namespace tune
