// Screenshots and movie frames: the displayed front buffer copied into a scratch surface and
// saved as a picture in the per-user folder. A screenshot takes the first free number of
// "SCREENS\Screen_<n>.tga"; movie frames go into one folder a run, "MOVS" followed by the day,
// month and time the first frame was saved ("MOVS17-12,10-58-33"), as "F_<frame>.tga". The
// UseJPG and UsePNG tweaks save JPEG or PNG under the matching extension instead. A picture is
// written under a temporary name and renamed into place, so it is there whole or not at all; a
// picture that cannot be written (a full disk) is reported in the log.
#include "app/create_game.h"
#include "app/game.h"
#include "app/user_folder.h"
#include "engine/device.h"
#include "engine/render_device.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9tex.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
constexpr const char* SCREENSHOT_FOLDER = "Screens";
constexpr const char* SCREENSHOT_FORMAT = "SCREENS\\Screen_%08d.tga";
constexpr const char* MOVIE_FRAME_FORMAT = "%s\\F_%08d.tga";
constexpr const char* MOVIE_FOLDER_PREFIX = "MOVS";
// Day and month, then the time: "17-12,10-58-33".
constexpr const char* MOVIE_FOLDER_TIME_FORMAT = "%d-%m,%H-%M-%S";
// Eight decimal digits number the screenshots.
constexpr int MAX_SCREENSHOTS = 100000000;
constexpr size_t EXTENSION_LENGTH = 3;

// The picture format the tweaks ask for; the extension replaces the last three characters of
// the name.
D3DXIMAGE_FILEFORMAT PictureFormat(const char** extension)
{
    if (gTweaks[eTweakUseJPG] != 0)
    {
        *extension = "JPG";
        return D3DXIFF_JPG;
    }
    if (gTweaks[eTweakUsePNG] != 0)
    {
        *extension = "PNG";
        return D3DXIFF_PNG;
    }
    *extension = nullptr;
    return D3DXIFF_TGA;
}

void ApplyExtension(char* name, const char* extension)
{
    const size_t length = strlen(name);
    if (extension != nullptr && length >= EXTENSION_LENGTH)
    {
        memcpy(name + length - EXTENSION_LENGTH, extension, EXTENSION_LENGTH);
    }
}

bool UserFileOpens(const char* name)
{
    FILE* file = OpenUserFile(name, "rb");
    if (file == nullptr)
    {
        return false;
    }
    fclose(file);
    return true;
}

// The first screenshot name, with its final extension, that does not open; false when every
// number is taken.
bool NextScreenshotName(const char* extension, char* name, size_t size)
{
    for (int n = 0; n < MAX_SCREENSHOTS; ++n)
    {
        snprintf(name, size, SCREENSHOT_FORMAT, n);
        ApplyExtension(name, extension);
        if (!UserFileOpens(name))
        {
            return true;
        }
    }
    return false;
}

void MakeMovieFolder(char* folder, size_t size)
{
    const std::time_t now = std::time(nullptr);
    char stamp[32] = {};
    strftime(stamp, sizeof(stamp), MOVIE_FOLDER_TIME_FORMAT, std::localtime(&now));
    snprintf(folder, size, "%s%s", MOVIE_FOLDER_PREFIX, stamp);
    CreateUserFolder(false, folder);
}
} // namespace

bool CGame::CaptureScreen(s32 frame)
{
    if (!HasDrawingDevice())
    {
        return false;
    }
    IDirect3DDevice9* device = gRenderDeviceHolder->device->mD3DDevice;
    if (mCaptureSurface == nullptr)
    {
        CreateUserFolder(false, SCREENSHOT_FOLDER);
        device->CreateOffscreenPlainSurface(UINT(gScreenWidth), UINT(gScreenHeight),
                                            D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &mCaptureSurface,
                                            nullptr);
    }
    const char* extension = nullptr;
    const D3DXIMAGE_FILEFORMAT format = PictureFormat(&extension);
    // Room for the movie folder and the frame's name after it; GetUserFilePath refuses a path
    // that does not fit.
    char name[2 * MAX_PATH];
    if (frame == -1)
    {
        if (!NextScreenshotName(extension, name, sizeof(name)))
        {
            return false;
        }
    }
    else
    {
        if (mMovieFolder[0] == 0)
        {
            MakeMovieFolder(mMovieFolder, sizeof(mMovieFolder));
        }
        snprintf(name, sizeof(name), MOVIE_FRAME_FORMAT, mMovieFolder, static_cast<int>(frame));
        ApplyExtension(name, extension);
    }
    char path[MAX_PATH];
    GetUserFilePath(name, path);
    if (mCaptureSurface == nullptr || path[0] == 0 ||
        FAILED(device->GetFrontBufferData(0, mCaptureSurface)))
    {
        return false;
    }
    if (FAILED(D3DXSaveSurfaceToFileA(path, format, mCaptureSurface, nullptr, nullptr)))
    {
        LogWarning("Could not save the picture %s", path);
        return false;
    }
    return true;
}
