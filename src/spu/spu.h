#pragma once
#include <cstdint>

// The mixed output at 44,100 Hz, interleaved stereo. Both indexes count entries and are
// never masked when stored; an entry's position is index AND 0x3FFF. The mixer owns the
// write index, the audio output the read index.
constexpr uint32_t OutputRingEntries = 16'384;
struct OutputRing {
    int16_t samples[OutputRingEntries] = {};
    uint32_t write_index = 0;
    uint32_t read_index = 0;
};

constexpr uint32_t SpuVoiceCount = 24;
constexpr uint32_t SoundRamSize = 512 * 1024;
constexpr uint32_t SpuRegisterCount = 512;
constexpr uint16_t SpuResetVolume = 0x3FFF;

// Envelope phases.
constexpr uint8_t PhaseOff = 0;
constexpr uint8_t PhaseAttack = 1;
constexpr uint8_t PhaseDecay = 2;
constexpr uint8_t PhaseSustain = 3;
constexpr uint8_t PhaseRelease = 4;

// Flags byte (byte 1) of an ADPCM block.
constexpr uint8_t BlockEnd = 1u << 0;
constexpr uint8_t BlockRepeat = 1u << 1;
constexpr uint8_t BlockLoopStart = 1u << 2;

constexpr uint16_t SpucntEnable = 1u << 15;

struct SpuVoice {
    uint32_t start_address = 0;
    uint32_t repeat_address = 0;
    uint32_t current_address = 0;
    // Bits 12 and up: sample index in the block; bits 0-11: fraction.
    uint32_t pitch_counter = 0;
    int32_t history[2] = {}; // last decoded sample, the one before
    int32_t envelope_level = 0;
    int32_t envelope_wait = 0;
    uint16_t volume_left = 0;
    uint16_t volume_right = 0;
    uint16_t pitch = 0;
    uint16_t adsr1 = 0;
    uint16_t adsr2 = 0;
    int16_t samples[28] = {};
    int16_t previous_sample = 0;
    bool repeat_locked = false;
    uint8_t envelope_phase = PhaseOff;
    uint8_t block_flags = 0;
};

struct Spu {
    SpuVoice voices[SpuVoiceCount];
    uint32_t transfer_address = 0;
    uint32_t endx = 0;
    // Read index into XaRing, modulo 2^28; the write index lives in the XA decoder.
    uint32_t xa_read = 0;
    // Every register's last written value; reads of most registers return it.
    uint16_t registers[SpuRegisterCount] = {};
    uint16_t main_volume_left = SpuResetVolume;
    uint16_t main_volume_right = SpuResetVolume;
    int16_t cd_volume_left = SpuResetVolume;
    int16_t cd_volume_right = SpuResetVolume;
    uint16_t spucnt = 0;
    OutputRing output_ring;
    uint8_t sound_ram[SoundRamSize] = {};
};

constexpr uint32_t SpuBase = 0x1F801C00;
constexpr uint32_t SpuEnd = 0x1F801FFF;

// Register offsets from SpuBase. Voice n owns offsets 16n to 16n + 15.
constexpr uint32_t SpuVoiceRegistersEnd = SpuVoiceCount * 16;
constexpr uint32_t spuVoiceRegister(uint32_t n, uint32_t reg) {
    return 16 * n + reg;
}

constexpr uint32_t SpuVoiceVolumeLeft = 0x0;
constexpr uint32_t SpuVoiceVolumeRight = 0x2;
constexpr uint32_t SpuVoicePitch = 0x4;
constexpr uint32_t SpuVoiceStartAddress = 0x6;
constexpr uint32_t SpuVoiceAdsr1 = 0x8;
constexpr uint32_t SpuVoiceAdsr2 = 0xA;
constexpr uint32_t SpuVoiceEnvelopeLevel = 0xC;
constexpr uint32_t SpuVoiceRepeatAddress = 0xE;

constexpr uint32_t SpuMainVolumeLeft = 0x180;
constexpr uint32_t SpuMainVolumeRight = 0x182;
constexpr uint32_t SpuKeyOnLow = 0x188;
constexpr uint32_t SpuKeyOnHigh = 0x18A;
constexpr uint32_t SpuKeyOffLow = 0x18C;
constexpr uint32_t SpuKeyOffHigh = 0x18E;
constexpr uint32_t SpuEndxLow = 0x19C;
constexpr uint32_t SpuEndxHigh = 0x19E;
constexpr uint32_t SpuTransferAddress = 0x1A6;
constexpr uint32_t SpuTransferFifo = 0x1A8;
constexpr uint32_t SpucntRegister = 0x1AA;
constexpr uint32_t SpustatRegister = 0x1AE;
constexpr uint32_t SpuCdVolumeLeft = 0x1B0;
constexpr uint32_t SpuCdVolumeRight = 0x1B2;

// 16-bit registers at offsets 0x000-0x3FF from 0x1F801C00.
uint16_t readSpuRegister(uint32_t offset);
void writeSpuRegister(uint32_t offset, uint16_t value);
// 24-bit voice masks, bit n = voice n.
void keyOn(uint32_t mask);
void keyOff(uint32_t mask);
// Makes the block at `address` the voice's current one: flags, loop start, decoded samples.
void enterVoiceBlock(SpuVoice& voice, uint32_t address);

// A voice or main volume register: bits 0-14 as a signed 15-bit number, or 0x3FFF while
// bit 15 (a sweep, which is not modelled) is set.
inline int32_t decodeVolume(uint16_t value) {
    if (value & 0x8000) return 0x3FFF;
    return static_cast<int16_t>(value << 1) >> 1;
}

// One video frame of sound: 735 stereo samples appended to the output ring.
void mixFrame();
// `count` output samples, SPUCNT read once for all of them; mixFrame is mixSamples(735).
void mixSamples(uint32_t count);
