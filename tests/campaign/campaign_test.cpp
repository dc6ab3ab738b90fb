// The campaign map object: the area scan (first pixels, centres, borders, one-pixel areas and
// areas that do not occur), the heights from the heights image or left to the map model, the
// campaign's texts, the campaigns that are refused, and the editor's area names.
#include "campaign/quest_manager.h"
#include "campaign_fixture.h"
#include "kernel/string_store.h"
#include "ui/ui_text.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Area 1 a block with a hole of area 0, area 2 a strip at the right edge, area 3 a single pixel,
// area 4 a row from x 10 to x 13.
const std::vector<std::string> AREAS = {
    "11111000000002",
    "11011000300002",
    "11111000000002",
    "00000000004444",
};

class CampaignMapTest : public test::CampaignTest
{
protected:
    // A campaign with the area image, flat heights and one quest.
    std::unique_ptr<CCampaign> Make(const std::string& name,
                                    const std::vector<std::string>& rows = AREAS)
    {
        WriteAreaImage(name, rows);
        const int width = static_cast<int>(rows[0].size());
        const int height = static_cast<int>(rows.size());
        std::vector<uint8_t> heights(size_t(width) * height);
        // Neighbouring pixels get different heights, so a swapped row or column shows. The largest
        // image here has 14 * 4 = 56 pixels, and its last height, 55 * 3 = 165, still fits a byte.
        for (size_t i = 0; i < heights.size(); ++i)
        {
            heights[i] = static_cast<uint8_t>(i * 3);
        }
        WriteHeights(name, width, height, heights);
        WriteQuests(name, "[MARCH]\nSTRING IDS_MARCH\nAREA 1\n");
        // The constructor does the loading, so every file of the campaign must be on disk before
        // this line. A test that needs further files writes them before it calls Make.
        return std::make_unique<CCampaign>(name.c_str());
    }
};

TEST_F(CampaignMapTest, TheScanFindsFirstPixelsCentresAndBorders)
{
    std::unique_ptr<CCampaign> campaign = Make("@scan");
    ASSERT_TRUE(campaign->IsValid()) << campaign->mProblem;
    EXPECT_STREQ(campaign->mFolder, "data\\campaigns\\@scan");
    EXPECT_EQ(campaign->mWidth, 14);
    EXPECT_EQ(campaign->mHeight, 4);

    struct TExpected
    {
        u32 area;
        s32 firstX, firstY, centreX, centreY;
    };
    // The first pixel is the first one met row by row: area 0 starts at 5, 0 although it reaches x
    // 0 further down. The centre is the middle of the bounding box, rounded down: area 0 spans x 0
    // to 12 and y 0 to 3, which gives 6, 1, while the mean x of its pixels would be 7. A centre
    // need not lie in its area: that of area 1, at 2, 1, falls into the hole.
    const TExpected expected[] = {
        {0, 5, 0, 6, 1}, {1, 0, 0, 2, 1}, {2, 13, 0, 13, 1}, {3, 8, 1, 8, 1}, {4, 10, 3, 11, 3},
    };
    for (const TExpected& e : expected)
    {
        SCOPED_TRACE(e.area);
        EXPECT_TRUE(campaign->AreaExists(e.area));
        EXPECT_EQ(campaign->mAreaFirstPixel[e.area].x, e.firstX);
        EXPECT_EQ(campaign->mAreaFirstPixel[e.area].y, e.firstY);
        EXPECT_EQ(campaign->mAreaCentre[e.area].x, e.centreX);
        EXPECT_EQ(campaign->mAreaCentre[e.area].y, e.centreY);
    }
    EXPECT_FALSE(campaign->AreaExists(5)) << "an area number that occurs in no pixel";
    EXPECT_EQ(campaign->mAreaFirstPixel[5].x, -1);
    // The first number past the end of the area arrays must be answered with false, not looked up.
    EXPECT_FALSE(campaign->AreaExists(MAX_CAMPAIGN_AREAS));

    // Border pixels: the image edge, and pixels beside another area.
    const std::vector<std::string> borders = {
        "11111111111111",
        "11111101110011",
        "11111100101111",
        "11111111111111",
    };
    // Only the four direct neighbours count. Pixel 7, 1 lies beside area 3 and is a border, while
    // 7, 2 touches area 3 only at a corner and is none. Both sides of a boundary are marked, so
    // the single pixel of area 3 has border pixels around it as well.
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 14; ++x)
        {
            EXPECT_EQ(campaign->mBorderMap[y * 14 + x], borders[y][x] - '0') << x << ", " << y;
        }
    }
}

TEST_F(CampaignMapTest, AOnePixelAreaIsItsOwnFirstPixelCentreAndBorder)
{
    std::unique_ptr<CCampaign> campaign = Make("@single", {"000", "050", "000"});
    ASSERT_TRUE(campaign->IsValid()) << campaign->mProblem;
    EXPECT_EQ(campaign->mAreaFirstPixel[5].x, 1);
    EXPECT_EQ(campaign->mAreaFirstPixel[5].y, 1);
    EXPECT_EQ(campaign->mAreaCentre[5].x, 1);
    EXPECT_EQ(campaign->mAreaCentre[5].y, 1);
    // Pixel 1, 1 of an image three pixels wide is entry 1 * 3 + 1 = 4.
    EXPECT_EQ(campaign->mBorderMap[4], 1);
}

