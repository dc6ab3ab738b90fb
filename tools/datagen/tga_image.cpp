// Square images and their TGA form.
#include "tga_image.h"

#include "image_writers.h"

#include <algorithm>

TImage MakeImage(int size, uint32_t fill)
{
    return TImage{size, std::vector<uint32_t>(size_t(size) * size_t(size), fill)};
}

uint32_t Argb(int a, int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

std::string EncodeTga(const TImage& image)
{
    return EncodeTga(image.size, image.size, image.argb, true);
}
