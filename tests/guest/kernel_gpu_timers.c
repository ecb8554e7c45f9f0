/* The kernel's GPU helpers A(46h)-A(4Eh) and root-counter functions B(02h)-B(06h).

   Everything on screen goes through the kernel: the display set up by SendGP1Command,
   environment words by GPU_cw, primitives by GPU_cwp, two images by GPU_dw and
   gpu_send_dma and an ordering table by send_gpu_linked_list. 320 x 240 picture on a
   slate fill (40, 48, 64):
   - top left: a red 96 x 48 rectangle; top right: a Gouraud triangle (red, green, blue);
   - middle left: a 48 x 32 checkerboard of 4-pixel squares, orange and light blue (GPU_dw);
   - middle right: a 64 x 32 picture, red rising to the right and green rising downwards,
     blue 16 (gpu_send_dma);
   - bottom: a green quad from the ordering table, a yellow triangle over it.
   Before any of it, a GP0 fill left half-sent while DMA channel 2 is stuck must be wiped
   out by gpu_abort_dma, or the background fill comes out wrong. */
#include "graphics.h"
#include "kernel.h"

#define GPUSTAT_DMA_DIRECTION 0x60000000u
#define DMA_TO_GP0_BITS 0x40000000u
#define GP1_DMA_TO_GP0 0x04000002u
#define CHCR_MANUAL_FROM_RAM (CHCR_START | CHCR_FROM_RAM)
#define BACKGROUND rgb(40, 48, 64)
#define CHECKER_WIDTH 48
#define CHECKER_HEIGHT 32
#define CHECKER_X 16
#define CHECKER_Y 96
#define GRADIENT_WIDTH 64
#define GRADIENT_HEIGHT 32
#define GRADIENT_X 80
#define GRADIENT_Y 96
#define OT_LENGTH 4
#define DPCR_OTC_ENABLE 0x08000000u

#define TIMER_COUNT(t) (0x1F801100u + 0x10u * (t))
#define TIMER_MODE(t) (0x1F801104u + 0x10u * (t))
#define TIMER_TARGET(t) (0x1F801108u + 0x10u * (t))
#define MODE_WRITABLE 0x3FFu
#define RCNT_GATE 0x0010u
#define RCNT_SYSTEM_CLOCK 0x0001u
#define RCNT_INTERRUPT 0x1000u
#define TIMER_IRQS 0x70u
#define FREE_RUNNING 0xFFFFu
#define HBLANK_TIMER 1
#define SYSTEM_CLOCK_TIMER 2

static uint32_t checker[CHECKER_WIDTH * CHECKER_HEIGHT / 2];
static uint32_t gradient[GRADIENT_WIDTH * GRADIENT_HEIGHT / 2];
static uint32_t ot[OT_LENGTH];

static uint16_t checker_pixel(uint32_t x, uint32_t y) {
    return ((x / 4 + y / 4) & 1) ? pixel15(31, 16, 0) : pixel15(16, 24, 31);
}

static uint16_t gradient_pixel(uint32_t x, uint32_t y) {
    return pixel15(x / 2, y, 16);
}

/* Pixels as the transfer sends them: two per word, the left one in the low half. */
static void make_image(uint32_t* words, uint32_t width, uint32_t height,
                       uint16_t (*pixel)(uint32_t, uint32_t)) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; x += 2)
            words[(y * width + x) / 2] = pixel(x, y) | (uint32_t)pixel(x + 1, y) << 16;
}

static void setup_display(void) {
    static const uint32_t commands[] = {
        0x00000000u,               /* reset */
        0x08000000u | DISPLAY_320, /* 320 x 240, 15-bit */
        0x05000000u,               /* display start (0, 0) */
        0x06C60260u,               /* horizontal range */
        0x07040010u,               /* vertical range */
        0x03000000u,               /* display on */
    };
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i)
        SendGP1Command(commands[i]);
}

/* A channel started in manual mode without its trigger never runs: gpu_sync gives up on
   it. GPU_cw still sends its word, a fill that then waits for two more. */
static void stuck_dma_then_abort(void) {
    SendGP1Command(GP1_DMA_TO_GP0);
    io_write32(DMA_CHCR(DMA_GPU), CHCR_MANUAL_FROM_RAM);
    check("GPU_cw with DMA2 stuck", (uint32_t)-1, (uint32_t)GPU_cw(command(FILL, 0xFFFFFF)), NULL);
    gpu_abort_dma();
    check("DMA2 stopped by gpu_abort_dma", 0, io_read32(DMA_CHCR(DMA_GPU)) & CHCR_START, NULL);
    check("DMA request off after gpu_abort_dma", 0, io_read32(GPUSTAT) & GPUSTAT_DMA_DIRECTION,
          NULL);
}

