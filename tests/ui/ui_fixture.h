// The UI tests' world: a working folder with the font table and the UI defaults, a string store,
// the texture cache, a render device at 1024 x 768 (on the null adapter, on the GL adapter in
// an offscreen window for tests that read pixels back, or none), and the UI manager made on
// them; all taken down in reverse.
#pragma once

#include "common/test_support.h"
#include "datagen.h"
#include "engine/device.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/win32/time.h"
#include "ui/gamepad.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace test
{
constexpr const char* TEST_FONT_TABLE = "[SMALL]\n"
                                        "NAME DejaVu Sans\n"
                                        "HEIGHT 18\n"
                                        "ALIASED\n"
                                        "[TOOLTIPFONT]\n"
                                        "NAME DejaVu Sans\n"
                                        "HEIGHT 14\n"
                                        "WEIGHT 700\n"
                                        "ALIASED\n"
                                        "[LIST]\n"
                                        "NAME DejaVu Sans\n"
                                        "HEIGHT 16\n"
                                        "ALIASED\n";
// The popups every set of UI files must hold, one screen a file; their names sort after every
// other test file, so that a test's own files are read first.
constexpr const char* TEST_POPUP_FILES[][2] = {
    {"~popup_getstring.txt", "[GETSTRING]\nTYPE DISPLAY\nLEVEL 12\nMODAL\nX 312\nY 300\n"
                             "WIDTH 400\nHEIGHT 168\nHANDLER COMMONUI\n"
                             "[GETSTRINGEDITBOX]\nTYPE EDITBOX\nX 332\nY 340\nWIDTH 360\n"
                             "HEIGHT 30\n"
                             "[GETSTRINGOK]\nTYPE BUTTON\nX 332\nY 400\nWIDTH 160\nHEIGHT 40\n"
                             "[GETSTRINGCANCEL]\nTYPE BUTTON\nX 532\nY 400\nWIDTH 160\n"
                             "HEIGHT 40\n"},
    {"~popup_confirm.txt", "[CONFIRM]\nTYPE OBJECT\nLEVEL 13\nMODAL\nHANDLER COMMONUI\n"
                           "[CONFIRMTEXT]\nTYPE TEXT\nX 312\nY 300\nWIDTH 400\nHEIGHT 60\n"
                           "[ConfirmOKBack]\nTYPE OBJECT\n"
                           "[CONFIRMOK]\nTYPE BUTTON\nPARENT ConfirmOKBack\nX 332\nY 400\n"
                           "WIDTH 160\nHEIGHT 40\n"
                           "[ConfirmCancelBack]\nTYPE OBJECT\n"
                           "[CONFIRMCANCEL]\nTYPE BUTTON\nPARENT ConfirmCancelBack\nX 532\n"
                           "Y 400\nWIDTH 160\nHEIGHT 40\n"},
    {"~popup_error.txt", "[ERROR]\nTYPE OBJECT\nLEVEL 14\nMODAL\n"
                         "[ERRORTEXT]\nTYPE TEXT\nX 312\nY 300\nWIDTH 400\nHEIGHT 60\n"
                         "[ERRORCLOSE]\nTYPE BUTTON\nX 432\nY 400\nWIDTH 160\nHEIGHT 40\n"
                         "COMMAND DISABLE ERROR\n"},
    {"~popup_disconnect.txt", "[DISCONNECT]\nTYPE OBJECT\nLEVEL 15\nMODAL\n"
                              "HANDLER COMMONUI\n"
                              "[DISCONNECTTEXT]\nTYPE TEXT\nX 312\nY 300\nWIDTH 400\n"
                              "HEIGHT 60\n"
                              "[DISCONNECTOK]\nTYPE BUTTON\nX 432\nY 400\nWIDTH 160\n"
                              "HEIGHT 40\n"},
};
// The controls of those files.
constexpr u32 TEST_POPUP_CONTROLS = 16;

constexpr const char* TEST_UI_DEFAULTS = "TOOLTIPCOLOUR ff102030\n"
                                         "UIMESSAGECOLOUR ff00ff00\n";

// A clock the tests move by hand, in milliseconds.
inline u64& FakeClockMicroseconds()
{
    static u64 now = 1000000;
    return now;
}
inline void AdvanceClock(u32 ms)
{
    FakeClockMicroseconds() += u64(ms) * 1000;
}

// A read-back of the render target.
struct TPixels
{
    std::vector<u32> argb;
    UINT width = 0;
    UINT height = 0;
    u32 At(int x, int y) const { return argb[size_t(y) * width + size_t(x)]; }
    // Pixels of the rectangle whose chosen channels (bit 16 red, 8 green, 0 blue) all exceed the
    // level.
    int Count(int left, int top, int right, int bottom, int level, u32 channels = 0x010101) const
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
            {
                bool lit = true;
                for (int shift = 0; shift < 24; shift += 8)
                {
                    if ((channels >> shift) & 1)
                    {
                        lit = lit && int((At(x, y) >> shift) & 0xFF) > level;
                    }
                }
                count += lit ? 1 : 0;
            }
        }
        return count;
    }
    // Pixels with any colour channel above the level in the whole picture outside the rectangle.
    int CountOutside(const RECT& inside, int level) const
    {
        int count = 0;
        for (int y = 0; y < int(height); ++y)
        {
            for (int x = 0; x < int(width); ++x)
            {
                if (x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom)
                {
                    continue;
                }
                const u32 p = At(x, y);
                count += int((p >> 16) & 0xFF) > level || int((p >> 8) & 0xFF) > level ||
                                 int(p & 0xFF) > level
                             ? 1
                             : 0;
            }
        }
        return count;
    }
};

