// The painting the model generators do on their textures: a square image (tga_image.h) with
// filled rectangles, discs, outlines and deterministic grain, saved as TGA.
#pragma once

#include "datagen.h"
#include "tga_image.h"

#include <cstdint>
#include <string>
#include <vector>

class CCanvas
{
public:
    explicit CCanvas(int edge, uint32_t colour = 0xFF000000u);

    int Edge() const { return mEdge; }
    void Fill(int x, int y, int width, int height, uint32_t colour);
    void Disc(float cx, float cy, float radius, uint32_t colour);
    // Darkens or lightens every pixel of the rectangle by up to amount (0 to 255) of grain,
    // the same for the same seed.
    void Grain(int x, int y, int width, int height, int amount, uint32_t seed);
    // Darkens the one-pixel border of the rectangle.
    void Outline(int x, int y, int width, int height, int darken);
    // Copies the whole of a smaller canvas with its top left corner at (x, y).
    void Paste(const CCanvas& source, int x, int y);

    // Writes the canvas as a TGA file below the output folder.
    bool Save(const TDataGenContext& context, const std::string& relative, bool alpha) const;

private:
    uint32_t& At(int x, int y) { return mImage.At(x, y); }

    int mEdge;
    TImage mImage;
};
