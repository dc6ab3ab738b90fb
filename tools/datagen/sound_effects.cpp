// The effect samples: for every name in "DATA\SFX.TXT" a short mono WAV, synthesised by the
// recipe its name starts with ("hit_03" is the third variation of "hit"), written to
// "data\sounds\<name>.wav". The list is the game's: a sample's id is its line, so the battle
// view's fixed ids (4 to 7, 82) and the squad tables' ids point at the sounds meant.
#include "datagen.h"
#include "sound_synth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Builds each listed sound from layered synthetic parts and writes it as a WAV file.
// GenerateSoundEffects splits a name into kind and variation, picks the recipe from RECIPES and
// hands it a TEffect with an empty buffer, a noise source seeded from the name and a pitch factor.
// The recipe sizes the buffer first, then layers Sweep, Noise, Voice, Horn or Clang into it, or
// fills it directly. Normalise then brings the result to a common peak before encoding.
constexpr double PI = 3.14159265358979323846;
// Headroom under full scale for every effect.
constexpr double EFFECT_PEAK = 0.8;

// The state one recipe works on. It is built by aggregate initialisation in GenerateSoundEffects,
// so the order of the fields matters.
struct TEffect
{
    std::vector<float> frames;
    // One stream serves the whole effect, so adding or reordering layers that draw from it changes
    // the noise the later layers get.
    CSynthNoise noise;
    // Variation 1 plays as written; later ones a little higher or lower.
    double pitch;

    size_t Frames(double seconds) const { return static_cast<size_t>(seconds * SYNTH_RATE); }
    static double Time(size_t i) { return static_cast<double>(i) / SYNTH_RATE; }
    // Layers sum where they overlap. Frames past the end are dropped, so a layer may overrun by a
    // rounding error, but a recipe that forgets to resize the buffer first stays silent.
    void Add(size_t i, double value)
    {
        if (i < frames.size())
        {
            frames[i] += static_cast<float>(value);
        }
    }
};

// A sine sweeping from one pitch to another under a percussive envelope.
void Sweep(TEffect& e, double start, double from, double to, double length, double attack,
           double decay, double gain)
{
    // The phase is counted in cycles and accumulated frame by frame. Putting the moving pitch
    // straight into sin(2 * PI * pitch * t) would make it sweep twice as far. In Hit, 120 to 50
    // over 0.2 s passes 85 at 0.1 s, before the variation's factor.
    double phase = 0.0;
    size_t first = e.Frames(start);
    for (size_t i = 0; i < e.Frames(length); ++i)
    {
        double t = TEffect::Time(i);
        double pitch = (from + (to - from) * t / length) * e.pitch;
        phase += pitch / SYNTH_RATE;
        e.Add(first + i, gain * SynthEnvelope(t, attack, decay) * std::sin(2.0 * PI * phase));
    }
}

// Low-passed noise under a percussive envelope.
void Noise(TEffect& e, double start, double length, double cutoff, double attack, double decay,
           double gain)
{
    // The filter starts afresh for each burst. The variation's pitch is not applied to the cutoff,
    // so effects made only of noise, such as Walk, get nothing from it and differ by their seed.
    CSynthLowPass filter(cutoff);
    size_t first = e.Frames(start);
    for (size_t i = 0; i < e.Frames(length); ++i)
    {
        double t = TEffect::Time(i);
        e.Add(first + i, gain * SynthEnvelope(t, attack, decay) * filter.Step(e.noise.Next()));
    }
}

// A buzzing voice through two formants, its pitch gliding; for shouts, groans and cheers.
void Voice(TEffect& e, double start, double length, double from, double to, double formant1,
           double formant2, double gain)
{
    CSynthResonator first(formant1, 120.0);
    CSynthResonator second(formant2, 160.0);
    double phase = 0.0;
    size_t at = e.Frames(start);
    for (size_t i = 0; i < e.Frames(length); ++i)
    {
        double t = TEffect::Time(i);
        // Half a sine over the length: silent at both ends and loudest in the middle, so the voice
        // starts and stops without a click.
        double shape = std::sin(PI * t / length);
        // The variation's factor moves the pitch of the buzz but not the formants, so the voice
        // rises or falls while its vowel stays put.
        phase += (from + (to - from) * t / length) * e.pitch / SYNTH_RATE;
        // A little noise on the saw adds breath. Both resonators are fed this same source and
        // their outputs are summed.
        double source = SynthSaw(phase) + 0.15 * e.noise.Next();
        e.Add(at + i, gain * shape * (first.Step(source) * 6.0 + second.Step(source) * 4.0));
    }
}

