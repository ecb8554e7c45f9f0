/* The standard library of the A table: number conversion, strings, memory blocks, the
   random generator, sorting and searching. Games call these with arguments the original
   kernel tolerated, so NULL pointers are refused instead of followed. */
#include "kernel.h"

enum {
    NOT_A_DIGIT = 9999999,
    TOKEN_BUFFER_SIZE = 256,
    /* The original reads counts from 0x80000000 up as negative and copies nothing. */
    MAX_BLOCK_LENGTH = 0x7FFFFFFF,
};

/* Conversions. */

int todigit(int character) {
    if (character >= '0' && character <= '9') return character - '0';
    character |= 0x20; /* folds A-Z onto a-z; nothing else lands there */
    if (character >= 'a' && character <= 'z') return character - 'a' + 10;
    return NOT_A_DIGIT;
}

static int is_blank(int character) {
    return character == ' ' || (character >= '\t' && character <= '\r');
}

enum { SIGNED = 1, ZERO_MEANS_OCTAL = 2 };

/* A "0x", "0b" or "0o" prefix overrides the base the caller gave; a plain leading "0"
   means octal only where the caller asks for it (atoi and atol do, on the original). */
static int number_base(const char** text, int base, int zero_means_octal) {
    const char* at = *text;
    if (at[0] != '0') return base;
    int letter = at[1] | 0x20;
    int prefixed = letter == 'x' ? 16 : letter == 'b' ? 2 : letter == 'o' ? 8 : 0;
    if (prefixed && todigit(at[2]) < prefixed) {
        *text = at + 2;
        return prefixed;
    }
    return zero_means_octal ? 8 : base;
}

/* No overflow check: the value wraps at 32 bits as on the original. */
static uint32_t parse_number(const char* text, char** end, int base, int options) {
    const char* start = text;
    uint32_t value = 0;
    int negative = 0;
    if (text) {
        while (is_blank(*text))
            ++text;
        if (*text == '+' || (*text == '-' && (options & SIGNED))) negative = *text++ == '-';
        if (base == 0) {
            base = 10;
            options |= ZERO_MEANS_OCTAL;
        }
        base = number_base(&text, base, options & ZERO_MEANS_OCTAL);
        const char* digits = text;
        for (int digit; (digit = todigit(*text)) < base; ++text)
            value = value * base + digit;
        if (text == digits) text = start;
    }
    if (end) *end = (char*)text;
    return negative ? -value : value;
}

unsigned long strtoul(const char* text, char** end, int base) {
    return parse_number(text, end, base, 0);
}

long strtol(const char* text, char** end, int base) {
    return (long)parse_number(text, end, base, SIGNED);
}

/* The lowest value has no positive counterpart and comes back unchanged. */
int abs(int value) {
    return value < 0 ? (int)(0u - (unsigned)value) : value;
}

long labs(long value) {
    return abs(value);
}

int atoi(const char* text) {
    return (int)parse_number(text, NULL, 10, SIGNED | ZERO_MEANS_OCTAL);
}

long atol(const char* text) {
    return atoi(text);
}

char* atob(const char* text, int* value) {
    char* end;
    int number = (int)parse_number(text, &end, 10, SIGNED);
    if (value) *value = number;
    return end;
}

int toupper(int character) {
    character &= 0xFF;
    return character >= 'a' && character <= 'z' ? character - 0x20 : character;
}

int tolower(int character) {
    character &= 0xFF;
    return character >= 'A' && character <= 'Z' ? character + 0x20 : character;
}

/* Strings. */

