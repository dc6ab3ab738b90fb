// The battle display on the GL adapter offscreen at 1024 x 768: a bundled skirmish on riverford
// with two sides of 20 squads of 80 men, deployed in their zones and running, every frame one
// update (a UI tick of model ticks at the game speed) and one frame render through the display,
// then presented. BM_BattleFrame takes the shadow texture's edge first tried (2048 is the
// options' default shadow quality, 8192 the high one, which the GL adapter's texture limit makes
// 4096) and whether the camera turns: 0 for a player watching with the pointer in the screen's
// middle, 1 with the pointer in the top left corner, which turns and moves the camera every
// frame (the view and the trees' cull change every frame). Reported: frames a second
// ("items_per_second"), the processor time our thread spends a frame ("thread_cpu_ms", the
// driver's work on it included) and the rest of the frame's time, in which it waits for the
// software rasteriser's threads ("thread_wait_ms"), the processor time of all the process's
// threads a frame ("process_cpu_ms": the rasteriser's threads too, which tells the work of a
// frame apart from a loaded machine's waits), the driver's own thread's processor time a frame
// ("gl_thread_cpu_ms": with Mesa's glthread the GL calls run there, and with llvmpipe its vertex
// work and binning, which the frame waits for when it is longer than ours), the fragment-shader
// invocations a frame in millions where the driver counts them ("fragments_shaded_m", llvmpipe's 16
// for every 4 x 4 block it shades: steady from run to run, unlike the times), and how many men the
// last frame drew at each level of detail ("drawn_at_level_0" to "_3"). BM_BattleFrameDriver runs
// the same frames with every GL call timed and also reports the processor time our thread spends a
// frame outside the driver's GL functions ("our_cpu_ms") beside the driver's own time in them
// ("driver_ms") and in the present ("present_ms"); the timing costs over a microsecond a call,
// which its frame time includes. BM_BattleFramePasses runs the same frames but waits for the driver
// to finish at the start of every pass of the frame and of its world pass, and reports each pass's
// wall time ("<pass>_ms", its rasterising included) and our thread's processor time in it
// ("<pass>_cpu_ms") with its draws and primitives ("<pass>_draws", "<pass>_primitives") and, where
// the driver has pipeline statistics, its vertices shaded, primitives set up and fragments shaded
// ("<pass>_vertices_shaded", "<pass>_primitives_set_up", "<pass>_fragments"); the waits change the
// frame's overlap, so its frame time is not the other benchmarks'. BM_BattleLoad times a battle's
// load and start (LoadBattle and InitBattle) and its unload on the same device.
#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/terrain_types.h"
#include "battleview/battle_display.h"
#include "battleview/squad_manager.h"
#include "bench_clock.h"
#include "bench_gl_window.h"
#include "d3d9_gl_calls.h"
#include "engine/device.h"
#include "engine/squad.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "gamedata/card_table.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "scenery/lighting.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr u32 SQUADS = 20;
constexpr u32 MEN = 80;
constexpr const char* SCENARIO = "data\\campaigns\\$skirmish\\scenarios\\skirmish_riverford.WSS";
constexpr const char* TEMPLATES[2][4] = {
    {"ALDER_SPEARMEN", "ALDER_PIKEMEN", "ALDER_ARCHERS", "ALDER_MEN_AT_ARMS"},
    {"NORD_SPEARMEN", "NORD_AXEMEN", "NORD_HUNTERS", "NORD_HUSCARLS"}};
constexpr const char* SIDES[2] = {"ALDERMARK", "NORDHAVEN"};
constexpr u32 TEMPLATE_ROOT_ID = 0x7e570001;
constexpr double NS_PER_MS = 1e6;
// Mesa names the thread its GL queue runs on "<program>:gl0".
constexpr const char* GL_THREAD_NAME = ":gl0";
constexpr s32 DEFAULT_SHADOW_SIZE = 2048;
constexpr s32 HIGH_SHADOW_SIZE = 8192;

CArmy MakeArmy(u32 side)
{
    CArmy army;
    army.mSide = u32(gSideData->FindSide(SIDES[side]));
    for (u32 i = 0; i < SQUADS; ++i)
    {
        CArmySquad& squad = army.mSquads[army.mSquadCount++];
        squad.mTemplate = u32(gSideData->FindSquadTemplate(TEMPLATES[side][i % 4]));
        squad.mMen = MEN;
        squad.mDecor = u8(gSideData->GetSide(army.mSide)->mDecor);
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad.mTemplate);
        for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
        {
            squad.mAddons[kind] = u32(squadTemplate->mDefaultAddons[kind] + 1);
        }
    }
    return army;
}

