// The demo disc's sound, synthesized: the movie's soundtrack (a dominant chord swelling into
// the tonic as the title lands, over a drum pulse), the music loop (a melody over a bass line,
// pad, kick, snare and hi-hat in C major, four bars of 120 beats a minute) and the two sound
// effects.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "demo_disc.h"
#include "demo_media.h"

namespace {

constexpr double Tau = 2 * std::numbers::pi;
constexpr uint32_t IntroRate = 37'800;
constexpr uint32_t MusicRate = 18'900;
constexpr double IntroSeconds = double(MOVIE_FRAMES) * MOVIE_FRAME_VBLANKS / 60;
constexpr double PeakLevel = 26'000; // of 32,767: headroom for the ADPCM coding error

// A place between left (0) and right (1) as the gains of the two sides, with equal power.
struct Pan {
    double left, right;
    explicit Pan(double place)
        : left(std::cos(place * Tau / 4)), right(std::sin(place * Tau / 4)) {}
};

// A stereo track being mixed; whatever would sound past its end is left out.
struct Track {
    double rate = 0;
    std::vector<double> left, right;

    Track(double rate, double seconds)
        : rate(rate), left(std::lround(rate * seconds)), right(left.size()) {}

    void add(size_t i, double value, const Pan& pan) {
        if (i >= left.size()) return;
        left[i] += value * pan.left;
        right[i] += value * pan.right;
    }
    size_t at(double seconds) const { return static_cast<size_t>(std::lround(seconds * rate)); }
};

double midiHz(int note) {
    return 440 * std::pow(2.0, (note - 69) / 12.0);
}

// The sum of sin(n phase) weighted by harmonics[n - 1], those at or above Nyquist left out;
// each sin(n phase) comes from the one before by the angle-sum rule.
double harmonicSum(double phase, double hz, double rate, std::span<const double> harmonics) {
    const double c = std::cos(phase), s = std::sin(phase);
    double cos_n = c, sin_n = s, sum = 0;
    for (size_t n = 1; n <= harmonics.size() && n * hz < rate / 2; ++n) {
        sum += harmonics[n - 1] * sin_n;
        const double next_cos = cos_n * c - sin_n * s;
        sin_n = sin_n * c + cos_n * s;
        cos_n = next_cos;
    }
    return sum;
}

struct Instrument {
    std::vector<double> harmonics;
    double attack;  // seconds to full level
    double decay;   // time constant of the fall after the attack, seconds
    double release; // fade after the note's length, seconds
};

void playNote(Track& track, const Instrument& instrument, double start, double length, int note,
              double gain, const Pan& pan) {
    const double hz = midiHz(note);
    const size_t first = track.at(start), count = track.at(length + instrument.release);
    for (size_t i = 0; i < count; ++i) {
        const double t = i / track.rate;
        double level = std::min(1.0, t / instrument.attack) * std::exp(-t / instrument.decay);
        if (t > length) level *= 1 - (t - length) / instrument.release;
        const double value =
            harmonicSum(Tau * hz * t, hz, track.rate, instrument.harmonics) * level * gain;
        track.add(first + i, value, pan);
    }
}

// White noise from a fixed seed, differenced to lean it towards the high frequencies.
struct Noise {
    uint32_t state;
    double last = 0;
    double next() {
        state = state * 1'664'525u + 1'013'904'223u;
        const double white = (state >> 8) / double(1 << 24) * 2 - 1;
        const double bright = white - last;
        last = white;
        return bright / 2;
    }
};

void playNoise(Track& track, double start, double seconds, double decay, double gain,
               const Pan& pan, uint32_t seed) {
    Noise noise{seed};
    const size_t first = track.at(start), count = track.at(seconds);
    for (size_t i = 0; i < count; ++i) {
        const double t = i / track.rate;
        const double fade = 1 - double(i) / count;
        track.add(first + i, noise.next() * std::exp(-t / decay) * fade * gain, pan);
    }
}

// A sine whose pitch falls quickly from high to low, dying away: a bass drum.
void playKick(Track& track, double start, double gain) {
    constexpr double Seconds = 0.35;
    const Pan centre(0.5);
    double phase = 0;
    const size_t first = track.at(start), count = track.at(Seconds);
    for (size_t i = 0; i < count; ++i) {
        const double t = i / track.rate;
        phase += Tau * (48 + 100 * std::exp(-t / 0.035)) / track.rate;
        const double level = std::min(1.0, t / 0.002) * std::exp(-t / 0.11) * (1 - t / Seconds);
        track.add(first + i, std::sin(phase) * level * gain, centre);
    }
}

void playSnare(Track& track, double start, double gain, uint32_t seed) {
    playNoise(track, start, 0.2, 0.055, gain, Pan(0.45), seed);
    playNote(track, {{1.0}, 0.001, 0.04, 0.05}, start, 0.1, 55, gain * 0.6, Pan(0.5));
}

// Both channels scaled together so that the louder one peaks at PeakLevel, interleaved.
std::vector<int16_t> toPcm(const Track& track) {
    double peak = 1e-9;
    for (size_t i = 0; i < track.left.size(); ++i)
        peak = std::max({peak, std::abs(track.left[i]), std::abs(track.right[i])});
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < track.left.size(); ++i)
        for (const double v : {track.left[i], track.right[i]})
            pcm.push_back(static_cast<int16_t>(std::lround(v * PeakLevel / peak)));
    return pcm;
}

