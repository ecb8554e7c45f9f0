/*
 * Maps the SPU's 16-bit register window onto machine.spu. Every write is first kept in a shadow
 * array. Even offsets then update decoded state: voice fields in the first 384 bytes, and global
 * values, key on/off and the sound RAM transfer port above them. Reads return decoded fields where
 * they exist and the shadow otherwise. keyOn and the mixer both load blocks through
 * enterVoiceBlock, which carries the ADPCM history from block to block.
 */
#include "spu/spu.h"

#include "cpu/machine.h"
#include "spu/adpcm.h"

namespace {

constexpr uint32_t AddressUnit = 8; // address registers count 8-byte units
constexpr uint32_t SoundRamByteMask = SoundRamSize - 1;
constexpr uint32_t SoundRamHalfMask = SoundRamSize - 2;
// Rounds an address down to the start of a 16-byte block inside sound RAM, so 0x1238 becomes
// 0x1230.
constexpr uint32_t BlockAddressMask = SoundRamSize - AdpcmBlockSize;
constexpr uint16_t SpustatMirroredBits = 0x3F;

Spu& spu() {
    return machine.spu;
}

void writeVoiceRegister(SpuVoice& v, uint32_t reg, uint16_t value) {
    switch (reg) {
    case SpuVoiceVolumeLeft: v.volume_left = value; break;
    case SpuVoiceVolumeRight: v.volume_right = value; break;
    case SpuVoicePitch: v.pitch = value; break;
    case SpuVoiceStartAddress: v.start_address = uint32_t{value} * AddressUnit; break;
    case SpuVoiceAdsr1: v.adsr1 = value; break;
    case SpuVoiceAdsr2: v.adsr2 = value; break;
    case SpuVoiceEnvelopeLevel: v.envelope_level = static_cast<int16_t>(value); break;
    case SpuVoiceRepeatAddress:
        v.repeat_address = uint32_t{value} * AddressUnit;
        // Locks the repeat address against the loop-start flags of later blocks; only keyOn
        // unlocks it.
        v.repeat_locked = true;
        break;
    default: break; // odd offsets: shadow only
    }
}

uint16_t readVoiceRegister(const SpuVoice& v, uint32_t reg) {
    switch (reg) {
    case SpuVoiceVolumeLeft: return v.volume_left;
    case SpuVoiceVolumeRight: return v.volume_right;
    case SpuVoicePitch: return v.pitch;
    case SpuVoiceStartAddress: return static_cast<uint16_t>(v.start_address / AddressUnit);
    case SpuVoiceAdsr1: return v.adsr1;
    case SpuVoiceAdsr2: return v.adsr2;
    // Negative levels read as 0, so writing 0x8000 stores -32,768 and reads back 0.
    case SpuVoiceEnvelopeLevel: return v.envelope_level < 0 ? 0 : uint16_t(v.envelope_level);
    case SpuVoiceRepeatAddress: return static_cast<uint16_t>(v.repeat_address / AddressUnit);
    default: return 0;
    }
}

void pushTransferFifo(uint16_t value) {
    Spu& s = spu();
    // Bit 0 is dropped, so the halfword starts on an even byte. The address moves by 2 and wraps
    // at 512 KiB, so a push at 0x7FFFE continues at 0.
    const uint32_t at = s.transfer_address & SoundRamHalfMask;
    s.sound_ram[at] = static_cast<uint8_t>(value);
    s.sound_ram[at + 1] = static_cast<uint8_t>(value >> 8);
    s.transfer_address = (s.transfer_address + 2) & SoundRamByteMask;
}

} // namespace

void enterVoiceBlock(SpuVoice& v, uint32_t address) {
    const uint8_t* block = spu().sound_ram + (address & BlockAddressMask);
    v.block_flags = block[1];
    // A loop-start flag makes this block the repeat address unless a register write has locked it.
    if ((v.block_flags & BlockLoopStart) && !v.repeat_locked)
        v.repeat_address = address & BlockAddressMask;
    // The history is read and updated, so prediction carries across blocks.
    decodeAdpcmBlock(block, v.history, v.samples);
}

void keyOn(uint32_t mask) {
    for (uint32_t n = 0; n < SpuVoiceCount; ++n) {
        if (!(mask & (1u << n))) continue;
        SpuVoice& v = spu().voices[n];
        v.current_address = v.start_address;
        v.pitch_counter = 0;
        // History is cleared so the first block decodes without prediction from the previous
        // sound.
        v.history[0] = v.history[1] = 0;
        v.envelope_level = 0;
        v.envelope_wait = 0;
        v.repeat_locked = false;
        v.envelope_phase = PhaseAttack;
        enterVoiceBlock(v, v.start_address);
        spu().endx &= ~(1u << n);
    }
}

// The level and wait stay, so the first release step comes when the current wait runs out.
void keyOff(uint32_t mask) {
    for (uint32_t n = 0; n < SpuVoiceCount; ++n) {
        SpuVoice& v = spu().voices[n];
        if ((mask & (1u << n)) && v.envelope_phase != PhaseOff) v.envelope_phase = PhaseRelease;
    }
}

void writeSpuRegister(uint32_t offset, uint16_t value) {
    Spu& s = spu();
    // Each write is kept here, odd offsets included: offset 0x1AB shares slot 0xD5 with 0x1AA.
    s.registers[(offset >> 1) % SpuRegisterCount] = value;
    if (offset & 1) return;
    if (offset < SpuVoiceRegistersEnd) {
        // Offset 0x26, for example, is voice 2, register 6 (start address).
        writeVoiceRegister(s.voices[offset / 16], offset % 16, value);
        return;
    }
    switch (offset) {
    case SpuMainVolumeLeft: s.main_volume_left = value; break;
    case SpuMainVolumeRight: s.main_volume_right = value; break;
    case SpuKeyOnLow: keyOn(value); break;
    // The high halves cover voices 16-23.
    case SpuKeyOnHigh: keyOn(uint32_t{value} << 16); break;
    case SpuKeyOffLow: keyOff(value); break;
    case SpuKeyOffHigh: keyOff(uint32_t{value} << 16); break;
    case SpuTransferAddress: s.transfer_address = uint32_t{value} * AddressUnit; break;
    case SpuTransferFifo: pushTransferFifo(value); break;
    case SpucntRegister: s.spucnt = value; break;
    case SpuCdVolumeLeft: s.cd_volume_left = static_cast<int16_t>(value); break;
    case SpuCdVolumeRight: s.cd_volume_right = static_cast<int16_t>(value); break;
    default: break; // everything else keeps the value without effect
    }
}

uint16_t readSpuRegister(uint32_t offset) {
    const Spu& s = spu();
    if (offset < SpuVoiceRegistersEnd) {
        if (offset & 1) return 0;
        return readVoiceRegister(s.voices[offset / 16], offset % 16);
    }
    switch (offset) {
    case SpuEndxLow: return static_cast<uint16_t>(s.endx);
    case SpuEndxHigh: return static_cast<uint16_t>(s.endx >> 16);
    // Reads return 8-byte units, so four FIFO pushes raise the value by one.
    case SpuTransferAddress: return static_cast<uint16_t>(s.transfer_address / AddressUnit);
    case SpucntRegister: return s.spucnt;
    case SpustatRegister: return s.spucnt & SpustatMirroredBits;
    // Registers without decoded state, main volume included, read back their last write.
    default: return s.registers[(offset >> 1) % SpuRegisterCount];
    }
}
