// The unit models of the rule tables' squad templates: for every row of "data\squads.csv" the
// models "<AssetFilename>_0.gr2" to "_3.gr2" in DATA\BATTLE\UNITS (levels 0 and 1 near, 2 and 3
// coarser, eFigureDetail; named by the Name of a row without an AssetFilename) and the texture
// "<AssetFilename>.tga" with the four variants "_0.tga" to "_3.tga" (the tunic colours the sides'
// decorations choose: blue, gold, red, grey) and "-fx.tga" in DATA\BATTLE\UNITTEXTURES. Men on foot
// are the man of model_soldier.h, heavier or lighter by their troop type; riders (IsCavalry) sit on
// a horse of their own skeleton. The animations are the ones "DATA\ANIMATIONS.TXT" names, the rest
// animation first.
#include "datagen.h"
#include "model_soldier.h"
#include "rule_sources.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace figure;

constexpr int VARIANTS = 4;
const char* const UNIT_FOLDER = "data/battle/units/";
const char* const TEXTURE_FOLDER = "data/battle/unittextures/";
const uint32_t TUNIC_COLOURS[VARIANTS] = {0xFF2F5FD0u, 0xFFD6A020u, 0xFFC03020u, 0xFFB8B8B8u};
// The figure of each level of detail: the nearest two levels show every part.
const eFigureDetail LEVEL_DETAIL[4] = {eFigureNear, eFigureNear, eFigureDistant, eFigureFarthest};

// The horse's texture rows, below the man's.
const TUvRect HORSE_COAT = PixelRect(TEXTURE_EDGE, 0, 96, 32, 32);
const TUvRect HORSE_MANE = PixelRect(TEXTURE_EDGE, 32, 96, 32, 32);
const TUvRect SADDLE_CLOTH = PixelRect(TEXTURE_EDGE, 64, 96, 32, 32);
const TUvRect HOOF = PixelRect(TEXTURE_EDGE, 96, 96, 32, 32);

// How a troop type's men look: their bulk and the trim of their tunics.
struct TTroopLook
{
    float bulk;
    uint32_t trim;
};

TTroopLook LookOf(const std::string& type)
{
    static const std::map<std::string, TTroopLook> looks = {
        {"SPEARMEN", {1.05f, 0xFFE8E0C8u}}, {"SWORDSMEN", {1.12f, 0xFFB0B4BCu}},
        {"ARCHERS", {0.92f, 0xFF5A8A3Au}},  {"CROSSBOWMEN", {0.97f, 0xFF8A6A3Au}},
        {"CAVALRY", {1.0f, 0xFFE6C860u}},   {"ARTILLERY", {1.0f, 0xFF6A5A4Au}},
        {"GENERAL", {1.1f, 0xFFF0D050u}}};
    const auto found = looks.find(type);
    return found != looks.end() ? found->second : TTroopLook{1.0f, 0xFFE6C860u};
}

// The man's body with its limbs and torso thickened or thinned.
std::vector<TBox> TroopBody(eFigureDetail detail, float bulk)
{
    std::vector<TBox> boxes = BodyBoxes(detail);
    for (TBox& box : boxes)
    {
        for (int i = 0; i < 2; ++i)
        {
            box.startHalf[i] *= bulk;
            box.endHalf[i] *= bulk;
        }
    }
    return boxes;
}

const TAnimationDef& Named(const std::vector<TAnimationDef>& animations, const char* name)
{
    for (const TAnimationDef& animation : animations)
    {
        if (std::string(animation.name) == name)
        {
            return animation;
        }
    }
    return animations.front();
}

// The animation under another name, with a bone turned further at every key (added to what the
// key gives it, or set where the key leaves it at rest).
TAnimationDef Turned(const TAnimationDef& from, const char* name, int bone, float x, float y,
                     float z)
{
    TAnimationDef turned = {name, from.keys};
    for (TKeyFrame& key : turned.keys)
    {
        bool found = false;
        for (TBoneAngles& angles : key.bones)
        {
            if (angles.bone == bone)
            {
                angles.x += x, angles.y += y, angles.z += z;
                found = true;
            }
        }
        if (!found)
        {
            key.bones.push_back({bone, x, y, z});
        }
    }
    return turned;
}

