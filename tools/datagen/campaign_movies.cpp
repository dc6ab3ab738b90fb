// The campaign movies: for every campaign folder of the data set ("DATA\CAMPAIGNS\<name>") its
// introduction "intro.avi" (dawn over a field: hills, a rising sun, banners and a column of
// marching soldiers), its end "MOVIES\END.AVI" (the same field at dusk, the army standing under
// its banners) and, in the same folder, one quest movie "Movies\<name>.avi" for every quest of its
// "quest*.txt" files (a campaign map on parchment with the army's route drawn toward the quest's
// mark), named by the quest's MOVIE key or else its STRING key. Each has a low drum and horn sound
// track, in the movie and as an MP3 file of the same name in the campaign's "Audio" folder
// ("AUDIO\END.MP3" for the end), which the movie display plays with it. Everything is drawn from
// the frame number and a seed made from the names, so every build writes the same files.
#include "datagen.h"
#include "movie_writer.h"
#include "sound_synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <thread>

namespace
{
namespace fs = std::filesystem;

constexpr double PI = 3.14159265358979323846;
constexpr int MOVIE_WIDTH = 320;
constexpr int MOVIE_HEIGHT = 240;
constexpr int MOVIE_FPS = 15;
constexpr int SCENE_FRAMES = 6 * MOVIE_FPS;
constexpr int QUEST_FRAMES = 4 * MOVIE_FPS;
constexpr int FADE_FRAMES = MOVIE_FPS / 2;
// Longest quest movie name the quest files allow.
constexpr size_t MAX_QUEST_MOVIE_NAME = 31;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

uint32_t Lerp(uint32_t a, uint32_t b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const double x = ((a >> shift) & 0xFF) * (1.0 - t) + ((b >> shift) & 0xFF) * t;
        out |= static_cast<uint32_t>(std::lround(x)) << shift;
    }
    return out;
}

// Dims a frame toward black at the start and the end of a clip.
void Fade(int frame, int frames, std::vector<uint32_t>* pixels)
{
    const int edge = std::min(frame, frames - 1 - frame);
    if (edge >= FADE_FRAMES)
    {
        return;
    }
    const double level = static_cast<double>(edge) / FADE_FRAMES;
    for (uint32_t& pixel : *pixels)
    {
        pixel = Lerp(0, pixel, level);
    }
}

void FillRect(std::vector<uint32_t>* pixels, int left, int top, int width, int height,
              uint32_t colour)
{
    for (int y = std::max(top, 0); y < std::min(top + height, MOVIE_HEIGHT); ++y)
    {
        for (int x = std::max(left, 0); x < std::min(left + width, MOVIE_WIDTH); ++x)
        {
            (*pixels)[static_cast<size_t>(y) * MOVIE_WIDTH + x] = colour;
        }
    }
}

void FillDisc(std::vector<uint32_t>* pixels, double cx, double cy, double radius, uint32_t colour)
{
    for (int y = std::max(0, int(cy - radius)); y <= std::min(MOVIE_HEIGHT - 1, int(cy + radius));
         ++y)
    {
        for (int x = std::max(0, int(cx - radius));
             x <= std::min(MOVIE_WIDTH - 1, int(cx + radius)); ++x)
        {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
            {
                (*pixels)[static_cast<size_t>(y) * MOVIE_WIDTH + x] = colour;
            }
        }
    }
}

// The height of the ground line at a column: two rolling layers of hills.
int HillTop(int x, double phase, int base, double size)
{
    return base - static_cast<int>(size * (std::sin(x * 0.021 + phase) +
                                           0.5 * std::sin(x * 0.057 + phase * 2.3)));
}

// A soldier: body, head and a spear, at its feet (x, y), stepping with the frame.
void DrawSoldier(std::vector<uint32_t>* pixels, int x, int y, int frame, uint32_t colour)
{
    const int step = (frame / 3) % 2;
    FillRect(pixels, x - 2, y - 11, 5, 7, colour);       // body
    FillDisc(pixels, x, y - 13, 2.0, colour);            // head
    FillRect(pixels, x - 2 + step, y - 4, 2, 4, colour); // legs
    FillRect(pixels, x + 1 - step, y - 4, 2, 4, colour);
    FillRect(pixels, x + 4, y - 20, 1, 17, colour); // spear
}

