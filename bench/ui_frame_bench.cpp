// One UI frame of 200 controls with text, on the null adapter: a screen of 100 captioned
// buttons (D3DX text) and 100 text controls (cached text images drawn through the tile ring),
// updated and drawn as the main loop does each frame. Reported per frame and per control.
#include "bench_folder.h"
#include "datagen.h"
#include "engine/device.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "platform/d3d9/d3d9_control.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Builds a temporary data folder, a null-adapter device and one screen holding two grids of
// controls, then times how long that screen takes to update and draw. The BenchUI constructor does
// all the setup and its destructor all the teardown, so the timed loop runs nothing but Frame. The
// screen hangs on the global UI manager, which Frame drives.
constexpr int BUTTONS = 100;
constexpr int TEXTS = 100;
constexpr int COLUMNS = 10;
constexpr s32 CELL_WIDTH = 100;
constexpr s32 CELL_HEIGHT = 36;

void WriteText(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        abort();
    }
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// The working folder, the device, the texture cache and the UI manager with its screen.
class BenchUI
{
public:
    BenchUI()
    {
        mRoot = MakeBenchFolder();
        // mkdir creates one level at a time, so "/data" has to come before "/data/ui".
        for (const char* folder : {"/system", "/data", "/data/ui"})
        {
            mkdir((mRoot + folder).c_str(), 0700);
        }
        WriteText(mRoot + "/system/font.txt",
                  "[DEFAULT]\nNAME DejaVu Sans\nHEIGHT 16\nALIASED\n"
                  "[TOOLTIPFONT]\nNAME DejaVu Sans\nHEIGHT 14\nALIASED\n");
        WriteText(mRoot + "/system/UIDEFAULTS.TXT", "TOOLTIPCOLOUR ffddee99\n");
        GenerateCursorModel(TDataGenContext{mRoot, mRoot});
        // The old folder is saved before the move, because the destructor must return to it.
        if (getcwd(mOldFolder, sizeof(mOldFolder)) == nullptr || chdir(mRoot.c_str()) != 0)
        {
            abort();
        }
        gScreenWidth = 1024;
        gScreenHeight = 768;
        gDeviceReleaseWaitMs = 0;
        D3D9SelectAdapter(eD3D9AdapterNull);
        InitVoxtar();
        TDeviceParams params{};
        params.width = 1024;
        params.height = 768;
        params.bitsPerPixel = 32;
        params.windowed = 1;
        mDevice = new CVDevice(params);
        gUIManager = new CUIManager();
        BuildScreen();
    }
    ~BenchUI()
    {
        // The manager and the textures go while the device still exists; the device is deleted
        // after them.
        delete gUIManager;
        PurgeTextures(PURGE_ALL_TEXTURES);
        delete mDevice;
        ShutdownVoxtar();
        D3D9ResetConfig();
        // Leave the temporary folder before it is removed, or the process would be left in a
        // deleted working folder.
        if (chdir(mOldFolder) != 0)
        {
            abort();
        }
        std::filesystem::remove_all(mRoot);
    }
    // A copy would delete the same device and manager a second time.
    BenchUI(const BenchUI&) = delete;
    BenchUI& operator=(const BenchUI&) = delete;

    void Frame()
    {
        gUIManager->Update();
        gUIManager->Render();
        ClearKeyPresses();
    }

private:
    void BuildScreen()
    {
        CUIObject* root = new CUIObject(1, nullptr);
        u32 id = 2;
        for (int i = 0; i < BUTTONS; ++i)
        {
            CUIButton* button =
                new CUIButton(root, id++, (i % COLUMNS) * CELL_WIDTH, (i / COLUMNS) * CELL_HEIGHT,
                              CELL_WIDTH - 4, CELL_HEIGHT - 4, nullptr);
            CWideString caption;
            caption.Format(u"Button %d", i);
            button->SetText(&caption);
        }
        for (int i = 0; i < TEXTS; ++i)
        {
            const s32 x = (i % COLUMNS) * CELL_WIDTH;
            // The ten button rows end at y 356, so the texts start clear of them at 384; their
            // last row ends at 740, inside the 768 high screen.
            const s32 y = 384 + (i / COLUMNS) * CELL_HEIGHT;
            const RECT rect{x, y, x + CELL_WIDTH - 4, y + CELL_HEIGHT - 4};
            CUIText* text = new CUIText(root, id++, &rect);
            CWideString words;
            words.Format(u"Line %d of the roll", i);
            text->SetText(&words);
        }
        gUIManager->AddScreen(root, 0, 0);
        // 1 is the id given to the root above; the controls take 2 to 201.
        gUIManager->ShowScreenById(1, true);
    }

    std::string mRoot;
    char mOldFolder[4096] = {};
    CVDevice* mDevice = nullptr;
};

void BM_UIFrameOf200Controls(benchmark::State& state)
{
    BenchUI ui;
    for (auto _ : state)
    {
        ui.Frame();
    }
    // The inverted rate gives seconds per control: 1000 frames in 2 seconds are 200,000 controls,
    // so 10 microseconds each.
    state.counters["per_control"] =
        benchmark::Counter(double(state.iterations()) * (BUTTONS + TEXTS),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UIFrameOf200Controls)->Unit(benchmark::kMicrosecond);
} // namespace
