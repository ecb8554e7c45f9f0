/*
 * Lays out and writes a raw Mode 2 disc image holding an ISO9660 file system, with CD-XA audio
 * sectors interleaved among a file's data sectors. buildDiscImage works in two passes. It first
 * fixes the layout: the record places in each directory, then the directory extents, then the file
 * extents. It then fills a zeroed 2,048-byte user-data buffer per sector, plus a parallel submode
 * byte and audio pointer per sector. Last, it wraps each sector in its raw 2,352-byte form.
 * writeDisc builds that image and writes it with a CUE sheet naming it.
 */
#include "disc_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cdrom/cdrom.h"

constexpr uint32_t UserDataSize = 2048;
constexpr uint32_t UserDataOffset = 24;
constexpr uint32_t LeadInSectors = 150; // LBA 0 is 00:02:00

constexpr uint32_t PrimaryVolumeDescriptorLba = 16;
constexpr uint32_t TerminatorLba = 17;
constexpr uint32_t PathTableLba = 18; // little-endian table; the big-endian one follows
constexpr uint32_t RootDirectoryLba = DiscRootDirectoryLba;

// Subheader submode bits.
constexpr uint8_t SubmodeEndOfRecord = 0x01;
constexpr uint8_t SubmodeAudio = 0x04;
constexpr uint8_t SubmodeData = 0x08;
constexpr uint8_t SubmodeForm2 = 0x20;
constexpr uint8_t SubmodeRealTime = 0x40;
constexpr uint8_t SubmodeEndOfFile = 0x80;
constexpr uint8_t SubmodeLastOfFile = SubmodeEndOfFile | SubmodeEndOfRecord;
constexpr uint8_t SubmodeXaAudio = SubmodeRealTime | SubmodeForm2 | SubmodeAudio;

// Subheader coding-information bits of an audio sector.
constexpr uint8_t CodingStereo = 0x01;
constexpr uint8_t CodingHalfRate = 0x04;
constexpr uint8_t CodingEightBit = 0x10;

constexpr uint32_t SoundGroupHeaderSize = 16;
// 18 groups x 128 bytes = 2,304 bytes, the audio payload of one Form 2 sector.
constexpr uint32_t SoundGroupsSize = XaSoundGroupsPerSector * XaSoundGroupSize;

constexpr uint8_t DirectoryFlag = 0x02;

// 1995-09-09 00:00:00 UTC: fixed, so that the same contents give the same image.
constexpr uint8_t RecordingDate[7] = {95, 9, 9, 0, 0, 0, 0};
constexpr const char* VolumeDate = "1995090900000000";

// Rounds up to whole sectors: 0 bytes gives 0 sectors, 2,048 gives 1 and 3,000 gives 2.
static uint32_t sectorsFor(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + UserDataSize - 1) / UserDataSize);
}

static void putLittle16(uint8_t* at, uint16_t value) {
    at[0] = value & 0xFF;
    at[1] = value >> 8;
}
static void putBig16(uint8_t* at, uint16_t value) {
    at[0] = value >> 8;
    at[1] = value & 0xFF;
}
static void putLittle32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = (value >> (8 * i)) & 0xFF;
}
static void putBig32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = (value >> (24 - 8 * i)) & 0xFF;
}
// ISO9660 "both-endian" fields: the little-endian value, then the big-endian one.
static void putBoth16(uint8_t* at, uint16_t value) {
    putLittle16(at, value);
    putBig16(at + 2, value);
}
static void putBoth32(uint8_t* at, uint32_t value) {
    putLittle32(at, value);
    putBig32(at + 4, value);
}
// Text longer than width is cut off, and no terminator is written.
static void putPadded(uint8_t* at, size_t width, std::string_view text) {
    std::memset(at, ' ', width);
    std::memcpy(at, text.data(), std::min(width, text.size()));
}

// Packs two decimal digits into one byte, so it holds only for 0-99: 59 becomes 0x59.
static uint8_t toBcd(uint32_t value) {
    return static_cast<uint8_t>(value / 10 * 16 + value % 10);
}

