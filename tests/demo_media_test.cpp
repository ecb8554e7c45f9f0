#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cdrom/cdrom.h"
#include "demo_disc.h"
#include "demo_media.h"
#include "disc_builder.h"

namespace {

constexpr uint32_t UserData = 24;
constexpr uint8_t SubmodeAudio = 0x04;
constexpr size_t RootRecordsSkipped = 68; // "." and ".."

uint32_t little32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24;
}

// Frame f's stream: `halfwords` values that tell the frame and the place apart.
std::vector<uint16_t> numberedStream(uint32_t frame, size_t halfwords) {
    std::vector<uint16_t> stream(halfwords);
    for (size_t i = 0; i < halfwords; ++i)
        stream[i] = static_cast<uint16_t>(frame << 13 | (i * 7 & 0x1FFF));
    return stream;
}

// The movie file as the drive reads it from the disc: every frame's chunks first in its own
// ten sectors, in order, with the header filled in; the data sectors left over all zero;
// the audio sectors, in order, wherever k % 8 == 7. Frame 3 (sectors 30-39) holds two audio
// sectors and so only eight data sectors, which its largest stream fills.
TEST(DemoMovieFile, FramesKeepToTheirSectorsAndAudioTakesEveryEighth) {
    const std::vector<std::vector<uint16_t>> streams = {
        numberedStream(0, 64),
        numberedStream(1, 1'024), // two chunks, the second partly filled
        numberedStream(2, 64),
        numberedStream(3, MOVIE_MAX_CHUNKS * MOVIE_SECTOR_PAYLOAD / 2),
    };
    std::vector<XaAudioSector> audio(5);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i].channel_number = MOVIE_XA_CHANNEL;
        audio[i].sound_groups = {static_cast<uint8_t>(0xA0 + i)};
    }
    DiscContents contents;
    contents.files = {makeMovieFile(streams, audio)};
    const std::vector<uint8_t> image = buildDiscImage(contents);
    const uint8_t* record =
        image.data() + DiscRootDirectoryLba * RawSectorSize + UserData + RootRecordsSkipped;
    const uint32_t extent = little32(record + 2);
    ASSERT_EQ(little32(record + 10), 40u * 2048) << "ten sectors a frame";

    uint32_t audio_seen = 0;
    for (uint32_t k = 0; k < 40; ++k) {
        const uint8_t* raw = image.data() + size_t{extent + k} * RawSectorSize;
        const uint8_t* data = raw + UserData;
        if (k % MOVIE_AUDIO_EVERY == 7) {
            ASSERT_TRUE(raw[18] & SubmodeAudio) << "sector " << k;
            EXPECT_EQ(raw[16], MOVIE_XA_FILE) << "sector " << k;
            EXPECT_EQ(raw[17], MOVIE_XA_CHANNEL) << "sector " << k;
            EXPECT_EQ(data[0], 0xA0 + audio_seen++) << "sector " << k;
            continue;
        }
        ASSERT_FALSE(raw[18] & SubmodeAudio) << "sector " << k;
        const uint32_t frame = k / MOVIE_SECTORS_PER_FRAME;
        uint32_t chunk = 0; // data sectors of the frame before this one
        for (uint32_t j = frame * MOVIE_SECTORS_PER_FRAME; j < k; ++j)
            chunk += j % MOVIE_AUDIO_EVERY != 7;
        const std::vector<uint16_t>& stream = streams[frame];
        const size_t bytes = stream.size() * 2;
        const uint32_t chunks = (bytes + MOVIE_SECTOR_PAYLOAD - 1) / MOVIE_SECTOR_PAYLOAD;
        std::vector<uint8_t> expected(2048, 0);
        if (chunk < chunks) {
            // The header as the program reads it, field by field, little-endian.
            const std::pair<size_t, uint32_t> fields16[] = {{0, MOVIE_MAGIC},  {2, MOVIE_TYPE},
                                                            {4, chunk},        {6, chunks},
                                                            {16, MOVIE_WIDTH}, {18, MOVIE_HEIGHT}};
            const std::pair<size_t, uint32_t> fields32[] = {
                {8, frame}, {12, static_cast<uint32_t>(bytes / 4)}, {20, MOVIE_FRAMES}};
            for (auto [at, value] : fields16)
                for (size_t i = 0; i < 2; ++i)
                    expected[at + i] = static_cast<uint8_t>(value >> 8 * i);
            for (auto [at, value] : fields32)
                for (size_t i = 0; i < 4; ++i)
                    expected[at + i] = static_cast<uint8_t>(value >> 8 * i);
            const size_t offset = size_t{chunk} * MOVIE_SECTOR_PAYLOAD;
            std::memcpy(expected.data() + MOVIE_SECTOR_HEADER,
                        reinterpret_cast<const uint8_t*>(stream.data()) + offset,
                        std::min<size_t>(MOVIE_SECTOR_PAYLOAD, bytes - offset));
        }
        EXPECT_EQ(std::vector<uint8_t>(data, data + 2048), expected)
            << "sector " << k << ": frame " << frame << " chunk " << chunk << " of " << chunks;
    }
    EXPECT_EQ(audio_seen, 5u);
}

} // namespace
