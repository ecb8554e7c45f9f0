/* The two heaps: the games' heap behind malloc (A(33h)..A(39h)) and the kernel's own at
   0xE000 (B(00h), B(01h), C(08h)). First fit; free blocks are joined to their free
   neighbours only when an allocation walks past them, as on the original. */
#include "kernel.h"

enum {
    FREE_FLAG = 1,
    SIZE_MASK = ~3u,
    HEADER_SIZE = sizeof(uint32_t),
    /* A split leaves a free block only when it can hold a header and one word. */
    MIN_SPLIT = HEADER_SIZE + 4,
};

void* memcpy(void* destination, const void* source, size_t count);

static Heap user_heap;
static Heap kernel_heap;

static uint32_t* next_block(uint32_t* block) {
    return (uint32_t*)((uint8_t*)(block + 1) + (*block & SIZE_MASK));
}

void heap_init(Heap* heap, void* base, uint32_t size) {
    uintptr_t first = ((uintptr_t)base + 3) & SIZE_MASK;
    uintptr_t last = ((uintptr_t)base + size) & SIZE_MASK;
    heap->start = (uint32_t*)first;
    heap->end = (uint32_t*)first;
    if (last < first + MIN_SPLIT) return;
    heap->end = (uint32_t*)last;
    *heap->start = (last - first - HEADER_SIZE) | FREE_FLAG;
}

static void join_free_followers(const Heap* heap, uint32_t* block) {
    for (uint32_t* next; (next = next_block(block)) < heap->end && (*next & FREE_FLAG);)
        *block += HEADER_SIZE + (*next & SIZE_MASK);
}

void* heap_alloc(Heap* heap, uint32_t size) {
    if (size > (uintptr_t)heap->end - (uintptr_t)heap->start) return NULL;
    size = (size + 3) & SIZE_MASK;
    for (uint32_t* block = heap->start; block < heap->end; block = next_block(block)) {
        if (!(*block & FREE_FLAG)) continue;
        join_free_followers(heap, block);
        uint32_t available = *block & SIZE_MASK;
        if (available < size) continue;
        if (available - size >= MIN_SPLIT) {
            *block = size;
            *next_block(block) = (available - size - HEADER_SIZE) | FREE_FLAG;
        }
        *block &= ~FREE_FLAG;
        return block + 1;
    }
    return NULL;
}

/* As on the original, nothing is checked: the block's flag is set and the walk of a later
   allocation joins it. Only NULL is left alone, as C allows free(NULL). */
void heap_free(Heap* heap, void* memory) {
    (void)heap;
    if (memory) ((uint32_t*)memory)[-1] |= FREE_FLAG;
}

void InitHeap(void* base, uint32_t size) {
    heap_init(&user_heap, base, size);
}

void* malloc(size_t size) {
    return heap_alloc(&user_heap, size);
}

void free(void* memory) {
    heap_free(&user_heap, memory);
}

void* calloc(size_t count, size_t size) {
    uint64_t total = (uint64_t)count * size;
    if (total >> 32) return NULL;
    uint32_t* memory = malloc((size_t)total);
    if (memory)
        for (uint32_t* word = memory; word < next_block(memory - 1); ++word)
            *word = 0;
    return memory;
}

/* The original copies new_size bytes, reading past the old block; this copies only what
   the old block held. A block that is already big enough stays where it is. */
void* realloc(void* memory, size_t size) {
    if (!memory) return malloc(size);
    if (!size) {
        free(memory);
        return NULL;
    }
    uint32_t old_size = ((uint32_t*)memory)[-1] & SIZE_MASK;
    if (old_size >= size) return memory;
    void* moved = malloc(size);
    if (moved) {
        memcpy(moved, memory, old_size);
        free(memory);
    }
    return moved;
}

void SysInitMemory(void* base, uint32_t size) {
    heap_init(&kernel_heap, base, size);
}

void* alloc_kernel_memory(uint32_t size) {
    return heap_alloc(&kernel_heap, size);
}

void free_kernel_memory(void* memory) {
    heap_free(&kernel_heap, memory);
}