// A chord (its notes' frequencies) of sawtooth-like voices whose harmonics fall off by `brightness`
// each: the left and right voices detuned a little apart. Phases carry on when the chord changes.
struct SwellVoices {
    static constexpr double Detune = 0.0025;
    std::vector<double> phases;
    const Pan left{0.2}, right{0.8};

    void play(Track& track, size_t i, const std::vector<double>& notes, double level,
              double brightness) {
        std::array<double, 10> harmonics;
        double weight = 1;
        for (size_t n = 0; n < harmonics.size(); ++n, weight *= brightness)
            harmonics[n] = weight / double(n + 1);
        phases.resize(2 * notes.size());
        for (size_t v = 0; v < phases.size(); ++v) {
            const double hz = notes[v / 2] * (v % 2 ? 1 + Detune : 1 - Detune);
            phases[v] = std::fmod(phases[v] + Tau * hz / track.rate, Tau);
            const double value = harmonicSum(phases[v], hz, track.rate, harmonics);
            track.add(i, value * level / double(notes.size()), v % 2 ? right : left);
        }
    }
};

} // namespace

// 4.8 seconds: beats every 0.6 s (frame 9 of the movie and every 9th after), the title lands
// on beat 4 at 2.4 s with a crash; the chord then fades out with the picture.
std::vector<int16_t> synthesizeIntroSoundtrack() {
    constexpr double Beat = 0.6, Landing = 2.4, FadeStart = 3.7, FadeEnd = 4.7;
    Track track(IntroRate, IntroSeconds);
    std::vector<double> dominant, tonic; // G major, then C major
    for (const int note : {43, 50, 55, 59, 62, 67})
        dominant.push_back(midiHz(note));
    for (const int note : {48, 55, 60, 64, 67, 72})
        tonic.push_back(midiHz(note));
    SwellVoices voices;
    for (size_t i = 0; i < track.left.size(); ++i) {
        const double t = i / track.rate;
        double level, brightness;
        if (t < Landing) {
            const double p = t / Landing;
            level = 0.55 * (0.15 + 0.85 * p * p) * std::min(1.0, t / 0.5);
            brightness = 0.3 + 0.45 * p;
        } else {
            const double since = t - Landing;
            level = 0.55 + 0.45 * std::min(1.0, since / 0.01) * std::exp(-since / 0.4);
            brightness = 0.75 - 0.2 * std::min(1.0, since);
            level *= std::clamp((FadeEnd - t) / (FadeEnd - FadeStart), 0.0, 1.0);
        }
        voices.play(track, i, t < Landing ? dominant : tonic, level, brightness);
    }
    for (int beat = 0; beat <= 6; ++beat)
        playKick(track, beat * Beat, beat == 4 ? 1.0 : 0.35 + 0.1 * std::min(beat, 8 - beat));
    playKick(track, 3.5 * Beat, 0.45);
    playKick(track, 3.75 * Beat, 0.5);
    playNoise(track, Landing, 1.4, 0.45, 0.35, Pan(0.3), 11);
    playNoise(track, Landing, 1.4, 0.45, 0.35, Pan(0.7), 12);
    return toPcm(track);
}

