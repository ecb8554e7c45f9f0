/*
 * Copies waiting SPU output-ring entries, up to the transfer limit, into the caller's array, then
 * advances the ring's read index past them.
 */
#include "host/audio_ring.h"

#include "cpu/machine.h"

uint32_t takeOutputSamples(int16_t (&out)[AudioTransferEntries]) {
    OutputRing& ring = machine.spu.output_ring;
    uint32_t count = 0;
    while (ring.read_index + count != ring.write_index && count < AudioTransferEntries) {
        // The indices run unmasked; only the slot lookup is masked.
        out[count] = ring.samples[(ring.read_index + count) & (OutputRingEntries - 1)];
        ++count;
    }
    ring.read_index += count;
    return count;
}