/* The background fill comes first: a fill left waiting by the stuck channel would swallow
   its first two words. */
static void draw_primitives(void) {
    const uint32_t background[] = {command(FILL, BACKGROUND), 0, size_word(320, 240)};
    check("GPU_cwp", 0, (uint32_t)GPU_cwp(background, 3), " background fill");
    check("GPU_cw", 0, (uint32_t)GPU_cw(0xE1000400u), " draw to display"); /* E1h bit 10 */
    const uint32_t environment[] = {0xE3000000u, 0xE4000000u | 319 | 239 << 10, 0xE5000000u};
    GPU_cwp(environment, 3);
    const uint32_t rectangle[] = {command(RECT_VARIABLE, rgb(255, 0, 0)), xy(16, 16),
                                  size_word(96, 48)};
    GPU_cwp(rectangle, 3);
    const uint32_t triangle[] = {command(POLY_G3, rgb(255, 0, 0)),
                                 xy(240, 12),
                                 rgb(0, 255, 0),
                                 xy(300, 76),
                                 rgb(0, 0, 255),
                                 xy(180, 76)};
    GPU_cwp(triangle, 6);
}

static void upload_images(void) {
    make_image(checker, CHECKER_WIDTH, CHECKER_HEIGHT, checker_pixel);
    make_image(gradient, GRADIENT_WIDTH, GRADIENT_HEIGHT, gradient_pixel);
    GPU_dw(CHECKER_X, CHECKER_Y, CHECKER_WIDTH, CHECKER_HEIGHT, checker);
    gpu_send_dma(GRADIENT_X, GRADIENT_Y, GRADIENT_WIDTH, GRADIENT_HEIGHT, gradient);
    const uint32_t status = GetGPUStatus();
    check("GetGPUStatus", io_read32(GPUSTAT), status, " during the DMA");
    check("gpu_send_dma DMA request", DMA_TO_GP0_BITS, status & GPUSTAT_DMA_DIRECTION, NULL);
    check("gpu_sync", 0, (uint32_t)gpu_sync(), " after gpu_send_dma");
    check("DMA request off after gpu_sync", 0, io_read32(GPUSTAT) & GPUSTAT_DMA_DIRECTION, NULL);
}

static void draw_list(void) {
    io_write32(DPCR, io_read32(DPCR) | DPCR_OTC_ENABLE);
    ot_clear(ot, OT_LENGTH);
    packets_reset();
    ADD_PACKET(ot, 2, command(POLY_F4, rgb(0, 160, 64)), xy(140, 150), xy(300, 150), xy(140, 230),
               xy(300, 230));
    ADD_PACKET(ot, 1, command(POLY_F3, rgb(255, 224, 0)), xy(220, 140), xy(280, 220), xy(160, 220));
    send_gpu_linked_list(&ot[OT_LENGTH - 1]);
    check("gpu_sync", 0, (uint32_t)gpu_sync(), " after send_gpu_linked_list");
}

static void check_picture_pixels(void) {
    check_pixel("background", 0, 0, pixel15(40 >> 3, 48 >> 3, 64 >> 3));
    check_pixel("GPU_cwp rectangle", 20, 20, pixel15(31, 0, 0));
    check_pixel("GPU_dw pixel (45, 1)", CHECKER_X + 45, CHECKER_Y + 1, checker_pixel(45, 1));
    check_pixel("GPU_dw pixel (1, 29)", CHECKER_X + 1, CHECKER_Y + 29, checker_pixel(1, 29));
    check_pixel("gpu_send_dma pixel (63, 31)", GRADIENT_X + 63, GRADIENT_Y + 31,
                gradient_pixel(63, 31));
    check_pixel("linked list quad", 150, 225, pixel15(0, 160 >> 3, 64 >> 3));
    check_pixel("linked list triangle over it", 220, 200, pixel15(31, 224 >> 3, 0));
}

/* SetRCnt's flags against the mode they give: reset at target and repeated interrupts
   always, sync on for RCntMdGATE, the other clock unless RCntMdSC, IRQ at target for
   RCntMdINTR. */