// A brass-like note with vibrato.
void Horn(TEffect& e, double start, double length, double pitch, double gain)
{
    CSynthLowPass filter(1800.0);
    double phase = 0.0;
    size_t at = e.Frames(start);
    for (size_t i = 0; i < e.Frames(length); ++i)
    {
        double t = TEffect::Time(i);
        double vibrato = 1.0 + 0.01 * std::sin(2.0 * PI * 5.5 * t);
        phase += pitch * e.pitch * vibrato / SYNTH_RATE;
        // The note rises over 0.08 s and fades over its last 0.15 s. A 0.25 s note in Charge is
        // therefore at full level only from 0.08 to 0.10 s, and one shorter than 0.23 s would not
        // get there.
        double shape = std::min(1.0, t / 0.08) * std::min(1.0, (length - t) / 0.15);
        e.Add(at + i, gain * shape * filter.Step(SynthSaw(phase)));
    }
}

// Inharmonic partials ringing down: metal on metal.
void Clang(TEffect& e, double start, double gain)
{
    const double partials[] = {1870.0, 2760.0, 4130.0, 5390.0};
    for (size_t p = 0; p < 4; ++p)
    {
        // Higher partials are quieter but ring longer: the gain falls from the full value to a
        // quarter while the decay grows from 0.06 to 0.15. The short noise burst after the loop is
        // the strike itself.
        Sweep(e, start, partials[p], partials[p] * 0.99, 0.35, 0.001, 0.06 + 0.03 * p,
              gain / (p + 1));
    }
    Noise(e, start, 0.05, 6000.0, 0.0005, 0.01, gain);
}

// Here, as in the other recipes, the gains count only relative to one another, because Normalise
// rescales the finished effect.
void Click(TEffect& e)
{
    e.frames.resize(e.Frames(0.03));
    Sweep(e, 0.0, 2200.0, 1800.0, 0.03, 0.0005, 0.006, 0.6);
    Noise(e, 0.0, 0.01, 5000.0, 0.0005, 0.002, 0.5);
}

void Focus(TEffect& e)
{
    e.frames.resize(e.Frames(0.06));
    Sweep(e, 0.0, 1200.0, 1250.0, 0.06, 0.004, 0.015, 0.35);
}

void Refuse(TEffect& e)
{
    e.frames.resize(e.Frames(0.32));
    Sweep(e, 0.0, 220.0, 210.0, 0.14, 0.005, 0.08, 0.5);
    Sweep(e, 0.16, 160.0, 150.0, 0.16, 0.005, 0.09, 0.5);
}

void Accept(TEffect& e)
{
    e.frames.resize(e.Frames(0.22));
    Sweep(e, 0.0, 660.0, 660.0, 0.1, 0.003, 0.05, 0.4);
    Sweep(e, 0.08, 990.0, 990.0, 0.14, 0.003, 0.06, 0.4);
}

void Reward(TEffect& e)
{
    e.frames.resize(e.Frames(0.9));
    const double notes[] = {880.0, 1108.7, 1318.5, 1760.0};
    for (int n = 0; n < 4; ++n)
    {
        // Each note starts 0.08 s after the last and is shortened by the same amount, so all four
        // end together at 0.9 s.
        Sweep(e, n * 0.08, notes[n], notes[n], 0.9 - n * 0.08, 0.002, 0.25, 0.25);
    }
}

void Tick(TEffect& e)
{
    e.frames.resize(e.Frames(0.04));
    Sweep(e, 0.0, 1500.0, 1500.0, 0.04, 0.001, 0.008, 0.4);
}

void Coin(TEffect& e)
{
    e.frames.resize(e.Frames(0.12));
    Sweep(e, 0.0, 2500.0, 2500.0, 0.12, 0.001, 0.03, 0.3);
    Sweep(e, 0.0, 3270.0, 3270.0, 0.12, 0.001, 0.025, 0.25);
}

void Lost(TEffect& e)
{
    e.frames.resize(e.Frames(0.6));
    Sweep(e, 0.0, 440.0, 220.0, 0.6, 0.01, 0.25, 0.5);
}

void Card(TEffect& e)
{
    e.frames.resize(e.Frames(0.5));
    Sweep(e, 0.0, 600.0, 1200.0, 0.5, 0.02, 0.2, 0.35);
    Sweep(e, 0.0, 905.0, 1805.0, 0.5, 0.02, 0.15, 0.2);
}

void Select(TEffect& e)
{
    e.frames.resize(e.Frames(0.35));
    Voice(e, 0.0, 0.35, 150.0, 135.0, 700.0, 1200.0, 1.0);
}

void Order(TEffect& e)
{
    e.frames.resize(e.Frames(0.3));
    Voice(e, 0.0, 0.3, 140.0, 170.0, 500.0, 1500.0, 1.0);
}