// The game's managers as the battle display finds them, and the display itself.
class CBattleBench
{
public:
    ~CBattleBench()
    {
        if (mDisplay != nullptr)
        {
            mDisplay->UnloadBattle();
            delete mDisplay;
        }
        delete gUIManager;
        gUIManager = nullptr;
        delete gSquadManager;
        gSquadManager = nullptr;
        delete gSideData;
        gSideData = nullptr;
        delete gSound;
        gSound = nullptr;
        delete gStringStore;
        gStringStore = nullptr;
        gGameLimits = mOldLimits;
    }

    // Null when all is ready, else what is missing.
    const char* Open(s32 shadowSize = DEFAULT_SHADOW_SIZE)
    {
        if (const char* missing = mWindow.Open("battle", WIDTH, HEIGHT))
        {
            return missing;
        }
        if (chdir(VANDRE_DATA_DIR) != 0)
        {
            return "no data folder";
        }
        SetDefaultTweaks(gTweaks);
        gTweaks[eTweakNoSound] = 1;
        gTweaks[eTweakQuickStart] = 1;
        gTweaks[eTweakShadowSize] = shadowSize;
        gScreenWidth = WIDTH;
        gScreenHeight = HEIGHT;
        gStringStore = new CStringStore("data\\text");
        gSound = new CSound();
        gSound->LoadSamples("DATA\\SFX.TXT");
        LoadTerrainTypes();
        InstallMapLighting();
        gSideData = new CSideData();
        gSideData->LoadCards(DEFAULT_CARDS_FILE);
        mOldLimits = gGameLimits;
        mLimits = *gGameLimits;
        mLimits.mEnemySide = gSideData->FindSide(SIDES[1]);
        gGameLimits = &mLimits;
        gSquadManager = new CSquadManager();
        gUIManager = new CUIManager();
        LoadBattleScreens();
        AddTemplates();
        const RECT rect{0, 0, WIDTH, HEIGHT};
        mDisplay = new CBattleDisplay(BATTLE_DISPLAY_ID, &rect);
        return nullptr;
    }

    // Both sides' armies deployed in their zones, their squads drawn.
    const char* Load()
    {
        SBattleStartInfo info = {};
        snprintf(info.mScenarioPath, sizeof(info.mScenarioPath), "%s", SCENARIO);
        mDisplay->mArmies[0] = MakeArmy(0);
        if (!mDisplay->LoadBattle(&info))
        {
            return "the scenario did not load";
        }
        mDisplay->mArmies[0] = MakeArmy(0);
        mDisplay->InitBattle();
        mDisplay->RemoveSideSquads(1);
        mDisplay->mArmies[1] = MakeArmy(1);
        mDisplay->AutoDeploySide(1);
        return nullptr;
    }

    u32 DeployedMen() const
    {
        u32 men = 0;
        for (const auto& side : mDisplay->mSlots)
        {
            for (const SBattleDisplaySlot& slot : side)
            {
                men += slot.mInUse && slot.squad != nullptr ? slot.squad->mNumUnits : 0;
            }
        }
        return men;
    }

    void Frame()
    {
        IDirect3DDevice9* d3d = mWindow.D3D();
        const u64 threadStart = ThreadNanoseconds();
        const u64 glThreadStart = GLCallThreadNanoseconds();
        const u64 glStart = GLCallNanoseconds();
        mDisplay->Update(true, true);
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d3d->BeginScene();
        mDisplay->Render(0);
        d3d->EndScene();
        mOurNanoseconds +=
            (ThreadNanoseconds() - threadStart) - (GLCallThreadNanoseconds() - glThreadStart);
        mDriverNanoseconds += GLCallNanoseconds() - glStart;
        const u64 presentStart = Now();
        const u64 presentCounted = GLCallNanoseconds();
        d3d->Present(nullptr, nullptr, nullptr, nullptr);
        mPresentNanoseconds += (Now() - presentStart) - (GLCallNanoseconds() - presentCounted);
    }