static void check_init_timer(void) {
    static const struct {
        const char* name;
        uint32_t timer, target, flags, mode;
    } cases[] = {
        {"init_timer(0, no flags)", 0, 0x1234, 0, 0x148},
        {"init_timer(1, RCntMdSC)", 1, 0x2345, RCNT_SYSTEM_CLOCK, 0x048},
        {"init_timer(2, RCntMdGATE)", 2, 0x3456, RCNT_GATE, 0x149},
        {"init_timer(0, RCntMdINTR)", 0, 0xF000, RCNT_INTERRUPT, 0x158},
        {"init_timer(2, all three)", 2, 0xABCD, RCNT_INTERRUPT | RCNT_GATE | RCNT_SYSTEM_CLOCK,
         0x059},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const uint32_t t = cases[i].timer;
        check(cases[i].name, 1, (uint32_t)init_timer((int)t, cases[i].target, cases[i].flags),
              " result");
        check(cases[i].name, cases[i].mode, io_read16(TIMER_MODE(t)) & MODE_WRITABLE, " mode");
        check(cases[i].name, cases[i].target, io_read16(TIMER_TARGET(t)), " target");
    }
    /* Back to free-running counters that raise nothing. */
    for (int t = 0; t <= 2; ++t)
        init_timer(t, FREE_RUNNING, RCNT_SYSTEM_CLOCK);
    io_write32(I_STAT, ~TIMER_IRQS);

    const uint32_t mode = io_read16(TIMER_MODE(0)) & MODE_WRITABLE;
    check("init_timer(3)", 0, (uint32_t)init_timer(3, 0x1111, 0), " result");
    check("init_timer(3) leaves timer 0", mode, io_read16(TIMER_MODE(0)) & MODE_WRITABLE, NULL);
}

static void check_counts(void) {
    init_timer(SYSTEM_CLOCK_TIMER, FREE_RUNNING, RCNT_SYSTEM_CLOCK);
    const uint32_t first = get_timer(SYSTEM_CLOCK_TIMER);
    for (volatile int i = 0; i < 100; ++i) {}
    const uint32_t direct = io_read16(TIMER_COUNT(SYSTEM_CLOCK_TIMER));
    const uint32_t last = get_timer(SYSTEM_CLOCK_TIMER);
    check("get_timer(2) moves", 1, first < direct && direct < last, NULL);

    /* The horizontal-blank clock ticks every 2146 cycles: still over these few calls,
       which the checks' printing must not come between. */
    init_timer(HBLANK_TIMER, FREE_RUNNING, 0);
    io_write16(TIMER_COUNT(HBLANK_TIMER), 0x1234);
    const uint32_t set = get_timer(HBLANK_TIMER);
    const uint32_t restarted = (uint32_t)restart_timer(HBLANK_TIMER);
    const uint32_t after_restart = get_timer(HBLANK_TIMER);
    init_timer(HBLANK_TIMER, FREE_RUNNING, RCNT_SYSTEM_CLOCK);
    check("get_timer(1)", 0x1234, set, NULL);
    check("restart_timer(1)", 1, restarted, " result");
    check("restart_timer(1)", 0, after_restart, " count");
    check("get_timer(3)", 0, get_timer(3), NULL);
    check("restart_timer(3)", 0, (uint32_t)restart_timer(3), NULL);
}

/* StartRCnt / StopRCnt: one I_MASK bit each; number 3 is the vertical blank, and its
   StartRCnt answers 0. Numbers past 3 touch nothing. */
static void check_timer_irqs(void) {
    static const struct {
        const char* name;
        int timer;
        uint32_t bit, enabled;
    } cases[] = {
        {"timer irq 0", 0, 0x10, 1}, {"timer irq 1", 1, 0x20, 1}, {"timer irq 2", 2, 0x40, 1},
        {"timer irq 3", 3, 0x01, 0}, {"timer irq 4", 4, 0x00, 0},
    };
    const uint32_t saved = io_read32(I_MASK);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const uint32_t others = saved & ~cases[i].bit;
        io_write32(I_MASK, others);
        check(cases[i].name, cases[i].enabled, (uint32_t)enable_timer_irq(cases[i].timer),
              " enable result");
        check(cases[i].name, others | cases[i].bit, io_read32(I_MASK), " enabled I_MASK");
        check(cases[i].name, 1, (uint32_t)disable_timer_irq(cases[i].timer), " disable result");
        check(cases[i].name, others, io_read32(I_MASK), " disabled I_MASK");
    }
    io_write32(I_MASK, saved);
}

int main(void) {
    /* Its characters reach putchar through 0xA0 from inside the kernel: calls that
       --trace-kernel leaves out. */
    printf("%s\n", "GPU helpers and root counters through the kernel");
    setup_display();
    stuck_dma_then_abort();
    draw_primitives();
    upload_images();
    draw_list();
    check_picture_pixels();
    check_init_timer();
    check_counts();
    check_timer_irqs();
    return 0;
}
