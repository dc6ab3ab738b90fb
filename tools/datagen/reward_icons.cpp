// The results screen's reward pictures: a heap of gold coins, a sword for the weapons, a shield
// for the shields and an upward arrow for the squad upgrades, each on a dark round badge with a
// gold rim, 64 x 64, 32-bit TGA with alpha.
#include "datagen.h"
#include "tga_image.h"

namespace
{
constexpr int ICON_SIZE = 64;
constexpr const char* ICON_FOLDER = "data/ui/TEXTURES/";

TImage Badge()
{
    TImage image = MakeImage(ICON_SIZE, 0);
    FillCircle(image, 32.0f, 32.0f, 31.0f, Argb(255, 214, 176, 92));
    FillCircle(image, 32.0f, 32.0f, 28.0f, Argb(255, 36, 30, 24));
    return image;
}

TImage Gold()
{
    TImage image = Badge();
    const float coins[][2] = {{22, 40}, {42, 40}, {32, 42}, {27, 30}, {37, 30}, {32, 20}};
    for (const auto& coin : coins)
    {
        FillCircle(image, coin[0], coin[1], 9.0f, Argb(255, 160, 112, 30));
        FillCircle(image, coin[0], coin[1], 7.0f, Argb(255, 246, 204, 80));
    }
    return image;
}

TImage Weapon()
{
    TImage image = Badge();
    DrawLine(image, 20.0f, 44.0f, 46.0f, 16.0f, 6.0f, Argb(255, 210, 214, 222));
    DrawLine(image, 18.0f, 36.0f, 28.0f, 46.0f, 4.0f, Argb(255, 200, 150, 60));
    DrawLine(image, 14.0f, 50.0f, 21.0f, 43.0f, 4.0f, Argb(255, 120, 80, 40));
    return image;
}

TImage Shield()
{
    TImage image = Badge();
    const float outline[] = {16, 16, 48, 16, 48, 32, 32, 52, 16, 32};
    FillPolygon(image, outline, 5, Argb(255, 200, 150, 60));
    const float body[] = {20, 19, 44, 19, 44, 31, 32, 47, 20, 31};
    FillPolygon(image, body, 5, Argb(255, 150, 40, 36));
    return image;
}

TImage Upgrade()
{
    TImage image = Badge();
    const float arrow[] = {32, 12, 50, 32, 39, 32, 39, 52, 25, 52, 25, 32, 14, 32};
    FillPolygon(image, arrow, 7, Argb(255, 110, 200, 90));
    return image;
}
} // namespace

bool GenerateRewardIcons(const TDataGenContext& context)
{
    const struct
    {
        const char* name;
        TImage image;
    } icons[] = {{"REWARD_GOLD.TGA", Gold()},
                 {"REWARD_WEAPON.TGA", Weapon()},
                 {"REWARD_SHIELD.TGA", Shield()},
                 {"REWARD_UPGRADE.TGA", Upgrade()}};
    for (const auto& icon : icons)
    {
        if (!WriteOutputFile(context.mOutput / (std::string(ICON_FOLDER) + icon.name),
                             EncodeTga(icon.image)))
        {
            return false;
        }
    }
    return true;
}
