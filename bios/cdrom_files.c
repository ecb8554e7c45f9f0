/* The cdrom: device of the file functions: the ISO9660 file system of the disc, read
   through the kernel's own drive access. A path is what follows "cdrom:": directories
   separated by '\', followed from the root through the directory records. */
#include "kernel.h"

#define PRIMARY_VOLUME_DESCRIPTOR 16u
#define ROOT_RECORD 156u /* the root directory's record inside the volume descriptor */
#define RECORD_EXTENT 2u
#define RECORD_SIZE 10u
#define RECORD_FLAGS 25u
#define RECORD_NAME_LENGTH 32u
#define RECORD_NAME 33u
#define RECORD_MINIMUM 34u
#define FLAG_DIRECTORY 0x02u
#define PATH_LIMIT 128u

/* A directory being read: its extent and the offset of its next record. */
typedef struct {
    uint32_t first_sector, size, offset;
} Directory;

static int root_directory(Directory* root) {
    const uint8_t* descriptor = cd_sector(PRIMARY_VOLUME_DESCRIPTOR);
    if (!descriptor || descriptor[0] != 1 || strncmp((const char*)descriptor + 1, "CD001", 5))
        return 0;
    root->first_sector = little32(descriptor + ROOT_RECORD + RECORD_EXTENT);
    root->size = little32(descriptor + ROOT_RECORD + RECORD_SIZE);
    root->offset = 0;
    return 1;
}

/* The directory's next record, valid until the next sector is read; NULL at its end,
   when a sector cannot be read, or at a record that does not fit its sector. A zero
   length byte ends the records of a sector. */
static const uint8_t* next_record(Directory* directory) {
    while (directory->offset < directory->size) {
        const uint8_t* sector =
            cd_sector(directory->first_sector + directory->offset / CD_SECTOR_SIZE);
        if (!sector) return NULL;
        const uint32_t at = directory->offset % CD_SECTOR_SIZE;
        const uint8_t* record = sector + at;
        const uint32_t length = record[0];
        if (length == 0) {
            directory->offset += CD_SECTOR_SIZE - at;
            continue;
        }
        if (length < RECORD_MINIMUM || at + length > CD_SECTOR_SIZE ||
            RECORD_NAME + record[RECORD_NAME_LENGTH] > length)
            return NULL;
        directory->offset += length;
        return record;
    }
    return NULL;
}

static int record_is(const uint8_t* record, const char* name, uint32_t length) {
    return record[RECORD_NAME_LENGTH] == length &&
           strncmp((const char*)record + RECORD_NAME, name, length) == 0;
}

static void open_directory(Directory* directory, const uint8_t* record) {
    directory->first_sector = little32(record + RECORD_EXTENT);
    directory->size = little32(record + RECORD_SIZE);
    directory->offset = 0;
}

/* Upper-cases path into out (PATH_LIMIT bytes) and gives the last name a version ";1"
   when it has none and add_version is set; 0 when it does not fit. */
static int normalise(const char* path, char* out, int add_version) {
    uint32_t length = 0;
    const char* name = out;
    for (; path[length]; ++length) {
        if (length + 1 >= PATH_LIMIT) return 0;
        out[length] = (char)toupper(path[length]);
        if (out[length] == '\\') name = out + length + 1;
    }
    out[length] = 0;
    if (add_version && !index(name, ';')) {
        if (length + 3 > PATH_LIMIT) return 0;
        out[length++] = ';';
        out[length++] = '1';
        out[length] = 0;
    }
    return 1;
}

/* Follows the directories of path (normalised) from the root; leaves directory at the
   one that holds the last name and returns that name, or NULL when a directory is
   missing. */
static const char* find_directory(const char* path, Directory* directory) {
    if (!root_directory(directory)) return NULL;
    while (*path == '\\')
        ++path;
    for (const char* end; (end = index(path, '\\')); path = end + 1) {
        const uint8_t* record;
        while ((record = next_record(directory)) && !record_is(record, path, end - path)) {}
        if (!record || !(record[RECORD_FLAGS] & FLAG_DIRECTORY)) return NULL;
        open_directory(directory, record);
    }
    return path;
}

