// The launcher's news-page picture: a banner emblem (a shield with two crossed spears on the
// night-blue of the panel), drawn into a square TGA image "LAUNCHER\NEWS.TGA".
#include "datagen.h"
#include "tga_image.h"

namespace
{
constexpr int PICTURE_SIZE = 96;

TImage DrawEmblem()
{
    // Coordinates are fractions of the picture's side, so the emblem scales with PICTURE_SIZE:
    // 0.82 of 96 is 78.72. The shapes are painted back to front, each covering what lies under it:
    // shafts, spearheads, shield, inner field, boss.
    const float s = float(PICTURE_SIZE);
    TImage image = MakeImage(PICTURE_SIZE, Argb(255, 10, 14, 30));
    const uint32_t shaft = Argb(255, 120, 86, 50);
    const uint32_t iron = Argb(255, 200, 204, 212);
    DrawLine(image, s * 0.12f, s * 0.88f, s * 0.82f, s * 0.18f, s * 0.04f, shaft);
    DrawLine(image, s * 0.88f, s * 0.88f, s * 0.18f, s * 0.18f, s * 0.04f, shaft);
    // Its first corner is the upper end of the first shaft, so this head sits on the right of the
    // picture despite its name; rightHead mirrors it.
    const float leftHead[] = {s * 0.82f, s * 0.18f, s * 0.92f, s * 0.06f, s * 0.78f, s * 0.10f};
    const float rightHead[] = {s * 0.18f, s * 0.18f, s * 0.08f, s * 0.06f, s * 0.22f, s * 0.10f};
    FillPolygon(image, leftHead, 3, iron);
    FillPolygon(image, rightHead, 3, iron);
    // Five x, y pairs; the count passed to FillPolygon is of points, not floats.
    const float shield[] = {s * 0.28f, s * 0.26f, s * 0.72f, s * 0.26f, s * 0.72f,
                            s * 0.56f, s * 0.50f, s * 0.84f, s * 0.28f, s * 0.56f};
    FillPolygon(image, shield, 5, Argb(255, 150, 24, 28));
    const float inner[] = {s * 0.33f, s * 0.31f, s * 0.67f, s * 0.31f, s * 0.67f,
                           s * 0.54f, s * 0.50f, s * 0.76f, s * 0.33f, s * 0.54f};
    FillPolygon(image, inner, 5, Argb(255, 196, 40, 36));
    FillCircle(image, s * 0.50f, s * 0.47f, s * 0.09f, Argb(255, 230, 190, 70));
    return image;
}
} // namespace

bool GenerateLauncherPictures(const TDataGenContext& context)
{
    return WriteOutputFile(context.mOutput / "LAUNCHER" / "NEWS.TGA", EncodeTga(DrawEmblem()));
}