// The animation at half speed.
TAnimationDef Slowed(const TAnimationDef& from, const char* name)
{
    TAnimationDef slowed = {name, from.keys};
    for (TKeyFrame& key : slowed.keys)
    {
        key.frame *= 2;
    }
    return slowed;
}

// A spear thrust: the arm drawn back, then straight forward.
TAnimationDef Thrust(const char* name, float twist)
{
    const std::vector<TBoneAngles> feet = {{eLUpperArm, -40, 0, 0}, {eLForearm, -50, 0, 0},
                                           {eLThigh, -15, 0, 0},    {eRThigh, 15, 0, 0},
                                           {eLShin, 15, 0, 0},      {eRShin, 15, 0, 0}};
    return {
        name,
        {{0, 0, 0, 0, With(feet, {{eRUpperArm, -40, 0, 0}, {eRForearm, -70, 0, 0}})},
         {7, 0, 0, 0,
          With(feet, {{eRUpperArm, -15, 0, 0}, {eRForearm, -95, 0, 0}, {eSpine, 0, twist, 0}})},
         {12, -0.5f, 0, 0,
          With(feet, {{eRUpperArm, -88, 0, 0}, {eRForearm, -4, 0, 0}, {eSpine, 10, -twist, 0}})},
         {20, 0, 0, 0, With(feet, {{eRUpperArm, -55, 0, 0}, {eRForearm, -45, 0, 0}})},
         {30, 0, 0, 0, With(feet, {{eRUpperArm, -40, 0, 0}, {eRForearm, -70, 0, 0}})}}};
}

// A crossbow shot: held level at the shoulder, the kick of the shot, then winding again.
TAnimationDef CrossbowShot()
{
    const std::vector<TBoneAngles> aim = {{eLUpperArm, -80, 0, 10},
                                          {eLForearm, -20, 0, 0},
                                          {eRUpperArm, -70, 0, -10},
                                          {eRForearm, -60, 0, 0}};
    return {"SHOOT_XBOW",
            {{0, 0, 0, 0, With(aim, {{eSpine, 0, 0, 0}, {eHead, 10, 0, 0}})},
             {8, 0, 0, 0, With(aim, {{eSpine, -6, 0, 0}, {eHead, 5, 0, 0}})},
             {20,
              0,
              0,
              0,
              {{eLUpperArm, -20, 0, 0},
               {eRUpperArm, -30, 0, 0},
               {eSpine, 25, 0, 0},
               {eRForearm, -90, 0, 0},
               {eHead, 0, 0, 0}}},
             {40, 0, 0, 0, With(aim, {{eSpine, 0, 0, 0}, {eHead, 10, 0, 0}})}}};
}

// A fall: the death's keys with its pitch turned the other way or thrown up into the air.
TAnimationDef Fall(const TAnimationDef& dying, const char* name, float pitch, float lift)
{
    TAnimationDef fall = {name, dying.keys};
    for (size_t k = 0; k < fall.keys.size(); ++k)
    {
        fall.keys[k].rootPitch *= pitch;
        fall.keys[k].rootLift += k == 1 ? lift : 0.0f;
    }
    return fall;
}

