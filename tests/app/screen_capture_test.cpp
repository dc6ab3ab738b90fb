// Screenshots and movie frames: a screenshot read back as the frame drawn (on the GL adapter),
// the first free screenshot name in each picture format, F1 and Ctrl+F1 through the game's frame
// (one folder of numbered frames a run, the UI clock at 33 ms a frame while they are saved), and
// a picture that cannot be written whole reported, with nothing left under its name.
#include "app/game.h"
#include "engine/render_device.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/win32/process.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// An uncompressed 32-bit TGA as the saver writes it: its size and BGRA pixels, rows from the top.
struct TTga
{
    int width = 0;
    int height = 0;
    std::vector<u32> argb;
    u32 At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

TTga ReadTga(const std::string& path)
{
    const std::string bytes = test::ReadWholeFile(path);
    TTga tga;
    if (bytes.size() < 18 || bytes[2] != 2 || u8(bytes[16]) != 32)
    {
        return tga;
    }
    auto u16At = [&](size_t at) { return int(u8(bytes[at])) | int(u8(bytes[at + 1])) << 8; };
    tga.width = u16At(12);
    tga.height = u16At(14);
    const bool topDown = (u8(bytes[17]) & 0x20) != 0;
    const size_t start = 18 + u8(bytes[0]);
    if (bytes.size() < start + size_t(tga.width) * size_t(tga.height) * 4)
    {
        return TTga{};
    }
    tga.argb.resize(size_t(tga.width) * size_t(tga.height));
    for (int y = 0; y < tga.height; ++y)
    {
        const int row = topDown ? y : tga.height - 1 - y;
        for (int x = 0; x < tga.width; ++x)
        {
            const size_t at = start + (size_t(row) * size_t(tga.width) + size_t(x)) * 4;
            tga.argb[size_t(y) * size_t(tga.width) + size_t(x)] =
                u32(u8(bytes[at])) | u32(u8(bytes[at + 1])) << 8 | u32(u8(bytes[at + 2])) << 16 |
                u32(u8(bytes[at + 3])) << 24;
        }
    }
    return tga;
}

// The per-user folder in a temporary home, a UI on a device and a game object of state alone
// that captures from that device.
class CaptureTest : public ::testing::Test
{
protected:
    explicit CaptureTest(test::eUIDevice device = test::eUIDevice::eNull)
        : mWorld(device), mHolder{1, mWorld.Device()}
    {
        test::MakeFolders(mHome.Documents() + "/VDR");
        mWorld.WritePopupFiles();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        gRenderDeviceHolder = &mHolder;
    }
    ~CaptureTest() override
    {
        gRenderDeviceHolder = nullptr;
        gTweaks[eTweakUseJPG] = 0;
        gTweaks[eTweakUsePNG] = 0;
    }

    std::string UserFile(const std::string& name) const
    {
        return mHome.Documents() + "/VDR/" + name;
    }
    // The clear colours of a frame: its left half and its right half.
    void PresentFrame(u32 left, u32 right)
    {
        IDirect3DDevice9* device = mWorld.D3D();
        const D3DRECT halves[] = {{0, 0, 512, 768}, {512, 0, 1024, 768}};
        device->Clear(1, &halves[0], D3DCLEAR_TARGET, left, 1.0f, 0);
        device->Clear(1, &halves[1], D3DCLEAR_TARGET, right, 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    std::vector<std::string> MovieFolders() const
    {
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::directory_iterator(mHome.Documents() + "/VDR"))
        {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && name.rfind("MOVS", 0) == 0)
            {
                folders.push_back(name);
            }
        }
        return folders;
    }