void Cheer(TEffect& e)
{
    e.frames.resize(e.Frames(1.0));
    for (int voice = 0; voice < 5; ++voice)
    {
        // Five voices enter 0.05 s apart, starting at 130 to 230 and each climbing by 30 percent.
        // The last runs from 0.2 to 1.0 s, exactly the end of the buffer.
        double from = 130.0 + 25.0 * voice;
        Voice(e, 0.05 * voice, 0.8, from, from * 1.3, 650.0 + 60.0 * voice, 1100.0, 0.5);
    }
    Noise(e, 0.0, 1.0, 2500.0, 0.2, 0.5, 0.2);
}

void Hit(TEffect& e)
{
    e.frames.resize(e.Frames(0.2));
    Sweep(e, 0.0, 120.0, 50.0, 0.2, 0.001, 0.05, 0.8);
    Noise(e, 0.0, 0.08, 1500.0, 0.001, 0.02, 0.6);
}

void Die(TEffect& e)
{
    e.frames.resize(e.Frames(0.7));
    Voice(e, 0.0, 0.7, 170.0, 90.0, 600.0, 1000.0, 1.0);
}

void Fight(TEffect& e)
{
    e.frames.resize(e.Frames(0.45));
    Clang(e, 0.0, 0.5);
}

void Walk(TEffect& e)
{
    e.frames.resize(e.Frames(1.0));
    for (int step = 0; step < 4; ++step)
    {
        Noise(e, step * 0.25, 0.12, 700.0, 0.003, 0.03, 1.2);
    }
}

void Run(TEffect& e)
{
    e.frames.resize(e.Frames(0.8));
    for (int step = 0; step < 6; ++step)
    {
        Noise(e, step * 0.13, 0.09, 900.0, 0.002, 0.02, 1.2);
    }
}

void Shoot(TEffect& e)
{
    e.frames.resize(e.Frames(0.35));
    Sweep(e, 0.0, 320.0, 300.0, 0.1, 0.001, 0.03, 0.6);
    Noise(e, 0.02, 0.3, 3000.0, 0.05, 0.08, 0.4);
}

void Rally(TEffect& e)
{
    e.frames.resize(e.Frames(0.9));
    Horn(e, 0.0, 0.3, 294.0, 0.5);
    Horn(e, 0.35, 0.55, 392.0, 0.5);
}

void Rout(TEffect& e)
{
    e.frames.resize(e.Frames(0.6));
    Voice(e, 0.0, 0.6, 300.0, 480.0, 900.0, 1700.0, 0.8);
}

void Charge(TEffect& e)
{
    e.frames.resize(e.Frames(1.3));
    Horn(e, 0.0, 0.25, 262.0, 0.5);
    Horn(e, 0.3, 0.25, 330.0, 0.5);
    Horn(e, 0.6, 0.7, 392.0, 0.5);
}

void MissileHit(TEffect& e)
{
    e.frames.resize(e.Frames(0.25));
    Noise(e, 0.0, 0.05, 5000.0, 0.0005, 0.01, 0.8);
    Sweep(e, 0.0, 180.0, 70.0, 0.25, 0.001, 0.06, 0.6);
}

void Retreat(TEffect& e)
{
    e.frames.resize(e.Frames(1.4));
    Horn(e, 0.0, 0.6, 330.0, 0.5);
    Horn(e, 0.65, 0.75, 220.0, 0.5);
}

void River(TEffect& e)
{
    e.frames.resize(e.Frames(3.0));
    CSynthLowPass filter(500.0);
    for (size_t i = 0; i < e.frames.size(); ++i)
    {
        double t = TEffect::Time(i);
        // The product of the two sines stays within -1 and 1, which keeps the swell between 0.4
        // and 1.0.
        double swell = 0.7 + 0.3 * std::sin(2.0 * PI * t / 3.0) * std::sin(2.0 * PI * 1.7 * t);
        // Fades over the first and last 0.3 s. The 3.0 is the buffer's length in seconds and has
        // to change with the resize above.
        double fade = std::min(1.0, std::min(t, 3.0 - t) / 0.3);
        // This assigns instead of adding, so it would wipe out a layer laid down earlier; Wind
        // does the same. Further layers belong after the loop.
        e.frames[i] = static_cast<float>(2.0 * swell * fade * filter.Step(e.noise.Next()));
    }
}

void Wind(TEffect& e)
{
    e.frames.resize(e.Frames(3.0));
    CSynthResonator band(400.0, 300.0);
    for (size_t i = 0; i < e.frames.size(); ++i)
    {
        double t = TEffect::Time(i);
        e.frames[i] = static_cast<float>(std::sin(PI * t / 3.0) * 3.0 * band.Step(e.noise.Next()));
    }
}