// Sync, header (BCD address, mode 2) and the subheader twice.
static void putSectorHead(uint8_t* raw, uint32_t lba, uint8_t file, uint8_t channel,
                          uint8_t submode, uint8_t coding) {
    // The zero fill leaves bytes 0 and 11 zero around the ten 0xFF bytes, forming the 12-byte sync
    // pattern, and it zeroes everything not written below.
    std::memset(raw, 0, RawSectorSize);
    std::memset(raw + 1, 0xFF, 10);
    // Example: lba 16 gives address 166, which is minute 0, second 2, frame 16, written as 0x00
    // 0x02 0x16.
    const uint32_t address = lba + LeadInSectors;
    raw[12] = toBcd(address / 75 / 60);
    raw[13] = toBcd(address / 75 % 60);
    raw[14] = toBcd(address % 75);
    raw[15] = 2;
    const uint8_t subheader[4] = {file, channel, submode, coding};
    std::memcpy(raw + 16, subheader, 4);
    std::memcpy(raw + 20, subheader, 4);
}

// A Form 1 sector: head and user data. The error detection and correction bytes stay zero.
static void writeMode2Form1Sector(uint8_t* raw, uint32_t lba, const uint8_t* user_data,
                                  uint8_t submode) {
    // Data sectors carry file 0, channel 0 and coding information 0 in their subheader.
    putSectorHead(raw, lba, 0, 0, submode, 0);
    std::memcpy(raw + UserDataOffset, user_data, UserDataSize);
}

void putXaAudioSector(uint8_t* raw, uint32_t lba, const XaAudioSector& sector, bool last_of_file) {
    const uint8_t submode = SubmodeXaAudio | (last_of_file ? SubmodeLastOfFile : 0);
    const uint8_t coding = (sector.stereo ? CodingStereo : 0) |
                           (sector.half_rate ? CodingHalfRate : 0) |
                           (sector.eight_bit ? CodingEightBit : 0);
    putSectorHead(raw, lba, sector.file_number, sector.channel_number, submode, coding);
    // At most 2,304 bytes are copied. Extra bytes are dropped, and missing ones stay zero from
    // putSectorHead's fill.
    std::copy_n(sector.sound_groups.begin(),
                std::min<size_t>(sector.sound_groups.size(), SoundGroupsSize),
                raw + UserDataOffset);
}

XaSoundGroup makeXaSoundGroup(const std::array<XaSoundUnit, XaSoundUnitsPerGroup>& units) {
    XaSoundGroup group{};
    for (uint32_t u = 0; u < XaSoundUnitsPerGroup; ++u) {
        // Filter is masked to two bits and shift to four, so out-of-range values wrap: shift 17 is
        // written as 1.
        const uint8_t parameters =
            static_cast<uint8_t>((units[u].filter & 3) << 4 | (units[u].shift & 15));
        group[4 + u] = parameters;
        // Units 0-3 are copied again at bytes 0-3 and units 4-7 at bytes 12-15, beside the main
        // copies at bytes 4-11.
        group[u < 4 ? u : u + 8] = parameters; // the copies of units 0-3 and 4-7
        for (uint32_t j = 0; j < XaSamplesPerUnit; ++j) {
            const uint8_t nibble = units[u].nibbles[j] & 15;
            // The OR relies on group starting zeroed, since two units share each data byte. For
            // example, sample 0 of unit 3 lands in the high nibble of byte 17.
            group[SoundGroupHeaderSize + 4 * j + u / 2] |= (u & 1) ? nibble << 4 : nibble;
        }
    }
    return group;
}

XaAudioSector makeXaSquareSector(uint8_t file_number, uint8_t channel_number, uint32_t half_period,
                                 uint8_t left_shift, uint8_t right_shift) {
    // Every unit keeps filter 0 from XaSoundUnit's default, so each sample is decoded from its
    // nibble and shift alone.
    std::array<XaSoundUnit, XaSoundUnitsPerGroup> units;
    for (uint32_t u = 0; u < XaSoundUnitsPerGroup; ++u) {
        units[u].shift = u % 2 ? right_shift : left_shift; // even units left, odd right
        for (uint32_t j = 0; j < XaSamplesPerUnit; ++j)
            units[u].nibbles[j] = (j / half_period) % 2 ? 0x9 : 0x7; // -7 and +7
    }
    const XaSoundGroup group = makeXaSoundGroup(units);
    // The sector keeps the struct defaults: stereo, full rate, 4-bit.
    XaAudioSector sector;
    sector.file_number = file_number;
    sector.channel_number = channel_number;
    for (uint32_t g = 0; g < XaSoundGroupsPerSector; ++g)
        sector.sound_groups.insert(sector.sound_groups.end(), group.begin(), group.end());
    return sector;
}