// Every animation a man on foot plays, the rest animation first.
std::vector<TAnimationDef> FootAnimations()
{
    const std::vector<TAnimationDef> base = Animations();
    const TAnimationDef& fight = Named(base, "FIGHT");
    const TAnimationDef& guard = Named(base, "H2HWAIT");
    const TAnimationDef& dying = Named(base, "DYING");
    TAnimationDef brace =
        Turned(Turned(guard, "BRACE", eLThigh, -20, 0, 0), "BRACE", eRShin, 20, 0, 0);
    for (TKeyFrame& key : brace.keys)
    {
        key.pelvisLift -= 2.0f;
    }
    return {{"IDLE_A", Named(base, "WAIT").keys},
            Turned(Named(base, "WAIT"), "IDLE_B", eSpine, 0, 10, 0),
            {"WALK", Named(base, "WALK").keys},
            {"RUN", Named(base, "RUN").keys},
            {"STRIKE_A", fight.keys},
            Turned(fight, "STRIKE_B", eSpine, 0, -12, 0),
            Thrust("THRUST_A", 10),
            Thrust("THRUST_B", -10),
            Turned(fight, "SLASH_A", eRUpperArm, 0, 0, -25),
            Turned(fight, "SLASH_B", eRUpperArm, 0, 0, 25),
            {"GUARD", guard.keys},
            brace,
            Turned(guard, "SHIELD_UP", eLUpperArm, -45, 0, 0),
            {"SHOOT_BOW", Named(base, "SHOOT").keys},
            CrossbowShot(),
            Slowed(fight, "WORK_ENGINE"),
            {"DIE_BACK", dying.keys},
            Fall(dying, "DIE_FRONT", -1.0f, 0.0f),
            Fall(dying, "DIE_THROWN", 1.0f, 12.0f)};
}

// The horse: its bones, after the man's in the skin, and its body of boxes.
enum eHorseBone
{
    eHorse,
    eHorseBody,
    eHorseNeck,
    eHorseHead,
    eSaddle,
    eFrontLeft,
    eFrontLeftLow,
    eFrontRight,
    eFrontRightLow,
    eBackLeft,
    eBackLeftLow,
    eBackRight,
    eBackRightLow,
    eTail,
    eHorseBoneCount
};

const TBoneDef HORSE_BONES[eHorseBoneCount] = {
    {"Horse", -1, {0.0f, 0.0f, 0.0f}},
    {"HorseBody", eHorse, {0.0f, 38.0f, 0.0f}},
    {"HorseNeck", eHorseBody, {0.0f, 4.0f, 13.0f}},
    {"HorseHead", eHorseNeck, {0.0f, 13.0f, 6.0f}},
    // The man's root, so that his pelvis sits on the horse's back.
    {"Saddle", eHorseBody, {0.0f, -20.0f, -1.0f}},
    {"FrontLeftLeg", eHorseBody, {4.0f, -4.0f, 12.0f}},
    {"FrontLeftShin", eFrontLeft, {0.0f, -16.0f, 0.0f}},
    {"FrontRightLeg", eHorseBody, {-4.0f, -4.0f, 12.0f}},
    {"FrontRightShin", eFrontRight, {0.0f, -16.0f, 0.0f}},
    {"BackLeftLeg", eHorseBody, {4.0f, -4.0f, -12.0f}},
    {"BackLeftShin", eBackLeft, {0.0f, -16.0f, 0.0f}},
    {"BackRightLeg", eHorseBody, {-4.0f, -4.0f, -12.0f}},
    {"BackRightShin", eBackRight, {0.0f, -16.0f, 0.0f}},
    {"Tail", eHorseBody, {0.0f, 3.0f, -15.0f}},
};

// A horse box on horse bone joint (its index in the skin follows the man's bones).
TBox HorseBox(eShapeAxis axis, float x0, float y0, float z0, float x1, float y1, float z1, float a0,
              float b0, float a1, float b1, const TUvRect& uv, int joint)
{
    return Box(axis, x0, y0, z0, x1, y1, z1, a0, b0, a1, b1, uv, eBoneCount + joint);
}

