// Per-frame sample generation: envelopes, pitch, block advance, volumes and CD-XA audio.
#include <algorithm>

#include "cdrom/cdrom.h"
#include "cpu/machine.h"
#include "spu/adpcm.h"
#include "spu/spu.h"

namespace {

constexpr uint32_t SamplesPerFrame = 735; // 44,100 Hz / 60
constexpr uint32_t MaxPitch = 0x4000;
constexpr uint32_t PitchFractionBits = 12;
constexpr uint32_t PitchFractionMask = 0xFFF;
constexpr uint32_t LastSampleIndex = AdpcmBlockSamples - 1;
constexpr uint32_t BlockLength = AdpcmBlockSamples << PitchFractionBits; // 0x1C000
constexpr uint32_t SoundRamByteMask = SoundRamSize - 1;
constexpr uint32_t XaIndexMask = 0x0FFF'FFFF;
constexpr uint32_t RingPositionMask = OutputRingEntries - 1;

constexpr int32_t MaxLevel = 0x7FFF;
constexpr int32_t SlowExponentialAbove = 0x6000;
constexpr int32_t SustainLevelUnit = 0x800;

// One envelope phase's rate, step and mode, taken from adsr1/adsr2.
struct EnvelopeRate {
    uint32_t rate;
    int32_t step; // k
    bool exponential;
};

int32_t upShift(uint32_t rate) {
    return rate < 11 ? int32_t(11 - rate) : 0;
}
int32_t baseWait(uint32_t rate) {
    return rate > 11 ? int32_t{1} << (rate - 11) : 1;
}

// Increasing phases (attack, sustain up): the exponential mode slows to a quarter above 0x6000.
void stepUp(SpuVoice& v, EnvelopeRate r) {
    const int32_t level = v.envelope_level;
    const int32_t wait = baseWait(r.rate) * (r.exponential && level > SlowExponentialAbove ? 4 : 1);
    v.envelope_level = std::clamp(level + ((7 - r.step) << upShift(r.rate)), 0, MaxLevel);
    v.envelope_wait = wait - 1;
}

// Decreasing phases: the step is `unit` × 2^up, scaled by the level in the exponential mode.
void stepDown(SpuVoice& v, uint32_t rate, int32_t unit, bool exponential) {
    const int32_t level = v.envelope_level;
    int32_t step = unit * (int32_t{1} << upShift(rate));
    if (exponential) step = step * level / 32'768;
    v.envelope_level = std::clamp(level + step, 0, MaxLevel);
    v.envelope_wait = baseWait(rate) - 1;
}

EnvelopeRate attackRate(uint16_t adsr1) {
    return {uint32_t(adsr1 >> 10) & 0x1F, int32_t(adsr1 >> 8) & 3, (adsr1 & 0x8000) != 0};
}
EnvelopeRate sustainRate(uint16_t adsr2) {
    return {uint32_t(adsr2 >> 8) & 0x1F, int32_t(adsr2 >> 6) & 3, (adsr2 & 0x8000) != 0};
}

void takeEnvelopeStep(SpuVoice& v) {
    switch (v.envelope_phase) {
    case PhaseAttack: stepUp(v, attackRate(v.adsr1)); break;
    case PhaseDecay: stepDown(v, (v.adsr1 >> 4) & 0xF, -8, true); break;
    case PhaseSustain: {
        const EnvelopeRate r = sustainRate(v.adsr2);
        if (v.adsr2 & 0x4000)
            stepDown(v, r.rate, r.step - 8, r.exponential);
        else
            stepUp(v, r);
        break;
    }
    case PhaseRelease: stepDown(v, v.adsr2 & 0x1F, -8, (v.adsr2 & 0x20) != 0); break;
    default: break;
    }
}

// Steps (or waits) once, then makes the phase's exit test; returns the level for this sample.
int32_t updateEnvelope(SpuVoice& v) {
    if (v.envelope_wait != 0)
        --v.envelope_wait;
    else
        takeEnvelopeStep(v);
    const int32_t level = v.envelope_level;
    switch (v.envelope_phase) {
    case PhaseAttack:
        if (level > MaxLevel - 1) v.envelope_phase = PhaseDecay;
        break;
    case PhaseDecay:
        if (level <= ((v.adsr1 & 0xF) + 1) * SustainLevelUnit) v.envelope_phase = PhaseSustain;
        break;
    case PhaseRelease:
        if (level <= 0) v.envelope_phase = PhaseOff;
        break;
    default: break;
    }
    return level;
}

// Moves to the next block; returns false when an end block without repeat stops the voice.
bool advanceBlock(SpuVoice& v, uint32_t n) {
    v.pitch_counter -= BlockLength;
    uint32_t next = (v.current_address + AdpcmBlockSize) & SoundRamByteMask;
    if (v.block_flags & BlockEnd) {
        machine.spu.endx |= 1u << n;
        if (!(v.block_flags & BlockRepeat)) {
            v.envelope_phase = PhaseOff;
            v.envelope_level = 0;
            return false;
        }
        next = v.repeat_address;
    }
    v.current_address = next;
    enterVoiceBlock(v, next);
    return true;
}

struct Stereo {
    int32_t left;
    int32_t right;
};

void stepVoice(SpuVoice& v, uint32_t n, Stereo& out) {
    const uint32_t index = std::min(v.pitch_counter >> PitchFractionBits, LastSampleIndex);
    const int32_t frac = int32_t(v.pitch_counter & PitchFractionMask);
    const int32_t s0 = v.samples[index];
    const int32_t p = v.previous_sample;
    const int32_t level = updateEnvelope(v);
    const int32_t x = p + (s0 - p) * frac / 4'096;
    const int32_t e = x * level / 32'768;

    const uint32_t before = v.pitch_counter;
    v.pitch_counter += std::min<uint32_t>(v.pitch, MaxPitch);
    if ((before >> PitchFractionBits) != (v.pitch_counter >> PitchFractionBits))
        v.previous_sample = static_cast<int16_t>(s0);

    out.left += e * decodeVolume(v.volume_left) / 16'384;
    out.right += e * decodeVolume(v.volume_right) / 16'384;

    while (v.pitch_counter >= BlockLength)
        if (!advanceBlock(v, n)) return;
}

// The sum of 24 loud voices times a volume needs more than 32 bits before the division.
int32_t applyMainVolume(int32_t sum, uint16_t volume) {
    return static_cast<int32_t>(int64_t{sum} * decodeVolume(volume) / 16'384);
}

// One stereo frame of CD-XA audio, if the decoder has written one that is not yet taken.
void addCdAudio(Stereo& out) {
    Spu& s = machine.spu;
    if (s.xa_read == machine.xa_decoder.write_index) return;
    const int16_t* ring = machine.xa_ring.samples;
    const int32_t xl = ring[s.xa_read & (XaRingEntries - 1)];
    const int32_t xr = ring[(s.xa_read + 1) & (XaRingEntries - 1)];
    s.xa_read = (s.xa_read + 2) & XaIndexMask;
    out.left += xl * s.cd_volume_left / 32'768;
    out.right += xr * s.cd_volume_right / 32'768;
}

int16_t clampSample(int32_t s) {
    return static_cast<int16_t>(std::clamp(s, -32'768, 32'767));
}

} // namespace

void mixSamples(uint32_t count) {
    Spu& s = machine.spu;
    // The enable bit is read once: it holds for the whole batch of samples.
    const bool enabled = (s.spucnt & SpucntEnable) != 0;
    OutputRing& ring = s.output_ring;
    for (uint32_t k = 0; k < count; ++k) {
        Stereo out{0, 0};
        if (enabled) {
            for (uint32_t n = 0; n < SpuVoiceCount; ++n)
                if (s.voices[n].envelope_phase != PhaseOff) stepVoice(s.voices[n], n, out);
            out.left = applyMainVolume(out.left, s.main_volume_left);
            out.right = applyMainVolume(out.right, s.main_volume_right);
        }
        addCdAudio(out); // CD audio plays even with the SPU disabled, without the main volume
        ring.samples[ring.write_index & RingPositionMask] = clampSample(out.left);
        ring.samples[(ring.write_index + 1) & RingPositionMask] = clampSample(out.right);
        ring.write_index += 2;
    }
}

void mixFrame() {
    mixSamples(SamplesPerFrame);
}
