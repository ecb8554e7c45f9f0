/* The kernel's standard library called through the A, B and C dispatchers: conversions,
   strings, memory blocks, the random sequence, sorting and searching, the heaps,
   setjmp/longjmp and console text. The printf lines are compared with
   kernel_printf_expected.txt by check_output.cmake. */
#include "guest.h"
#include "kernel.h"

#define COUNT(array) (sizeof(array) / sizeof((array)[0]))
#define FILL 0xAA

/* Shared by the user-heap and realloc checks, each of which refills it with FILL and calls
   InitHeap again; the 4-byte alignment lets the word-alignment and header-offset checks on its
   addresses hold. */
static uint8_t heap_area[4096] __attribute__((aligned(4)));

/* Returns -1, 0 or 1 by comparing instead of subtracting, so keys near the ends of the int range
   cannot overflow the result. */
static int compare_ints(const void* a, const void* b) {
    int left = *(const int*)a, right = *(const int*)b;
    return left < right ? -1 : left > right;
}

/* Six-byte records sorted on their first halfword: the copies must move whole records. */
typedef struct {
    int16_t key, tag[2];
} Record;

/* Both keys are int16_t and are promoted to int before subtracting, so the difference always fits;
   for example 3 - 0 gives 3. */
static int compare_records(const void* a, const void* b) {
    return ((const Record*)a)->key - ((const Record*)b)->key;
}

/* Counts of 0 or 1 count as sorted, since the loop starts at 1. */
static bool sorted_ints(const int* values, int count) {
    for (int i = 1; i < count; ++i)
        if (values[i - 1] > values[i]) return false;
    return true;
}

/* The total does not depend on order, so equal sums before and after a sort show no value was lost
   or duplicated; the squared term catches swaps a plain sum misses: 5 and -3 give 60 + (-12) = 48,
   while 1 and 1, with the same plain sum 2, give 8 + 8 = 16. */
static uint32_t sum_ints(const int* values, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[i] * (values[i] + 7);
    return sum;
}

/* malloc has no memory before InitHeap; qsort must still sort. Runs first, while the
   program has not called InitHeap. */
static void test_before_init_heap(void) {
    check("malloc before InitHeap", 0, (uint32_t)malloc(16), NULL);
    int values[] = {5, -3, 9, 0, 5, 2, -8, 7, 1, 4, 3};
    uint32_t sum = sum_ints(values, COUNT(values));
    /* As the user-heap checks show, qsort takes a temporary from malloc; here that request can
       only fail, and the sort must still finish. */
    qsort(values, COUNT(values), sizeof values[0], compare_ints);
    check("qsort without heap sorts", 1, sorted_ints(values, COUNT(values)), NULL);
    check("qsort without heap keeps values", sum, sum_ints(values, COUNT(values)), NULL);
}

