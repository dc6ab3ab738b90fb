// The campaign map object: loading the area image and the heights, the area scan, the campaign's
// texts and quests, and the editor's area names.
#include "campaign/campaign.h"

#include "campaign/game_data.h"
#include "campaign/quest_manager.h"
#include "engine/file_data.h"
#include "engine/pcx.h"
#include "engine/texture.h"
#include "engine/tga.h"
#include "gamedata/rule_files.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "kernel/wide_string.h"
#include "ui/ui_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/crt.h"

// Loads a campaign's map in a fixed order: the area image sets the size, the heights must then
// match it, and the area scan derives the first pixels, centres and border map from the decoded
// image. A refusal at any step writes mProblem, and the constructor tests that text before it
// loads strings and creates the quest manager, so a refused campaign has neither. Free releases
// what was loaded, and the destructor runs it.
CCampaign* gCampaign = nullptr;

namespace
{
constexpr const char* AREA_NAME_TOO_LONG = "Too long...";
// The bits of a paletted image's pixel: its bits a plane times its planes.
constexpr u32 PCX_PALETTED_BITS = 8;

} // namespace

CCampaign::CCampaign(const char* name)
    : mQuestManager(nullptr), mAreaImage(nullptr), mWidth(0), mHeight(0), mHeights(nullptr),
      mBorderMap(nullptr), mTextsLoaded(false)
{
    mProblem[0] = 0;
    _snprintf(mFolder, sizeof(mFolder), CAMPAIGN_FOLDER_FORMAT, name);
    // Each name slot is tied to its own index as area number; AddAreaName later changes only the
    // text. First pixels start at -1 so that AreaExists answers false for a campaign refused
    // before the scan.
    for (u32 i = 0; i < MAX_CAMPAIGN_AREAS; ++i)
    {
        mAreaNames[i].mName[0] = 0;
        mAreaNames[i].mArea = static_cast<u8>(i);
        mAreaFirstPixel[i] = {-1, -1};
        mAreaCentre[i] = {-1, -1};
    }
    // Tested before any file is opened. An empty name would make the folder format yield
    // "data\campaigns\" itself.
    if (name[0] == 0 || !IsPlainFileName(name))
    {
        Refuse("the campaign name %s may not hold \"\\\", \"/\" or \"..\"", name);
        return;
    }
    Load();
    if (!IsValid())
    {
        return;
    }
    if (gStringStore != nullptr)
    {
        // The set is emptied first so that texts of an earlier campaign do not stay beside the new
        // ones. mTextsLoaded then tells Free that this campaign has the set to unload.
        gStringStore->Unload(STRING_SET_CAMPAIGN);
        gStringStore->LoadFolder(mFolder, STRING_SET_CAMPAIGN);
        mTextsLoaded = true;
        if (gDebugMode)
        {
            gStringStore->WriteDuplicates(name);
        }
    }
    mQuestManager = new CQuestManager(mFolder);
}

CCampaign::~CCampaign()
{
    Free();
}

