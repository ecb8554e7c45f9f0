/*
 * Checks the output ring between the mixer and the host: produce fills entries with their own
 * write index, and takeOutputSamples must hand them over in order, at most 8192 per call, across a
 * 32-bit index wrap.
 */
#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "disc/boot.h"
#include "host/audio_ring.h"

namespace {

int16_t transfer[AudioTransferEntries];

// The mixer's side: n entries whose values are their own indexes.
void produce(uint32_t n) {
    OutputRing& ring = machine.spu.output_ring;
    // The slot is the index masked by OutputRingEntries - 1, so that size must be a power of two;
    // the stored value is the index cut to 16 bits.
    for (uint32_t i = 0; i < n; ++i, ++ring.write_index)
        ring.samples[ring.write_index & (OutputRingEntries - 1)] =
            static_cast<int16_t>(ring.write_index);
}

class AudioRingTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

TEST_F(AudioRingTest, TakesWhatWasProducedInOrder) {
    EXPECT_EQ(takeOutputSamples(transfer), 0u);
    produce(1470);
    ASSERT_EQ(takeOutputSamples(transfer), 1470u);
    EXPECT_EQ(transfer[0], 0);
    EXPECT_EQ(transfer[1469], 1469);
    EXPECT_EQ(machine.spu.output_ring.read_index, 1470u);
    EXPECT_EQ(takeOutputSamples(transfer), 0u);
}

TEST_F(AudioRingTest, AtMost8192EntriesPerCall) {
    produce(10'000);
    EXPECT_EQ(takeOutputSamples(transfer), 8192u);
    EXPECT_EQ(takeOutputSamples(transfer), 10'000u - 8192u);
    EXPECT_EQ(transfer[0], 8192);
}

TEST_F(AudioRingTest, IndexesWrapAtThirtyTwoBits) {
    OutputRing& ring = machine.spu.output_ring;
    // Sixteen below 2^32: after 32 entries both indexes read 0x10.
    ring.read_index = ring.write_index = 0xFFFFFFF0u;
    produce(0x20);
    EXPECT_EQ(takeOutputSamples(transfer), 0x20u);
    EXPECT_EQ(ring.read_index, 0x10u);
    EXPECT_EQ(transfer[0x10], 0); // entry 0x100000000 is entry 0
}

} // namespace