static void test_conversions(void) {
    /* end counts from the start of text: " \t\n-123xyz" skips three blanks and takes "-123" for 7;
       "0xg" consumes only the 0; text without digits leaves end at the start, so its blanks do not
       count; "4294967297" is 2^32 + 1 and wraps to 1. */
    static const struct {
        const char* name;
        const char* text;
        int base;
        bool is_signed;
        uint32_t value;
        int end; /* characters consumed */
    } cases[] = {
        {"strtol blanks and sign", " \t\n-123xyz", 10, true, (uint32_t)-123, 7},
        {"strtol 0x overrides base", "0x1F", 10, true, 31, 4},
        {"strtol 0b prefix", "0b101", 10, true, 5, 5},
        {"strtol 0o prefix", "0o17", 10, true, 15, 4},
        {"strtol base 16", "fF", 16, true, 255, 2},
        {"strtol base 36", "zz", 36, true, 1295, 2},
        {"strtol leading zero decimal", "017", 10, true, 17, 3},
        {"strtol 0x without digits", "0xg", 16, true, 0, 1},
        {"strtol no digits", "  abc", 10, true, 0, 0},
        {"strtol wraps", "4294967297", 10, true, 1, 10},
        {"strtoul full word", "4294967295", 10, false, 0xFFFFFFFF, 10},
        {"strtoul refuses minus", "-5", 10, false, 0, 0},
    };
    for (size_t i = 0; i < COUNT(cases); ++i) {
        char* end = NULL;
        /* Casting strtol's result lets negative expectations such as -123 be written as uint32_t. */
        uint32_t value = cases[i].is_signed ? (uint32_t)strtol(cases[i].text, &end, cases[i].base)
                                            : strtoul(cases[i].text, &end, cases[i].base);
        check(cases[i].name, cases[i].value, value, " value");
        check(cases[i].name, cases[i].end, end - cases[i].text, " end");
    }
    /* A NULL text gives 0, and a NULL end pointer is accepted. */
    check("strtol NULL", 0, strtol(NULL, NULL, 10), NULL);

    /* Unlike strtol in base 10, atoi reads a leading 0 as octal, so "017" is 15 and "08" stops
       after the 0, giving 0. */
    static const struct {
        const char* text;
        int value;
    } atoi_cases[] = {{"-42", -42}, {"017", 15}, {"0x10", 16}, {" +99z", 99}, {"08", 0}};
    for (size_t i = 0; i < COUNT(atoi_cases); ++i) {
        check("atoi", atoi_cases[i].value, atoi(atoi_cases[i].text), atoi_cases[i].text);
        check("atol", atoi_cases[i].value, atol(atoi_cases[i].text), atoi_cases[i].text);
    }
    int value = 0;
    const char* text = "123abc";
    /* atob returns the position after the digits: "123abc" stops at offset 3. */
    check("atob end", 3, atob(text, &value) - text, NULL);
    check("atob value", 123, value, NULL);

    /* Characters that are no digit map to 9999999, above any base up to 36, so a digit < base test
       rejects them. */
    static const struct {
        int character, digit;
    } digits[] = {{'7', 7}, {'a', 10}, {'Z', 35}, {'#', 9999999}, {' ', 9999999}};
    for (size_t i = 0; i < COUNT(digits); ++i)
        check("todigit", digits[i].digit, todigit(digits[i].character), NULL);

    check("abs", 5, abs(-5), NULL);
    /* Negating 0x80000000 in 32 bits gives 0x80000000 again, so labs returns its input unchanged. */
    check("labs of the lowest value wraps", 0x80000000, labs((long)0x80000000), NULL);
    /* 0x100 + 'a' is masked to its low byte, 'a', before it is converted. */
    check("toupper masks to a byte", 'A', toupper(0x100 + 'a'), NULL);
    check("toupper leaves others", '[', toupper('['), NULL);
    check("tolower", 'q', tolower('Q'), NULL);
}

static void test_compare(void) {
    /* strcmp returns the byte difference, not just its sign: "a" against "ab" is 0 - 'b'; bytes
       count as signed, so "\x80" against "a" is -128 - 97 = -225; NULL sorts before any string,
       and two NULLs are equal. */
    static const struct {
        const char *a, *b;
        int result;
    } cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"a", "ab", -'b'},
        {NULL, NULL, 0},   {NULL, "a", -1},    {"a", NULL, 1},    {"\x80", "a", -128 - 'a'},
    };
    for (size_t i = 0; i < COUNT(cases); ++i)
        check("strcmp", cases[i].result, strcmp(cases[i].a, cases[i].b), NULL);
    check("strncmp stops at count", 0, strncmp("abcX", "abcY", 3), NULL);
    /* A count of 5 runs past both strings; the first difference, at index 2, gives 'c' - 'x'. */
    check("strncmp difference", (uint32_t)('c' - 'x'), strncmp("abc", "abx", 5), NULL);
    check("strncmp NULL", (uint32_t)-1, strncmp(NULL, "a", 1), NULL);
    check("strlen", 5, strlen("hello"), NULL);
    check("strlen NULL", 0, strlen(NULL), NULL);
}

static void test_copy_strings(void) {
    char text[16];
    /* Starting from 'x' bytes with no terminator lets each strcmp below also show that a
       terminator was written. */
    kernel_memset(text, 'x', sizeof text);
    check("strcpy returns destination", (uint32_t)text, (uint32_t)strcpy(text, "foo"), NULL);
    check("strcat returns destination", (uint32_t)text, (uint32_t)strcat(text, "bar"), NULL);
    check("strcat joins", 0, strcmp(text, "foobar"), NULL);
    /* Appends "ba" at offset 6 and must write a terminator at offset 8, which held an 'x'; without
       it the strcmp below fails. */
    strncat(text, "bazz", 2);
    check("strncat appends count", 0, strcmp(text, "foobarba"), NULL);
    check("strcpy NULL refused", 0, (uint32_t)strcpy(NULL, "a"), NULL);
    check("strcat NULL refused", 0, (uint32_t)strcat(text, NULL), NULL);

    kernel_memset(text, 'x', sizeof text);
    /* "ab" fills two bytes, zeros fill offsets 2 to 4, and offset 5 keeps its 'x'. */
    strncpy(text, "ab", 5);
    check("strncpy pads with zeros", 0, text[2] | text[3] | text[4], NULL);
    check("strncpy stops at count", 'x', text[5], NULL);
    kernel_memset(text, 'x', sizeof text);
    strncpy(text, "longer", 3);
    check("strncpy adds no terminator", 'x', text[3], NULL);
}