// Needs mFolder to be formatted already, since the message quotes it. The text left in mProblem is
// what turns IsValid false.
void CCampaign::Refuse(const char* format, ...)
{
    char reason[CAMPAIGN_PROBLEM_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    _snprintf(mProblem, sizeof(mProblem), "Campaign %s is refused: %s", mFolder, reason);
    LogWarning("%s", mProblem);
}

// Each pointer is nulled after its release, so the destructor can run this again after an explicit
// call. The sizes stay, but GetAreaAt still answers 0 because it also tests mAreaImage.
void CCampaign::Free()
{
    delete mQuestManager;
    mQuestManager = nullptr;
    if (mTextsLoaded && gStringStore != nullptr)
    {
        gStringStore->Unload(STRING_SET_CAMPAIGN);
    }
    mTextsLoaded = false;
    free(mHeights);
    mHeights = nullptr;
    FreeAreaImage();
}

void CCampaign::FreeAreaImage()
{
    free(mBorderMap);
    mBorderMap = nullptr;
    if (mAreaImage != nullptr)
    {
        // The pixel buffer is a separate allocation, so it goes before the image that holds its
        // pointer.
        free(mAreaImage->pixels);
        delete mAreaImage;
        mAreaImage = nullptr;
    }
}

void CCampaign::Load()
{
    FreeAreaImage();
    // The order matters: LoadHeights sizes its array and checks its image by the mWidth and
    // mHeight that LoadAreaImage sets.
    if (!LoadAreaImage() || !LoadHeights())
    {
        // A refused campaign holds no map.
        FreeAreaImage();
        free(mHeights);
        mHeights = nullptr;
        mWidth = 0;
        mHeight = 0;
        return;
    }
    mBorderMap = static_cast<u8*>(calloc(static_cast<size_t>(mWidth) * mHeight, 1));
    VASSERT(mBorderMap && "Out of memory for the campaign's border map");
    ScanAreas();
}

bool CCampaign::LoadAreaImage()
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), AREA_IMAGE_FILE, mFolder);
    std::vector<u8> data;
    if (!ReadFileData(path, &data))
    {
        Refuse("Failed to open PCX file for reading: %s", path);
        return false;
    }
    // Must come before ReadPcxHeader, which is given only a pointer and no length.
    if (data.size() < PCX_HEADER_BYTES)
    {
        Refuse("%s is too short for a PCX image", path);
        return false;
    }
    const TPcxHeader header = ReadPcxHeader(data.data());
    if (header.Id != PCX_ID_VALUE || header.bitsPerPixel * header.planes != PCX_PALETTED_BITS)
    {
        Refuse("%s is not an 8-bit paletted PCX image", path);
        return false;
    }
    // The bounds are inclusive: 0 to 4095 is 4096 pixels and passes, 0 to 4096 is refused. The
    // first two tests are needed because a maximum one below its minimum gives size 0, which the
    // upper limit alone would accept.
    if (header.xMax < header.xMin || header.yMax < header.yMin ||
        header.xMax - header.xMin + 1u > MAX_AREA_IMAGE_SIZE ||
        header.yMax - header.yMin + 1u > MAX_AREA_IMAGE_SIZE)
    {
        Refuse("the area image %s is empty or larger than %u x %u", path, MAX_AREA_IMAGE_SIZE,
               MAX_AREA_IMAGE_SIZE);
        return false;
    }
    // Stored in the member before decoding, so that FreeAreaImage in Load releases it when
    // decoding fails.
    mAreaImage = new TPcxImage();
    if (!DecodePCX(mAreaImage, data.data(), data.size(), path))
    {
        Refuse("the area image %s cannot be read", path);
        return false;
    }
    mWidth = static_cast<s32>(mAreaImage->width);
    mHeight = static_cast<s32>(mAreaImage->height);
    return true;
}

bool CCampaign::LoadHeights()
{
    const size_t pixels = static_cast<size_t>(mWidth) * mHeight;
    if (mHeights == nullptr)
    {
        // The zeroed array is also the result when the folder has a map model: the function
        // returns early and the heights stay 0 until the view fills them.
        mHeights = static_cast<float*>(calloc(pixels, sizeof(float)));
        VASSERT(mHeights && "Out of memory for the campaign's heights");
    }
    if (HasMapModel())
    {
        return true;
    }
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), HEIGHTS_IMAGE_FILE, mFolder);
    CVTexture image{};
    LoadTGA(&image, path);
    // The sizes must be equal because both images are addressed with the same x and y, and
    // mHeights has one element for each area pixel.
    if (image.mWidth != static_cast<u32>(mWidth) || image.mHeight != static_cast<u32>(mHeight))
    {
        Refuse("the heights image %s is %u x %u, the area image %d x %d", path, image.mWidth,
               image.mHeight, mWidth, mHeight);
        image.Free();
        return false;
    }
    for (s32 y = 0; y < mHeight; ++y)
    {
        for (s32 x = 0; x < mWidth; ++x)
        {
            u8 r, g, b, a;
            GetPixel(&image, static_cast<u32>(x), static_cast<u32>(y), &r, &g, &b, &a);
            // Only the blue channel is used, so heights from this image are whole numbers from 0
            // to 255.
            mHeights[static_cast<size_t>(y) * mWidth + x] = static_cast<float>(b);
        }
    }
    image.Free();
    return true;
}

