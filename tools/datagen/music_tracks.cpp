// The music tracks: for every name in "DATA\MUSIC.TXT" a stereo MP3 loop, written to
// "data\music\<name>.mp3". Each track is a short piece built from a style (tempo, key, mode,
// chord progression and which parts play): a pad on the chords, a bass, a melody drawn from a
// fixed-seed generator and, for the livelier styles, drums. The game plays track 0 in the menus,
// 2 while a battle loads, 3 in battle and 4 or 5 after a win or a loss.
#include "datagen.h"
#include "sound_synth.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each listed name is matched to a row of the style table, and the whole piece is rendered from
// that row as floating-point samples before being encoded. Compose sizes and clears a TTrack, then
// Note and Drum mix their sounds into it through TTrack::Add, which sums without limiting.
// Interleave therefore has to run last, because it scales the finished mix by its peak. Drums and
// melody draw from one noise generator, so the order and number of draws are part of the result.
constexpr double PI = 3.14159265358979323846;
constexpr double MUSIC_PEAK = 0.7;
constexpr int BARS = 8;
constexpr int BEATS_PER_BAR = 4;

struct TMusicStyle
{
    const char* name;
    double tempo; // beats a minute
    int root;     // MIDI note of the key
    bool major;
    // Degrees count from 0, the key note itself. A row with fewer than BARS entries is filled up
    // with 0.
    int chords[BARS]; // scale degree of each bar's chord
    bool drums;
    double melodyRest; // share of melody steps left silent
};

const TMusicStyle STYLES[] = {
    {"menu", 72.0, 57, false, {0, 5, 3, 4, 0, 5, 6, 4}, false, 0.45},
    {"campaign", 84.0, 55, true, {0, 3, 4, 0, 5, 3, 4, 4}, false, 0.35},
    {"prebattle", 96.0, 50, false, {0, 0, 5, 5, 3, 3, 4, 4}, true, 0.6},
    {"battle", 132.0, 52, false, {0, 6, 5, 4, 0, 6, 3, 4}, true, 0.25},
    {"victory", 112.0, 60, true, {0, 4, 5, 3, 0, 3, 4, 0}, true, 0.2},
    {"defeat", 60.0, 53, false, {0, 3, 5, 4, 3, 0, 4, 0}, false, 0.55},
};

// Equal temperament around note 69 at 440 Hz: twelve notes up doubles the frequency, so 57 gives
// 220 Hz.
double NoteFrequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// The MIDI note of a scale degree (any integer, wrapping into octaves).
int ScaleNote(const TMusicStyle& style, int degree)
{
    static const int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int MINOR[7] = {0, 2, 3, 5, 7, 8, 10};
    // Division rounds toward zero, so negative degrees are shifted by 6 to round down and keep
    // step within 0 to 6. Degree -1 gives octave -1 and step 6; degree 9 gives octave 1 and step
    // 2.
    int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
    int step = degree - octave * 7;
    return style.root + 12 * octave + (style.major ? MAJOR[step] : MINOR[step]);
}

struct TTrack
{
    std::vector<float> left;
    std::vector<float> right;

    // Mixes one sample in with a linear pan, so 0.5 puts half the value on each side. Samples past
    // the end are dropped. Only left's size is checked, so both channels must have the same
    // length.
    void Add(size_t i, double value, double pan)
    {
        if (i < left.size())
        {
            left[i] += static_cast<float>(value * (1.0 - pan));
            right[i] += static_cast<float>(value * pan);
        }
    }
};

// A note with a percussive or held shape, placed between left (0) and right (1).
void Note(TTrack& track, double start, double length, double frequency, double gain, double decay,
          bool saw, double pan)
{
    size_t first = static_cast<size_t>(start * SYNTH_RATE);
    size_t count = static_cast<size_t>(length * SYNTH_RATE);
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        double t = static_cast<double>(i) / SYNTH_RATE;
        // Phase counts cycles, not radians, and accumulates sample by sample.
        phase += frequency / SYNTH_RATE;
        // Fades the last 0.05 seconds to zero, so a note still sounding at its end does not click.
        double release = std::min(1.0, (length - t) / 0.05);
        double shape = SynthEnvelope(t, 0.01, decay) * release;
        double wave = saw ? SynthSaw(phase) : std::sin(2.0 * PI * phase);
        track.Add(first + i, gain * shape * wave, pan);
    }
}