inline TPixels ReadPixels(IDirect3DDevice9* device)
{
    TPixels pixels;
    EXPECT_TRUE(D3D9ReadRenderTarget(device, &pixels.argb, &pixels.width, &pixels.height));
    return pixels;
}

// The text with every whole-word use of the name renamed away ("NAME" to "NAMEGONE").
inline std::string RenameWord(const std::string& text, const std::string& name)
{
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string out;
    for (size_t at = 0; at < text.size();)
    {
        const bool starts = text.compare(at, name.size(), name) == 0 &&
                            (at == 0 || !isWord(text[at - 1])) &&
                            (at + name.size() == text.size() || !isWord(text[at + name.size()]));
        if (starts)
        {
            out += name + "GONE";
            at += name.size();
        }
        else
        {
            out += text[at++];
        }
    }
    return out;
}

enum class eUIDevice
{
    eNone,
    eNull,
    eGL,
};

class UIWorld
{
public:
    explicit UIWorld(bool makeDevice = true)
        : UIWorld(makeDevice ? eUIDevice::eNull : eUIDevice::eNone)
    {
    }
    explicit UIWorld(eUIDevice device, const std::string& workingFolder = "")
        : mWorking(workingFolder.empty() ? mFolder.Path() : workingFolder), mOldWidth(gScreenWidth),
          mOldHeight(gScreenHeight)
    {
        SetClockSource([]() { return FakeClockMicroseconds(); });
        gScreenWidth = 1024;
        gScreenHeight = 768;
        MakeFolders(mFolder / "system");
        MakeFolders(mFolder / "data/ui/TEXTURES");
        MakeFolders(mFolder / "data/text");
        WriteWholeFile(mFolder / "system/font.txt", TEST_FONT_TABLE);
        WriteWholeFile(mFolder / "system/UIDEFAULTS.TXT", TEST_UI_DEFAULTS);
        // The cursor model the UI manager loads.
        GenerateCursorModel(TDataGenContext{mFolder.Path(), mFolder.Path()});
        InitVoxtar();
        if (device == eUIDevice::eGL)
        {
            mOpened = mGL.Open("ui test", 1024, 768, eGLLeakChecks::ePause);
            mDevice = mOpened ? mGL.Device() : nullptr;
        }
        else if (device == eUIDevice::eNull)
        {
            D3D9SetConfig(D3D9DefaultConfig(eD3D9AdapterNull));
            gDeviceReleaseWaitMs = 0;
            TDeviceParams params{};
            params.width = 1024;
            params.height = 768;
            params.bitsPerPixel = 32;
            params.windowed = 1;
            mDevice = new CVDevice(params);
        }
        gStringStore = new CStringStore("data\\text");
        gUIManager = new CUIManager();
        memset(&gGamepad, 0, sizeof(gGamepad));
    }
    ~UIWorld()
    {
        delete gUIManager;
        gUIManager = nullptr;
        delete gStringStore;
        gStringStore = nullptr;
        PurgeTextures(PURGE_ALL_TEXTURES);
        if (mDevice == mGL.Device())
        {
            mGL.Close();
        }
        else
        {
            delete mDevice;
        }
        ShutdownVoxtar();
        D3D9ResetConfig();
        ClearUIHandlers();
        memset(&gGamepad, 0, sizeof(gGamepad));
        ResetKeyTable();
        SetClockSource(nullptr);
        gScreenWidth = mOldWidth;
        gScreenHeight = mOldHeight;
    }
    UIWorld(const UIWorld&) = delete;
    UIWorld& operator=(const UIWorld&) = delete;

    // Writes a UI file into "data\ui".
    void WriteUIFile(const std::string& name, const std::string& text)
    {
        WriteWholeFile(mFolder / ("data/ui/" + name), text);
    }
    // Writes the popup files; with a name, that control is renamed away wherever it is named.
    void WritePopupFiles(const char* omit = nullptr)
    {
        for (const auto& file : TEST_POPUP_FILES)
        {
            std::string text = file[1];
            if (omit != nullptr)
            {
                text = RenameWord(text, omit);
            }
            WriteUIFile(file[0], text);
        }
    }
    const TempFolder& Folder() const { return mFolder; }
    CVDevice* Device() const { return mDevice; }
    // The GL device came up (check it with ASSERT_TRUE in tests that read pixels).
    ::testing::AssertionResult Opened() const { return mOpened; }
    IDirect3DDevice9* D3D() const { return mDevice != nullptr ? mDevice->mD3DDevice : nullptr; }

private:
    TempFolder mFolder;
    ScopedWorkingFolder mWorking;
    s32 mOldWidth;
    s32 mOldHeight;
    CVDevice* mDevice = nullptr;
    GLDevice mGL;
    ::testing::AssertionResult mOpened = ::testing::AssertionSuccess();
};
} // namespace test