void Birds(TEffect& e)
{
    e.frames.resize(e.Frames(2.0));
    for (int chirp = 0; chirp < 5; ++chirp)
    {
        // The noise source also shifts the start of each chirp, so the rhythm changes with the
        // seed. A chirp is a rising sweep answered 0.1 s later by a falling one.
        double start = 0.1 + chirp * 0.35 + 0.05 * e.noise.Next();
        Sweep(e, start, 3200.0, 4200.0, 0.08, 0.005, 0.03, 0.3);
        Sweep(e, start + 0.1, 4000.0, 3300.0, 0.07, 0.005, 0.03, 0.25);
    }
}

void Crowd(TEffect& e)
{
    e.frames.resize(e.Frames(3.0));
    for (int voice = 0; voice < 8; ++voice)
    {
        double from = 110.0 + 17.0 * voice;
        // Voices start 0.3 s apart and last 0.9 s, so about three overlap at a time; the eighth
        // starts at 2.1 s and ends with the buffer.
        Voice(e, voice * 0.3, 0.9, from, from * 0.9, 500.0 + 50.0 * voice, 1400.0, 0.3);
    }
}

// A recipe receives an empty buffer and must set its length itself.
typedef void (*TRecipe)(TEffect& effect);

struct TRecipeName
{
    const char* kind;
    TRecipe make;
};

// Kinds are compared whole and case-sensitively, and the first match wins. A new kind in the list
// needs a row here, or generation fails.
const TRecipeName RECIPES[] = {
    {"click", Click},     {"focus", Focus},
    {"refuse", Refuse},   {"accept", Accept},
    {"reward", Reward},   {"tick", Tick},
    {"coin", Coin},       {"lost", Lost},
    {"card", Card},       {"select", Select},
    {"order", Order},     {"cheer", Cheer},
    {"hit", Hit},         {"die", Die},
    {"fight", Fight},     {"walk", Walk},
    {"run", Run},         {"shoot", Shoot},
    {"rally", Rally},     {"rout", Rout},
    {"charge", Charge},   {"missilehit", MissileHit},
    {"retreat", Retreat}, {"river", River},
    {"wind", Wind},       {"birds", Birds},
    {"crowd", Crowd},
};

// The recipe of a name "<kind>" or "<kind>_<variation>", and the variation (1 when none).
TRecipe FindRecipe(const std::string& name, int* variation)
{
    // The cut is at the last underscore, so a kind may contain underscores itself only if a
    // variation follows. "hit_03" gives "hit" and 3; a suffix that is not a positive number counts
    // as variation 1.
    size_t cut = name.rfind('_');
    std::string kind = name.substr(0, cut);
    *variation = cut == std::string::npos ? 1 : std::max(1, atoi(name.c_str() + cut + 1));
    for (const TRecipeName& recipe : RECIPES)
    {
        if (kind == recipe.kind)
        {
            return recipe.make;
        }
    }
    return nullptr;
}

void Normalise(std::vector<float>& frames)
{
    float peak = 0.0f;
    for (float value : frames)
    {
        peak = std::max(peak, std::fabs(value));
    }
    for (float& value : frames)
    {
        // A silent effect has a peak of zero and is written as zeros, which avoids the division.
        value = peak > 0.0f ? static_cast<float>(value * EFFECT_PEAK / peak) : 0.0f;
    }
}
} // namespace

bool GenerateSoundEffects(const TDataGenContext& context)
{
    std::string list;
    if (!ReadSourceFile(context.mSource / "data" / "SFX.TXT", &list))
    {
        return DataGenError("cannot read data/SFX.TXT");
    }
    for (const std::string& name : ReadListNames(list))
    {
        int variation = 1;
        TRecipe recipe = FindRecipe(name, &variation);
        if (recipe == nullptr)
        {
            // An unknown name ends the run instead of being skipped; files already written stay in
            // place.
            return DataGenError("no sound recipe for the effect " + name);
        }
        // Variations alternate a little above and below the first.
        double step = 0.06 * (variation / 2) * (variation % 2 == 0 ? 1.0 : -1.0);
        // Integer halving pairs the variations: 1 gives a factor of 1.0, 2 gives 1.06, 3 gives
        // 0.94, 4 gives 1.12 and 5 gives 0.88.
        TEffect effect = {{}, CSynthNoise(SynthSeed(name)), 1.0 + step};
        recipe(effect);
        Normalise(effect.frames);
        std::string image;
        if (!EncodeWav(effect.frames, 1, &image) ||
            !WriteOutputFile(context.mOutput / "data" / "sounds" / (name + ".wav"), image))
        {
            return false;
        }
    }
    return true;
}