std::vector<TBox> HorseBody(eFigureDetail detail)
{
    const bool detailed = detail == eFigureNear;
    std::vector<TBox> boxes = {
        HorseBox(eAxisZ, 0, 39, -15, 0, 40, 15, 5.5f, 6.5f, 5.0f, 7.0f, HORSE_COAT, eHorseBody),
        HorseBox(eAxisY, 0, 44, 13, 0, 57, 19, 3.0f, 4.0f, 2.2f, 3.0f, HORSE_MANE, eHorseNeck),
        HorseBox(eAxisZ, 0, 57, 16, 0, 54, 28, 2.4f, 3.2f, 1.8f, 2.2f, HORSE_COAT, eHorseHead),
        HorseBox(eAxisY, 0, 41, -16, 0, 27, -20, 1.2f, 1.2f, 0.6f, 0.6f, HORSE_MANE, eTail)};
    // The neck's ends lie in the body and the head, the tail's root and the legs' tops in the body.
    const bool joinsOpen = detail >= eFigureDistant;
    boxes[1].openStart = boxes[1].openEnd = boxes[3].openStart = joinsOpen;
    if (detailed)
    {
        boxes.push_back(HorseBox(eAxisZ, 0, 46, -6, 0, 46, 6, 6.0f, 0.6f, 6.0f, 0.6f, SADDLE_CLOTH,
                                 eHorseBody));
    }
    const struct
    {
        float x, z;
        int upper;
    } legs[] = {
        {4, 12, eFrontLeft}, {-4, 12, eFrontRight}, {4, -12, eBackLeft}, {-4, -12, eBackRight}};
    for (const auto& leg : legs)
    {
        if (detail == eFigureFarthest)
        {
            // One straight box from the shoulder or the hip to the hoof, whose hoof end follows
            // the lower leg.
            TBox whole = HorseBox(eAxisY, leg.x, 35, leg.z, leg.x, 0, leg.z, 1.9f, 2.6f, 0.9f, 1.0f,
                                  HORSE_COAT, leg.upper);
            whole.endJoint = eBoneCount + leg.upper + 1;
            whole.openStart = true;
            boxes.push_back(whole);
            continue;
        }
        TBox upper = HorseBox(eAxisY, leg.x, 35, leg.z, leg.x, 18, leg.z, 1.9f, 2.6f, 1.3f, 1.5f,
                              HORSE_COAT, leg.upper);
        upper.openStart = joinsOpen;
        boxes.push_back(upper);
        boxes.push_back(HorseBox(eAxisY, leg.x, 18, leg.z, leg.x, detailed ? 2.0f : 0.0f, leg.z,
                                 1.1f, 1.2f, 0.9f, 1.0f, HORSE_COAT, leg.upper + 1));
        if (detailed)
        {
            boxes.push_back(HorseBox(eAxisY, leg.x, 2, leg.z + 0.5f, leg.x, 0, leg.z + 0.5f, 1.3f,
                                     1.6f, 1.4f, 1.7f, HOOF, leg.upper + 1));
        }
    }
    return boxes;
}

// One key of the horse: the legs' swing (front pair, back pair in opposite phase, the left and
// right of a pair apart by the gait), the knees' bend, the body's pitch and the head's nod.
struct THorseKey
{
    int frame;
    float swing[4]; // front left, front right, back left, back right
    float bend;
    float bodyPitch;
    float nod;
    float fall; // the whole horse rolled onto its side
};

struct TMountedDef
{
    const char* name;
    std::vector<THorseKey> horse;
    // The man's keys: his legs astride the horse are added to every key.
    std::vector<TKeyFrame> rider;
};

