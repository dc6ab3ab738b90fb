// The campaign that is running: the map data of its folder under "data\campaigns" and its
// quests. The area image ("areas.pcx", 8 bits a pixel, the value the area number 1 to 255, 0 no
// area) divides the campaign map into numbered areas; each pixel has a ground height (from
// "heights.tga", or filled by the campaign map view from "map.gr2"); the area scan gives every
// area its first pixel, the middle of its bounding box and its border pixels. There is at most
// one, gCampaign, made and deleted by the campaign map view; the battle load reads its folder and
// quest variables, the quest panel its quests.
//
// Coordinates are pixels of the area image: x to the right, y downwards; pixel (x, y) is element
// y * mWidth + x of every per-pixel array.
//
// A campaign folder comes from outside. A campaign whose name could reach outside
// "data\campaigns", whose area image is missing, broken or too large, or whose heights image does
// not match it, is refused: IsValid is false, mProblem says why, nothing else is loaded (no texts,
// no quests) and the view must not show it.
#pragma once

#include "kernel/types.h"
#include "platform/win32/win32_types.h"

class CQuestManager;
struct TPcxImage;

constexpr u32 MAX_CAMPAIGN_AREAS = 256;
constexpr u32 AREA_NAME_CHARS = 32;
// The largest area image a campaign may have, each way.
constexpr u32 MAX_AREA_IMAGE_SIZE = 4096;
constexpr u32 CAMPAIGN_PROBLEM_SIZE = 512;
constexpr const char* AREA_IMAGE_FILE = "%s\\areas.pcx";
constexpr const char* HEIGHTS_IMAGE_FILE = "%s\\heights.tga";
constexpr const char* MAP_MODEL_FILE_FORMAT = "%s\\map.gr2";

struct TAreaPixel
{
    s32 x;
    s32 y;
};

struct TAreaName
{
    char16_t mName[AREA_NAME_CHARS]; // empty: the slot is free
    u8 mArea;
};

class CCampaign
{
public:
    CQuestManager* mQuestManager; // owned
    TPcxImage* mAreaImage;        // owned
    s32 mWidth;
    s32 mHeight;
    float* mHeights; // owned, mWidth * mHeight
    // Per area number: its first pixel in row order (x -1: the area has no pixel) and the
    // middle of its bounding box.
    TAreaPixel mAreaFirstPixel[MAX_CAMPAIGN_AREAS];
    TAreaPixel mAreaCentre[MAX_CAMPAIGN_AREAS];
    u8* mBorderMap; // owned, mWidth * mHeight: 1 on the edge of an area
    char mFolder[MAX_PATH];
    TAreaName mAreaNames[MAX_CAMPAIGN_AREAS];
    char mProblem[CAMPAIGN_PROBLEM_SIZE]; // empty while the campaign is usable

    // Loads the campaign folder of that name: the map images, the campaign's texts as string
    // set 1, and the quests.
    explicit CCampaign(const char* name);
    ~CCampaign();
    CCampaign(const CCampaign&) = delete;
    CCampaign& operator=(const CCampaign&) = delete;

    // Frees the quests, the texts and the map data.
    void Free();

    bool IsValid() const { return mProblem[0] == 0; }
    // The area of a pixel; 0 outside the image.
    u8 GetAreaAt(s32 x, s32 y) const;
    // Whether the area number occurs in the image.
    bool AreaExists(u32 area) const;
    // The campaign folder has a map model ("map.gr2"), whose ground the view reads the heights
    // from.
    bool HasMapModel() const;
    // Finds every area's first pixel, centre and border pixels.
    void ScanAreas();
    // Stores an area name typed in the campaign editor; false when it is empty, every slot is
    // taken, or it is too long (which shows "Too long...").
    bool AddAreaName(const char16_t* name);

private:
    void Load();
    void FreeAreaImage();
    bool LoadAreaImage();
    bool LoadHeights();
    void Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool mTextsLoaded; // string set 1 holds this campaign's texts
};

extern CCampaign* gCampaign;
