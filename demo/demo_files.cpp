// The demo disc's files in the layouts of demo_disc.h.
#include <algorithm>
#include <cstring>

#include "demo_disc.h"
#include "demo_media.h"

static_assert(sizeof(MovieSector) == MOVIE_SECTOR_HEADER);
static_assert(MOVIE_SECTOR_HEADER + MOVIE_SECTOR_PAYLOAD == 2048);
static_assert(MOVIE_DECODE_COMMAND == MdecDecodeCommand15Bit);

namespace {

constexpr uint32_t SectorBytes = 2048;
constexpr uint32_t PlayerSampleRate = 44'100; // the SPU's pitch 0x1000

bool isAudioSector(uint32_t k, uint32_t every) {
    return k % every == every - 1;
}

// A file whose sector k is audio when k % every == every - 1, data_sectors holding the data.
DiscFile interleavedFile(const char* name, std::vector<uint8_t> data_sectors,
                         const std::vector<XaAudioSector>& audio, uint32_t every) {
    DiscFile file{name, std::move(data_sectors)};
    file.audio = audio;
    // With every = 8 the runs are seven data sectors and then one audio sector, the same pattern
    // isAudioSector tests.
    file.data_run = every - 1;
    file.audio_run = 1;
    return file;
}

} // namespace

DiscFile makeMovieFile(const std::vector<std::vector<uint16_t>>& frame_streams,
                       const std::vector<XaAudioSector>& audio) {
    const uint32_t frames = static_cast<uint32_t>(frame_streams.size());
    std::vector<uint8_t> data;
    for (uint32_t f = 0; f < frames; ++f) {
        const std::vector<uint16_t>& stream = frame_streams[f];
        const size_t bytes = stream.size() * sizeof(uint16_t);
        // Rounded up, so a stream of MOVIE_SECTOR_PAYLOAD * 2 + 1 bytes takes 3 chunks.
        const auto chunks =
            static_cast<uint16_t>((bytes + MOVIE_SECTOR_PAYLOAD - 1) / MOVIE_SECTOR_PAYLOAD);
        uint16_t chunk = 0;
        // Sector positions count the audio sectors too, so each frame owns a fixed span of the
        // file and skips the audio places inside it.
        for (uint32_t k = MOVIE_SECTORS_PER_FRAME * f; k < MOVIE_SECTORS_PER_FRAME * (f + 1); ++k) {
            if (isAudioSector(k, MOVIE_AUDIO_EVERY)) continue;
            const size_t start = data.size();
            // The zeroed sector is added before the padding test, so a frame whose stream ran out
            // still fills all its data places with all-zero sectors.
            data.resize(start + SectorBytes, 0);
            if (chunk == chunks) continue; // padding
            const MovieSector header = {MOVIE_MAGIC,
                                        MOVIE_TYPE,
                                        chunk,
                                        chunks,
                                        f,
                                        static_cast<uint32_t>(bytes / 4),
                                        MOVIE_WIDTH,
                                        MOVIE_HEIGHT,
                                        MOVIE_FRAMES,
                                        {}};
            // The console and the build machine are both little-endian: records go in as they are.
            std::memcpy(data.data() + start, &header, sizeof header);
            // Only the last chunk copies less than a full payload: for bytes =
            // MOVIE_SECTOR_PAYLOAD + 100, chunk 1 copies 100 bytes and the rest of the sector
            // stays zero.
            const size_t offset = size_t{chunk} * MOVIE_SECTOR_PAYLOAD;
            std::memcpy(data.data() + start + MOVIE_SECTOR_HEADER,
                        reinterpret_cast<const uint8_t*>(stream.data()) + offset,
                        std::min<size_t>(MOVIE_SECTOR_PAYLOAD, bytes - offset));
            ++chunk;
        }
    }
    return interleavedFile(DEMO_MOVIE_NAME, std::move(data), audio, MOVIE_AUDIO_EVERY);
}

DiscFile makeMusicFile(const std::vector<XaAudioSector>& audio) {
    // One data sector more after the last audio sector: the loop's mark.
    const uint32_t sectors = static_cast<uint32_t>(audio.size()) * MUSIC_AUDIO_EVERY + 1;
    std::vector<uint8_t> data;
    for (uint32_t k = 0; k < sectors; ++k) {
        if (isAudioSector(k, MUSIC_AUDIO_EVERY)) continue;
        // Data sectors carry their position including the skipped audio places: 0 to 6, 8 to 14,
        // then 16 | MUSIC_LAST.
        const uint32_t number = k + 1 == sectors ? k | MUSIC_LAST : k;
        const size_t start = data.size();
        data.resize(start + SectorBytes, 0);
        std::memcpy(data.data() + start, &number, sizeof number);
    }
    return interleavedFile(DEMO_MUSIC_NAME, std::move(data), audio, MUSIC_AUDIO_EVERY);
}

DiscFile makeSoundBankFile(const std::vector<SoundEffect>& sounds) {
    SoundBank bank{};
    bank.count = SOUND_COUNT;
    // The header space is rounded up to a multiple of 16, so a 40-byte bank starts the first sound
    // at offset 48.
    std::vector<uint8_t> data((sizeof bank + 15) / 16 * 16, 0);
    for (size_t i = 0; i < SOUND_COUNT; ++i) {
        // The rate is scaled to 0x1000 at 44,100 Hz and rounded to nearest, so 22,050 Hz gives
        // 0x800.
        const uint32_t pitch = (sounds[i].rate * 0x1000 + PlayerSampleRate / 2) / PlayerSampleRate;
        // Offsets are taken before each insert, counted from the file's start including the
        // header.
        bank.sounds[i] = {static_cast<uint32_t>(data.size()),
                          static_cast<uint32_t>(sounds[i].adpcm.size()), pitch};
        data.insert(data.end(), sounds[i].adpcm.begin(), sounds[i].adpcm.end());
    }
    // The bank is written last, once every offset is known, into the zeroed space reserved at the
    // start.
    std::memcpy(data.data(), &bank, sizeof bank);
    return DiscFile{DEMO_SOUNDS_NAME, std::move(data)};
}