TEST_F(CampaignMapTest, PixelsOutsideTheImageAreNoArea)
{
    std::unique_ptr<CCampaign> campaign = Make("@outside", {"12", "34"});
    EXPECT_EQ(campaign->GetAreaAt(1, 1), 4);
    // One step over each of the four edges. Without a check of x, the point 2, 0 would read entry
    // 2, the first pixel of the next row, and answer area 3.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}})
    {
        EXPECT_EQ(campaign->GetAreaAt(x, y), 0) << x << ", " << y;
    }
}

TEST_F(CampaignMapTest, HeightsAreTheBlueChannelOfTheHeightsImage)
{
    std::unique_ptr<CCampaign> campaign = Make("@heights");
    ASSERT_TRUE(campaign->IsValid()) << campaign->mProblem;
    EXPECT_FALSE(campaign->HasMapModel());
    EXPECT_FLOAT_EQ(campaign->mHeights[0], 0.0f);
    // Entry 14 * 2 + 5 = 33 holds 99. WriteHeights gives every pixel the same red value, 0x40, so
    // reading the wrong channel would not give these numbers.
    EXPECT_FLOAT_EQ(campaign->mHeights[14 * 2 + 5], float((14 * 2 + 5) * 3));
    EXPECT_FLOAT_EQ(campaign->mHeights[55], float(55 * 3));
}

TEST_F(CampaignMapTest, ACampaignWithAMapModelNeverReadsTheHeightsImage)
{
    WriteAreaImage("@model", AREAS);
    // The model file holds only a word, and no heights image is written. The campaign is valid all
    // the same, so the model's presence is enough here and its contents are left to others.
    WriteCampaignFile("@model", "map.gr2", "model");
    WriteQuests("@model", "");
    CCampaign campaign("@model");
    ASSERT_TRUE(campaign.IsValid()) << campaign.mProblem;
    EXPECT_TRUE(campaign.HasMapModel());
    ASSERT_NE(campaign.mHeights, nullptr);
    EXPECT_FLOAT_EQ(campaign.mHeights[14 * 4 - 1], 0.0f) << "left for the view to fill";
}