static std::string recordIdentifier(const DiscFile& file) {
    return file.version_suffix ? file.name + ";1" : file.name;
}

// A directory record's length: fixed part, identifier, and a pad byte to an even length.
static uint32_t recordLength(size_t identifier_length) {
    // 33 fixed bytes plus the identifier, padded to even. "." (one byte) gives 34, and
    // "DATA.BIN;1" gives 43, then 44.
    const uint32_t length = 33 + static_cast<uint32_t>(identifier_length);
    return length + (length & 1);
}

static void putDirectoryRecord(uint8_t* at, std::string_view identifier, uint32_t extent,
                               uint32_t size, uint8_t flags) {
    const uint32_t length = recordLength(identifier.size());
    // Zeroing first leaves the pad byte and every field not written below at zero.
    std::memset(at, 0, length);
    at[0] = static_cast<uint8_t>(length);
    putBoth32(at + 2, extent);
    putBoth32(at + 10, size);
    std::memcpy(at + 18, RecordingDate, sizeof RecordingDate);
    at[25] = flags;
    putBoth16(at + 28, 1); // volume sequence number
    at[32] = static_cast<uint8_t>(identifier.size());
    std::memcpy(at + 33, identifier.data(), identifier.size());
}

struct RecordPlace {
    uint32_t sector = 0;
    uint32_t offset = 0;
};

// Where each record of a directory goes: "." and ".." first, then the files in order,
// then the directories below it. A record never crosses a sector boundary.
static std::vector<RecordPlace> placeRecords(const std::vector<DiscFile>& files,
                                             const std::vector<DiscDirectory>& directories) {
    std::vector<RecordPlace> places;
    RecordPlace next;
    // earliest_sector pushes the record to the start of that sector when it lies ahead. A record
    // that would pass the sector's end starts the next sector instead: at offset 2,030 a 34-byte
    // record moves to the next sector at offset 0.
    auto place = [&](uint32_t length, uint32_t earliest_sector) {
        if (earliest_sector > next.sector) next = {earliest_sector, 0};
        if (next.offset + length > UserDataSize) next = {next.sector + 1, 0};
        places.push_back(next);
        next.offset += length;
    };
    // The two 34-byte dot records take offsets 0-67 of the first sector, so the first file's
    // record starts at 68 unless pushed further.
    place(recordLength(1), 0); // "."
    place(recordLength(1), 0); // ".."
    for (const DiscFile& file : files)
        place(recordLength(recordIdentifier(file).size()), file.directory_sector);
    for (const DiscDirectory& directory : directories)
        place(recordLength(directory.name.size()), 0);
    // Index order is the order buildDiscImage writes records in: 0 and 1 for the dot records, 2 +
    // i for file i, and 2 + files + k for directory k.
    return places;
}

// A directory as written: its extent, recorded length, sectors and record places.
struct DirectoryLayout {
    uint32_t lba = 0;
    uint32_t length = 0;
    uint32_t sectors = 0;
    std::vector<RecordPlace> places;
};

static void putVolumeDescriptor(uint8_t* at, uint8_t type, std::string_view identifier) {
    at[0] = type;
    // The identifier is cut to 5 bytes. A shorter one leaves the rest as it was, which is zero in
    // buildDiscImage's buffer.
    std::memcpy(at + 1, identifier.data(), std::min<size_t>(5, identifier.size()));
    at[6] = 1; // version
}

