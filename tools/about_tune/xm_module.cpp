/*
 * Serialises a Module into the byte layout of an Extended Module file: the fixed header with its
 * order table, then each pattern, then each instrument with its one sample. All numbers go out
 * little-endian through Bytes, which also pads fixed-width text and blocks with zeros. Write calls
 * the pieces in file order. Each piece appends to the same buffer and throws when the module
 * breaks a format limit, so no partial file is returned.
 */
#include "xm_module.h"

#include <algorithm>
#include <stdexcept>

namespace xm {
namespace {

// After the 60 bytes of ID text, name, 0x1A, tracker name and version: the 4-byte size, eight
// 16-bit fields and 256 order bytes, 4 + 16 + 256 = 276.
constexpr std::uint32_t kHeaderSize = 276;  // counted from its own field at offset 60
// The instrument block is zero-padded to this size by PadTo, counted from its own size field.
constexpr std::uint32_t kInstrumentHeaderSize = 263;
constexpr std::uint32_t kSampleHeaderSize = 40;
constexpr std::size_t kEnvelopePoints = 12;

class Bytes {
public:
    void U8(unsigned value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void U16(unsigned value)
    {
        U8(value & 0xFF);
        U8((value >> 8) & 0xFF);
    }
    void U32(std::uint32_t value)
    {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    // Fixed-width text, padded with zero bytes; longer text is an error of
    // the generator, not something to truncate quietly.
    void Text(const std::string& text, std::size_t width)
    {
        if (text.size() > width) throw std::length_error("XM text too long: " + text);
        out_.insert(out_.end(), text.begin(), text.end());
        Zeros(width - text.size());
    }
    void Zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
    // Zero-fills until start + size bytes are reached; used after the fields of a fixed-size
    // block.
    void PadTo(std::size_t start, std::size_t size) { Zeros(start + size - out_.size()); }
    std::size_t Size() const { return out_.size(); }
    std::vector<std::uint8_t>& Data() { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

void WriteHeader(Bytes& out, const Module& module)
{
    // restart indexes orders and must not be 0: with orders {0, 1, 2, 3, 4} only 1 to 4 pass.
    if (module.restart <= 0 || module.restart >= static_cast<int>(module.orders.size()))
        throw std::invalid_argument("restart position must lie inside the order list");
    if (module.speed <= 0 || module.speed >= 32 || module.bpm < 32 || module.bpm > 255)
        throw std::invalid_argument("speed or BPM out of the format's range");
    out.Text("Extended Module: ", 17);
    out.Text(module.name, 20);
    out.U8(0x1A);
    out.Text(module.tracker, 20);
    out.U16(0x0104);
    out.U32(kHeaderSize);
    out.U16(static_cast<unsigned>(module.orders.size()));
    out.U16(static_cast<unsigned>(module.restart));
    out.U16(static_cast<unsigned>(module.channels));
    out.U16(static_cast<unsigned>(module.patterns.size()));
    out.U16(static_cast<unsigned>(module.instruments.size()));
    out.U16(1);  // linear frequency table
    out.U16(static_cast<unsigned>(module.speed));
    out.U16(static_cast<unsigned>(module.bpm));
    std::vector<std::uint8_t> orders = module.orders;
    // The order table is always 256 bytes; slots past the song are zero.
    orders.resize(256, 0);
    for (std::uint8_t order : orders) out.U8(order);
}

// Packed cells: a lead byte with bit 7 set says which of the five fields follow.
std::vector<std::uint8_t> PackPattern(const Pattern& pattern)
{
    std::vector<std::uint8_t> packed;
    for (int row = 0; row < pattern.Rows(); ++row) {
        for (int channel = 0; channel < pattern.Channels(); ++channel) {
            const Cell& cell = pattern.At(row, channel);
            const std::uint8_t fields[] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                           cell.param};
            // The lead byte always has bit 7 set; bits 0 to 4 mark note, instrument, volume,
            // effect and param. A cell with only note 49 and instrument 3 packs as 0x83, 49, 3,
            // and an empty cell as 0x80 alone.
            std::uint8_t lead = 0x80;
            for (int i = 0; i < 5; ++i)
                if (fields[i] != 0) lead |= static_cast<std::uint8_t>(1 << i);
            packed.push_back(lead);
            for (int i = 0; i < 5; ++i)
                if (fields[i] != 0) packed.push_back(fields[i]);
        }
    }
    return packed;
}

void WritePattern(Bytes& out, const Pattern& pattern)
{
    const std::vector<std::uint8_t> packed = PackPattern(pattern);
    // 9 is this 4-byte length plus packing type, row count and packed size (1 + 2 + 2).
    out.U32(9);  // pattern header length
    out.U8(0);   // packing type
    out.U16(static_cast<unsigned>(pattern.Rows()));
    out.U16(static_cast<unsigned>(packed.size()));
    for (std::uint8_t byte : packed) out.U8(byte);
}

void WriteEnvelope(Bytes& out, const Envelope& envelope)
{
    if (envelope.points.size() > kEnvelopePoints) throw std::length_error("too many envelope points");
    for (const auto& [tick, level] : envelope.points) {
        out.U16(tick);
        out.U16(level);
    }
    // Each unused point takes 4 zero bytes, so every envelope fills 12 × 4 = 48 bytes.
    out.Zeros((kEnvelopePoints - envelope.points.size()) * 4);
}

void WriteInstrument(Bytes& out, const Instrument& instrument)
{
    const std::size_t start = out.Size();
    out.U32(kInstrumentHeaderSize);
    out.Text(instrument.name, 22);
    out.U8(0);
    out.U16(1);  // samples
    out.U32(kSampleHeaderSize);
    // One keymap byte for each of the 96 notes.
    out.Zeros(96);  // every key plays sample 0
    WriteEnvelope(out, instrument.envelope);
    // The panning envelope is written empty.
    WriteEnvelope(out, {});
    const Envelope& envelope = instrument.envelope;
    out.U8(static_cast<unsigned>(envelope.points.size()));
    out.U8(0);
    // A negative sustain means none; 0 is written here and the sustain flag below stays clear.
    out.U8(envelope.sustain < 0 ? 0 : static_cast<unsigned>(envelope.sustain));
    out.U8(0);
    out.U8(0);
    out.Zeros(3);  // panning sustain and loop
    // Bit 0 turns the volume envelope on when it has points, bit 1 its sustain: a pluck envelope
    // with sustain 2 gives 3.
    out.U8((envelope.points.empty() ? 0 : 1) | (envelope.sustain < 0 ? 0 : 2));
    out.U8(0);  // panning envelope off
    out.U8(0);  // sine vibrato
    out.U8(instrument.vibratoSweep);
    out.U8(instrument.vibratoDepth);
    out.U8(instrument.vibratoRate);
    out.U16(instrument.fadeout);
    // Fills the rest of the 263-byte header, counted from the size field at start.
    out.PadTo(start, kInstrumentHeaderSize);

    // Lengths and loop points count bytes; 8-bit samples make them equal.
    out.U32(static_cast<std::uint32_t>(instrument.sample.size()));
    out.U32(instrument.loopStart);
    out.U32(instrument.loopLength);
    out.U8(instrument.volume);
    out.U8(0);                                  // finetune
    // Bit 0 sets a forward loop; the cleared bit 4 marks 8-bit data.
    out.U8(instrument.loopLength > 0 ? 1 : 0);  // forward loop, 8-bit
    out.U8(instrument.panning);
    out.U8(static_cast<std::uint8_t>(instrument.relativeNote));
    out.U8(0);
    out.Text(instrument.name, 22);

    // Sample data are stored as differences from the previous sample.
    std::int8_t previous = 0;
    for (std::int8_t value : instrument.sample) {
        // Samples 10, 30, -20 go out as 10, 20, -50. The difference is an int, and the cast wraps
        // it to a byte, so -50 becomes 0xCE.
        out.U8(static_cast<std::uint8_t>(value - previous));
        previous = value;
    }
}

}  // namespace

std::vector<std::uint8_t> Write(const Module& module)
{
    Bytes out;
    WriteHeader(out, module);
    for (const Pattern& pattern : module.patterns) WritePattern(out, pattern);
    for (const Instrument& instrument : module.instruments) WriteInstrument(out, instrument);
    // Moving from the Data reference hands the buffer to the caller without a copy.
    return std::move(out.Data());
}

}  // namespace xm