// The legs of a gait at the given swing over the frames, the diagonal pairs together at a trot
// and the pairs apart at a gallop.
std::vector<THorseKey> Gait(int frames, float swing, float bend, float pitch, bool gallop)
{
    std::vector<THorseKey> keys;
    const float phase[5] = {1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
    for (int k = 0; k < 5; ++k)
    {
        const float a = swing * phase[k];
        const float b = swing * phase[(k + 2) % 4];
        THorseKey key = {frames * k / 4,
                         {a, gallop ? a * 0.8f : b, b, gallop ? b * 0.8f : a},
                         bend * (k % 2 == 0 ? 1.0f : 0.3f),
                         pitch * phase[k],
                         4.0f * phase[(k + 1) % 4],
                         0.0f};
        keys.push_back(key);
    }
    return keys;
}

std::vector<THorseKey> Standing(int frames, float nod)
{
    return {{0, {0, 0, 0, 0}, 0, 0, 0, 0},
            {frames / 2, {0, 0, 0, 0}, 0, 0, nod, 0},
            {frames, {0, 0, 0, 0}, 0, 0, 0, 0}};
}

const std::vector<TBoneAngles> ASTRIDE = {
    {eLThigh, -75, 0, -20}, {eRThigh, -75, 0, 20}, {eLShin, 80, 0, 0}, {eRShin, 80, 0, 0}};

const std::vector<THorseKey> HORSE_FALL = {{0, {0, 0, 0, 0}, 0, 0, 0, 0},
                                           {10, {-20, -20, 20, 20}, 40, -10, -10, 20},
                                           {30, {-40, -30, 30, 40}, 70, 0, 20, 88},
                                           {45, {-40, -30, 30, 40}, 70, 0, 20, 88}};

// The rider's part of an animation of the man on foot: his upper body as it is, his legs and
// his root left to the horse.
std::vector<TKeyFrame> UpperBody(const std::vector<TKeyFrame>& keys)
{
    std::vector<TKeyFrame> upper = keys;
    for (TKeyFrame& key : upper)
    {
        key.pelvisLift = key.rootPitch = key.rootLift = 0.0f;
        std::vector<TBoneAngles> kept;
        for (const TBoneAngles& angles : key.bones)
        {
            if (angles.bone < eLThigh)
            {
                kept.push_back(angles);
            }
        }
        key.bones = kept.empty() ? std::vector<TBoneAngles>{{eSpine, 0, 0, 0}} : kept;
    }
    return upper;
}

// What the horse does while its rider plays an animation of the man on foot.
std::vector<THorseKey> HorseFor(const std::string& name, int frames)
{
    if (name == "WALK")
    {
        return Gait(32, 18, 25, 1, false);
    }
    if (name == "RUN")
    {
        return Gait(16, 38, 50, 4, true);
    }
    if (name.rfind("DIE", 0) == 0)
    {
        return HORSE_FALL;
    }
    return Standing(std::max(frames, 2), 3);
}

// Every animation a rider plays: the riding ones, then those of the man on foot on horseback,
// so that a rider's squad finds every name its weapon's and shield's sets may give it.
std::vector<TMountedDef> MountedAnimations()
{
    const std::vector<TAnimationDef> base = Animations();
    const std::vector<TKeyFrame> still = {{0, 0, 0, 0, {{eSpine, 0, 0, 0}}},
                                          {60, 0, 0, 0, {{eSpine, 0, 0, 0}}}};
    const std::vector<TKeyFrame> lean = {{0, 0, 0, 0, {{eSpine, 15, 0, 0}}},
                                         {16, 0, 0, 0, {{eSpine, 15, 0, 0}}}};
    const std::vector<TKeyFrame> thrown = {
        {0, 0, 0, 0, {{eSpine, 0, 0, 0}}},
        {8, 0, -40, 10, {{eSpine, -20, 0, 0}, {eLUpperArm, -120, 0, 30}}},
        {24, 0, -90, -18, {{eSpine, -10, 0, 0}, {eLUpperArm, -150, 0, 30}}},
        {40, 0, -90, -18, {{eSpine, -10, 0, 0}, {eLUpperArm, -150, 0, 30}}}};
    std::vector<TMountedDef> animations = {
        {"RIDE_IDLE", Standing(60, 6), still},
        {"RIDE_WALK", Gait(32, 18, 25, 1, false), still},
        {"GALLOP", Gait(16, 38, 50, 4, true), lean},
        {"RIDE_STRIKE", Standing(30, 3), UpperBody(Named(base, "FIGHT").keys)},
        {"RIDE_SHOOT", Standing(40, 2), UpperBody(Named(base, "SHOOT").keys)},
        {"RIDE_DIE", HORSE_FALL, still},
        {"DIE_THROWN", Standing(40, 0), thrown}};
    for (const TAnimationDef& foot : FootAnimations())
    {
        if (std::string(foot.name) != "DIE_THROWN")
        {
            animations.push_back(
                {foot.name, HorseFor(foot.name, foot.keys.back().frame), UpperBody(foot.keys)});
        }
    }
    return animations;
}

void RotationChannel(std::vector<TGltfChannel>* channels, int node, const std::vector<float>& times,
                     const std::vector<const float*>& angles)
{
    TGltfChannel channel{node, "rotation", times, {}, false};
    for (const float* a : angles)
    {
        float q[4];
        EulerQuaternion(a[0], a[1], a[2], q);
        channel.values.insert(channel.values.end(), q, q + 4);
    }
    channels->push_back(channel);
}

std::vector<TGltfChannel> HorseChannels(const int* nodes, const std::vector<THorseKey>& keys)
{
    std::vector<float> times;
    for (const THorseKey& key : keys)
    {
        times.push_back(float(key.frame) * FRAME);
    }
    std::vector<TGltfChannel> channels;
    std::vector<std::vector<float>> angles(keys.size() * (eHorseBoneCount), std::vector<float>(3));
    auto at = [&](size_t k, int bone) -> float*
    { return angles[k * eHorseBoneCount + bone].data(); };
    const int uppers[4] = {eFrontLeft, eFrontRight, eBackLeft, eBackRight};
    for (size_t k = 0; k < keys.size(); ++k)
    {
        for (int l = 0; l < 4; ++l)
        {
            at(k, uppers[l])[0] = keys[k].swing[l];
            at(k, uppers[l] + 1)[0] = l < 2 ? keys[k].bend : -keys[k].bend;
        }
        at(k, eHorseBody)[0] = keys[k].bodyPitch;
        at(k, eHorseNeck)[0] = keys[k].nod;
        at(k, eHorse)[2] = keys[k].fall;
    }
    for (int bone : {int(eHorse), int(eHorseBody), int(eHorseNeck), int(eFrontLeft),
                     int(eFrontLeftLow), int(eFrontRight), int(eFrontRightLow), int(eBackLeft),
                     int(eBackLeftLow), int(eBackRight), int(eBackRightLow)})
    {
        std::vector<const float*> perKey;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            perKey.push_back(at(k, bone));
        }
        RotationChannel(&channels, nodes[bone], times, perKey);
    }
    return channels;
}