// A banner on its pole, the cloth waving with the frame.
void DrawBanner(std::vector<uint32_t>* pixels, int x, int ground, int frame, uint32_t cloth)
{
    FillRect(pixels, x, ground - 46, 2, 46, 0x2A1E14);
    for (int i = 0; i < 18; ++i)
    {
        const int wave = static_cast<int>(2.0 * std::sin(frame * 0.35 + i * 0.5));
        FillRect(pixels, x + 2 + i, ground - 45 + wave, 1, 12, cloth);
    }
}

// The field at a time of day: dawn rises from 0 to 1 over the clip, dusk falls from 1 to 0.
void DrawField(int frame, int frames, bool dawn, uint32_t seed, std::vector<uint32_t>* pixels)
{
    const double t = static_cast<double>(frame) / (frames - 1);
    const double light = dawn ? t : 1.0 - t;
    const uint32_t skyTop = Lerp(0x0C1030, 0x3A6EB0, light);
    const uint32_t skyLow = Lerp(0x5A2840, 0xF0A060, 0.4 + 0.6 * light);
    for (int y = 0; y < MOVIE_HEIGHT; ++y)
    {
        const uint32_t sky = Lerp(skyTop, skyLow, static_cast<double>(y) / (MOVIE_HEIGHT * 0.7));
        std::fill_n(pixels->begin() + static_cast<ptrdiff_t>(y) * MOVIE_WIDTH, MOVIE_WIDTH, sky);
    }
    const double sunY = MOVIE_HEIGHT * (0.75 - 0.45 * light);
    FillDisc(pixels, MOVIE_WIDTH * 0.7, sunY, 18.0, Lerp(0xE06030, 0xFFF0B0, light));
    const double phase = (seed % 628) / 100.0;
    const uint32_t farHills = Lerp(0x20203A, 0x4A6A50, light);
    const uint32_t nearHills = Lerp(0x141A14, 0x2E5024, light);
    for (int x = 0; x < MOVIE_WIDTH; ++x)
    {
        const int far = HillTop(x, phase, 170, 14.0);
        const int near = HillTop(x, phase + 1.7, 205, 8.0);
        for (int y = far; y < MOVIE_HEIGHT; ++y)
        {
            (*pixels)[static_cast<size_t>(y) * MOVIE_WIDTH + x] = y < near ? farHills : nearHills;
        }
    }
    const uint32_t figures = Lerp(0x08080C, 0x1A1410, light);
    static const uint32_t CLOTHS[] = {0xA01818, 0x1838A0, 0xC09020};
    for (int b = 0; b < 3; ++b)
    {
        const int x = 40 + b * 110 + static_cast<int>(seed >> (b * 4)) % 20;
        DrawBanner(pixels, x, HillTop(x, phase + 1.7, 205, 8.0), frame, CLOTHS[(seed + b) % 3]);
    }
    for (int i = 0; i < 14; ++i)
    {
        // Dawn: the column marches in from the left; dusk: the army stands in its ranks.
        const int x = dawn ? (frame * 2 + i * 16) % (MOVIE_WIDTH + 40) - 20 : 30 + i * 19;
        DrawSoldier(pixels, x, HillTop(x, phase + 1.7, 205, 8.0) + 14, dawn ? frame : 0, figures);
    }
    Fade(frame, frames, pixels);
}