    test::TempHome mHome;
    test::UIWorld mWorld;
    TRenderDeviceHolder mHolder;
    CGame mGame{eGameStateOnly};
};

class CaptureOnGLTest : public CaptureTest
{
protected:
    CaptureOnGLTest() : CaptureTest(test::eUIDevice::eGL) {}
};

TEST_F(CaptureOnGLTest, AScreenshotIsTheFrameOnScreen)
{
    ASSERT_TRUE(mWorld.Opened());
    PresentFrame(0xFF2060A0u, 0xFFE0C040u);
    // What is drawn next, and not presented, is not what the screen shows.
    mWorld.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    ASSERT_TRUE(mGame.CaptureScreen(-1));
    const TTga shot = ReadTga(UserFile("Screens/Screen_00000000.tga"));
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    for (int y : {0, 300, 767})
    {
        EXPECT_EQ(shot.At(0, y) & 0xFFFFFFu, 0x2060A0u) << y;
        EXPECT_EQ(shot.At(511, y) & 0xFFFFFFu, 0x2060A0u) << y;
        EXPECT_EQ(shot.At(512, y) & 0xFFFFFFu, 0xE0C040u) << y;
        EXPECT_EQ(shot.At(1023, y) & 0xFFFFFFu, 0xE0C040u) << y;
    }
}

TEST_F(CaptureTest, AScreenshotTakesTheFirstFreeNumberOfItsFormat)
{
    const struct
    {
        int useJpg, usePng;
        std::vector<std::string> present;
        std::string written;
    } cases[] = {
        {0, 0, {}, "Screen_00000000.tga"},
        {0, 0, {"Screen_00000000.tga", "Screen_00000001.tga"}, "Screen_00000002.tga"},
        {0, 1, {"Screen_00000000.PNG", "Screen_00000001.tga"}, "Screen_00000001.PNG"},
        {1, 0, {"Screen_00000000.tga"}, "Screen_00000000.JPG"},
        {1, 1, {"Screen_00000000.JPG"}, "Screen_00000001.JPG"},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove_all(UserFile("Screens"));
        test::MakeFolders(UserFile("Screens"));
        for (const std::string& name : c.present)
        {
            test::WriteWholeFile(UserFile("Screens/" + name), "taken");
        }
        gTweaks[eTweakUseJPG] = c.useJpg;
        gTweaks[eTweakUsePNG] = c.usePng;
        PresentFrame(0xFF101010u, 0xFF202020u);
        EXPECT_TRUE(mGame.CaptureScreen(-1)) << c.written;
        EXPECT_TRUE(test::PathExists(UserFile("Screens/" + c.written))) << c.written;
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(UserFile("Screens")))
        {
            ++files;
        }
        EXPECT_EQ(files, c.present.size() + 1) << c.written;
    }
}

TEST_F(CaptureTest, F1SavesAScreenshotAndCtrlF1SavesEveryFrameUntilItIsPressedAgain)
{
    auto frame = [&](bool f1, bool control)
    {
        gKeys[VK_F1].pressed = f1 ? 1 : 0;
        gKeys[VK_CONTROL].down = control ? 1 : 0;
        test::AdvanceClock(5);
        mGame.Tick();
    };
    frame(true, false);
    EXPECT_TRUE(test::PathExists(UserFile("Screens/Screen_00000000.tga")));
    EXPECT_TRUE(MovieFolders().empty());
    // Ctrl+F1: the frames are saved from the next frame on, the UI clock a tick a frame.
    frame(true, true);
    EXPECT_TRUE(MovieFolders().empty());
    const u32 ticks = gUIManager->mTickCount;
    frame(false, false);
    frame(false, false);
    EXPECT_EQ(gUIManager->mTickCount, ticks + 2) << "5 ms frames, 33 ms UI ticks";
    frame(true, true);
    frame(false, false);
    ASSERT_EQ(MovieFolders().size(), 1u);
    const std::string folder = UserFile(MovieFolders()[0]);
    EXPECT_EQ(MovieFolders()[0].size(), std::string("MOVS17-12,10-58-33").size());
    for (const char* name : {"F_00000000.tga", "F_00000001.tga", "F_00000002.tga"})
    {
        EXPECT_TRUE(test::PathExists(folder + "/" + name)) << name;
    }
    EXPECT_FALSE(test::PathExists(folder + "/F_00000003.tga")) << "it stopped";
    EXPECT_EQ(mGame.mMovieCapture, 0);
    // A second capture of the run goes on in the same folder with the next numbers.
    frame(true, true);
    frame(true, true);
    EXPECT_EQ(MovieFolders().size(), 1u);
    EXPECT_TRUE(test::PathExists(folder + "/F_00000003.tga"));
    gKeys[VK_CONTROL].down = 0;
}

TEST_F(CaptureTest, APictureThatCannotBeWrittenWholeIsReportedAndLeavesNoFile)
{
    // The disk is full: the picture's temporary file is the full device.
    test::MakeFolders(UserFile("Screens"));
    const std::string temporary =
        "Screens/Screen_00000000.tga." + std::to_string(GetCurrentProcessId()) + ".tmp";
    std::filesystem::create_symlink("/dev/full", UserFile(temporary));
    PresentFrame(0xFF101010u, 0xFF202020u);
    EXPECT_FALSE(mGame.CaptureScreen(-1));
    EXPECT_FALSE(test::PathExists(UserFile("Screens/Screen_00000000.tga")));
    EXPECT_FALSE(std::filesystem::is_symlink(UserFile(temporary)));
    // With room again the same name is taken.
    EXPECT_TRUE(mGame.CaptureScreen(-1));
    EXPECT_EQ(ReadTga(UserFile("Screens/Screen_00000000.tga")).width, 1024);
}
} // namespace