int cdrom_find(const char* path, uint32_t* first_sector, uint32_t* size) {
    char normalised[PATH_LIMIT];
    Directory directory;
    if (!normalise(path, normalised, 1)) return 0;
    const char* name = find_directory(normalised, &directory);
    if (!name) return 0;
    for (const uint8_t* record; (record = next_record(&directory));) {
        if (record_is(record, name, strlen(name)) && !(record[RECORD_FLAGS] & FLAG_DIRECTORY)) {
            *first_sector = little32(record + RECORD_EXTENT);
            *size = little32(record + RECORD_SIZE);
            return 1;
        }
    }
    return 0;
}

/* Whole sectors go straight to the destination; a partial one through the sector cache. */
int cdrom_read(uint32_t first_sector, uint32_t position, uint8_t* destination, uint32_t count) {
    while (count) {
        const uint32_t lba = first_sector + position / CD_SECTOR_SIZE;
        const uint32_t offset = position % CD_SECTOR_SIZE;
        uint32_t chunk;
        if (offset == 0 && count >= CD_SECTOR_SIZE) {
            chunk = count - count % CD_SECTOR_SIZE;
            if (!cd_read_sectors(lba, chunk / CD_SECTOR_SIZE, destination)) return 0;
        } else {
            const uint8_t* sector = cd_sector(lba);
            if (!sector) return 0;
            chunk = CD_SECTOR_SIZE - offset < count ? CD_SECTOR_SIZE - offset : count;
            memcpy(destination, sector + offset, chunk);
        }
        position += chunk;
        destination += chunk;
        count -= chunk;
    }
    return 1;
}

/* The firstfile/nextfile search: the directory being listed and the name pattern. */
static Directory search_directory;
static char search_pattern[PATH_LIMIT];
static int searching;

/* A pattern without a version is held against the name without its ";1". */
static int matches(const char* pattern, const uint8_t* record) {
    const char* name = (const char*)record + RECORD_NAME;
    uint32_t length = record[RECORD_NAME_LENGTH];
    if (!index(pattern, ';')) {
        for (uint32_t i = 0; i < length; ++i)
            if (name[i] == ';') length = i;
    }
    return name_matches(pattern, name, length);
}

/* "." and ".." (identifiers 0 and 1) are never listed. */
static int is_self_or_parent(const uint8_t* record) {
    return record[RECORD_NAME_LENGTH] == 1 && record[RECORD_NAME] <= 1;
}

DirectoryEntry* cdrom_next_file(DirectoryEntry* entry) {
    if (!searching) return NULL;
    for (const uint8_t* record; (record = next_record(&search_directory));) {
        if (is_self_or_parent(record) || !matches(search_pattern, record)) continue;
        uint32_t length = record[RECORD_NAME_LENGTH];
        if (length >= sizeof entry->name) length = sizeof entry->name - 1;
        memcpy(entry->name, record + RECORD_NAME, length);
        entry->name[length] = 0;
        entry->attributes = record[RECORD_FLAGS];
        entry->size = little32(record + RECORD_SIZE);
        entry->next = NULL;
        entry->first_sector = little32(record + RECORD_EXTENT);
        entry->reserved = 0;
        return entry;
    }
    searching = 0;
    return NULL;
}

DirectoryEntry* cdrom_first_file(const char* pattern, DirectoryEntry* entry) {
    char normalised[PATH_LIMIT];
    searching = 0;
    if (!normalise(pattern, normalised, 0)) return NULL;
    const char* name = find_directory(normalised, &search_directory);
    if (!name) return NULL;
    strcpy(search_pattern, name);
    searching = 1;
    return cdrom_next_file(entry);
}

/* A(A4h) CdGetLbn(name): the first sector of a file named by its path on the disc, with
   or without the device. */
int CdGetLbn(const char* name) {
    const char* device_end = index(name, ':');
    uint32_t first_sector, size;
    if (device_end) name = device_end + 1;
    return cdrom_find(name, &first_sector, &size) ? (int)first_sector : -1;
}