// A campaign map on parchment: coast, woods, the dotted route and the quest's mark.
void DrawQuestMap(int frame, int frames, uint32_t seed, std::vector<uint32_t>* pixels)
{
    CSynthNoise noise(seed);
    for (int y = 0; y < MOVIE_HEIGHT; ++y)
    {
        for (int x = 0; x < MOVIE_WIDTH; ++x)
        {
            const double grain = 0.5 + 0.25 * std::sin(x * 0.13 + y * 0.07) * std::sin(y * 0.11);
            uint32_t colour = Lerp(0xC8B088, 0xE8D8B0, grain);
            const double coast = 60 + 25 * std::sin(y * 0.04 + (seed & 0xFF) * 0.1);
            if (x < coast)
            {
                colour = Lerp(0x5A7A90, 0x7898A8, grain);
            }
            (*pixels)[static_cast<size_t>(y) * MOVIE_WIDTH + x] = colour;
        }
    }
    for (int i = 0; i < 30; ++i)
    {
        const double x = 120 + (noise.Next() + 1.0) * 90;
        const double y = 30 + (noise.Next() + 1.0) * 90;
        FillDisc(pixels, x, y, 4.0, 0x3C5A28);
    }
    const double startX = 100, startY = 200;
    const double endX = 200 + (seed % 80), endY = 50 + ((seed >> 8) % 60);
    const int drawn = std::min(frames - FADE_FRAMES, frame * 2);
    for (int dot = 0; dot < drawn; dot += 3)
    {
        const double u = static_cast<double>(dot) / (frames - FADE_FRAMES);
        const double x = startX + (endX - startX) * u + 12 * std::sin(u * PI * 3);
        const double y = startY + (endY - startY) * u;
        FillDisc(pixels, x, y, 1.5, 0x801810);
    }
    if (frame * 2 >= frames - FADE_FRAMES)
    {
        for (int d = -6; d <= 6; ++d)
        {
            FillRect(pixels, int(endX) + d - 1, int(endY) + d - 1, 3, 3, 0xA01010);
            FillRect(pixels, int(endX) + d - 1, int(endY) - d - 1, 3, 3, 0xA01010);
        }
    }
    Fade(frame, frames, pixels);
}

// Slow drum beats under a held horn chord, fading in and out with the pictures.
std::vector<float> SoundTrack(int frames, uint32_t seed, double root)
{
    const double seconds = static_cast<double>(frames) / MOVIE_FPS;
    std::vector<float> sound(static_cast<size_t>(seconds * SYNTH_RATE));
    CSynthNoise noise(seed);
    CSynthLowPass drumBody(120.0);
    const double beat = 0.75;
    for (size_t i = 0; i < sound.size(); ++i)
    {
        const double t = static_cast<double>(i) / SYNTH_RATE;
        const double sinceBeat = std::fmod(t, beat);
        const double drum =
            drumBody.Step(noise.Next()) * 6.0 * SynthEnvelope(sinceBeat, 0.005, 0.12) +
            std::sin(2 * PI * 55.0 * sinceBeat) * SynthEnvelope(sinceBeat, 0.005, 0.2);
        const double horn =
            0.12 * (std::sin(2 * PI * root * t) + 0.6 * std::sin(2 * PI * root * 1.5 * t) +
                    0.3 * std::sin(2 * PI * root * 2.0 * t));
        const double edge = std::min(t, seconds - t);
        const double level = std::clamp(edge / 0.5, 0.0, 1.0);
        sound[i] = static_cast<float>(std::clamp((0.35 * drum + horn) * level, -1.0, 1.0));
    }
    return sound;
}

// Every frame of a movie, drawn side by side on the machine's cores: each frame depends on its
// number alone, so the pictures are the same however the work is shared out.
std::vector<std::vector<uint32_t>>
DrawFrames(int frames, const std::function<void(int, std::vector<uint32_t>*)>& draw)
{
    std::vector<std::vector<uint32_t>> pictures(static_cast<size_t>(frames));
    const int workers =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, frames);
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker)
    {
        threads.emplace_back(
            [&, worker]()
            {
                for (int f = worker; f < frames; f += workers)
                {
                    std::vector<uint32_t>& picture = pictures[static_cast<size_t>(f)];
                    picture.assign(static_cast<size_t>(MOVIE_WIDTH) * MOVIE_HEIGHT, 0);
                    draw(f, &picture);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    return pictures;
}

// The movie and, for the movie display to play beside it, its sound track as an MP3 file.
bool WriteMovie(const fs::path& path, const fs::path& soundPath, int frames, uint32_t seed,
                double root, const std::function<void(int, std::vector<uint32_t>*)>& draw)
{
    const std::vector<std::vector<uint32_t>> pictures = DrawFrames(frames, draw);
    TMovieClip clip;
    clip.width = MOVIE_WIDTH;
    clip.height = MOVIE_HEIGHT;
    clip.framesPerSecond = MOVIE_FPS;
    clip.frameCount = frames;
    clip.draw = [&pictures](int f, std::vector<uint32_t>* picture)
    { *picture = pictures[static_cast<size_t>(f)]; };
    clip.sound = SoundTrack(frames, seed, root);
    clip.soundRate = SYNTH_RATE;
    std::string error;
    const std::string bytes = EncodeAvi(clip, &error);
    if (bytes.empty())
    {
        return DataGenError(path.string() + ": " + error);
    }
    std::string sound;
    if (!EncodeMp3(clip.sound, 1, &sound))
    {
        return DataGenError(soundPath.string() + ": the sound track cannot be encoded");
    }
    return WriteOutputFile(path, bytes) && WriteOutputFile(soundPath, sound);
}

// The movie names of a quest file: per quest chunk its MOVIE value, else its STRING value.
std::set<std::string> QuestMovieNames(const std::string& text)
{
    std::set<std::string> names;
    std::string movie, string;
    bool inQuest = false;
    auto finish = [&]()
    {
        const std::string& name = !movie.empty() ? movie : string;
        if (inQuest && !name.empty() && name.size() <= MAX_QUEST_MOVIE_NAME)
        {
            names.insert(name);
        }
        movie.clear();
        string.clear();
    };
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        line = line.substr(0, line.find('/'));
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
        {
            continue;
        }
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line[0] == '[')
        {
            finish();
            inQuest = true;
            continue;
        }
        const size_t gap = line.find_first_of(" \t");
        const std::string tag = Lower(line.substr(0, gap));
        const std::string value = gap == std::string::npos
                                      ? std::string()
                                      : line.substr(line.find_first_not_of(" \t", gap));
        if (tag == "movie")
        {
            movie = value;
        }
        else if (tag == "string")
        {
            string = value;
        }
    }
    finish();
    return names;
}

bool WriteCampaignMovies(const fs::path& campaign)
{
    const std::string name = campaign.filename().string();
    const uint32_t seed = SynthSeed(name);
    // The end movie and the quest movies share one folder, whatever case its names use, and so
    // do their sound tracks.
    fs::path movies = FindEntryAnyCase(campaign, "movies");
    movies = movies.empty() ? campaign / "Movies" : movies;
    fs::path sounds = FindEntryAnyCase(campaign, "audio");
    sounds = sounds.empty() ? campaign / "Audio" : sounds;
    if (!WriteMovie(campaign / "intro.avi", sounds / "intro.mp3", SCENE_FRAMES, seed, 110.0,
                    [seed](int f, std::vector<uint32_t>* p)
                    { DrawField(f, SCENE_FRAMES, true, seed, p); }) ||
        !WriteMovie(movies / "END.AVI", sounds / "END.MP3", SCENE_FRAMES, seed ^ 0x5A5A, 98.0,
                    [seed](int f, std::vector<uint32_t>* p)
                    { DrawField(f, SCENE_FRAMES, false, seed, p); }))
    {
        return false;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(campaign, error))
    {
        const std::string file = Lower(entry.path().filename().string());
        if (file.rfind("quest", 0) != 0 || entry.path().extension() != ".txt" ||
            !entry.is_regular_file())
        {
            continue;
        }
        std::string text;
        if (!ReadSourceFile(entry.path(), &text))
        {
            return DataGenError(entry.path().string() + ": cannot be read");
        }
        for (const std::string& movie : QuestMovieNames(text))
        {
            const uint32_t questSeed = SynthSeed(name + "/" + movie);
            if (!WriteMovie(movies / (movie + ".avi"), sounds / (movie + ".mp3"), QUEST_FRAMES,
                            questSeed, 131.0,
                            [questSeed](int f, std::vector<uint32_t>* p)
                            { DrawQuestMap(f, QUEST_FRAMES, questSeed, p); }))
            {
                return false;
            }
        }
    }
    return true;
}
} // namespace

bool GenerateCampaignMovies(const TDataGenContext& context)
{
    const fs::path campaigns =
        FindEntryAnyCase(FindEntryAnyCase(context.mOutput, "data"), "campaigns");
    if (campaigns.empty())
    {
        return true;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(campaigns, error))
    {
        if (entry.is_directory() && !WriteCampaignMovies(entry.path()))
        {
            return false;
        }
    }
    return true;
}