static void putPrimaryVolumeDescriptor(uint8_t* at, const DiscContents& contents,
                                       uint32_t volume_sectors, uint32_t root_length,
                                       uint32_t path_table_size) {
    putVolumeDescriptor(at, 1, contents.standard_identifier);
    putPadded(at + 8, 32, "PLAYSTATION");
    putPadded(at + 40, 32, "QUILLON");
    putBoth32(at + 80, volume_sectors);
    putBoth16(at + 120, 1); // volume set size
    putBoth16(at + 124, 1); // volume sequence number
    putBoth16(at + 128, UserDataSize);
    putBoth32(at + 132, path_table_size);
    putLittle32(at + 140, PathTableLba);
    // The big-endian table sits one sector after the little-endian one.
    putBig32(at + 148, PathTableLba + 1);
    const char root_identifier = 0;
    putDirectoryRecord(at + 156, {&root_identifier, 1}, RootDirectoryLba, root_length,
                       DirectoryFlag);
    // Bytes 190-812 are filled with spaces.
    putPadded(at + 190, 623, ""); // volume set, publisher, preparer, application, file ids
    // Of the four date fields, the first two get the fixed date and the last two all-zero digits.
    for (int date = 0; date < 4; ++date) {
        uint8_t* field = at + 813 + 17 * date;
        std::memcpy(field, date < 2 ? VolumeDate : "0000000000000000", 16);
        field[16] = 0; // GMT offset
    }
    at[881] = 1; // file structure version
}

// The path table: the root (identifier 0), then each directory below it, all with the
// root (directory number 1) as parent. Returns its size.
static uint32_t putPathTable(uint8_t* at, const DiscContents& contents,
                             const std::vector<DirectoryLayout>& layouts, bool big_endian) {
    // Each entry is 8 fixed bytes, the identifier and a pad to even length. The root's one-byte
    // identifier gives 10 bytes and "DATA" gives 12, so a root plus DATA table is 22 bytes. Byte 1
    // stays zero from the buffer.
    uint8_t* entry = at;
    for (size_t d = 0; d < layouts.size(); ++d) {
        const char root_identifier = 0;
        const std::string_view identifier =
            d == 0 ? std::string_view{&root_identifier, 1} : contents.directories[d - 1].name;
        entry[0] = static_cast<uint8_t>(identifier.size());
        if (big_endian) {
            putBig32(entry + 2, layouts[d].lba);
            putBig16(entry + 6, 1);
        } else {
            putLittle32(entry + 2, layouts[d].lba);
            putLittle16(entry + 6, 1);
        }
        std::memcpy(entry + 8, identifier.data(), identifier.size());
        entry += 8 + identifier.size() + (identifier.size() & 1);
    }
    return static_cast<uint32_t>(entry - at);
}

// Example with data_run 3 and audio_run 1: 12 data sectors and 4 audio sectors give DDDA repeated
// four times. A file with no data and no audio gets no sectors.
std::vector<bool> fileSectorKinds(const DiscFile& file) {
    uint32_t data_left = sectorsFor(file.data.size());
    uint32_t audio_left = static_cast<uint32_t>(file.audio.size());
    std::vector<bool> kinds;
    while (data_left + audio_left > 0) {
        // Treating a run of 0 as 1 keeps the loop moving; otherwise a kind with a zero run would
        // never be used up.
        for (uint32_t i = 0; i < std::max(file.data_run, 1u) && data_left > 0; ++i, --data_left)
            kinds.push_back(false);
        for (uint32_t i = 0; i < std::max(file.audio_run, 1u) && audio_left > 0; ++i, --audio_left)
            kinds.push_back(true);
    }
    return kinds;
}

