// Square images and their TGA form.
#include "tga_image.h"

#include "image_writers.h"

#include <algorithm>
#include <cmath>

// Draws filled shapes into square ARGB images and builds button sheets from them. Each shape
// function hands Paint a test on pixel centres, and Paint overwrites the pixels that pass, alpha
// included, with no blending, so later shapes cover earlier ones. Paint visits only the image's
// own pixels, so shapes may reach outside it.
TImage MakeImage(int size, uint32_t fill)
{
    return TImage{size, std::vector<uint32_t>(size_t(size) * size_t(size), fill)};
}

uint32_t Argb(int a, int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

uint32_t Shade(uint32_t colour, float factor)
{
    // Alpha passes through unscaled. Argb stops bright channels at 255: 220 * 1.25 = 275 becomes
    // 255.
    return Argb(int(colour >> 24), int(float((colour >> 16) & 0xFF) * factor),
                int(float((colour >> 8) & 0xFF) * factor), int(float(colour & 0xFF) * factor));
}

namespace
{
// Sets every pixel whose centre passes the test.
template <typename TTest> void Paint(TImage& image, uint32_t colour, TTest inside)
{
    for (int y = 0; y < image.size; ++y)
    {
        for (int x = 0; x < image.size; ++x)
        {
            if (inside(float(x) + 0.5f, float(y) + 0.5f))
            {
                image.At(x, y) = colour;
            }
        }
    }
}
} // namespace

void FillCircle(TImage& image, float cx, float cy, float radius, uint32_t colour)
{
    Paint(image, colour,
          [&](float x, float y)
          { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
}

void FillRect(TImage& image, float x0, float y0, float x1, float y1, uint32_t colour)
{
    // The right and bottom edges are left out, so rectangles that share an edge do not paint the
    // same pixel twice.
    Paint(image, colour, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

void FillPolygon(TImage& image, const float* points, int count, uint32_t colour)
{
    Paint(image, colour,
          [&](float x, float y)
          {
              bool inside = false;
              for (int i = 0, j = count - 1; i < count; j = i++)
              {
                  const float xi = points[2 * i], yi = points[2 * i + 1];
                  const float xj = points[2 * j], yj = points[2 * j + 1];
                  // Counts the edges crossed by a ray to the right. The first test is true only
                  // when the edge's ends lie on different sides of y, so yj - yi is not zero in
                  // the division.
                  if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                  {
                      inside = !inside;
                  }
              }
              return inside;
          });
}

void DrawLine(TImage& image, float x0, float y0, float x1, float y1, float width, uint32_t colour)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    // Keeps a zero-length line from dividing by zero; it then draws a disc.
    const float length2 = std::max(dx * dx + dy * dy, 1e-6f);
    const float half = width / 2.0f;
    Paint(image, colour,
          [&](float x, float y)
          {
              // t marks the nearest point of the segment; clamping it to the ends is what makes
              // them round.
              const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0f, 1.0f);
              const float px = x0 + t * dx - x;
              const float py = y0 + t * dy - y;
              return px * px + py * py <= half * half;
          });
}

std::string EncodeTga(const TImage& image)
{
    return EncodeTga(image.size, image.size, image.argb, true);
}

TImage ButtonStateSheet(const TImage& picture)
{
    const int size = picture.size;
    TImage sheet = MakeImage(size * 2, 0);
    const float shades[] = {1.0f, 1.25f, 0.7f};
    for (int cell = 0; cell < 4; ++cell)
    {
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const uint32_t pixel = picture.argb[size_t(y) * size_t(size) + size_t(x)];
                uint32_t out = 0;
                if (cell < 3)
                {
                    out = Shade(pixel, shades[cell]);
                }
                else
                {
                    // The sum over 4 is darker than the plain mean: white gives 765 / 4 = 191.
                    const int grey =
                        int(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 4;
                    out = Argb(255, grey, grey, grey);
                }
                // Cells run left to right, then down: cell 2 starts at (0, size). The picture's
                // alpha replaces the one from Shade or Argb.
                sheet.At((cell % 2) * size + x, (cell / 2) * size + y) =
                    (pixel & 0xFF000000u) | (out & 0x00FFFFFFu);
            }
        }
    }
    return sheet;
}