static void test_search_strings(void) {
    const char* text = "hello";
    static const struct {
        const char* name;
        char* (*search)(const char*, int);
        int character;
        int offset; /* -1: not found */
    } cases[] = {
        {"index", index, 'l', 2},          {"rindex", rindex, 'l', 3},
        {"strchr", strchr, 'o', 4},        {"strrchr", strrchr, 'h', 0},
        {"index terminator", index, 0, 5}, {"rindex terminator", rindex, 0, 5},
        {"index missing", index, 'z', -1}, {"rindex missing", rindex, 'z', -1},
    };
    for (size_t i = 0; i < COUNT(cases); ++i) {
        char* found = cases[i].search(text, cases[i].character);
        check(cases[i].name, cases[i].offset, found ? found - text : -1, NULL);
    }
    check("index NULL", 0, (uint32_t)index(NULL, 'a'), NULL);
    /* The first byte of "hello" in the set "ol" is the first 'l' at 2, not the 'o' at 4. */
    check("strpbrk", 2, strpbrk(text, "ol") - text, NULL);
    check("strpbrk missing", 0, (uint32_t)strpbrk(text, "xyz"), NULL);
    check("strspn", 4, strspn("aabbc", "ab"), NULL);
    check("strcspn", 2, strcspn(text, "lo"), NULL);
    check("strcspn none", 5, strcspn(text, "xyz"), NULL);

    const char* sentence = "hello world";
    check("strstr", 6, strstr(sentence, "wor") - sentence, NULL);
    check("strstr empty pattern", 0, strstr(sentence, "") - sentence, NULL);
    /* "worlds" agrees with "world" up to the end of the text, which still counts as no match. */
    check("strstr partial match", 0, (uint32_t)strstr(sentence, "worlds"), NULL);
    check("strstr NULL", 0, (uint32_t)strstr(NULL, "a"), NULL);
}

/* strtok works on a kernel copy: the caller's text stays as it was. */
static void test_strtok(void) {
    /* The leading delimiter and the empty field between ",," yield no tokens, leaving exactly a,
       bb and c. */
    char text[] = ",a,,bb;c;";
    static const char* const tokens[] = {"a", "bb", "c"};
    char* token = strtok(text, ",;");
    for (size_t i = 0; i < COUNT(tokens); ++i) {
        check("strtok token", 0, strcmp(token, tokens[i]), tokens[i]);
        token = strtok(NULL, ",;");
    }
    check("strtok end", 0, (uint32_t)token, NULL);
    /* Once the tokens run out, further calls keep returning NULL. */
    check("strtok again after end", 0, (uint32_t)strtok(NULL, ",;"), NULL);
    check("strtok leaves the text", 0, strcmp(text, ",a,,bb;c;"), NULL);
    /* As unsigned, a token below text gives a huge difference, so one comparison covers addresses
       before and after the array. */
    check("strtok token outside the text", 1, (uint32_t)(strtok(text, ",") - text) >= sizeof text,
          NULL);
}