void Drum(TTrack& track, CSynthNoise& noise, double start, int kind)
{
    size_t first = static_cast<size_t>(start * SYNTH_RATE);
    double phase = 0.0;
    CSynthLowPass body(kind == 1 ? 2500.0 : 9000.0);
    size_t count = static_cast<size_t>((kind == 0 ? 0.3 : kind == 1 ? 0.2 : 0.05) * SYNTH_RATE);
    for (size_t i = 0; i < count; ++i)
    {
        double t = static_cast<double>(i) / SYNTH_RATE;
        double value = 0.0;
        if (kind == 0)
        {
            // The pitch falls from 105 Hz toward 45 Hz, passing about 67 Hz after 0.03 seconds.
            // This branch takes nothing from the noise generator.
            phase += (45.0 + 60.0 * std::exp(-t / 0.03)) / SYNTH_RATE;
            value = 0.9 * std::exp(-t / 0.1) * std::sin(2.0 * PI * phase);
        }
        else
        {
            double n = noise.Next();
            // Kind 1 keeps the filtered noise; the other kind subtracts it from the input, leaving
            // the high part.
            value = (kind == 1 ? 0.45 : 0.12) * std::exp(-t / (kind == 1 ? 0.05 : 0.012)) *
                    (kind == 1 ? body.Step(n) * 2.0 : n - body.Step(n));
        }
        track.Add(first + i, value, 0.5);
    }
}

void Compose(const TMusicStyle& style, TTrack& track)
{
    double beat = 60.0 / style.tempo;
    double bar = beat * BEATS_PER_BAR;
    // Eight bars of four beats at tempo 72 last about 26.7 seconds.
    size_t frames = static_cast<size_t>(bar * BARS * SYNTH_RATE);
    track.left.assign(frames, 0.0f);
    track.right.assign(frames, 0.0f);
    CSynthNoise noise(SynthSeed(style.name));
    for (int b = 0; b < BARS; ++b)
    {
        double start = b * bar;
        int degree = style.chords[b];
        for (int tone = 0; tone < 3; ++tone)
        {
            // Stacking every second scale degree makes a triad: in "menu", degree 5 gives notes
            // 65, 69 and 72.
            double frequency = NoteFrequency(ScaleNote(style, degree + 2 * tone));
            Note(track, start, bar, frequency, 0.09, bar * 2.0, true, 0.25 + 0.25 * tone);
        }
        for (int k = 0; k < BEATS_PER_BAR; ++k)
        {
            double at = start + k * beat;
            double bass = NoteFrequency(ScaleNote(style, degree) - 12);
            Note(track, at, beat, bass, 0.3, beat * 0.6, false, 0.5);
            if (style.drums)
            {
                // The drums use one noise value per sample for kinds 1 and 2, so changing their
                // lengths or order also changes the melody that follows.
                Drum(track, noise, at, k % 2 == 0 ? 0 : 1);
                Drum(track, noise, at, 2);
                Drum(track, noise, at + beat / 2, 2);
            }
            for (int half = 0; half < 2; ++half)
            {
                // Maps noise from -1..1 to 0..1 and compares it with the rest share. A rest uses
                // one draw, a played note two.
                if ((noise.Next() + 1.0) / 2.0 < style.melodyRest)
                {
                    continue;
                }
                // Picks a step from 0 to 3 above the chord's root an octave up: a draw of 0.3
                // gives 2.6, cut to 2.
                int pick = static_cast<int>((noise.Next() + 1.0) * 2.0);
                double frequency = NoteFrequency(ScaleNote(style, degree + 7 + pick));
                Note(track, at + half * beat / 2, beat / 2, frequency, 0.2, beat * 0.4, false,
                     0.35 + 0.3 * (pick % 2));
            }
        }
    }
}

std::vector<float> Interleave(const TTrack& track)
{
    float peak = 0.0f;
    for (size_t i = 0; i < track.left.size(); ++i)
    {
        peak = std::max({peak, std::fabs(track.left[i]), std::fabs(track.right[i])});
    }
    // A silent track gets scale 0, which avoids dividing by zero.
    float scale = peak > 0.0f ? static_cast<float>(MUSIC_PEAK / peak) : 0.0f;
    std::vector<float> frames(track.left.size() * 2);
    for (size_t i = 0; i < track.left.size(); ++i)
    {
        frames[2 * i] = track.left[i] * scale;
        frames[2 * i + 1] = track.right[i] * scale;
    }
    return frames;
}

// The match is exact, including case. The result points into STYLES and must not be freed; it is
// null for an unknown name.
const TMusicStyle* FindStyle(const std::string& name)
{
    for (const TMusicStyle& style : STYLES)
    {
        if (name == style.name)
        {
            return &style;
        }
    }
    return nullptr;
}
} // namespace

bool GenerateMusicTracks(const TDataGenContext& context)
{
    std::string list;
    if (!ReadSourceFile(context.mSource / "data" / "MUSIC.TXT", &list))
    {
        return DataGenError("cannot read data/MUSIC.TXT");
    }
    for (const std::string& name : ReadListNames(list))
    {
        const TMusicStyle* style = FindStyle(name);
        if (style == nullptr)
        {
            // Stops at the first unknown name; tracks earlier in the list have already been
            // written.
            return DataGenError("no music style for the track " + name);
        }
        TTrack track;
        Compose(*style, track);
        std::string image;
        // The file is written only once encoding has succeeded.
        if (!EncodeMp3(Interleave(track), 2, &image) ||
            !WriteOutputFile(context.mOutput / "data" / "music" / (name + ".mp3"), image))
        {
            return false;
        }
    }
    return true;
}