// Four bars, C - Am - F - G: the bass on every eighth (root, octave, fifth, octave), a pad
// holding each chord, the melody above; kick on beats 1 and 3, snare on 2 and 4, hi-hat on
// the off-beats. Every sound has died away a moment before the end: the loop's first sound
// units predict nothing, so they code silence exactly and the join makes no click.
std::vector<int16_t> synthesizeMusicLoop() {
    constexpr double Beat = 0.5;
    Track track(MusicRate, MUSIC_SECONDS);
    const Instrument bass{{1.0, 0.45, 0.2, 0.1}, 0.004, 0.3, 0.04};
    const Instrument pad{{1.0, 0.3, 0.15, 0.08}, 0.25, 3.0, 0.3};
    const Instrument bell{{1.0, 0.5, 0.25, 0.12, 0.06}, 0.006, 0.45, 0.06};
    const int roots[4] = {36, 45, 41, 43}; // C2, A2, F2, G2
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {59, 62, 67}};
    for (int bar = 0; bar < 4; ++bar) {
        const double start = bar * 4 * Beat;
        const int pattern[8] = {0, 12, 7, 12, 0, 12, 7, 12};
        for (int e = 0; e < 8; ++e)
            playNote(track, bass, start + e * Beat / 2, Beat / 2 - 0.06, roots[bar] + pattern[e],
                     0.5, Pan(0.5));
        for (int n = 0; n < 3; ++n)
            playNote(track, pad, start, 4 * Beat - 0.45, chords[bar][n], 0.09,
                     Pan(0.25 + 0.25 * n));
        for (int beat = 0; beat < 4; ++beat) {
            if (beat % 2 == 0)
                playKick(track, start + beat * Beat, 0.6);
            else
                playSnare(track, start + beat * Beat, 0.35, 100 + bar * 4 + beat);
            playNoise(track, start + (beat + 0.5) * Beat, 0.06, 0.02, 0.12, Pan(0.7),
                      200 + bar * 4 + beat);
        }
    }
    struct MelodyNote {
        double beat, beats;
        int note;
    };
    const MelodyNote melody[] = {
        {0, 1, 72},   {1, 1, 76},     {2, 1, 79},      {3, 0.5, 76},    {3.5, 0.5, 79},
        {4, 1.5, 81}, {5.5, 0.5, 79}, {6, 1, 76},      {7, 1, 72},      {8, 1, 77},
        {9, 1, 81},   {10, 0.5, 79},  {10.5, 0.5, 77}, {11, 1, 76},     {12, 1, 74},
        {13, 1, 79},  {14, 1, 74},    {15, 0.5, 71},   {15.5, 0.5, 74},
    };
    for (const MelodyNote& m : melody)
        playNote(track, bell, m.beat * Beat, m.beats * Beat - 0.08, m.note, 0.32, Pan(0.4));
    // The file begins in that moment of silence, just before the first beat.
    const size_t lead = track.at(0.01);
    for (std::vector<double>* channel : {&track.left, &track.right})
        std::rotate(channel->begin(), channel->end() - lead, channel->end());
    return toPcm(track);
}

// A thump whose pitch drops from about 200 Hz to 70 Hz as it dies away in a quarter second.
std::vector<int16_t> synthesizeBounce() {
    constexpr double Seconds = 0.25;
    const std::vector<double> harmonics = {1.0, 0.35};
    const size_t count = std::lround(Seconds * SoundEffectRate);
    std::vector<int16_t> pcm;
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / SoundEffectRate;
        const double hz = 70 + 130 * std::exp(-t / 0.05);
        phase += Tau * hz / SoundEffectRate;
        const double level = std::min(1.0, t / 0.0015) * std::exp(-t / 0.07) * (1 - t / Seconds);
        const double value = harmonicSum(phase, hz, SoundEffectRate, harmonics);
        pcm.push_back(static_cast<int16_t>(std::lround(value * level * 22'000)));
    }
    return pcm;
}

// A tenth of a second of a bright tone that steps up a fourth halfway, from E6 to A6.
std::vector<int16_t> synthesizeBlip() {
    constexpr double Seconds = 0.1;
    const size_t count = std::lround(Seconds * SoundEffectRate);
    const std::vector<double> harmonics = {1.0, 0.4, 0.2};
    std::vector<int16_t> pcm;
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / SoundEffectRate;
        const double hz = midiHz(t < Seconds * 0.4 ? 88 : 93);
        phase += Tau * hz / SoundEffectRate;
        const double level = std::min(1.0, t / 0.002) * (1 - t / Seconds);
        const double value = harmonicSum(phase, hz, SoundEffectRate, harmonics);
        pcm.push_back(static_cast<int16_t>(std::lround(value * level * 16'000)));
    }
    return pcm;
}