static void test_memory(void) {
    uint8_t block[16];
    kernel_memset(block, FILL, sizeof block);
    check("memset returns destination", (uint32_t)block, (uint32_t)kernel_memset(block, 7, 4),
          NULL);
    check("memset fills count", 0x07070707, *(uint32_t*)block, NULL);
    check("memset stops at count", FILL, block[4], NULL);
    /* A count of 0 returns 0 instead of the destination. */
    check("memset count 0 returns 0", 0, (uint32_t)kernel_memset(block, 1, 0), NULL);
    /* The refused call writes nothing, so block[0] keeps the 7 from the earlier call. */
    check("memset huge count refused", 0, (uint32_t)kernel_memset(block, 1, 0x80000000), NULL);
    check("memset huge count leaves memory", 7, block[0], NULL);

    check("memcpy returns destination", (uint32_t)block + 4,
          (uint32_t)kernel_memcpy(block + 4, "abc", 3), NULL);
    check("memcpy copies count", 0, memcmp(block + 4, "abc", 3), NULL);
    check("memcpy stops at count", FILL, block[7], NULL);
    check("memcpy to 0 refused", 0, (uint32_t)kernel_memcpy(NULL, block, 4), NULL);
    /* Unlike memset, a huge count here returns the destination while copying nothing. */
    check("memcpy huge count returns destination", (uint32_t)block,
          (uint32_t)kernel_memcpy(block, "zz", 0x80000000), NULL);
    check("memcpy huge count copies nothing", 7, block[0], NULL);

    /* Overlapping moves in both directions, exactly count bytes. */
    for (int i = 0; i < 16; ++i)
        block[i] = i;
    /* block holds 0 to 15; moving 5 bytes up by 2 copies 0-4 to offsets 2-6, whereas a
       front-to-back byte copy would reread its own output and give 0,1,0,1,0,1,0. */
    check("memmove returns destination", (uint32_t)block + 2,
          (uint32_t)memmove(block + 2, block, 5), NULL);
    static const uint8_t forward[16] = {0, 1, 0, 1, 2, 3, 4, 7, 8, 9};
    check("memmove up overlapping", 0, memcmp(block, forward, 10), NULL);
    /* Moves 1,2,3,4 from offsets 3-6 down to 0-3; offsets 4 onward keep the previous result. */
    memmove(block, block + 3, 4);
    static const uint8_t backward[16] = {1, 2, 3, 4, 2, 3, 4, 7, 8, 9};
    check("memmove down overlapping", 0, memcmp(block, backward, 10), NULL);

    check("memcmp equal", 0, memcmp("abcd", "abcd", 4), NULL);
    /* The first difference decides: 'c' - 'e' = -2, and the later z against a is never reached. */
    check("memcmp mismatching bytes", (uint32_t)('c' - 'e'), memcmp("abcdz", "abeda", 5), NULL);
    /* memcmp reads bytes as unsigned, giving 0x80 - 0x01 = 127, where strcmp read 0x80 as -128. */
    check("memcmp unsigned bytes", 0x80 - 1, memcmp("\x80", "\x01", 1), NULL);
    check("memcmp count limits", 0, memcmp("abX", "abY", 2), NULL);
    const char* bytes = "abc\0def";
    /* The search does not stop at the zero byte at offset 3. */
    check("memchr past a zero", 5, (const char*)memchr(bytes, 'e', 7) - bytes, NULL);
    /* 'f' sits at offset 6, just outside a 6-byte count. */
    check("memchr count limits", 0, (uint32_t)memchr(bytes, 'f', 6), NULL);

    char text[8] = "abcdef";
    /* bcopy takes the source first; copying "abc" to offsets 1-3 gives "aabcef", and the source
       pointer comes back. */
    check("bcopy returns source", (uint32_t)text, (uint32_t)bcopy(text, text + 1, 3), NULL);
    check("bcopy overlapping", 0, strcmp(text, "aabcef"), NULL);
    bzero(text + 1, 2);
    check("bzero", 0, text[1] | text[2], NULL);
    check("bzero stops at count", 'c', text[3], NULL);
    check("bcmp differs", 1, bcmp("ab", "ax", 2) != 0, NULL);
    check("bcmp equal", 0, bcmp("ab", "ab", 2), NULL);
}

/* The generator's exact sequence from seed 1, worked out by hand from
   x = x * 0x41C64E6D + 0x3039, value = (x >> 16) & 0x7FFF. */
static void test_rand(void) {
    /* The first value: 1 * 0x41C64E6D + 0x3039 = 0x41C67EA6, shifted right 16 and masked to 15
       bits, is 0x41C6, which is 16838. */
    static const uint32_t sequence[] = {16838, 5758, 10113, 17515, 31051, 5627};
    srand(1);
    for (size_t i = 0; i < COUNT(sequence); ++i)
        check("rand after srand(1)", sequence[i], rand(), NULL);
    srand(0x1234);
    check("srand reseeds", 19915, rand(), NULL);
}