std::vector<uint8_t> buildDiscImage(const DiscContents& contents) {
    // The root directory, then the directories below it, then every file: the root's files
    // first, then each directory's.
    std::vector<DirectoryLayout> layouts(1 + contents.directories.size());
    DirectoryLayout& root = layouts[0];
    root.lba = RootDirectoryLba;
    root.places = placeRecords(contents.files, contents.directories);
    // places always holds the two dot records, so back() is valid.
    const uint32_t record_sectors = root.places.back().sector + 1;
    root.length = contents.root_directory_length.value_or(record_sectors * UserDataSize);
    // An override shorter than the records still keeps every record sector. A longer one reserves
    // extra zero sectors: a length of 5,000 over one record sector takes 3 sectors.
    root.sectors = std::max(record_sectors, sectorsFor(root.length));
    uint32_t next_lba = root.lba + root.sectors;
    // Root files come first, then each directory's files in turn. The record loop below advances
    // file_index in this same order, so kinds and extents line up with it.
    std::vector<const DiscFile*> files;
    for (const DiscFile& file : contents.files)
        files.push_back(&file);
    for (size_t d = 0; d < contents.directories.size(); ++d) {
        DirectoryLayout& layout = layouts[d + 1];
        layout.places = placeRecords(contents.directories[d].files, {});
        layout.lba = next_lba;
        layout.sectors = layout.places.back().sector + 1;
        // Subdirectory lengths are always whole sectors; only the root's can be overridden.
        layout.length = layout.sectors * UserDataSize;
        next_lba += layout.sectors;
        for (const DiscFile& file : contents.directories[d].files)
            files.push_back(&file);
    }

    std::vector<std::vector<bool>> kinds;
    std::vector<uint32_t> extents;
    for (const DiscFile* file : files) {
        kinds.push_back(fileSectorKinds(*file));
        // Files get back-to-back extents after the last directory, each as long as its sector
        // kinds.
        extents.push_back(next_lba);
        next_lba += static_cast<uint32_t>(kinds.back().size());
    }
    // The lba after the last file is the sector count of the volume.
    const uint32_t volume_sectors = next_lba;

    // User data of every Form 1 sector and the audio of every Form 2 sector first, then the
    // raw sectors around them.
    std::vector<uint8_t> user(uint64_t{volume_sectors} * UserDataSize, 0);
    // Every sector starts as a data sector; end bits are ORed in below.
    std::vector<uint8_t> submodes(volume_sectors, SubmodeData);
    std::vector<const XaAudioSector*> audio(volume_sectors, nullptr);
    auto userSector = [&](uint32_t lba) { return user.data() + uint64_t{lba} * UserDataSize; };

    // Both tables have the same size, and the little-endian call's result goes into the primary
    // descriptor.
    const uint32_t path_table_size =
        putPathTable(userSector(PathTableLba), contents, layouts, false);
    putPathTable(userSector(PathTableLba + 1), contents, layouts, true);
    putPrimaryVolumeDescriptor(userSector(PrimaryVolumeDescriptorLba), contents, volume_sectors,
                               root.length, path_table_size);
    putVolumeDescriptor(userSector(TerminatorLba), 255, contents.standard_identifier);
    // The terminator ends the descriptor set, so it carries the end-of-record and end-of-file
    // bits.
    submodes[TerminatorLba] |= SubmodeLastOfFile;

    // Each directory's records: ".", ".." (the root is its own parent), its files, and in
    // the root the directories below it.
    size_t file_index = 0;
    for (size_t d = 0; d < layouts.size(); ++d) {
        const DirectoryLayout& layout = layouts[d];
        auto recordAt = [&](size_t record) {
            const RecordPlace& place = layout.places[record];
            return userSector(layout.lba + place.sector) + place.offset;
        };
        // The single bytes 0 and 1 are the identifiers of "." and "..".
        const char dot = 0, dot_dot = 1;
        putDirectoryRecord(recordAt(0), {&dot, 1}, layout.lba, layout.length, DirectoryFlag);
        putDirectoryRecord(recordAt(1), {&dot_dot, 1}, root.lba, root.length, DirectoryFlag);
        const std::vector<DiscFile>& directory_files =
            d == 0 ? contents.files : contents.directories[d - 1].files;
        for (size_t i = 0; i < directory_files.size(); ++i, ++file_index) {
            const DiscFile& file = directory_files[i];
            const uint32_t sectors = static_cast<uint32_t>(kinds[file_index].size());
            // Files without audio record their exact byte length, for example 3,000. Files with
            // audio record whole sectors: 16 sectors give 32,768.
            const uint32_t size = file.audio.empty() ? static_cast<uint32_t>(file.data.size())
                                                     : sectors * UserDataSize;
            putDirectoryRecord(recordAt(i + 2), recordIdentifier(file), extents[file_index], size,
                               0);
        }
        if (d == 0) {
            for (size_t k = 0; k < contents.directories.size(); ++k)
                putDirectoryRecord(recordAt(2 + directory_files.size() + k),
                                   contents.directories[k].name, layouts[k + 1].lba,
                                   layouts[k + 1].length, DirectoryFlag);
        }
        // Each directory's last sector, including any extra sectors from an override, gets the end
        // bits.
        submodes[layout.lba + layout.sectors - 1] |= SubmodeLastOfFile;
    }

    for (size_t i = 0; i < files.size(); ++i) {
        const DiscFile& file = *files[i];
        const uint32_t sectors = static_cast<uint32_t>(kinds[i].size());
        uint64_t data_done = 0;
        size_t audio_done = 0;
        for (uint32_t k = 0; k < sectors; ++k) {
            const uint32_t lba = extents[i] + k;
            if (kinds[i][k]) {
                // Audio sectors are not copied; the raw pass reads them through this pointer into
                // contents.
                audio[lba] = &file.audio[audio_done++];
                continue;
            }
            // Only the last data sector is partial; its tail stays zero. The subtraction cannot
            // underflow, because kinds holds exactly sectorsFor(data.size()) data sectors.
            const uint64_t chunk = std::min<uint64_t>(UserDataSize, file.data.size() - data_done);
            std::memcpy(userSector(lba), file.data.data() + data_done, chunk);
            data_done += chunk;
        }
        // A file with no sectors shares its extent with the next file; without this check, the
        // sector before that extent would be marked.
        if (sectors > 0) submodes[extents[i] + sectors - 1] |= SubmodeLastOfFile;
    }

    std::vector<uint8_t> image(uint64_t{volume_sectors} * RawSectorSize);
    for (uint32_t lba = 0; lba < volume_sectors; ++lba) {
        uint8_t* raw = image.data() + uint64_t{lba} * RawSectorSize;
        // An audio sector passes on whether it ended up last in its file.
        if (audio[lba])
            putXaAudioSector(raw, lba, *audio[lba], submodes[lba] & SubmodeEndOfFile);
        else
            writeMode2Form1Sector(raw, lba, userSector(lba), submodes[lba]);
    }
    // The image can be cut short or padded with zeros.
    if (contents.bin_length) image.resize(*contents.bin_length, 0);
    return image;
}

