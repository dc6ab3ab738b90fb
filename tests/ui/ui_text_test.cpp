// The text control: the picture prefix and the default background, the image rebuilt only when
// the text changes, prefixes that are no picture name, SkipColourCode, the box mode's rectangle,
// and the alpha over text, outline and background read back on the GL adapter.
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "tga_image.h"
#include "ui/ui_text.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
void WriteFlat(const std::string& path, u32 colour)
{
    test::WriteWholeFile(path, EncodeTga(MakeImage(32, colour)));
}

CVTexture* UITexture(const char* name)
{
    PushTexturePath(UI_TEXTURE_FOLDER);
    CVTexture* texture = GetTexture(name, 0, -1, false);
    PopTexturePath();
    return texture;
}

class UITextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFlat(mWorld.Folder() / "data/ui/TEXTURES/PORTRAIT.tga", 0xFF804020);
        WriteFlat(mWorld.Folder() / "data/ui/TEXTURES/plain.tga", 0xFF204080);
        const RECT rect{100, 100, 400, 200};
        mText = new CUIText(nullptr, 1, &rect);
        mText->SetBackground("plain.tga", true);
    }
    void TearDown() override { delete mText; }
    void Set(const char16_t* text)
    {
        CWideString wide;
        wide.Set(text);
        mText->SetText(&wide);
    }

    test::UIWorld mWorld;
    CUIText* mText = nullptr;
};

TEST_F(UITextTest, APicturePrefixSwapsTheBackgroundUntilTheTextChanges)
{
    Set(u"{PORTRAIT}Hello");
    EXPECT_EQ(std::u16string(mText->mText.GetText()), u"Hello");
    EXPECT_EQ(mText->mBackground, UITexture("PORTRAIT.tga"));
    Set(u"Goodbye");
    EXPECT_EQ(mText->mBackground, mText->mDefaultBackground);
    EXPECT_EQ(mText->mBackground, UITexture("plain.tga"));
    // An opening brace without its closing one is shown as it is.
    Set(u"{no picture");
    EXPECT_EQ(std::u16string(mText->mText.GetText()), u"{no picture");
    EXPECT_EQ(mText->mBackground, mText->mDefaultBackground);
    // A name that would leave the texture folder is no picture name.
    Set(u"{..\\..\\secret}x");
    EXPECT_EQ(std::u16string(mText->mText.GetText()), u"{..\\..\\secret}x");
    EXPECT_EQ(mText->mBackground, mText->mDefaultBackground);
}

TEST_F(UITextTest, TheSameTextTwiceNeitherRebuildsNorResetsTheBackground)
{
    Set(u"Same");
    TUITextImage* image = mText->mTextImage;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 100);
    image->pixels[0] = 77;
    mText->mBackground = UITexture("PORTRAIT.tga");
    Set(u"Same");
    EXPECT_EQ(mText->mTextImage->pixels[0], 77);
    EXPECT_EQ(mText->mBackground, UITexture("PORTRAIT.tga"));
    Set(u"Other");
    EXPECT_EQ(mText->mTextImage, image); // the same size is rebuilt in place
    EXPECT_NE(mText->mTextImage->pixels[0], 77);
    // The background can be cleared for good.
    mText->SetBackground(nullptr, true);
    EXPECT_EQ(mText->mBackground, nullptr);
    EXPECT_EQ(mText->mDefaultBackground, nullptr);
}

TEST(UIText, SkipColourCodeSkipsAClosedPrefixOnly)
{
    const char16_t* closed = u"{RED}Text";
    EXPECT_EQ(SkipColourCode(closed), closed + 5);
    const char16_t* open = u"{RED Text";
    EXPECT_EQ(SkipColourCode(open), open);
    const char16_t* none = u"Text";
    EXPECT_EQ(SkipColourCode(none), none);
}

TEST(UIText, ABoxTakesTheRectangleOfTheBoxItDraws)
{
    test::UIWorld world;
    const RECT rect{100, 100, 300, 140};
    CUIText text(nullptr, 1, &rect);
    CWideString words("A short note");
    text.SetText(&words);
    text.mBoxMode = 1;
    text.Render(0);
    EXPECT_EQ(text.mRect.left, 100);
    EXPECT_EQ(text.mRect.top, 100);
    EXPECT_GT(text.mRect.right, 116);
    EXPECT_EQ(gUIManager->mTooltipArea.right, 0); // the area is emptied again
    // Anchored: the box hangs from the text rectangle's bottom-right corner and ends 8 pixels
    // right of it, on its bottom edge.
    text.mBoxAnchored = 1;
    text.Render(0);
    EXPECT_EQ(text.mRect.right, 308);
    EXPECT_EQ(text.mRect.bottom, 140);
    EXPECT_EQ(text.mRect.right - text.mRect.left, 200 + 16);
    // An empty text draws no box.
    CWideString empty;
    text.SetText(&empty);
    const RECT before = text.mRect;
    text.Render(0);
    EXPECT_EQ(text.mRect.left, before.left);
}

TEST(UIText, ItsLinesMoveWithTheControl)
{
    test::UIWorld world;
    const RECT rect{100, 100, 300, 140};
    CUIText text(nullptr, 1, &rect);
    CWideString words("Two words that wrap over lines");
    text.SetText(&words);
    text.MoveBy(30, -20);
    EXPECT_EQ(text.mRect.left, 130);
    EXPECT_EQ(text.mRect.top, 80);
    EXPECT_EQ(text.mTextRect.left, text.mRect.left);
    EXPECT_EQ(text.mTextRect.top, text.mRect.top);
    EXPECT_EQ(text.mTextRect.right - text.mTextRect.left, 200);
    EXPECT_EQ(text.mTextRect.bottom - text.mTextRect.top, 40);
}

TEST(UITextGL, AlphaFadesTheTextUnlessItsColourHasAlphaBits)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    const RECT rect{100, 100, 400, 160};
    CUIText text(nullptr, 1, &rect);
    CWideString words("MMMMMMMMMM");
    text.SetText(&words);
    auto brightest = [&]()
    {
        world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        world.D3D()->BeginScene();
        text.Render(0);
        world.D3D()->EndScene();
        const test::TPixels shot = test::ReadPixels(world.D3D());
        u32 best = 0;
        for (int y = 100; y < 160; ++y)
        {
            for (int x = 100; x < 400; ++x)
            {
                best = std::max(best, (shot.At(x, y) >> 8) & 0xFF);
            }
        }
        return best;
    };
    text.mColour = 0x0000FF00;
    EXPECT_GT(brightest(), 240u);
    text.mAlpha = 0;
    EXPECT_LT(brightest(), 8u);
    text.mAlpha = 128;
    const u32 half = brightest();
    EXPECT_GT(half, 100u);
    EXPECT_LT(half, 150u);
    text.mColour = 0xFF00FF00;
    EXPECT_GT(brightest(), 240u);
}
} // namespace