static void test_user_heap(void) {
    kernel_memset(heap_area, FILL, sizeof heap_area);
    InitHeap(heap_area, sizeof heap_area);
    uint8_t* a = malloc(10);
    uint8_t* b = malloc(100);
    check("malloc after InitHeap", 1, a != NULL && b != NULL, NULL);
    check("malloc in the heap", 1, a >= heap_area && b + 100 <= heap_area + sizeof heap_area, NULL);
    /* 10 rounded up to 12, plus a 4-byte header in front of b, puts the blocks 16 bytes apart. */
    check("malloc rounds to words", 12, b - a - 4, " (gap minus header)");
    check("malloc aligned", 0, (uint32_t)b & 3, NULL);
    free(a);
    /* malloc(8) fits a's freed 12 bytes, which are taken before the space past b, so the search
       starts at the front of the heap. */
    check("free block reused first", (uint32_t)a, (uint32_t)malloc(8), NULL);
    /* Asking for the whole area fails because the block headers need room too. */
    check("malloc too large", 0, (uint32_t)malloc(sizeof heap_area), NULL);

    /* Freed neighbours join when a later allocation walks over them. */
    free(a);
    free(b);
    /* a's 12 bytes, b's 4-byte header and b's 100 bytes make 116, enough for 100, so the joined
       block starts at a. */
    uint8_t* joined = malloc(100);
    check("free neighbours joined", (uint32_t)a, (uint32_t)joined, NULL);
    free(joined);

    /* qsort leaves the heap as it found it. */
    uint8_t* before = malloc(16);
    free(before);
    int values[] = {3, 1, 2};
    qsort(values, COUNT(values), sizeof values[0], compare_ints);
    /* Getting the same address back shows qsort freed its allocation. */
    check("qsort returns its temporary", (uint32_t)before, (uint32_t)malloc(16), NULL);

    uint32_t* zeroed = calloc(10, 4);
    bool all_zero = zeroed != NULL;
    for (int i = 0; all_zero && i < 10; ++i)
        all_zero = zeroed[i] == 0;
    check("calloc zeroes", 1, all_zero, NULL);
    /* 0x40000001 * 4 = 0x100000004, which wraps to 4 in 32 bits; calloc must return NULL rather
       than a 4-byte block. */
    check("calloc size overflow", 0, (uint32_t)calloc(0x40000001, 4), NULL);

    InitHeap(heap_area, sizeof heap_area);
    /* After the reset, the first block starts right after one 4-byte header at the start of the
       area, with the earlier blocks forgotten. */
    check("InitHeap discards allocations", (uint32_t)heap_area + 4, (uint32_t)malloc(4000), NULL);
}

static void test_realloc(void) {
    kernel_memset(heap_area, FILL, sizeof heap_area);
    InitHeap(heap_area, sizeof heap_area);
    /* A growing realloc copies what the old block held, not the new size: past the copy
       the new block holds its own bytes, not the next block's header and data. */
    uint8_t* small = malloc(8);
    uint8_t* next = malloc(8);
    kernel_memset(small, 1, 8);
    kernel_memset(next, 2, 8);
    /* next lies right after small, so the block cannot grow in place. */
    uint8_t* grown = realloc(small, 32);
    check("realloc moves", 1, grown != small && grown != NULL, NULL);
    check("realloc copies the old bytes", 0x01010101, *(uint32_t*)(grown + 4), NULL);
    /* Bytes 8 and 12 still hold FILL, so only 8 bytes were copied; copying 32 would have brought
       along next's header and its 2s. */
    check("realloc copies no more", FILL | FILL << 8, grown[8] | grown[12] << 8, NULL);
    /* 16 bytes fit in the 32-byte block, so no move is needed. */
    check("realloc in place when it fits", (uint32_t)grown, (uint32_t)realloc(grown, 16), NULL);
    /* realloc to 0 frees next. */
    check("realloc to 0 returns 0", 0, (uint32_t)realloc(next, 0), NULL);
    /* The moved-from block and the one realloc freed join into one. */
    check("realloc frees both blocks", (uint32_t)small, (uint32_t)malloc(16), NULL);
    uint8_t* fresh = realloc(NULL, 4);
    check("realloc of NULL allocates", 1,
          fresh >= heap_area && fresh < heap_area + sizeof heap_area, NULL);
}