size_t strlen(const char* text) {
    size_t length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

char* strcpy(char* destination, const char* source) {
    if (!destination || !source) return NULL;
    for (char* to = destination; (*to++ = *source++);) {}
    return destination;
}

char* strncpy(char* destination, const char* source, size_t count) {
    if (!destination || !source) return NULL;
    size_t i = 0;
    for (; i < count && source[i]; ++i)
        destination[i] = source[i];
    for (; i < count; ++i)
        destination[i] = '\0';
    return destination;
}

char* strcat(char* destination, const char* source) {
    if (!destination || !source) return NULL;
    strcpy(destination + strlen(destination), source);
    return destination;
}

char* strncat(char* destination, const char* source, size_t count) {
    if (!destination || !source) return NULL;
    char* to = destination + strlen(destination);
    while (count-- && *source)
        *to++ = *source++;
    *to = '\0';
    return destination;
}

/* The original compares sign-extended bytes, so bytes from 0x80 up sort first. */
int strncmp(const char* a, const char* b, size_t count) {
    if (!a || !b) return (a != NULL) - (b != NULL);
    for (; count; --count, ++a, ++b) {
        int difference = (signed char)*a - (signed char)*b;
        if (difference || !*a) return difference;
    }
    return 0;
}

int strcmp(const char* a, const char* b) {
    return strncmp(a, b, (size_t)-1);
}

char* index(const char* text, int character) {
    if (!text) return NULL;
    for (char wanted = (char)character;; ++text) {
        if (*text == wanted) return (char*)text;
        if (!*text) return NULL;
    }
}

char* rindex(const char* text, int character) {
    char* found = NULL;
    for (char* at; (at = index(text, character)); text = at + 1) {
        found = at;
        if (!*at) break;
    }
    return found;
}

size_t strspn(const char* text, const char* set) {
    size_t length = 0;
    if (text && set)
        while (text[length] && index(set, text[length]))
            ++length;
    return length;
}

size_t strcspn(const char* text, const char* set) {
    size_t length = 0;
    if (text && set)
        while (text[length] && !index(set, text[length]))
            ++length;
    return length;
}

char* strpbrk(const char* text, const char* set) {
    if (!text || !set) return NULL;
    text += strcspn(text, set);
    return *text ? (char*)text : NULL;
}

/* The tokens live in a kernel copy of the text, as on the original: the caller's string
   is left untouched and only its first 255 characters take part. */
char* strtok(char* text, const char* delimiters) {
    static char buffer[TOKEN_BUFFER_SIZE];
    static char* next;
    if (text) {
        strncpy(buffer, text, TOKEN_BUFFER_SIZE - 1);
        buffer[TOKEN_BUFFER_SIZE - 1] = '\0';
        next = buffer;
    }
    if (!next || !delimiters) return NULL;
    char* token = next + strspn(next, delimiters);
    if (!*token) {
        next = NULL;
        return NULL;
    }
    next = token + strcspn(token, delimiters);
    if (*next)
        *next++ = '\0';
    else
        next = NULL;
    return token;
}

char* strstr(const char* text, const char* pattern) {
    if (!text || !pattern) return NULL;
    size_t length = strlen(pattern);
    for (; *text || !length; ++text)
        if (!strncmp(text, pattern, length)) return (char*)text;
    return NULL;
}

/* Memory blocks. */

void* memcpy(void* destination, const void* source, size_t count) {
    if (!destination || count > MAX_BLOCK_LENGTH) return destination;
    uint8_t* to = destination;
    const uint8_t* from = source;
    while (count--)
        *to++ = *from++;
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    if (!destination || count == 0 || count > MAX_BLOCK_LENGTH) return NULL;
    uint8_t* to = destination;
    while (count--)
        *to++ = (uint8_t)value;
    return destination;
}

/* The original's backward copy moves one byte too many; this one moves exactly count. */
void* memmove(void* destination, const void* source, size_t count) {
    if (!destination || count > MAX_BLOCK_LENGTH) return destination;
    uint8_t* to = destination;
    const uint8_t* from = source;
    if (to <= from || to >= from + count) return memcpy(destination, source, count);
    while (count--)
        to[count] = from[count];
    return destination;
}

/* The original returns the difference of the bytes after the first mismatch; this one
   returns that of the mismatching bytes themselves. */
int memcmp(const void* a, const void* b, size_t count) {
    if (!a || !b) return 0;
    const uint8_t* left = a;
    const uint8_t* right = b;
    for (; count; --count, ++left, ++right)
        if (*left != *right) return *left - *right;
    return 0;
}

void* memchr(const void* memory, int value, size_t count) {
    if (!memory) return NULL;
    for (const uint8_t* at = memory; count; --count, ++at)
        if (*at == (uint8_t)value) return (void*)at;
    return NULL;
}

/* bcopy takes the source first and returns it; declared under another C name since the
   compiler knows a bcopy that returns nothing. */
const void* kernel_bcopy(const void* source, void* destination, size_t count) __asm__("bcopy");
const void* kernel_bcopy(const void* source, void* destination, size_t count) {
    memmove(destination, source, count);
    return source;
}

void bzero(void* destination, size_t count) {
    memset(destination, 0, count);
}

int bcmp(const void* a, const void* b, size_t count) {
    return memcmp(a, b, count);
}

/* Random numbers: the original's generator, kept exact since replays depend on it. The
   first value before any srand is that of srand(1), as in C. */
static uint32_t random_state = 1;

void srand(unsigned seed) {
    random_state = seed;
}

int rand(void) {
    random_state = random_state * 0x41C64E6Du + 0x3039u;
    return (random_state >> 16) & 0x7FFF;
}

/* Sorting and searching. */

typedef int (*Compare)(const void*, const void*);

static void swap_bytes(uint8_t* a, uint8_t* b, size_t width) {
    while (width--) {
        uint8_t byte = *a;
        *a++ = *b;
        *b++ = byte;
    }
}

/* One insertion pass over the elements gap apart, each element moving down by swaps. */
static void insert_with_gap(uint8_t* base, size_t count, size_t width, size_t gap,
                            Compare compare) {
    size_t stride = gap * width;
    for (size_t i = gap; i < count; ++i)
        for (uint8_t* at = base + i * width; at >= base + stride && compare(at - stride, at) > 0;
             at -= stride)
            swap_bytes(at - stride, at, width);
}

/* A Shell sort in place: nothing recurses on the caller's stack and no heap is needed
   (the original takes a temporary from the heap and fails before InitHeap). */
void qsort(void* base, size_t count, size_t width, Compare compare) {
    if (!base || !compare || width == 0) return;
    size_t gap = 1;
    while (gap < count / 3)
        gap = gap * 3 + 1;
    for (; gap; gap /= 3)
        insert_with_gap(base, count, width, gap, compare);
}

void* lsearch(const void* key, void* base, int count, int width, Compare compare) {
    for (uint8_t* at = base; count > 0; --count, at += width)
        if (compare(key, at) == 0) return at;
    return NULL;
}

void* bsearch(const void* key, const void* base, size_t count, size_t width, Compare compare) {
    const uint8_t* low = base;
    while (count) {
        const uint8_t* middle = low + (count >> 1) * width;
        int order = compare(key, middle);
        if (order == 0) return (void*)middle;
        if (order > 0) {
            low = middle + width;
            count -= (count >> 1) + 1;
        } else {
            count >>= 1;
        }
    }
    return NULL;
}
