/* A(46h)-A(4Eh): the GPU helpers. Transfers to VRAM go either word by word through GP0 or
   by DMA channel 2; gpu_sync is the one place that waits for the GPU and the channel to
   finish and turns the GPU's DMA request off again. */
#include "kernel.h"

/* Polls of a GPUSTAT or CHCR bit before a wait gives up: far longer than the slowest
   transfer or drawing command takes, so only a stuck GPU or channel reaches it. */
#define WAIT_POLLS 0x100000u
#define GP0_COPY_TO_VRAM 0xA0000000u
#define CHCR_BLOCKS_FROM_RAM 0x01000201u
#define CHCR_LIST_FROM_RAM 0x01000401u
#define CHCR_STOP_LIST 0x00000401u
#define DMA_BLOCK_WORDS 16u

/* Waits until the register's masked bits read as wanted; -1 if they never do. */
static int wait_for(uint32_t address, uint32_t mask, uint32_t wanted) {
    for (uint32_t polls = 0; polls < WAIT_POLLS; ++polls)
        if ((IO(address) & mask) == wanted) return 0;
    return -1;
}

static int wait_gpustat(uint32_t bit) {
    return wait_for(GPUSTAT, bit, bit);
}

/* Opens a CPU-to-VRAM copy; returns how many words of pixels, two to a word, follow. */
static uint32_t start_vram_copy(int x, int y, int width, int height) {
    wait_gpustat(GPUSTAT_READY_FOR_COMMAND);
    IO(GP0) = GP0_COPY_TO_VRAM;
    IO(GP0) = (uint32_t)y << 16 | ((uint32_t)x & 0xFFFF);
    IO(GP0) = (uint32_t)height << 16 | ((uint32_t)width & 0xFFFF);
    return (uint32_t)width * (uint32_t)height / 2;
}

/* The channel is enabled in DPCR here too: the reset value leaves it off. */
static void start_gpu_dma(const void* source, uint32_t bcr, uint32_t chcr) {
    IO(GP1) = GP1_DMA_TO_GP0;
    IO(DPCR) |= DPCR_GPU_ENABLE;
    IO(D2_MADR) = (uint32_t)source;
    IO(D2_BCR) = bcr;
    IO(D2_CHCR) = chcr;
}

void GPU_dw(int x, int y, int width, int height, const uint32_t* source) {
    for (uint32_t words = start_vram_copy(x, y, width, height); words > 0; --words)
        IO(GP0) = *source++;
}

/* Blocks of 16 words: width x height must be a multiple of 32 pixels. */
void gpu_send_dma(int x, int y, int width, int height, const uint32_t* source) {
    const uint32_t blocks = start_vram_copy(x, y, width, height) / DMA_BLOCK_WORDS;
    start_gpu_dma(source, blocks << 16 | DMA_BLOCK_WORDS, CHCR_BLOCKS_FROM_RAM);
}

void SendGP1Command(uint32_t command) {
    IO(GP1) = command;
}

int GPU_cw(uint32_t command) {
    const int result = gpu_sync();
    IO(GP0) = command;
    return result;
}

int GPU_cwp(const uint32_t* source, int count) {
    gpu_sync();
    for (; count > 0; --count)
        IO(GP0) = *source++;
    return 0;
}

/* Starts the list and returns at once; the next gpu_sync waits for its end. */
void send_gpu_linked_list(const uint32_t* list) {
    gpu_sync();
    start_gpu_dma(list, 0, CHCR_LIST_FROM_RAM);
}

void gpu_abort_dma(void) {
    IO(D2_CHCR) = CHCR_STOP_LIST;
    IO(GP1) = GP1_DMA_OFF;
    IO(GP1) = GP1_ACKNOWLEDGE_IRQ;
    IO(GP1) = GP1_RESET_COMMAND_BUFFER;
}

uint32_t GetGPUStatus(void) {
    return IO(GPUSTAT);
}

/* With the GPU's DMA request on, a transfer may still be running: wait for the channel,
   then for the GPU to take its last block, and switch the request off. */
int gpu_sync(void) {
    if (!(IO(GPUSTAT) & GPUSTAT_DMA_DIRECTION)) return wait_gpustat(GPUSTAT_READY_FOR_DMA_BLOCK);
    if (wait_for(D2_CHCR, CHCR_BUSY, 0) != 0 || wait_gpustat(GPUSTAT_READY_FOR_DMA_BLOCK) != 0)
        return -1;
    IO(GP1) = GP1_DMA_OFF;
    return 0;
}