std::string MountedModel(const std::string& texture, float bulk, eFigureDetail detail)
{
    CGltfWriter writer;
    const int material = writer.AddMaterial("rider", writer.AddImage(texture));
    int horse[eHorseBoneCount];
    int man[eBoneCount];
    int bodyNode = -1;
    for (int b = 0; b < eHorseBoneCount; ++b)
    {
        horse[b] = writer.AddNode(HORSE_BONES[b].name,
                                  HORSE_BONES[b].parent >= 0 ? horse[HORSE_BONES[b].parent] : -1,
                                  HORSE_BONES[b].at);
        if (b == eHorse)
        {
            // The body comes first among the root's children, so its mesh is the model's first.
            bodyNode = writer.AddNode("Body", horse[eHorse]);
        }
    }
    for (int b = 0; b < eBoneCount; ++b)
    {
        man[b] = writer.AddNode(BONES[b].name,
                                BONES[b].parent >= 0 ? man[BONES[b].parent] : horse[eSaddle],
                                BONES[b].at);
    }
    TGltfPrimitive body;
    body.material = material;
    for (const TBox& box : TroopBody(detail, bulk))
    {
        AddShape(&body, box, true);
    }
    for (const TBox& box : HorseBody(detail))
    {
        AddBox(&body, box, true);
    }
    std::vector<int> joints(man, man + eBoneCount);
    joints.insert(joints.end(), horse, horse + eHorseBoneCount);
    writer.AddMesh(bodyNode, "Body", {body}, writer.AddSkin(joints));
    AddHandAttachments(&writer, man);
    for (const TMountedDef& def : MountedAnimations())
    {
        TAnimationDef rider = {def.name, def.rider};
        for (TKeyFrame& key : rider.keys)
        {
            key.bones = With(key.bones, ASTRIDE);
        }
        std::vector<TGltfChannel> channels = AnimationChannels(man, rider);
        const std::vector<TGltfChannel> legs = HorseChannels(horse, def.horse);
        channels.insert(channels.end(), legs.begin(), legs.end());
        writer.AddAnimation(def.name, channels);
    }
    return writer.Encode();
}

