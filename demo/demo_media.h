#pragma once
#include <cstdint>
#include <vector>

#include "disc_builder.h"
#include "mdec_encoder.h"

// What the demo disc carries besides its program, made at build time: the intro movie's
// pictures and soundtrack, the background music, the sound effects, and the files that hold
// them in the layouts of demo_disc.h.

// Frame f (0 to MOVIE_FRAMES - 1) of the intro movie, MOVIE_WIDTH x MOVIE_HEIGHT.
RgbPicture drawMovieFrame(uint32_t frame);

// Interleaved stereo 16-bit PCM: the movie's soundtrack at 37,800 Hz, as long as the movie,
// and the music loop at 18,900 Hz, MUSIC_SECONDS long and joining its own start.
std::vector<int16_t> synthesizeIntroSoundtrack();
std::vector<int16_t> synthesizeMusicLoop();

// The sound effects, mono 16-bit PCM at SoundEffectRate.
constexpr uint32_t SoundEffectRate = 22'050;
std::vector<int16_t> synthesizeBounce();
std::vector<int16_t> synthesizeBlip();

// INTRO.STR: frame f's MDEC stream in chunks at the start of its sectors 10f to 10f + 9,
// the audio sectors at every k % 8 == 7 in order. Each stream takes at most
// MOVIE_MAX_CHUNKS chunks; audio holds one sector for each 8 of the file.
DiscFile makeMovieFile(const std::vector<std::vector<uint16_t>>& frame_streams,
                       const std::vector<XaAudioSector>& audio);

// MUSIC.XA: the audio sectors at every k % 8 == 7, the data sectors numbered.
DiscFile makeMusicFile(const std::vector<XaAudioSector>& audio);

// SOUNDS.VB: the SoundBank header, then each sound's SPU ADPCM blocks in order.
struct SoundEffect {
    std::vector<uint8_t> adpcm;
    uint32_t rate = 0;
};
DiscFile makeSoundBankFile(const std::vector<SoundEffect>& sounds);