    // The men the last frame drew at each level of detail (in view, so drawn).
    void CountDrawnMen(u32 men[LOD_LEVELS]) const
    {
        for (u32 lod = 0; lod < LOD_LEVELS; ++lod)
        {
            men[lod] = 0;
        }
        for (const auto& side : mDisplay->mSlots)
        {
            for (const SBattleDisplaySlot& slot : side)
            {
                for (u32 lod = 0; slot.mInUse && lod < LOD_LEVELS; ++lod)
                {
                    const CVSquad* render = slot.mRender[lod];
                    for (u32 m = 0; render != nullptr && m < render->mNumMen; ++m)
                    {
                        men[lod] += render->mStates[m] > 0 ? 1 : 0;
                    }
                }
            }
        }
    }

    CBattleDisplay* mDisplay = nullptr;
    u64 mOurNanoseconds = 0;
    u64 mDriverNanoseconds = 0;
    u64 mPresentNanoseconds = 0;

private:
    // The battle's screens of the bundled UI files, with their handler, as the game reads them.
    static void LoadBattleScreens()
    {
        RegisterBattleUIHandlers();
        TUILoadContext context{1, -1};
        PushTexturePath(UI_TEXTURE_FOLDER);
        for (const char* file : {"deploycontrols.txt", "battlesquadcontrols.txt",
                                 "battlecontrols.txt", "battleinfo.txt"})
        {
            char path[MAX_PATH];
            snprintf(path, sizeof(path), "%s\\%s", UI_FOLDER, file);
            ReadUIFile(&context, path);
        }
        PopTexturePath();
    }

    // The HUD's layout templates, which the display takes at its construction.
    void AddTemplates()
    {
        CUIObject* root = new CUIObject(TEMPLATE_ROOT_ID, nullptr);
        root->SetName("BATTLELAYOUT");
        gUIManager->AddScreen(root, MAX_UI_LAYERS - 1, 0);
        u32 id = TEMPLATE_ROOT_ID + 1;
        for (const char* name : {"BATTLESQUADTEMPLATE", "BATTLECARDTEMPLATE", "TOOLTIPTEMPLATE"})
        {
            CUIObject* control = new CUIObject(id++, root);
            control->SetName(name);
            control->mRect = RECT{8, 700, 56, 760};
        }
    }

    CBenchGLWindow mWindow;
    TGameLimits mLimits = {};
    TGameLimits* mOldLimits = nullptr;
};

// The battle loaded, running and drawn for its first frames, with the camera still or turning.
const char* StartBattle(CBattleBench* bench, const benchmark::State& state)
{
    if (const char* missing = bench->Open(s32(state.range(0))))
    {
        return missing;
    }
    if (const char* missing = bench->Load())
    {
        return missing;
    }
    if (state.range(1) == 0 && gMousePos != nullptr)
    {
        gMousePos->x = WIDTH / 2;
        gMousePos->y = HEIGHT / 2;
    }
    bench->mDisplay->ResumeBattle(false);
    // The squads' meshes and textures load on their first frames.
    for (int i = 0; i < 3; ++i)
    {
        bench->Frame();
    }
    return nullptr;
}

// The fragment-shader invocations of the frames, through a pipeline-statistics query where the
// context has one. Two queries take turns, each read back a frame after it ends, so that the
// count never waits for the frame it counts.
class CFragmentCount
{
public:
    CFragmentCount()
        : mOn(epoxy_gl_version() >= 46 ||
              epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query"))
    {
        if (mOn)
        {
            glGenQueries(2, mQueries);
        }
    }
    ~CFragmentCount()
    {
        if (mOn)
        {
            glDeleteQueries(2, mQueries);
        }
    }
    CFragmentCount(const CFragmentCount&) = delete;
    CFragmentCount& operator=(const CFragmentCount&) = delete;

    bool On() const { return mOn; }
    void Begin()
    {
        if (mOn)
        {
            glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, mQueries[mNext]);
        }
    }
    // Ends the frame's count and adds the frame before's.
    void End()
    {
        if (mOn)
        {
            glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
            mNext ^= 1;
            AddPending();
            mPending = true;
        }
    }
    // The invocations of every frame counted, the last one's too.
    u64 Total()
    {
        mNext ^= 1;
        AddPending();
        mNext ^= 1;
        return mTotal;
    }

private:
    // The frame before the one just ended used the query whose turn is next.
    void AddPending()
    {
        if (mPending)
        {
            GLuint64 count = 0;
            glGetQueryObjectui64v(mQueries[mNext], GL_QUERY_RESULT, &count);
            mTotal += count;
            mPending = false;
        }
    }