TEST_F(CampaignMapTest, TheCampaignsTextsAndQuestsLiveAsLongAsIt)
{
    std::u16string text = u"\xFEFFIDS_AREADESC1,The Ford\n";
    // The text file is UTF-16 with a byte order mark in front, so the characters are copied as raw
    // bytes, two for each.
    WriteCampaignFile("@texts", "Text0.txt",
                      std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    std::unique_ptr<CCampaign> campaign = Make("@texts");
    ASSERT_NE(campaign->mQuestManager, nullptr);
    // The quest file spells the name MARCH, so the search does not depend on case.
    EXPECT_NE(campaign->mQuestManager->FindQuest("march"), nullptr);
    EXPECT_EQ(std::u16string(gStringStore->GetString("IDS_AREADESC1")), u"The Ford");
    // Freeing must take the campaign's texts out of the global string store too, or they would
    // remain for whichever campaign is loaded next.
    campaign->Free();
    EXPECT_EQ(campaign->mQuestManager, nullptr);
    EXPECT_EQ(gStringStore->FindEntry("IDS_AREADESC1"), nullptr);
    EXPECT_EQ(campaign->mHeights, nullptr);
    EXPECT_EQ(campaign->mBorderMap, nullptr);
    EXPECT_EQ(campaign->mAreaImage, nullptr);
}

// One refused campaign: what is written to its folder, and a part of the message it must give. The
// heights image is square, so one number gives both its sides.
struct TCampaignFault
{
    const char* mName;
    const char* mCampaign;
    std::string mAreas; // the bytes of "areas.pcx"; "-" for none
    int mHeightsWidth;  // 0 for no heights image
    const char* mReason;
};

// A sound 4 x 4 image, all of area 1, from which the rows below make their faults by changing or
// cutting a few bytes.
std::string GoodPcx()
{
    return EncodePcx(4, 4, std::vector<uint8_t>(16, 1), std::vector<uint32_t>(256));
}

// The patched bytes belong to the PCX header: byte 0 is the format's mark, byte 65 the number of
// colour planes, and bytes 8 and 9 the last column, low byte first. There ff 1f is 8191, an image
// 8192 pixels wide. The cut at 200 bytes keeps the 128-byte header but loses the end of the
// palette. A missing heights image shows up as one of 32 x 32, so it is refused for its size.
const TCampaignFault CAMPAIGN_FAULTS[] = {
    {"NameWithDots", "..", "", 0, "may not hold"},
    {"NameWithSlash", "a/b", "", 0, "may not hold"},
    {"NameWithBackslash", "a\\..\\b", "", 0, "may not hold"},
    {"NoAreaImage", "@none", "-", 4, "Failed to open PCX file for reading"},
    {"ShortAreaImage", "@short", "\x0a\x05\x01", 4, "too short for a PCX image"},
    {"NotPaletted", "@rgb", GoodPcx().replace(65, 1, "\x03"), 4, "not an 8-bit paletted"},
    {"NotAPcx", "@id", GoodPcx().replace(0, 1, "\x07"), 4, "not an 8-bit paletted"},
    {"HugeAreaImage", "@huge", GoodPcx().replace(8, 2, "\xff\x1f"), 4, "larger than 4096"},
    {"BrokenAreaImage", "@broken", GoodPcx().substr(0, 200), 4, "cannot be read"},
    {"HeightsOfAnotherSize", "@mismatch", GoodPcx(), 5, "is 5 x 5, the area image 4 x 4"},
    {"NoHeightsImage", "@flat", GoodPcx(), 0, "is 32 x 32, the area image 4 x 4"},
};

class CampaignFaultTest : public CampaignMapTest,
                          public ::testing::WithParamInterface<TCampaignFault>
{
};

TEST_P(CampaignFaultTest, IsRefusedWithNothingLoaded)
{
    const TCampaignFault& fault = GetParam();
    // An entry of "-" and an empty one both leave the area image unwritten.
    if (fault.mAreas != "-" && !fault.mAreas.empty())
    {
        WriteCampaignFile(fault.mCampaign, "areas.pcx", fault.mAreas);
    }
    if (fault.mHeightsWidth > 0)
    {
        WriteHeights(fault.mCampaign, fault.mHeightsWidth, fault.mHeightsWidth,
                     std::vector<uint8_t>(size_t(fault.mHeightsWidth) * fault.mHeightsWidth));
    }
    CCampaign campaign(fault.mCampaign);
    EXPECT_FALSE(campaign.IsValid());
    EXPECT_NE(std::string(campaign.mProblem).find(fault.mReason), std::string::npos)
        << campaign.mProblem;
    EXPECT_EQ(campaign.mQuestManager, nullptr) << "no quests are read";
    // A refused campaign can still be asked for areas and answers that there is none.
    EXPECT_EQ(campaign.GetAreaAt(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, CampaignFaultTest, ::testing::ValuesIn(CAMPAIGN_FAULTS),
                         [](const auto& info) { return std::string(info.param.mName); });

class AreaNameTest : public ::testing::Test
{
protected:
    // The popup files must be written before LoadUI reads the folder, or the ERROR screen would
    // not be there to show.
    AreaNameTest()
    {
        mWorld.WritePopupFiles();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
    }
    bool ErrorShown() const { return gUIManager->IsScreenShown("ERROR"); }

    // Declared before the campaign so that it is built first and destroyed last: the campaign
    // lives wholly within the UI world.
    test::UIWorld mWorld;
    // The names need no map: a campaign folder that is not there does.
    std::unique_ptr<CCampaign> mCampaign = std::make_unique<CCampaign>("@editor");
};

TEST_F(AreaNameTest, NamesAreStoredInTheFirstFreeSlot)
{
    // The longest name that fits: 31 characters, with the 32nd place left for the terminating
    // zero.
    const std::u16string longest(31, u'n');
    EXPECT_TRUE(mCampaign->AddAreaName(u"The Ford"));
    EXPECT_TRUE(mCampaign->AddAreaName(longest.c_str()));
    EXPECT_EQ(std::u16string(mCampaign->mAreaNames[0].mName), u"The Ford");
    EXPECT_EQ(std::u16string(mCampaign->mAreaNames[1].mName), longest);
    EXPECT_EQ(mCampaign->mAreaNames[1].mArea, 1);
    // An empty name is refused quietly, unlike one that is too long.
    EXPECT_FALSE(mCampaign->AddAreaName(u""));
    EXPECT_FALSE(ErrorShown());
}

TEST_F(AreaNameTest, ANameTooLongShowsThePopupAndIsNotStored)
{
    const std::u16string tooLong(32, u'n');
    EXPECT_FALSE(mCampaign->AddAreaName(tooLong.c_str()));
    // A zero first character shows that the slot is still free.
    EXPECT_EQ(mCampaign->mAreaNames[0].mName[0], 0);
    EXPECT_TRUE(ErrorShown());
    CUIObject* text = gUIManager->FindObject("ERRORTEXT");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(static_cast<CUIText*>(text)->mText.GetText()), u"Too long...");
}

TEST_F(AreaNameTest, WithEverySlotTakenNothingIsStoredAndNoPopupShows)
{
    for (u32 i = 0; i < MAX_CAMPAIGN_AREAS; ++i)
    {
        ASSERT_TRUE(mCampaign->AddAreaName(u"area"));
    }
    // The name is also too long, yet no popup may show: the lack of a free slot has to be found
    // before the length is judged.
    EXPECT_FALSE(mCampaign->AddAreaName(std::u16string(40, u'x').c_str()));
    EXPECT_FALSE(ErrorShown());
}
} // namespace