// One man's texture in the variant's tunic and look, and the horse's rows below it.
CCanvas TroopTexture(uint32_t tunic, uint32_t trim, bool mounted, int look)
{
    CCanvas canvas = SoldierTexture(tunic, trim, look);
    if (mounted)
    {
        canvas.Fill(0, 96, 32, 32, Argb(255, 120, 82, 50));
        canvas.Grain(0, 96, 32, 32, 10, 31);
        canvas.Fill(32, 96, 32, 32, Argb(255, 46, 32, 22));
        canvas.Grain(32, 96, 32, 32, 12, 32);
        canvas.Fill(64, 96, 32, 32, tunic);
        canvas.Fill(64, 96, 32, 4, trim);
        canvas.Fill(64, 124, 32, 4, trim);
        canvas.Fill(96, 96, 32, 32, Argb(255, 40, 36, 34));
    }
    return canvas;
}

// The unit texture of four men in the variant's tunic.
CCanvas TroopTexture(uint32_t tunic, uint32_t trim, bool mounted)
{
    return FourMen([&](int look) { return TroopTexture(tunic, trim, mounted, look); });
}

bool WriteTroop(const TDataGenContext& context, const std::string& name, const std::string& type,
                bool mounted)
{
    const TTroopLook look = LookOf(type);
    const std::string texture = name + ".tga";
    const std::vector<TAnimationDef> foot =
        mounted ? std::vector<TAnimationDef>() : FootAnimations();
    for (int level = 0; level < 4; ++level)
    {
        const eFigureDetail detail = LEVEL_DETAIL[level];
        const std::string model = mounted
                                      ? MountedModel(texture, look.bulk, detail)
                                      : FigureModel(texture, TroopBody(detail, look.bulk), foot);
        if (!WriteOutputFile(context.mOutput /
                                 (UNIT_FOLDER + name + "_" + std::to_string(level) + ".gr2"),
                             model))
        {
            return false;
        }
    }
    const std::string base = TEXTURE_FOLDER + name;
    bool ok =
        TroopTexture(TUNIC_COLOURS[0], look.trim, mounted).Save(context, base + ".tga", false);
    for (int v = 0; ok && v < VARIANTS; ++v)
    {
        ok = TroopTexture(TUNIC_COLOURS[v], look.trim, mounted)
                 .Save(context, base + "_" + std::to_string(v) + ".tga", false);
    }
    return ok && FourMenFx().Save(context, base + "-fx.tga", false);
}
} // namespace

bool GenerateTroopModels(const TDataGenContext& context)
{
    std::vector<std::vector<std::string>> rows;
    if (!ReadRuleTable(context, "squads.csv", &rows))
    {
        return false;
    }
    const int name = RuleColumn(rows[1], "NAME");
    const int asset = RuleColumn(rows[1], "ASSETFILENAME");
    const int type = RuleColumn(rows[1], "TYPE");
    const int cavalry = RuleColumn(rows[1], "ISCAVALRY");
    if (name < 0 || type < 0)
    {
        return DataGenError("data/squads.csv has no Name or Type column");
    }
    for (size_t r = 2; r < rows.size(); ++r)
    {
        const std::vector<std::string>& row = rows[r];
        auto cell = [&](int column) {
            return column >= 0 && size_t(column) < row.size() ? row[size_t(column)] : std::string();
        };
        const bool mounted = cell(cavalry) == "1";
        // The game loads a template's models by its AssetFilename, a row without one by its Name.
        const std::string file = cell(asset).empty() ? cell(name) : cell(asset);
        if (!file.empty() && !WriteTroop(context, file, cell(type), mounted))
        {
            return false;
        }
    }
    return true;
}