    bool mOn;
    GLuint mQueries[2] = {};
    u32 mNext = 0;
    bool mPending = false;
    u64 mTotal = 0;
};

// The frames of the running battle; with the driver timed, every GL call also reads the clocks
// (our thread's processor clock is a system call of about half a microsecond, and a frame makes
// some ten thousand GL calls), which the frame's time then includes.
void RunBattleFrames(benchmark::State& state, bool timeDriver)
{
    CBattleBench bench;
    if (const char* missing = StartBattle(&bench, state))
    {
        state.SkipWithError(missing);
        return;
    }
    if (timeDriver)
    {
        InstallGLCallTimer();
    }
    bench.mOurNanoseconds = bench.mDriverNanoseconds = bench.mPresentNanoseconds = 0;
    CFragmentCount fragments;
    u64 frames = 0;
    const u64 glThreadStart = NamedThreadsNanoseconds(GL_THREAD_NAME);
    const u64 processStart = ProcessNanoseconds();
    const u64 threadStart = ThreadNanoseconds();
    const u64 wallStart = Now();
    for (auto _ : state)
    {
        fragments.Begin();
        bench.Frame();
        fragments.End();
        ++frames;
    }
    const u64 wall = Now() - wallStart;
    const u64 thread = ThreadNanoseconds() - threadStart;
    const u64 processNanoseconds = ProcessNanoseconds() - processStart;
    const u64 glThreadNanoseconds = NamedThreadsNanoseconds(GL_THREAD_NAME) - glThreadStart;
    if (timeDriver)
    {
        RemoveGLCallCounter();
        state.counters["our_cpu_ms"] = double(bench.mOurNanoseconds) / double(frames) / NS_PER_MS;
        state.counters["driver_ms"] = double(bench.mDriverNanoseconds) / double(frames) / NS_PER_MS;
        state.counters["present_ms"] =
            double(bench.mPresentNanoseconds) / double(frames) / NS_PER_MS;
    }
    state.SetItemsProcessed(int64_t(frames));
    state.counters["men"] = double(bench.DeployedMen());
    state.counters["thread_cpu_ms"] = double(thread) / double(frames) / NS_PER_MS;
    state.counters["thread_wait_ms"] =
        double(wall > thread ? wall - thread : 0) / double(frames) / NS_PER_MS;
    state.counters["process_cpu_ms"] = double(processNanoseconds) / double(frames) / NS_PER_MS;
    state.counters["gl_thread_cpu_ms"] = double(glThreadNanoseconds) / double(frames) / NS_PER_MS;
    if (fragments.On())
    {
        state.counters["fragments_shaded_m"] = double(fragments.Total()) / double(frames) / 1e6;
    }
    u32 drawn[LOD_LEVELS];
    bench.CountDrawnMen(drawn);
    for (u32 lod = 0; lod < LOD_LEVELS; ++lod)
    {
        state.counters["drawn_at_level_" + std::to_string(lod)] = double(drawn[lod]);
    }
    state.counters["shadow_edge"] = double(bench.mDisplay->mBattleMap->mShadowMap->mWidth);
}