bool CCampaign::HasMapModel() const
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), MAP_MODEL_FILE_FORMAT, mFolder);
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    fclose(file);
    return true;
}

u8 CCampaign::GetAreaAt(s32 x, s32 y) const
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight || mAreaImage == nullptr)
    {
        return 0;
    }
    // With a width of 10, pixel (3, 2) is element 2 * 10 + 3 = 23.
    return mAreaImage->pixels[static_cast<size_t>(y) * mWidth + x];
}

bool CCampaign::AreaExists(u32 area) const
{
    return area < MAX_CAMPAIGN_AREAS && mAreaFirstPixel[area].x != -1;
}

void CCampaign::ScanAreas()
{
    TAreaPixel lowest[MAX_CAMPAIGN_AREAS];
    TAreaPixel highest[MAX_CAMPAIGN_AREAS];
    for (u32 a = 0; a < MAX_CAMPAIGN_AREAS; ++a)
    {
        mAreaFirstPixel[a] = {-1, -1};
        mAreaCentre[a] = {-1, -1};
        // The box starts inside out, lowest beyond the image and highest before it, so an area's
        // first pixel sets all four sides without a special case.
        lowest[a] = {mWidth, mHeight};
        highest[a] = {-1, -1};
    }
    memset(mBorderMap, 0, static_cast<size_t>(mWidth) * mHeight);
    for (s32 y = 0; y < mHeight; ++y)
    {
        for (s32 x = 0; x < mWidth; ++x)
        {
            const u8 a = GetAreaAt(x, y);
            // Rows are walked from the top and each from the left, so the pixel kept is the
            // leftmost one of the area's topmost row.
            if (mAreaFirstPixel[a].x == -1)
            {
                mAreaFirstPixel[a] = {x, y};
            }
            lowest[a] = {x < lowest[a].x ? x : lowest[a].x, y < lowest[a].y ? y : lowest[a].y};
            highest[a] = {x > highest[a].x ? x : highest[a].x, y > highest[a].y ? y : highest[a].y};
            // Pixels on the image's rim count as border whatever lies beside them. Elsewhere one
            // differing neighbour of the four is enough, diagonals not counted. Both sides of a
            // boundary are marked: in an inner stretch 5 5 7 7, with like rows above and below,
            // the second 5 and the first 7 get 1. Number 0 is treated like any other.
            const bool edge = x == 0 || y == 0 || x == mWidth - 1 || y == mHeight - 1;
            if (edge || GetAreaAt(x - 1, y) != a || GetAreaAt(x + 1, y) != a ||
                GetAreaAt(x, y - 1) != a || GetAreaAt(x, y + 1) != a)
            {
                mBorderMap[static_cast<size_t>(y) * mWidth + x] = 1;
            }
        }
    }
    for (u32 a = 0; a < MAX_CAMPAIGN_AREAS; ++a)
    {
        if (AreaExists(a))
        {
            // Halves round down: columns 10 to 15 give 10 + 5 / 2 = 12. The middle of the box need
            // not be a pixel of the area, for instance when the area is ring-shaped.
            mAreaCentre[a] = {lowest[a].x + (highest[a].x - lowest[a].x) / 2,
                              lowest[a].y + (highest[a].y - lowest[a].y) / 2};
        }
    }
}

bool CCampaign::AddAreaName(const char16_t* name)
{
    if (name == nullptr || name[0] == 0)
    {
        return false;
    }
    TAreaName* slot = nullptr;
    // The first empty slot is taken. This search runs before the length test, so with a full table
    // even an overlong name fails without the message.
    for (TAreaName& entry : mAreaNames)
    {
        if (entry.mName[0] == 0)
        {
            slot = &entry;
            break;
        }
    }
    if (slot == nullptr)
    {
        return false;
    }
    const u32 length = WideLength(name);
    // One element is kept for the terminator: 31 characters fit, 32 are refused. The copy below
    // takes length + 1 for the same reason.
    if (length >= AREA_NAME_CHARS)
    {
        if (gUIManager != nullptr)
        {
            CWideString text(AREA_NAME_TOO_LONG);
            gUIManager->ShowError(&text);
        }
        return false;
    }
    memcpy(slot->mName, name, (length + 1) * sizeof(char16_t));
    return true;
}