static void test_kernel_heap(void) {
    uint8_t* block = alloc_kernel_memory(16);
    /* The mask drops the top three address bits and the low 13, so any address from 0xE000 to
       0xFFFF passes, in any mirror differing only in those top bits. */
    check("alloc_kernel_memory in the kernel heap", 0xE000, (uint32_t)block & 0x1FFFE000, NULL);
    free_kernel_memory(block);
    /* 12 bytes fit in the freed 16-byte block. */
    check("free_kernel_memory block reused", (uint32_t)block, (uint32_t)alloc_kernel_memory(12),
          NULL);
    free_kernel_memory(block);
}

static void test_sorting(void) {
    int values[] = {40, -7, 13, 0, 99, 13, -100, 5, 64, 2, 8, -7, 31, 77, 1, 3, 50, 6, 21, 11};
    uint32_t sum = sum_ints(values, COUNT(values));
    qsort(values, COUNT(values), sizeof values[0], compare_ints);
    check("qsort sorts", 1, sorted_ints(values, COUNT(values)), NULL);
    check("qsort keeps values", sum, sum_ints(values, COUNT(values)), NULL);

    Record records[] = {{3, {30, 31}}, {1, {10, 11}}, {2, {20, 21}}, {0, {0, 1}}};
    /* Each record is 6 bytes, not a multiple of 4, so only a copy that moves whole elements passes
       the check below. */
    qsort(records, COUNT(records), sizeof records[0], compare_records);
    bool whole = true;
    for (int i = 0; i < 4; ++i)
        whole = whole && records[i].key == i && records[i].tag[0] == i * 10 &&
                records[i].tag[1] == i * 10 + 1;
    check("qsort moves whole six-byte records", 1, whole, NULL);

    int found = 0;
    for (size_t i = 0; i < COUNT(values); ++i) {
        /* 13 and -7 occur twice, so bsearch may return either copy; only the value found is
           compared. */
        int* at = bsearch(&values[i], values, COUNT(values), sizeof values[0], compare_ints);
        found += at != NULL && *at == values[i];
    }
    check("bsearch finds every element", COUNT(values), found, NULL);
    /* These are below the smallest value, in the gap between 3 and 5, and above the largest value. */
    static const int absent[] = {-101, 4, 100};
    for (size_t i = 0; i < COUNT(absent); ++i)
        check("bsearch absent", 0,
              (uint32_t)bsearch(&absent[i], values, COUNT(values), sizeof values[0], compare_ints),
              NULL);
    check("bsearch empty", 0, (uint32_t)bsearch(&values[0], values, 0, 4, compare_ints), NULL);

    int key = 64;
    /* The linear search needs no order; the array is simply sorted by this point. */
    int* at = lsearch(&key, values, COUNT(values), sizeof values[0], compare_ints);
    check("lsearch", 64, at ? *at : 0, NULL);
    key = 65;
    check("lsearch absent", 0,
          (uint32_t)lsearch(&key, values, COUNT(values), sizeof values[0], compare_ints), NULL);
}

/* jump_round_trip(record, results, value) loads s0-s7, fp and gp with 0x50000000 + n,
   calls setjmp, clears them all and longjmps back with value. It stores the registers it
   has after the return (s0-s7, fp, gp), setjmp's second result and its own sp. */
void jump_round_trip(JmpBuf* record, uint32_t* results, int value);
/* jalr stores the address after its delay slot in ra, which is this label, so both the setjmp
   return and the longjmp land here. */
extern char jump_round_trip_return[];
/* Indices into results: 0 to 7 hold s0-s7, then fp, gp, setjmp's second result and sp, twelve
   words in all. */
enum { RESULT_FP = 8, RESULT_GP, RESULT_VALUE, RESULT_SP, RESULTS };
/* Under noreorder, the li after each jalr sits in the delay slot and loads t1 before the jump. The
   frame keeps the arguments, callee-saved registers and ra, plus a flag word at 72. On the first
   return the flag is 0: it is set to 1, the registers are cleared and the second call runs with
   value in a1. On the return that follows, the flag is 1, so the code branches to 1, stores the
   registers, v0 and sp into results, restores everything and returns. */