void BM_BattleFrame(benchmark::State& state)
{
    RunBattleFrames(state, false);
}
BENCHMARK(BM_BattleFrame)
    ->Args({DEFAULT_SHADOW_SIZE, 0})
    ->Args({DEFAULT_SHADOW_SIZE, 1})
    ->Args({HIGH_SHADOW_SIZE, 0})
    ->Args({HIGH_SHADOW_SIZE, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void BM_BattleFrameDriver(benchmark::State& state)
{
    RunBattleFrames(state, true);
}
BENCHMARK(BM_BattleFrameDriver)
    ->Args({DEFAULT_SHADOW_SIZE, 0})
    ->Args({DEFAULT_SHADOW_SIZE, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

// The wall and processor time of each pass of the frames, measured from its announcement, with
// the driver's work before it finished, to the next pass's.
struct TPassTimes
{
    // The driver's counts a pass, where it has pipeline statistics: vertex-shader runs,
    // primitives set up and fragment-shader runs.
    static constexpr u32 STATISTICS = 3;
    static constexpr GLenum STATISTIC_KINDS[STATISTICS] = {
        GL_VERTEX_SHADER_INVOCATIONS, GL_CLIPPING_INPUT_PRIMITIVES, GL_FRAGMENT_SHADER_INVOCATIONS};
    static constexpr const char* STATISTIC_NAMES[STATISTICS] = {"_vertices_shaded",
                                                                "_primitives_set_up", "_fragments"};
    struct TTime
    {
        u64 wall = 0;
        u64 cpu = 0;
        u64 draws = 0;
        u64 primitives = 0;
        u64 statistics[STATISTICS] = {};
    };
    std::map<std::string, TTime> times;
    std::string current;
    u64 wallStart = 0;
    u64 cpuStart = 0;
    TD3D9Counters countersStart;
    bool statisticsOn = false;
    GLuint queries[STATISTICS] = {};

    void Start()
    {
        statisticsOn =
            epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
        if (statisticsOn)
        {
            glGenQueries(STATISTICS, queries);
        }
    }
    void Stop()
    {
        if (statisticsOn)
        {
            glDeleteQueries(STATISTICS, queries);
        }
    }

    void Mark(const char* next)
    {
        glFinish();
        const u64 wall = Now();
        const u64 cpu = ThreadNanoseconds();
        const TD3D9Counters counters = D3D9GetCounters(CVDevice::GetSystemDevice()->mD3DDevice);
        if (!current.empty())
        {
            TTime& time = times[current];
            time.wall += wall - wallStart;
            time.cpu += cpu - cpuStart;
            time.draws += counters.drawCalls - countersStart.drawCalls;
            time.primitives += counters.primitives - countersStart.primitives;
            for (u32 i = 0; statisticsOn && i < STATISTICS; ++i)
            {
                glEndQuery(STATISTIC_KINDS[i]);
                GLuint64 count = 0;
                glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &count);
                time.statistics[i] += count;
            }
        }
        current = next != nullptr ? next : "";
        for (u32 i = 0; statisticsOn && !current.empty() && i < STATISTICS; ++i)
        {
            glBeginQuery(STATISTIC_KINDS[i], queries[i]);
        }
        wallStart = Now();
        cpuStart = ThreadNanoseconds();
        countersStart = counters;
    }
};
TPassTimes gPassTimes;

void MarkPass(const char* pass)
{
    gPassTimes.Mark(pass);
}

void MarkWorldPass(const char* pass)
{
    gPassTimes.Mark((std::string("world ") + pass).c_str());
}

void BM_BattleFramePasses(benchmark::State& state)
{
    CBattleBench bench;
    if (const char* missing = StartBattle(&bench, state))
    {
        state.SkipWithError(missing);
        return;
    }
    gPassTimes = TPassTimes();
    gPassTimes.Start();
    gBattlePassHook = MarkPass;
    gBattleWorldPassHook = MarkWorldPass;
    u64 frames = 0;
    for (auto _ : state)
    {
        gPassTimes.Mark("update");
        bench.Frame();
        gPassTimes.Mark("present");
        gPassTimes.Mark(nullptr);
        ++frames;
    }
    gBattlePassHook = nullptr;
    gBattleWorldPassHook = nullptr;
    gPassTimes.Stop();
    for (const auto& [pass, time] : gPassTimes.times)
    {
        std::string name = pass;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_ms"] = double(time.wall) / double(frames) / NS_PER_MS;
        state.counters[name + "_cpu_ms"] = double(time.cpu) / double(frames) / NS_PER_MS;
        state.counters[name + "_draws"] = double(time.draws) / double(frames);
        state.counters[name + "_primitives"] = double(time.primitives) / double(frames);
        for (u32 i = 0; gPassTimes.statisticsOn && i < TPassTimes::STATISTICS; ++i)
        {
            state.counters[name + TPassTimes::STATISTIC_NAMES[i]] =
                double(time.statistics[i]) / double(frames);
        }
    }
}
BENCHMARK(BM_BattleFramePasses)
    ->Args({DEFAULT_SHADOW_SIZE, 0})
    ->Args({DEFAULT_SHADOW_SIZE, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void BM_BattleLoad(benchmark::State& state)
{
    CBattleBench bench;
    if (const char* missing = bench.Open())
    {
        state.SkipWithError(missing);
        return;
    }
    for (auto _ : state)
    {
        if (const char* missing = bench.Load())
        {
            state.SkipWithError(missing);
            return;
        }
        state.PauseTiming();
        bench.mDisplay->UnloadBattle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BattleLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace
