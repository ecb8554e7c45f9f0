/*
 * Checks the raw bytes that the disc builder writes: the sync, header and subheader of XA audio
 * sectors, the coding and submode bytes that follow a sector's settings, the byte layout of a
 * sound group, the order in which a file's data and audio sectors take turns, and where files,
 * directories and path-table entries land in an image from buildDiscImage. The image tests find
 * records by their layout: length byte at 0, little-endian extent at 2, size at 10, flags at 25,
 * name length at 32 and name at 33. They check raw sectors at LBA × RawSectorSize.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "disc_builder.h"

namespace {

// This is 12 sync bytes, the 4-byte header and the 8-byte subheader, which is the layout the test
// below checks.
constexpr uint32_t UserData = 24; // raw offset of the user data and of the sound groups

// The product is taken in 64 bits so a large LBA cannot wrap the offset.
const uint8_t* sectorAt(const std::vector<uint8_t>& image, uint32_t lba) {
    return image.data() + uint64_t{lba} * RawSectorSize;
}

// The top byte is widened to uint32_t before the 24-bit shift, because a promoted int would
// overflow when that byte's high bit is set.
uint32_t little32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24;
}

// A sound-group payload whose every byte tells the sector (seed) and its offset apart.
std::vector<uint8_t> numberedGroups(uint8_t seed) {
    std::vector<uint8_t> groups(XaSoundGroupsPerSector * XaSoundGroupSize);
    // The i * 7 term repeats every 256 bytes, so i / 256 shifts each later block and keeps the
    // blocks from matching one another.
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i] = static_cast<uint8_t>(seed * 31 + i * 7 + i / 256);
    return groups;
}

TEST(XaAudioSector, HeaderSubheaderAndSoundGroupsSitWhereTheDriveReadsThem) {
    XaAudioSector sector;
    sector.file_number = 3;
    sector.channel_number = 5;
    sector.sound_groups = numberedGroups(9);
    std::vector<uint8_t> raw(RawSectorSize, 0xEE);
    // The header's minute, second and frame come out in BCD, which is why 74 frames is written as
    // 0x74.
    putXaAudioSector(raw.data(), 4'649, sector); // 4,799 sectors from 00:00:00: 01:03:74

    const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(std::memcmp(raw.data(), sync, 12), 0);
    // The header is MSF and mode 2, then the subheader (file 3, channel 5, submode 0x64, coding
    // 0x01) twice. An untouched sector codes as 0x01, the same as the stereo case in the next
    // test.
    const uint8_t head[12] = {0x01, 0x03, 0x74, 2, 3, 5, 0x64, 0x01, 3, 5, 0x64, 0x01};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(raw[12 + i], head[i]) << "header/subheader byte " << 12 + i;
    for (uint32_t g = 0; g < XaSoundGroupsPerSector; ++g)
        EXPECT_EQ(std::memcmp(&raw[UserData + g * XaSoundGroupSize],
                              &sector.sound_groups[g * XaSoundGroupSize], XaSoundGroupSize),
                  0)
            << "sound group " << g;
    // The buffer started as 0xEE, so this shows that putXaAudioSector writes zeros over the rest
    // of the sector as well.
    for (uint32_t i = UserData + XaSoundGroupsPerSector * XaSoundGroupSize; i < RawSectorSize; ++i)
        ASSERT_EQ(raw[i], 0) << "byte " << i << " after the sound groups";
}

TEST(XaAudioSector, CodingAndSubmodeFollowTheSectorsSettings) {
    struct Case {
        const char* name;
        bool stereo, half_rate, eight_bit, last_of_file;
        uint8_t submode, coding;
    };
    // Coding bits are 0x01 stereo, 0x04 half rate and 0x10 eight-bit, so stereo, half rate and
    // eight-bit gives 0x15. The last sector of a file adds 0x81 (end of record and end of file) to
    // 0x64, giving 0xE5.
    const Case cases[] = {
        {"mono 37,800 Hz 4-bit", false, false, false, false, 0x64, 0x00},
        {"stereo 37,800 Hz 4-bit", true, false, false, false, 0x64, 0x01},
        {"mono 18,900 Hz", false, true, false, false, 0x64, 0x04},
        {"stereo 18,900 Hz 8-bit", true, true, true, false, 0x64, 0x15},
        {"last of its file: end of record and of file", true, false, false, true, 0xE5, 0x01},
    };
    for (const Case& c : cases) {
        XaAudioSector sector;
        sector.stereo = c.stereo;
        sector.half_rate = c.half_rate;
        sector.eight_bit = c.eight_bit;
        uint8_t raw[RawSectorSize];
        putXaAudioSector(raw, 0, sector, c.last_of_file);
        EXPECT_EQ(raw[18], c.submode) << c.name;
        EXPECT_EQ(raw[19], c.coding) << c.name;
        // The four subheader bytes at 16 must be repeated at 20.
        EXPECT_EQ(std::memcmp(raw + 16, raw + 20, 4), 0) << c.name << ": subheader copy";
    }
}

TEST(XaSoundGroup, ParametersAndNibblesGoWhereTheDecoderLooks) {
    std::array<XaSoundUnit, XaSoundUnitsPerGroup> units;
    for (uint32_t u = 0; u < XaSoundUnitsPerGroup; ++u) {
        units[u].shift = static_cast<uint8_t>(u + 5);
        units[u].filter = static_cast<uint8_t>(u % 4);
        // The 0xF0 in each nibble value must not reach the group; only the low four bits are
        // checked below.
        for (uint32_t j = 0; j < XaSamplesPerUnit; ++j)
            units[u].nibbles[j] =
                static_cast<uint8_t>(0xF0 | (u * 3 + j) % 16); // high bits dropped
    }
    const XaSoundGroup group = makeXaSoundGroup(units);

    for (uint32_t u = 0; u < XaSoundUnitsPerGroup; ++u) {
        // The filter goes in the high nibble and the shift in the low one. For unit 2 that is
        // filter 2 and shift 7, so 0x27.
        const uint8_t parameters = static_cast<uint8_t>((u % 4) << 4 | (u + 5));
        EXPECT_EQ(group[4 + u], parameters) << "unit " << u;
        EXPECT_EQ(group[u < 4 ? u : u + 8], parameters) << "copy of unit " << u;
        for (uint32_t j = 0; j < XaSamplesPerUnit; ++j) {
            // Sample j of all units shares a 4-byte row from offset 16. Unit u is in byte u / 2 of
            // that row, in the low nibble for even u and the high nibble for odd u.
            const uint8_t byte = group[16 + 4 * j + u / 2];
            ASSERT_EQ((u & 1) ? byte >> 4 : byte & 15, (u * 3 + j) % 16)
                << "unit " << u << " sample " << j;
        }
    }
}

TEST(InterleavedFile, RunsOfDataAndAudioTakeTurns) {
    struct Case {
        const char* name;
        size_t data_bytes;
        size_t audio_sectors;
        uint32_t data_run, audio_run;
        const char* kinds; // D data, A audio
    };
    // Runs always begin with data. When one kind runs out, the rest are all of the other kind, so
    // 4 × 2048 + 1 bytes is five data sectors: two, one audio, then the remaining three.
    const Case cases[] = {
        {"one and one", 3 * 2048, 3, 1, 1, "DADADA"},
        {"movie: seven data sectors to one audio sector", 14 * 2048, 2, 7, 1, "DDDDDDDADDDDDDDA"},
        {"data left over, a short last sector", 4 * 2048 + 1, 1, 2, 1, "DDADDD"},
        {"audio left over", 2048, 4, 1, 2, "DAAAA"},
        {"audio only: several channels' sectors", 0, 3, 1, 1, "AAA"},
        {"runs of 0 count as 1", 2 * 2048, 2, 0, 0, "DADA"},
        {"no audio: data only", 2 * 2048 + 5, 0, 1, 1, "DDD"},
    };
    for (const Case& c : cases) {
        DiscFile file{"F", std::vector<uint8_t>(c.data_bytes)};
        file.audio.resize(c.audio_sectors);
        file.data_run = c.data_run;
        file.audio_run = c.audio_run;
        std::string kinds;
        for (const bool audio : fileSectorKinds(file))
            kinds += audio ? 'A' : 'D';
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

TEST(InterleavedFile, DataAndAudioLandInTheirSectorsInOrder) {
    // Five data sectors (the last one short) and three audio sectors, two to one:
    // D D A D D A D A. A plain file follows it.
    DiscFile movie{"MOVIE.STR", {}};
    // 4 × 2048 + 100 bytes fills five data sectors, the last holding only 100 bytes. With
    // audio_run left at its default, the expected order has one audio sector after each pair.
    movie.data.resize(4 * 2048 + 100);
    for (size_t i = 0; i < movie.data.size(); ++i)
        movie.data[i] = static_cast<uint8_t>(i / 2048 + 1); // each data sector its own byte
    for (uint8_t channel = 0; channel < 3; ++channel) {
        XaAudioSector audio;
        audio.channel_number = channel;
        audio.sound_groups = numberedGroups(channel);
        movie.audio.push_back(audio);
    }
    movie.data_run = 2;
    DiscContents contents;
    contents.files = {movie, DiscFile{"NEXT.BIN", std::vector<uint8_t>(10, 0x77)}};
    const std::vector<uint8_t> image = buildDiscImage(contents);

    const uint32_t root = DiscRootDirectoryLba;
    // The file's record follows the root's "." and ".." records, which take 34 bytes each.
    const uint8_t* movie_record = sectorAt(image, root) + UserData + 34 + 34;
    const uint32_t extent = little32(movie_record + 2);
    // The file starts in the sector right after the single root directory sector.
    EXPECT_EQ(extent, root + 1);
    // The recorded size counts audio sectors at 2,048 bytes each too, so 5 data plus 3 audio gives
    // 8 × 2048.
    EXPECT_EQ(little32(movie_record + 10), 8u * 2048) << "size: every sector x 2,048";
    // Records are chained: each one's first byte is its own length.
    const uint8_t* next_record = movie_record + movie_record[0];
    EXPECT_EQ(little32(next_record + 2), extent + 8) << "the next file after all eight";
    EXPECT_EQ(sectorAt(image, extent + 8)[UserData], 0x77);

    const char* kinds = "DDADDADA";
    uint8_t data_sector = 1, channel = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint8_t* raw = sectorAt(image, extent + k);
        // Only the file's last sector carries 0x81, the end-of-record and end-of-file bits,
        // whichever kind it is.
        const uint8_t last = k == 7 ? 0x81 : 0;
        if (kinds[k] == 'D') {
            EXPECT_EQ(raw[18], 0x08 | last) << "sector " << k << " submode";
            // Data sector 5 holds the 100 leftover bytes, and the rest of its 2,048 must be zero.
            const uint32_t bytes = data_sector == 5 ? 100 : 2048;
            for (uint32_t i = 0; i < 2048; ++i)
                ASSERT_EQ(raw[UserData + i], i < bytes ? data_sector : 0)
                    << "sector " << k << " byte " << i;
            ++data_sector;
        } else {
            EXPECT_EQ(raw[18], 0x64 | last) << "sector " << k << " submode";
            // Audio sectors must keep the order in which they were pushed, so channel 0, 1, 2 show
            // up in turn.
            EXPECT_EQ(raw[17], channel) << "sector " << k << " channel";
            EXPECT_EQ(std::memcmp(raw + UserData, numberedGroups(channel).data(),
                                  XaSoundGroupsPerSector * XaSoundGroupSize),
                      0)
                << "sector " << k << " sound groups";
            ++channel;
        }
    }
}

// A directory below the root: recorded after the root's files with the directory flag, its
// own "." and ".." records, its files after both directories' sectors, and an entry in
// the path table that names the root as its parent.
TEST(Directories, SubdirectoryRecordsExtentsAndPathTable) {
    DiscContents contents;
    contents.files = {DiscFile{"TOP.BIN", std::vector<uint8_t>(3000, 0x11)}};
    contents.directories = {DiscDirectory{"SUB", {DiscFile{"IN.BIN", {0x22, 0x23}}}}};
    const std::vector<uint8_t> image = buildDiscImage(contents);
    const uint32_t root = DiscRootDirectoryLba;

    const uint8_t* top = sectorAt(image, root) + UserData + 34 + 34;
    // Within the root, the directory's record follows the file records.
    const uint8_t* sub = top + top[0];
    // Directory names carry no ";1" version suffix, unlike IN.BIN below.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sub + 33), sub[32]), "SUB");
    EXPECT_EQ(sub[25], 0x02) << "directory flag";
    const uint32_t sub_lba = little32(sub + 2);
    EXPECT_EQ(sub_lba, root + 1);
    EXPECT_EQ(little32(sub + 10), 2048u);
    // TOP.BIN's 3,000 bytes take two sectors at root + 2 and root + 3, after the root's and SUB's
    // one sector each.
    EXPECT_EQ(little32(top + 2), root + 2) << "files follow every directory";
    EXPECT_EQ(sectorAt(image, root + 1)[18] & 0x81, 0x81) << "each directory ends a record";

    // A directory's first record is ".", pointing at itself, and the second is "..", pointing at
    // its parent.
    const uint8_t* dot = sectorAt(image, sub_lba) + UserData;
    EXPECT_EQ(little32(dot + 2), sub_lba) << "\".\" is the directory itself";
    const uint8_t* dot_dot = dot + dot[0];
    EXPECT_EQ(little32(dot_dot + 2), root) << "\"..\" is the root";
    const uint8_t* inner = dot_dot + dot_dot[0];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inner + 33), inner[32]), "IN.BIN;1");
    EXPECT_EQ(little32(inner + 2), root + 4) << "after TOP.BIN's two sectors";
    EXPECT_EQ(little32(inner + 10), 2u);
    EXPECT_EQ(sectorAt(image, root + 4)[UserData + 1], 0x23);

    // The primary volume descriptor is at LBA 16. Offset 132 holds the path table size and offset
    // 140 the little-endian path table's LBA.
    const uint8_t* descriptor = sectorAt(image, 16) + UserData;
    // Each path table entry is 8 bytes plus the name, padded to even length: the root's one-byte
    // name gives 10 and "SUB" gives 12.
    EXPECT_EQ(little32(descriptor + 132), 10u + 12u) << "path table: root and SUB";
    const uint8_t* path_table = sectorAt(image, little32(descriptor + 140)) + UserData;
    // SUB's entry follows the root's 10 bytes. It has the name length at 0, extent at 2, parent's
    // directory number at 6 and name at 8.
    const uint8_t* entry = path_table + 10;
    EXPECT_EQ(entry[0], 3);
    EXPECT_EQ(little32(entry + 2), sub_lba);
    EXPECT_EQ(entry[6], 1) << "parent: the root";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 8), 3), "SUB");
}

} // namespace
