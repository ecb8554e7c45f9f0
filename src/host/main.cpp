/*
 * Entry point: parses arguments, starts SDL video, audio and controller support, then prepares the
 * machine in a fixed order (disc image, boot executable, optional memory card, reset, BIOS boot,
 * side-loaded executable) before opening the window, running the frame loop until quit and tearing
 * down.
 */
#include <SDL.h>

#include <string>
#include <vector>

#include "disc/boot.h"
#include "disc/boot_executable.h"
#include "disc/disc_image.h"
#include "disc/fatal_error.h"
#include "disc/memory_card_image.h"
#include "host/command_line.h"
#include "host/host_loop.h"
#include "system/save_state.h"

int main(int argc, char** argv) {
    // argv[0], the program name, is left out.
    const LaunchOptions options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER) != 0)
        fatalError(std::string("SDL_Init: ") + SDL_GetError());
    if (!options.disc_path) fatalError("Uso: Quillon --disc \"Quillon.cue\"");

    openDiscImage(*options.disc_path);
    loadBootExecutable();
    if (options.memory_card_path) openMemoryCard(*options.memory_card_path);
    resetMachine();
    bootBios();
    sideLoadExecutable(options.skip_fmv);

    HostLoop host;
    openHostWindow(host, options.fullscreen);
    // Set before the loop, since F5 and F9 build the state path from it.
    host.state_name = stateFileName(*options.disc_path);
    runFrameLoop(host);

    SDL_DestroyRenderer(host.renderer);
    SDL_DestroyWindow(host.window);
    SDL_Quit();
    return 0;
}