__asm__(".pushsection .text\n"
        ".set push\n"
        ".set noreorder\n"
        ".globl jump_round_trip\n"
        "jump_round_trip:\n"
        "    addiu $sp, $sp, -80\n"
        "    sw $a0, 16($sp)\n"
        "    sw $a1, 20($sp)\n"
        "    sw $a2, 68($sp)\n"
        "    sw $zero, 72($sp)\n"
        "    sw $s0, 24($sp)\n"
        "    sw $s1, 28($sp)\n"
        "    sw $s2, 32($sp)\n"
        "    sw $s3, 36($sp)\n"
        "    sw $s4, 40($sp)\n"
        "    sw $s5, 44($sp)\n"
        "    sw $s6, 48($sp)\n"
        "    sw $s7, 52($sp)\n"
        "    sw $fp, 56($sp)\n"
        "    sw $gp, 60($sp)\n"
        "    sw $ra, 64($sp)\n"
        "    li $s0, 0x50000000\n"
        "    li $s1, 0x50000001\n"
        "    li $s2, 0x50000002\n"
        "    li $s3, 0x50000003\n"
        "    li $s4, 0x50000004\n"
        "    li $s5, 0x50000005\n"
        "    li $s6, 0x50000006\n"
        "    li $s7, 0x50000007\n"
        "    li $fp, 0x50000008\n"
        "    li $gp, 0x50000009\n"
        "    li $t2, 0xA0\n"
        "    jalr $t2\n"
        "    li $t1, 0x13\n"
        ".globl jump_round_trip_return\n"
        "jump_round_trip_return:\n"
        "    lw $t0, 72($sp)\n"
        "    nop\n"
        "    bne $t0, $zero, 1f\n"
        "    li $t0, 1\n"
        "    sw $t0, 72($sp)\n"
        "    move $s0, $zero\n"
        "    move $s1, $zero\n"
        "    move $s2, $zero\n"
        "    move $s3, $zero\n"
        "    move $s4, $zero\n"
        "    move $s5, $zero\n"
        "    move $s6, $zero\n"
        "    move $s7, $zero\n"
        "    move $fp, $zero\n"
        "    move $gp, $zero\n"
        "    lw $a0, 16($sp)\n"
        "    lw $a1, 68($sp)\n"
        "    li $t2, 0xA0\n"
        "    jalr $t2\n"
        "    li $t1, 0x14\n"
        "1:  lw $t0, 20($sp)\n"
        "    nop\n"
        "    sw $s0, 0($t0)\n"
        "    sw $s1, 4($t0)\n"
        "    sw $s2, 8($t0)\n"
        "    sw $s3, 12($t0)\n"
        "    sw $s4, 16($t0)\n"
        "    sw $s5, 20($t0)\n"
        "    sw $s6, 24($t0)\n"
        "    sw $s7, 28($t0)\n"
        "    sw $fp, 32($t0)\n"
        "    sw $gp, 36($t0)\n"
        "    sw $v0, 40($t0)\n"
        "    sw $sp, 44($t0)\n"
        "    lw $s0, 24($sp)\n"
        "    lw $s1, 28($sp)\n"
        "    lw $s2, 32($sp)\n"
        "    lw $s3, 36($sp)\n"
        "    lw $s4, 40($sp)\n"
        "    lw $s5, 44($sp)\n"
        "    lw $s6, 48($sp)\n"
        "    lw $s7, 52($sp)\n"
        "    lw $fp, 56($sp)\n"
        "    lw $gp, 60($sp)\n"
        "    lw $ra, 64($sp)\n"
        "    nop\n"
        "    jr $ra\n"
        "    addiu $sp, $sp, 80\n"
        ".set pop\n"
        ".popsection\n");

static void test_setjmp(void) {
    /* Including 0 shows the value comes back unchanged even when it is 0; the assembly's flag
       word, not v0, tells the two returns apart. */
    static const int values[] = {0x77, 0, -1};
    for (size_t i = 0; i < COUNT(values); ++i) {
        JmpBuf record;
        uint32_t results[RESULTS];
        jump_round_trip(&record, results, values[i]);
        check("longjmp value unchanged", values[i], results[RESULT_VALUE], NULL);
        bool restored = true;
        for (int n = 0; n < RESULT_VALUE; ++n)
            restored = restored && results[n] == 0x50000000u + n;
        check("longjmp restores s0-s7 fp gp", 1, restored, NULL);
        /* The stack pointer after the jump must equal the one setjmp recorded. */
        check("longjmp restores sp", record.sp, results[RESULT_SP], NULL);
        /* The record must hold the return label and the loaded register values, not the zeros
           present when longjmp ran. */
        bool layout = record.ra == (uint32_t)jump_round_trip_return && record.fp == 0x50000008 &&
                      record.gp == 0x50000009;
        for (int n = 0; n < 8; ++n)
            layout = layout && record.s[n] == 0x50000000u + n;
        check("setjmp record layout", 1, layout, NULL);
    }
}

