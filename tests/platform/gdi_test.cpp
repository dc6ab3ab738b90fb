// The GDI stand-in's brushes, rectangles and narrow text on a memory device context.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The bitmap is only just large enough for a line of the 14-high font used below.
constexpr int WIDTH = 24;
constexpr int HEIGHT = 16;
// Differs from every colour the tests paint, and its top byte is zero, so it can be compared
// directly with what At returns.
constexpr uint32_t CLEAR = 0x00123456;

class GdiTest : public ::testing::Test
{
protected:
    // The device context draws straight into mPixels, with a row stride given in bytes. The vector
    // may be refilled but must not be resized while the context exists.
    GdiTest()
        : mPixels(size_t(WIDTH) * HEIGHT, CLEAR),
          mDC(CreateMemoryDC(mPixels.data(), WIDTH, HEIGHT, WIDTH * 4))
    {
    }
    // The context is deleted here, before the members are destroyed and the pixels it points at
    // are freed.
    ~GdiTest() override { DeleteMemoryDC(mDC); }

    // The pixel's colour without its top byte, 0x00RRGGBB.
    uint32_t At(int x, int y) const { return mPixels[size_t(y) * WIDTH + x] & 0x00FFFFFFu; }

    // Declared ahead of mDC because members are initialised in this order and the context needs
    // the buffer.
    std::vector<uint32_t> mPixels;
    HDC mDC;
};

TEST_F(GdiTest, StockBrushesFillAndOutliveDeleteObject)
{
    const RECT all{0, 0, WIDTH, HEIGHT};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    ASSERT_NE(white, nullptr);
    EXPECT_TRUE(DeleteObject(white)) << "deleting a stock object is harmless";
    // Filling with the brush after deleting it is the point: the stock object must still work.
    EXPECT_EQ(FillRect(mDC, &all, white), 1);
    EXPECT_EQ(At(5, 5), 0xFFFFFFu);
    EXPECT_EQ(FillRect(mDC, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
    EXPECT_EQ(At(5, 5), 0x000000u);
    EXPECT_EQ(FillRect(mDC, &all, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH))), 0);
    EXPECT_EQ(At(5, 5), 0x000000u) << "the hollow brush paints nothing";
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST_F(GdiTest, ARectangleIsAnOutlineFilledWithTheSelectedBrush)
{
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    struct TCase
    {
        HGDIOBJ brush;
        uint32_t inside;
    };
    for (const TCase& c : {TCase{red, 0xFF0000u}, TCase{GetStockObject(HOLLOW_BRUSH), CLEAR}})
    {
        // Wipes the first brush's result, or the hollow case would find red inside.
        std::fill(mPixels.begin(), mPixels.end(), CLEAR);
        SelectObject(mDC, c.brush);
        // Right and bottom are exclusive, so the outline runs over x 2 to 11 and y 3 to 8.
        ASSERT_TRUE(Rectangle(mDC, 2, 3, 12, 9));
        EXPECT_EQ(At(2, 3), 0u) << "the pen's corner";
        EXPECT_EQ(At(11, 8), 0u) << "right and bottom edges lie inside";
        EXPECT_EQ(At(7, 3), 0u);
        EXPECT_EQ(At(2, 6), 0u);
        EXPECT_EQ(At(7, 6), c.inside);
        EXPECT_EQ(At(12, 6), CLEAR) << "nothing beyond the rectangle";
        EXPECT_EQ(At(7, 9), CLEAR);
    }
    // Left equals right, so the rectangle has no width and is refused.
    EXPECT_FALSE(Rectangle(mDC, 5, 5, 5, 9));
    // The loop's last pass selected the hollow brush, so red is no longer in use by the context.
    DeleteObject(red);
}

TEST_F(GdiTest, NarrowTextIsLaidOutAsItsWideForm)
{
    HFONT font = CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             VARIABLE_PITCH, "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    SelectObject(mDC, font);
    RECT narrow{0, 0, WIDTH, HEIGHT};
    RECT wide = narrow;
    // The byte 0xE9 is e-acute in the Windows Western code page, the same letter as U+00E9 in the
    // wide call, so both must measure alike.
    EXPECT_GT(DrawTextA(mDC, "Ab\xe9", -1, &narrow, DT_CALCRECT | DT_SINGLELINE), 0);
    DrawTextExW(mDC, u"Ab\u00e9", -1, &wide, DT_CALCRECT | DT_SINGLELINE, nullptr);
    EXPECT_EQ(narrow.right, wide.right);
    EXPECT_EQ(narrow.bottom, wide.bottom);
    RECT counted{0, 0, WIDTH, HEIGHT};
    RECT whole{0, 0, WIDTH, HEIGHT};
    // A count of 2 must measure like the separate string "Ab", although more letters follow.
    DrawTextA(mDC, "Abcdef", 2, &counted, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(mDC, "Ab", -1, &whole, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(counted.right, whole.right) << "the count ends the text";
    EXPECT_LT(counted.right, narrow.right);

    SetTextColor(mDC, RGB(0, 255, 0));
    // With an opaque background the cells around the glyph would be painted too and be counted
    // below.
    SetBkMode(mDC, TRANSPARENT);
    RECT area{0, 0, WIDTH, HEIGHT};
    DrawTextA(mDC, "W", -1, &area, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    int green = 0;
    for (int y = 0; y < HEIGHT; ++y)
    {
        for (int x = 0; x < WIDTH; ++x)
        {
            // Counts every changed pixel whatever its colour, since smoothed edges blend the text
            // colour with the background.
            green += At(x, y) != CLEAR ? 1 : 0;
        }
    }
    EXPECT_GT(green, 5) << "the glyph is drawn";
    // Null text is answered with 0, the failure value.
    EXPECT_EQ(DrawTextA(mDC, nullptr, -1, &area, 0), 0);
    DeleteObject(font);
}
} // namespace