// The single track is Mode 2 with 2,352-byte sectors and starts at the BIN's first byte.
std::string cueSheetFor(std::string_view bin_file_name) {
    return "FILE \"" + std::string(bin_file_name) +
           "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
}

static bool writeFile(const std::filesystem::path& path, const void* bytes, size_t size,
                      std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // Closing before the check counts failures in the final flush too; error is set only on
    // failure.
    out.close();
    if (out) return true;
    error = "cannot write " + path.string();
    return false;
}

bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, and the function then returns false.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && in.is_open();
}

bool readProgramFile(const std::filesystem::path& path, const std::string& name, DiscFile& file,
                     std::string& error) {
    file = DiscFile{name, {}};
    // An empty file is refused even when reading succeeded.
    if (readWholeFile(path, file.data) && !file.data.empty()) return true;
    error = "cannot read " + path.string();
    return false;
}

bool writeExpectedLines(const std::filesystem::path& cue_path, const std::string& lines,
                        std::string& error) {
    std::filesystem::path path = cue_path;
    // For example, "out/disc.cue" becomes "out/disc.expected".
    path.replace_extension(".expected");
    return writeFile(path, lines.data(), lines.size(), error);
}

bool writeDisc(const DiscContents& contents, const std::filesystem::path& cue_path,
               std::string& error) {
    std::filesystem::path bin_path = cue_path;
    bin_path.replace_extension(".bin");
    // The whole image is built before anything is written. The CUE is written only after the BIN
    // succeeds, because of the && short-circuit.
    const std::vector<uint8_t> image = buildDiscImage(contents);
    const std::string sheet = cueSheetFor(bin_path.filename().string());
    return writeFile(bin_path, image.data(), image.size(), error) &&
           writeFile(cue_path, sheet.data(), sheet.size(), error);
}