/* The text itself is compared by check_output.cmake. */
static void test_printf(void) {
    /* These lines have no checks here; only their text is compared. */
    printf("|%d|%i|%D|%d|%d|\n", 0, -42, 123456, 0x80000000, 0x7FFFFFFF);
    printf("|%u|%U|%u|\n", 0x80000000, 42, -1);
    printf("|%o|%O|%#o|%#o|%#.4o|\n", 8, 0777, 8, 0, 8);
    printf("|%x|%X|%#x|%#X|%#x|%x|\n", 0xBEEF, 0xBEEF, 255, 255, 0, 0x80000000);
    printf("|%p|\n", (void*)0x1234);
    printf("|%5d|%-5d|%05d|%-05d|%+d|% d|%+ d|%+d|% u|\n", 42, 42, -42, 42, 42, 42, 42, -42, 7);
    printf("|%.3d|%8.3d|%-8.3x|%08.3d|%.0d|%.d|\n", 7, -7, 0xa, 5, 0, 0);
    printf("|%#08x|%#8x|%-#8x|\n", 0xab, 0xab, 0xab);
    printf("|%*d|%-*d|%*d|%.*d|%.*d|\n", 6, 1, 4, 2, -4, 3, 3, 4, -2, 5);
    printf("|%2-d|%5-x|%3-s|%0-4d|%2+d|\n", 5, 0xab, "z", 9, 3);
    printf("|%hd|%hu|%hx|%ld|%Lx|%lu|\n", 0x18000, 0x12345, 0xABCD1234, -5, 0xDEADBEEF, 9);
    printf("|%c|%3c|%-3c|%%|\n", 'A', 'B', 'C');
    printf("|%s|%8s|%-8s|%.2s|%s|%8s|%.3s|\n", "text", "right", "left", "cut", NULL, NULL, NULL);
    printf("|%s|%d|%s|%c|%x|%s|\n", "many", 1, "arguments", 'z', 0xf00d, "on the stack");

    int count = -1;
    /* %n stores the 5 characters written before it; the return value adds "|\n" for 7. */
    check("printf returns the count", 7, printf("12345%n|\n", &count), NULL);
    check("printf %n stores the count", 5, count, NULL);
    static char long_text[301];
    kernel_memset(long_text, 'w', 300);
    long_text[300] = '\0';
    /* 300 letters plus "|\n" make 302. */
    check("printf long string", 302, printf("%s|\n", long_text), NULL);
    puts("puts line");
    puts(NULL);
}

static void test_input(void) {
    char line[4] = "xyz";
    /* No input is queued, so getchar gives -1. */
    check("getchar has no input", (uint32_t)-1, getchar(), NULL);
    check("gets returns the buffer", (uint32_t)line, (uint32_t)gets(line), NULL);
    /* line started as "xyz", so a 0 here shows gets wrote an empty line. */
    check("gets stores an empty line", 0, line[0], NULL);
}

/* Run without a disc: the cdrom: device finds nothing, and the loader loads nothing. */
static void test_files_without_disc(void) {
    DirectoryEntry entry;
    ExecHeader header;
    check("open cdrom: without a disc", (uint32_t)-1, (uint32_t)open("cdrom:\\SYSTEM.CNF;1", 1),
          NULL);
    /* The failed open leaves 2 as the error number. */
    check("_get_errno: not found", 2, (uint32_t)_get_errno(), NULL);
    check("firstfile without a disc", 0, (uint32_t)firstfile("cdrom:\\*", &entry), NULL);
    check("LoadTest without a disc", 0, LoadTest("cdrom:\\PSX.EXE;1", &header), NULL);
    check("CdReadSector without a disc", (uint32_t)-1, (uint32_t)CdReadSector(1, 16, &entry), NULL);
}

int main(void) {
    /* This must run before anything calls InitHeap; the later heap checks each set up heap_area
       themselves. */
    test_before_init_heap();
    test_conversions();
    test_compare();
    test_copy_strings();
    test_search_strings();
    test_strtok();
    test_memory();
    test_rand();
    test_user_heap();
    test_realloc();
    test_kernel_heap();
    test_sorting();
    test_setjmp();
    test_printf();
    test_input();
    test_files_without_disc();
    return 0;
}
