/*
 * Puts one emulated frame on screen: the display is converted into a file-wide RGBA image,
 * uploaded to a streaming SDL texture kept in HostLoop, then drawn stretched over the whole
 * window.
 */
#include "host/host_loop.h"
#include "host/output_image.h"

namespace {
OutputImage output_image;
}

void presentFrame(HostLoop& host) {
    convertDisplay(output_image);
    const int width = static_cast<int>(output_image.width);
    const int height = static_cast<int>(output_image.height);
    // The texture is made again only when the display size changes (or its creation failed).
    if (!host.texture || host.texture_width != width || host.texture_height != height) {
        if (host.texture) SDL_DestroyTexture(host.texture);
        host.texture = SDL_CreateTexture(host.renderer, SDL_PIXELFORMAT_ABGR8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
        host.texture_width = width;
        host.texture_height = height;
    }
    if (!host.texture) return;
    // Rows are taken as tightly packed at four bytes a pixel, so a 320-wide image has a pitch of
    // 1,280 bytes.
    SDL_UpdateTexture(host.texture, nullptr, output_image.rgba, width * 4);
    SDL_SetRenderDrawColor(host.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host.renderer);
    SDL_RenderCopy(host.renderer, host.texture, nullptr, nullptr);
    SDL_RenderPresent(host.renderer);
}
