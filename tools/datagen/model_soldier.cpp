// The man of the unit models (model_soldier.h) and the generic soldier built from him:
// "data\battle\units\SOLDIER_0.gr2" to "SOLDIER_3.gr2" (one a level of detail, each coarser than
// the one before) with the squad animations named after the animation-set kinds: WAIT (the rest
// animation, first), WALK, RUN, FIGHT, SHOOT, HIT, DYING, H2HWAIT, ROUTING and CHARGING. Its
// texture "SOLDIER.tga" with the variants "SOLDIER_0.tga" to "SOLDIER_3.tga" (tunic colours) and
// the FX texture "SOLDIER-fx.tga" are written to "data\battle\unittextures"; each holds four men
// (skin and hair differ), one a quarter.
#include "model_soldier.h"
#include "datagen.h"
#include "gltf_writer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace figure
{
// The order must match eBone, as the code indexes this table by it, and a parent must stand before
// its children, because FigureModel looks up the parent's node while adding the child. Offsets add
// up along the chain: the left forearm sits at 30 + 4 + 8 + 6 - 10 = 38, close to the elbow at
// 38.5 where BodyBoxes splits the arm.
const TBoneDef BONES[eBoneCount] = {
    {"Root", -1, {0.0f, 0.0f, 0.0f}},
    {"Pelvis", eRoot, {0.0f, 30.0f, 0.0f}},
    {"Spine", ePelvis, {0.0f, 4.0f, 0.0f}},
    {"Chest", eSpine, {0.0f, 8.0f, 0.0f}},
    {"Neck", eChest, {0.0f, 8.0f, 0.0f}},
    {"Head", eNeck, {0.0f, 3.0f, 0.0f}},
    {"L_UpperArm", eChest, {6.5f, 6.0f, 0.0f}},
    {"L_Forearm", eLUpperArm, {0.0f, -10.0f, 0.0f}},
    {"L_Hand", eLForearm, {0.0f, -9.0f, 0.0f}},
    {"R_UpperArm", eChest, {-6.5f, 6.0f, 0.0f}},
    {"R_Forearm", eRUpperArm, {0.0f, -10.0f, 0.0f}},
    {"R_Hand", eRForearm, {0.0f, -9.0f, 0.0f}},
    {"L_Thigh", ePelvis, {3.0f, -1.0f, 0.0f}},
    {"L_Shin", eLThigh, {0.0f, -13.0f, 0.0f}},
    {"L_Foot", eLShin, {0.0f, -13.0f, 0.0f}},
    {"R_Thigh", ePelvis, {-3.0f, -1.0f, 0.0f}},
    {"R_Shin", eRThigh, {0.0f, -13.0f, 0.0f}},
    {"R_Foot", eRShin, {0.0f, -13.0f, 0.0f}},
};

// The regions lie in the top left MAN_EDGE quarter but are measured against TEXTURE_EDGE.
// SoldierTexture paints at the same pixel positions, so a region moved here must be moved there
// too.
const TUvRect TUNIC = PixelRect(TEXTURE_EDGE, 0, 0, 64, 32);
const TUvRect TROUSERS = PixelRect(TEXTURE_EDGE, 64, 0, 64, 32);
const TUvRect TUNIC_FRONT = PixelRect(TEXTURE_EDGE, 0, 32, 32, 32);
const TUvRect SKIN = PixelRect(TEXTURE_EDGE, 32, 32, 32, 32);
const TUvRect FACE = PixelRect(TEXTURE_EDGE, 64, 32, 32, 32);
const TUvRect HELMET = PixelRect(TEXTURE_EDGE, 96, 32, 32, 32);
const TUvRect BOOTS = PixelRect(TEXTURE_EDGE, 0, 64, 32, 32);
const TUvRect HAIR = PixelRect(TEXTURE_EDGE, 32, 64, 32, 32);
const TUvRect BELT = PixelRect(TEXTURE_EDGE, 64, 64, 32, 32);
// A box's start (the shoulder, the hip) takes the bottom of its strip.
const TUvRect WHOLE_ARM = PixelRect(TEXTURE_EDGE, 96, 64, 16, 32);
const TUvRect WHOLE_LEG = PixelRect(TEXTURE_EDGE, 112, 64, 16, 32);

// The box runs from (x0, y0, z0) to (x1, y1, z1) with half sizes a and b at each end, so different
// halves make it taper. All faces share uv; callers then change front, ends, endJoint, prismEdge
// or the open flags where a part differs.
TBox Box(eShapeAxis axis, float x0, float y0, float z0, float x1, float y1, float z1, float a0,
         float b0, float a1, float b1, const TUvRect& uv, int joint, int blendJoint)
{
    TBox box;
    box.axis = axis;
    box.start[0] = x0, box.start[1] = y0, box.start[2] = z0;
    box.end[0] = x1, box.end[1] = y1, box.end[2] = z1;
    box.startHalf[0] = a0, box.startHalf[1] = b0;
    box.endHalf[0] = a1, box.endHalf[1] = b1;
    box.sides = box.front = box.ends = uv;
    box.joint = joint;
    box.blendJoint = blendJoint;
    return box;
}

namespace
{
// One side's arm and leg, each straight from the shoulder to the wrist and from the hip to the
// foot, whose far end follows the forearm or the shin. The arm is the three-sided prism inside
// its box, flat in front: from the front it is the nearer figures' arm, from the back or the side
// it fills the same box, and seen aslant it loses about a pixel. The leg keeps its four sides,
// where a prism's slant showed as thinner legs from most sides.
void AddWholeLimbs(std::vector<TBox>* boxes, int upperArm, int thigh, float ax, float lx)
{
    // The arm ends at 26, where the near figure's hand box ends, so the silhouette keeps its
    // length when the detail changes.
    TBox arm =
        Box(eAxisY, ax, 49, 0, ax, 26.0f, 0, 1.8f, 1.8f, 1.3f, 1.3f, WHOLE_ARM, upperArm, eChest);
    // Adding 1 gives the forearm, and below the shin, only because eBone lists each limb's bones
    // from the body outwards.
    arm.endJoint = upperArm + 1;
    arm.prismEdge = -1;
    boxes->push_back(arm);
    TBox leg =
        Box(eAxisY, lx, 29, 0, lx, 0.0f, 0, 2.3f, 2.5f, 1.5f, 1.7f, WHOLE_LEG, thigh, ePelvis);
    leg.endJoint = thigh + 1;
    leg.openStart = true; // inside the hips
    boxes->push_back(leg);
}

// The boxes of one side's arm and leg; side is +1 for the left, -1 for the right.
void AddLimbs(std::vector<TBox>* boxes, float side, eFigureDetail detail)
{
    // The left side lies at positive x, as in BONES, so side both picks the bones and mirrors the
    // x positions.
    const int upperArm = side > 0 ? eLUpperArm : eRUpperArm;
    const int thigh = side > 0 ? eLThigh : eRThigh;
    const float ax = 6.5f * side;
    const float lx = 3.0f * side;
    if (detail == eFigureFarthest)
    {
        AddWholeLimbs(boxes, upperArm, thigh, ax, lx);
        return;
    }
    const bool detailed = detail == eFigureNear;
    boxes->push_back(
        Box(eAxisY, ax, 49, 0, ax, 38.5f, 0, 1.8f, 1.8f, 1.6f, 1.6f, TUNIC, upperArm, eChest));
    // Without a hand box the forearm itself reaches down to 26, so the arm does not get shorter.
    // It blends with the upper arm, which keeps the elbow closed when it bends.
    boxes->push_back(Box(eAxisY, ax, 38.5f, 0, ax, detailed ? 29.5f : 26.0f, 0, 1.6f, 1.6f, 1.3f,
                         1.3f, SKIN, upperArm + 1, upperArm));
    TBox upperLeg =
        Box(eAxisY, lx, 29, 0, lx, 16, 0, 2.3f, 2.5f, 1.9f, 2.1f, TROUSERS, thigh, ePelvis);
    // The thigh starts at 29, inside the belly box that begins at 24, so its top face is hidden.
    // Only the distant figure drops it here, as the farthest one has returned above.
    upperLeg.openStart = detail == eFigureDistant;
    boxes->push_back(upperLeg);
    // The near shin stops at 3 and leaves the rest to the foot box. The coarser ones go down to
    // the ground at 0 and are painted as boots from the knee, since they have no foot.
    boxes->push_back(Box(eAxisY, lx, 16, 0, lx, detailed ? 3.0f : 0.0f, 0, 1.9f, 2.1f, 1.5f, 1.7f,
                         detailed ? TROUSERS : BOOTS, thigh + 1, thigh));
    if (detailed)
    {
        boxes->push_back(
            Box(eAxisY, ax, 29.5f, 0, ax, 26, 0.5f, 1.3f, 1.6f, 1.2f, 1.4f, SKIN, upperArm + 2));
        // The foot runs along z from 1.5 behind the ankle to 5 before it, so the man faces
        // positive z.
        boxes->push_back(
            Box(eAxisZ, lx, 1.5f, -1.5f, lx, 1.5f, 5.0f, 1.6f, 1.5f, 1.4f, 1.3f, BOOTS, thigh + 2));
    }
}
} // namespace

// The boxes stand in the rest pose with the ground at y 0, and their joints are eBone values. The
// near figure has 19 boxes, the far and distant ones 12 each and the farthest 7.
std::vector<TBox> BodyBoxes(eFigureDetail detail)
{
    const bool detailed = detail == eFigureNear;
    // The faces where the belly meets the chest and the neck meets the chest and the head.
    const bool joinsOpen = detail >= eFigureDistant;
    std::vector<TBox> boxes;
    if (detailed)
    {
        // The belt overlaps the hips below and is narrower there (5.0 against at least 5.2), so it
        // shows only from 28 to 33, where the waist box begins.
        boxes.push_back(Box(eAxisY, 0, 26, 0, 0, 33, 0, 5.0f, 3.0f, 5.0f, 3.0f, BELT, ePelvis));
        boxes.push_back(Box(eAxisY, 0, 22, 0, 0, 28, 0, 6.0f, 4.0f, 5.2f, 3.3f, TUNIC, ePelvis));
        boxes.push_back(
            Box(eAxisY, 0, 33, 0, 0, 40, 0, 4.5f, 2.8f, 5.0f, 3.0f, TUNIC, eSpine, ePelvis));
    }
    else
    {
        // One box from 24 to 40 replaces belt, hips and waist. It follows the spine and blends
        // with the pelvis, so leaning forward bends the body here.
        TBox belly =
            Box(eAxisY, 0, 24, 0, 0, 40, 0, 5.5f, 3.3f, 5.0f, 3.0f, TUNIC, eSpine, ePelvis);
        belly.openEnd = joinsOpen;
        // Under the legs' tops, seen only from below the ground.
        belly.openStart = detail == eFigureFarthest;
        boxes.push_back(belly);
    }
    TBox chest = Box(eAxisY, 0, 40, 0, 0, 50, 0, 5.0f, 3.0f, 6.5f, 3.2f, TUNIC, eChest, eSpine);
    chest.front = TUNIC_FRONT;
    chest.openStart = joinsOpen;
    boxes.push_back(chest);
    if (detail != eFigureFarthest)
    {
        TBox neck = Box(eAxisY, 0, 49.5f, 0, 0, 53, 0, 1.5f, 1.5f, 1.5f, 1.5f, SKIN, eNeck, eChest);
        neck.openStart = neck.openEnd = joinsOpen;
        boxes.push_back(neck);
    }
    // Without a neck the head reaches down to the shoulders.
    const float chin = detail == eFigureFarthest ? 50.0f : 52.5f;
    TBox head = Box(eAxisY, 0, chin, 0, 0, 60, 0, 3.0f, 3.2f, 3.2f, 3.4f, SKIN, eHead);
    // On the shoulders the chin lies on the chest's top, which is wider.
    head.openStart = detail == eFigureFarthest;
    head.front = FACE;
    // The near head wears a separate helmet box, so its own ends are hair. The other heads have no
    // such box and carry the helmet's texture on their top instead.
    head.ends = detailed ? HAIR : HELMET;
    boxes.push_back(head);
    if (detailed)
    {
        // The helmet is wider than the head (3.6 by 3.8 against 3.2 by 3.4 at the top) and ends at
        // 61.5 above the head's 60, so it encloses the crown with no faces in the same plane.
        boxes.push_back(Box(eAxisY, 0, 57, 0, 0, 61.5f, 0, 3.6f, 3.8f, 2.8f, 3.0f, HELMET, eHead));
    }
    AddLimbs(&boxes, 1.0f, detail);
    AddLimbs(&boxes, -1.0f, detail);
    return boxes;
}

// Builds five keys, the last repeating the pose of the first so that the cycle loops without a
// jump. The legs mirror each other half a cycle apart.
std::vector<TKeyFrame> Stride(int frames, float legSwing, float kneeBend, float armSwing,
                              float elbow, float lean, float bob,
                              const std::vector<TBoneAngles>& held)
{
    std::vector<TKeyFrame> keys;
    // A negative angle about x swings a hanging limb forward, so the left leg starts in front, is
    // behind at half the cycle and comes back to the front at the end.
    const float thigh[5] = {-legSwing, 0.0f, legSwing, 0.0f, -legSwing};
    // A knee bends most while its leg passes under the body on the way forward, which lifts the
    // foot over the ground: the right one at key 1, the left one at key 3.
    const float leftShin[5] = {5.0f, 5.0f, 10.0f, kneeBend, 5.0f};
    const float rightShin[5] = {10.0f, kneeBend, 5.0f, 5.0f, 10.0f};
    // The pelvis is highest when the legs pass each other and lowest when they are spread, so the
    // feet stay near the ground.
    const float lift[5] = {0.0f, bob, 0.0f, bob, 0.0f};
    for (int k = 0; k < 5; ++k)
    {
        // The division is in whole frames: 30 frames give keys at 0, 7, 15, 22 and 30, and 20
        // frames give 0, 5, 10, 15 and 20.
        TKeyFrame key = {frames * k / 4, lift[k], 0.0f, 0.0f, {}};
        // Each arm swings against the leg of its own side. In WALK (swing 25, arm share 0.8) the
        // left thigh starts at -25 and the left arm at 20.
        key.bones = {{eLThigh, thigh[k], 0, 0},
                     {eRThigh, -thigh[k], 0, 0},
                     {eLShin, leftShin[k], 0, 0},
                     {eRShin, rightShin[k], 0, 0},
                     {eSpine, lean, 0, 0},
                     {eLUpperArm, -thigh[k] * armSwing, 0, 0},
                     {eRUpperArm, thigh[k] * armSwing, 0, 0},
                     {eLForearm, elbow, 0, 0},
                     {eRForearm, elbow, 0, 0}};
        // A held bone replaces the stride's angles in every key, so it stays still while the rest
        // moves. Only bones already in the key's list can be held; another one would be ignored.
        for (const TBoneAngles& h : held)
        {
            for (TBoneAngles& b : key.bones)
            {
                b = b.bone == h.bone ? h : b;
            }
        }
        keys.push_back(key);
    }
    return keys;
}

// The shield arm and the legs take the same angles as the shield pose in Animations, so the man
// keeps his footing between waiting and fighting.
std::vector<TBoneAngles> Stance(float weaponArm, float weaponElbow)
{
    return {{eLUpperArm, -40, 0, 0},
            {eLForearm, -50, 0, 0},
            {eRUpperArm, weaponArm, 0, 0},
            {eRForearm, weaponElbow, 0, 0},
            {eLThigh, -15, 0, 0},
            {eRThigh, 15, 0, 0},
            {eLShin, 15, 0, 0},
            {eRShin, 15, 0, 0}};
}

// The additions are appended, not merged. If a bone is then listed twice, the later entry counts,
// because AnimationChannels overwrites the rotation as it goes through the list.
std::vector<TBoneAngles> With(std::vector<TBoneAngles> bones, const std::vector<TBoneAngles>& more)
{
    bones.insert(bones.end(), more.begin(), more.end());
    return bones;
}

// A bone left out of one key returns to its rest rotation there, so a pose that should last must
// be repeated in each key. All animations but DYING end in the pose they began with.
std::vector<TAnimationDef> Animations()
{
    std::vector<TAnimationDef> animations;
    animations.push_back(
        {"WAIT",
         {{0,
           0,
           0,
           0,
           {{eChest, 0, 0, 0}, {eHead, 0, 0, 0}, {eLForearm, -10, 0, 0}, {eRForearm, -10, 0, 0}}},
          {15,
           0.3f,
           0,
           0,
           {{eChest, -2, 0, 0}, {eHead, 0, 12, 0}, {eLForearm, -10, 0, 0}, {eRForearm, -12, 0, 0}}},
          {30,
           0,
           0,
           0,
           {{eChest, 0, 0, 0}, {eHead, 0, 0, 0}, {eLForearm, -10, 0, 0}, {eRForearm, -10, 0, 0}}},
          {45,
           0.3f,
           0,
           0,
           {{eChest, -2, 0, 0},
            {eHead, 0, -12, 0},
            {eLForearm, -12, 0, 0},
            {eRForearm, -10, 0, 0}}},
          {60,
           0,
           0,
           0,
           {{eChest, 0, 0, 0},
            {eHead, 0, 0, 0},
            {eLForearm, -10, 0, 0},
            {eRForearm, -10, 0, 0}}}}});
    // A full cycle of two steps takes 30 frames, one second, for the walk and 20 frames for the
    // run.
    animations.push_back({"WALK", Stride(30, 25, 40, 0.8f, -15, 3, 1.0f, {})});
    animations.push_back({"RUN", Stride(20, 45, 75, 0.9f, -60, 12, 2.0f, {})});
    const std::vector<TBoneAngles> shield = {{eLUpperArm, -40, 0, 0}, {eLForearm, -50, 0, 0},
                                             {eLThigh, -15, 0, 0},    {eRThigh, 15, 0, 0},
                                             {eLShin, 15, 0, 0},      {eRShin, 15, 0, 0}};
    // The weapon arm is raised to -150 by frame 9 and comes down to -60 by frame 15, while the
    // spine turns from -15 to 20 and the pelvis dips, so the whole body goes into the blow.
    animations.push_back(
        {"FIGHT",
         {{0, 0, 0, 0,
           With(shield, {{eRUpperArm, -30, 0, 0}, {eRForearm, -60, 0, 0}, {eSpine, 0, 0, 0}})},
          {9, 0, 0, 0,
           With(shield, {{eRUpperArm, -150, 0, 0}, {eRForearm, -40, 0, 0}, {eSpine, -5, -15, 0}})},
          {15, -0.5f, 0, 0,
           With(shield, {{eRUpperArm, -60, 0, 0}, {eRForearm, -10, 0, 0}, {eSpine, 10, 20, 0}})},
          {21, 0, 0, 0,
           With(shield, {{eRUpperArm, -40, 0, 0}, {eRForearm, -50, 0, 0}, {eSpine, 5, 5, 0}})},
          {30, 0, 0, 0,
           With(shield, {{eRUpperArm, -30, 0, 0}, {eRForearm, -60, 0, 0}, {eSpine, 0, 0, 0}})}}});
    // The arm is drawn back until frame 12 and thrown forward until frame 21. Frames 30 and 40
    // hold the same pose, a short rest before the next shot.
    animations.push_back(
        {"SHOOT",
         {{0, 0, 0, 0,
           With(shield, {{eRUpperArm, -20, 0, 0}, {eRForearm, -30, 0, 0}, {eSpine, 0, 0, 0}})},
          {12, 0, 0, 0,
           With(shield, {{eRUpperArm, -160, 0, 0}, {eRForearm, -90, 0, 0}, {eSpine, -5, -25, 0}})},
          {21, 0, 0, 0,
           With(shield, {{eRUpperArm, -60, 0, 0}, {eRForearm, -10, 0, 0}, {eSpine, 10, 25, 0}})},
          {30, 0, 0, 0,
           With(shield, {{eRUpperArm, -20, 0, 0}, {eRForearm, -30, 0, 0}, {eSpine, 0, 0, 0}})},
          {40, 0, 0, 0,
           With(shield, {{eRUpperArm, -20, 0, 0}, {eRForearm, -30, 0, 0}, {eSpine, 0, 0, 0}})}}});
    // The jolt backwards takes 3 frames and the recovery 12, so the hit reads as sudden.
    animations.push_back(
        {"HIT",
         {{0,
           0,
           0,
           0,
           {{eSpine, 0, 0, 0}, {eHead, 0, 0, 0}, {eLUpperArm, 0, 0, 0}, {eRUpperArm, 0, 0, 0}}},
          {3,
           -1,
           0,
           0,
           {{eSpine, -15, 5, 0},
            {eHead, -20, 0, 0},
            {eLUpperArm, -30, 0, 10},
            {eRUpperArm, -30, 0, -10}}},
          {9,
           -0.5f,
           0,
           0,
           {{eSpine, -5, 0, 0},
            {eHead, -5, 0, 0},
            {eLUpperArm, -10, 0, 0},
            {eRUpperArm, -10, 0, 0}}},
          {15,
           0,
           0,
           0,
           {{eSpine, 0, 0, 0}, {eHead, 0, 0, 0}, {eLUpperArm, 0, 0, 0}, {eRUpperArm, 0, 0, 0}}}}});
    // The root pitches about the feet, and -90 lays the man on his back. He is then raised by 4
    // because his back lies below the pivot: the helmet reaches 3.8 behind the axis, which leaves
    // it just above the ground. The last two keys are equal, so he lies still from frame 30 to 45.
    animations.push_back({"DYING",
                          {{0,
                            0,
                            0,
                            0,
                            {{eLThigh, 0, 0, 0},
                             {eRThigh, 0, 0, 0},
                             {eLShin, 0, 0, 0},
                             {eRShin, 0, 0, 0},
                             {eLUpperArm, 0, 0, 0},
                             {eRUpperArm, 0, 0, 0},
                             {eHead, 0, 0, 0}}},
                           {9,
                            -2,
                            -15,
                            0,
                            {{eLThigh, -20, 0, 0},
                             {eRThigh, -20, 0, 0},
                             {eLShin, 40, 0, 0},
                             {eRShin, 40, 0, 0},
                             {eLUpperArm, -60, 0, 20},
                             {eRUpperArm, -60, 0, -20},
                             {eHead, -20, 0, 0}}},
                           {30,
                            0,
                            -90,
                            4,
                            {{eLThigh, 0, 0, 5},
                             {eRThigh, 0, 0, -5},
                             {eLShin, 5, 0, 0},
                             {eRShin, 10, 0, 0},
                             {eLUpperArm, -150, 0, 30},
                             {eRUpperArm, -150, 0, -30},
                             {eHead, 10, 20, 0}}},
                           {45,
                            0,
                            -90,
                            4,
                            {{eLThigh, 0, 0, 5},
                             {eRThigh, 0, 0, -5},
                             {eLShin, 5, 0, 0},
                             {eRShin, 10, 0, 0},
                             {eLUpperArm, -150, 0, 30},
                             {eRUpperArm, -150, 0, -30},
                             {eHead, 10, 20, 0}}}}});
    animations.push_back({"H2HWAIT",
                          {{0, 0, 0, 0, With(Stance(-30, -60), {{eChest, 0, 0, 0}})},
                           {20, -0.8f, 0, 0, With(Stance(-35, -65), {{eChest, 4, 0, 0}})},
                           {40, 0, 0, 0, With(Stance(-30, -60), {{eChest, 0, 0, 0}})}}});
    // The held upper arms stay thrown up and apart over the running legs.
    animations.push_back(
        {"ROUTING", Stride(20, 45, 75, 0.3f, -30, 15, 2.0f,
                           {{eLUpperArm, -130, 0, 20}, {eRUpperArm, -130, 0, -20}})});
    // Both arms are held, the weapon arm forward, so only the legs, the pelvis and the lean come
    // from the stride.
    animations.push_back({"CHARGING", Stride(20, 45, 75, 0.4f, -20, 10, 2.0f,
                                             {{eRUpperArm, -70, 0, 0},
                                              {eRForearm, -20, 0, 0},
                                              {eLUpperArm, -50, 0, 0},
                                              {eLForearm, -40, 0, 0}})});
    return animations;
}

// Turns the keys into one channel for each thing that moves, with a value for every key time. The
// root must not be listed among a key's bones when rootPitch or rootLift is used, since glTF
// allows a node's rotation only one channel in an animation.
std::vector<TGltfChannel> AnimationChannels(const int* nodes, const TAnimationDef& def)
{
    std::vector<int> bones;
    bool pelvis = false;
    bool root = false;
    for (const TKeyFrame& key : def.keys)
    {
        // One key that differs from zero is enough to need the channel; without any, the node
        // keeps its own rest transform.
        pelvis = pelvis || key.pelvisLift != 0.0f;
        root = root || key.rootPitch != 0.0f || key.rootLift != 0.0f;
        for (const TBoneAngles& b : key.bones)
        {
            // Each bone is taken once, in the order it first appears, whichever keys list it.
            if (std::find(bones.begin(), bones.end(), b.bone) == bones.end())
            {
                bones.push_back(b.bone);
            }
        }
    }
    std::vector<float> times;
    for (const TKeyFrame& key : def.keys)
    {
        // glTF wants seconds, so frame 15 becomes 0.5.
        times.push_back(static_cast<float>(key.frame) * FRAME);
    }
    std::vector<TGltfChannel> channels;
    for (int bone : bones)
    {
        TGltfChannel channel{nodes[bone], "rotation", times, {}, false};
        for (const TKeyFrame& key : def.keys)
        {
            // Starts again from no rotation at each key, so a bone this key does not list is at
            // rest instead of keeping the previous key's angles.
            float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            for (const TBoneAngles& b : key.bones)
            {
                if (b.bone == bone)
                {
                    EulerQuaternion(b.x, b.y, b.z, q);
                }
            }
            channel.values.insert(channel.values.end(), q, q + 4);
        }
        channels.push_back(channel);
    }
    if (pelvis)
    {
        TGltfChannel channel{nodes[ePelvis], "translation", times, {}, false};
        for (const TKeyFrame& key : def.keys)
        {
            // A translation channel replaces the node's offset instead of adding to it, so the
            // rest position is included: a lift of 0.3 in WAIT is written as 30.3.
            channel.values.insert(channel.values.end(),
                                  {BONES[ePelvis].at[0], BONES[ePelvis].at[1] + key.pelvisLift,
                                   BONES[ePelvis].at[2]});
        }
        channels.push_back(channel);
    }
    // Pitch and lift are written together even if only one of them moves. The root's rest offset
    // is zero, so the lift needs nothing added.
    if (root)
    {
        TGltfChannel pitch{nodes[eRoot], "rotation", times, {}, false};
        TGltfChannel lift{nodes[eRoot], "translation", times, {}, false};
        for (const TKeyFrame& key : def.keys)
        {
            float q[4];
            EulerQuaternion(key.rootPitch, 0.0f, 0.0f, q);
            pitch.values.insert(pitch.values.end(), q, q + 4);
            lift.values.insert(lift.values.end(), {0.0f, key.rootLift, 0.0f});
        }
        channels.push_back(pitch);
        channels.push_back(lift);
    }
    return channels;
}

void AddAnimation(CGltfWriter* writer, const int* nodes, const TAnimationDef& def)
{
    writer->AddAnimation(def.name, AnimationChannels(nodes, def));
}

// The box is centred on the new node, and the mesh is added without a skin, so it follows the bone
// through the node tree alone. Position and rotation are relative to the parent node.
void AddAttachment(CGltfWriter* writer, const char* name, int parent, const float* at,
                   const float* rotation)
{
    const int node = writer->AddNode(name, parent, at, rotation);
    TGltfPrimitive primitive;
    AddBox(&primitive, Box(eAxisY, 0, -0.25f, 0, 0, 0.25f, 0, 0.25f, 0.25f, 0.25f, 0.25f, SKIN, 0),
           false);
    writer->AddMesh(node, name, {primitive});
}

void AddHandAttachments(CGltfWriter* writer, const int* nodes)
{
    // The hand bone is at height 29, so this is the far end of the hand box at 26, with the same
    // 0.5 forward.
    const float weaponAt[3] = {0.0f, -3.0f, 0.5f};
    float weaponTurn[4];
    // A quarter turn about x points the node's y axis along the hand's z axis, so a weapon
    // modelled upright points forward from a hanging arm.
    EulerQuaternion(90.0f, 0.0f, 0.0f, weaponTurn);
    AddAttachment(writer, "#W", nodes[eRHand], weaponAt, weaponTurn);
    // This is about halfway down the forearm, a little outwards and 3 in front of it.
    const float shieldAt[3] = {0.5f, -5.0f, 3.0f};
    AddAttachment(writer, "#S", nodes[eLForearm], shieldAt, nullptr);
}

// The bone nodes come first, since the skin, the attachments and the animation channels all refer
// to them through nodes. The animations keep the order given, so the caller decides which is
// first.
std::string FigureModel(const std::string& texture, const std::vector<TBox>& bodyBoxes,
                        const std::vector<TAnimationDef>& animations)
{
    CGltfWriter writer;
    const int material = writer.AddMaterial("soldier", writer.AddImage(texture));
    int nodes[eBoneCount];
    int bodyNode = -1;
    for (int b = 0; b < eBoneCount; ++b)
    {
        // Reading the parent's node here works only because BONES lists parents before children;
        // -1 stands for no parent.
        nodes[b] = writer.AddNode(BONES[b].name, BONES[b].parent >= 0 ? nodes[BONES[b].parent] : -1,
                                  BONES[b].at);
        if (b == eRoot)
        {
            // The body comes first among the root's children, so its mesh is the model's first.
            bodyNode = writer.AddNode("Body", nodes[eRoot]);
        }
    }
    TGltfPrimitive body;
    body.material = material;
    // All boxes go into one primitive with one material, so the body is a single mesh whatever its
    // detail.
    for (const TBox& box : bodyBoxes)
    {
        AddShape(&body, box, true);
    }
    // The joints are listed in eBone order, without the Body node, so a box's joint number can be
    // used as the skin's joint index unchanged.
    const int skin = writer.AddSkin(std::vector<int>(nodes, nodes + eBoneCount));
    writer.AddMesh(bodyNode, "Body", {body}, skin);
    AddHandAttachments(&writer, nodes);
    for (const TAnimationDef& animation : animations)
    {
        AddAnimation(&writer, nodes, animation);
    }
    return writer.Encode();
}

namespace
{
// The skin, hair and brows of the four men of a texture.
struct TManLook
{
    uint32_t skin;
    uint32_t hair;
    uint32_t brow;
};

const TManLook MAN_LOOK_COLOURS[MAN_LOOKS] = {
    {Argb(255, 222, 170, 130), Argb(255, 72, 46, 24), Argb(255, 70, 48, 30)},
    {Argb(255, 176, 122, 86), Argb(255, 30, 24, 20), Argb(255, 36, 28, 22)},
    {Argb(255, 236, 196, 164), Argb(255, 168, 112, 48), Argb(255, 130, 90, 44)},
    {Argb(255, 200, 150, 112), Argb(255, 110, 100, 92), Argb(255, 90, 80, 74)},
};
} // namespace

// Each region is filled first and grained afterwards, and later fills cover earlier ones, so the
// order of the calls matters. Positions are those of the regions at the top of the file.
CCanvas SoldierTexture(uint32_t tunic, uint32_t trim, int look)
{
    CCanvas canvas(MAN_EDGE);
    // The look wraps round, so 5 paints the same man as 1; it must not be negative, as it is used
    // as an index.
    const TManLook& man = MAN_LOOK_COLOURS[look % MAN_LOOKS];
    // Each man has ten seeds of his own and each region adds 1 to 9, so no two share a grain: look
    // 0 uses 1 to 9, look 1 uses 11 to 19.
    const uint32_t seed = static_cast<uint32_t>(look) * 10;
    canvas.Fill(0, 0, 64, 32, tunic);
    // The trim is at the strip's bottom, which a box's start takes, so it becomes a band at the
    // shoulder and a hem at the foot of the belly.
    canvas.Fill(0, 26, 64, 6, trim);
    canvas.Grain(0, 0, 64, 32, 10, seed + 1);
    canvas.Fill(64, 0, 64, 32, Argb(255, 104, 78, 52));
    canvas.Grain(64, 0, 64, 32, 8, seed + 2);
    canvas.Fill(0, 32, 32, 32, tunic);
    canvas.Fill(13, 36, 6, 24, trim);
    canvas.Fill(4, 44, 24, 6, trim);
    canvas.Grain(0, 32, 32, 32, 10, seed + 3);
    canvas.Fill(32, 32, 32, 32, man.skin);
    canvas.Grain(32, 32, 32, 32, 6, seed + 4);
    canvas.Fill(64, 32, 32, 32, man.skin);
    // The face is laid out about its middle at x 80: the eyes are 6.5 to either side, each with
    // its brow centred above. The whites are drawn before the irises, which would otherwise be
    // covered.
    canvas.Fill(64, 32, 32, 6, man.hair);
    canvas.Disc(73.5f, 45.5f, 2.2f, Argb(255, 250, 250, 250));
    canvas.Disc(86.5f, 45.5f, 2.2f, Argb(255, 250, 250, 250));
    canvas.Disc(73.5f, 45.5f, 1.2f, Argb(255, 40, 50, 80));
    canvas.Disc(86.5f, 45.5f, 1.2f, Argb(255, 40, 50, 80));
    canvas.Fill(70, 41, 7, 1, man.brow);
    canvas.Fill(83, 41, 7, 1, man.brow);
    canvas.Fill(79, 46, 2, 6, Argb(255, 196, 140, 104));
    canvas.Fill(75, 55, 10, 1, Argb(255, 150, 70, 60));
    canvas.Fill(96, 32, 32, 32, Argb(255, 150, 152, 160));
    canvas.Grain(96, 32, 32, 32, 12, seed + 5);
    // Painted after the grain, so the band along the helmet's top edge and the rivets below stay
    // even in colour.
    canvas.Fill(96, 32, 32, 4, Argb(255, 200, 202, 210));
    for (int i = 0; i < 4; ++i)
    {
        canvas.Disc(100.5f + 8.0f * i, 58.5f, 1.3f, Argb(255, 90, 90, 96));
    }
    canvas.Fill(0, 64, 32, 32, Argb(255, 56, 38, 24));
    canvas.Grain(0, 64, 32, 32, 6, seed + 6);
    canvas.Fill(32, 64, 32, 32, man.hair);
    canvas.Grain(32, 64, 32, 32, 14, seed + 7);
    canvas.Fill(64, 64, 32, 32, Argb(255, 120, 80, 40));
    canvas.Fill(64, 76, 32, 8, Argb(255, 210, 180, 60));
    canvas.Grain(64, 64, 32, 32, 8, seed + 8);
    // The whole arm and leg (WHOLE_ARM, WHOLE_LEG): the wrist and the foot at the top, the sleeve's
    // trim at the shoulder as on the upper arm's.
    canvas.Fill(96, 64, 16, 17, man.skin);
    canvas.Fill(96, 81, 16, 15, tunic);
    canvas.Fill(96, 93, 16, 3, trim);
    canvas.Fill(112, 64, 16, 18, Argb(255, 56, 38, 24));
    canvas.Fill(112, 82, 16, 14, Argb(255, 104, 78, 52));
    canvas.Grain(96, 64, 32, 32, 8, seed + 9);
    // Outlines the 32 pixel cells of the three painted rows. A 64 pixel strip gets two outlines,
    // and the whole arm and leg share one.
    for (int x = 0; x < MAN_EDGE; x += 32)
    {
        for (int y = 0; y < 96; y += 32)
        {
            canvas.Outline(x, y, 32, 32, 20);
        }
    }
    return canvas;
}

// Calls man once for each look from 0 to 3. Look 1 goes to (128, 0), look 2 to (0, 128) and look 3
// to (128, 128); each canvas must be MAN_EDGE wide to fill its quarter.
CCanvas FourMen(const std::function<CCanvas(int look)>& man)
{
    CCanvas canvas(TEXTURE_EDGE);
    for (int q = 0; q < MAN_LOOKS; ++q)
    {
        canvas.Paste(man(q), (q % 2) * MAN_EDGE, (q / 2) * MAN_EDGE);
    }
    return canvas;
}

CCanvas FourMenFx()
{
    return FourMen(
        [](int)
        {
            // The bright square covers the HELMET region and the rest stays dark. The look is
            // ignored, since the regions are the same for all four men.
            CCanvas fx(MAN_EDGE, Argb(255, 40, 40, 40));
            fx.Fill(96, 32, 32, 32, Argb(255, 200, 200, 200));
            return fx;
        });
}
} // namespace figure

namespace
{
std::string SoldierModel(figure::eFigureDetail detail)
{
    return figure::FigureModel("SOLDIER.tga", figure::BodyBoxes(detail), figure::Animations());
}
} // namespace

// Writes the models, then the colour textures, then the FX texture. The first failed write stops
// the rest and returns false; files already written stay.
bool GenerateSoldierModels(const TDataGenContext& context)
{
    bool ok = true;
    // The detail's value is also the file's number, so eFigureDetail must keep counting from 0 in
    // the order of the levels.
    for (int level = figure::eFigureNear; ok && level <= figure::eFigureFarthest; ++level)
    {
        ok = WriteOutputFile(context.mOutput /
                                 ("data/battle/units/SOLDIER_" + std::to_string(level) + ".gr2"),
                             SoldierModel(figure::eFigureDetail(level)));
    }
    // Each pair is a tunic colour and its trim. The first pair is used twice, for "SOLDIER.tga"
    // and for "SOLDIER_0.tga".
    const uint32_t tunics[4][2] = {{Argb(255, 168, 32, 28), Argb(255, 230, 196, 70)},
                                   {Argb(255, 36, 62, 150), Argb(255, 220, 220, 230)},
                                   {Argb(255, 40, 110, 48), Argb(255, 230, 196, 70)},
                                   {Argb(255, 200, 190, 170), Argb(255, 140, 30, 30)}};
    // Paints the four men anew at each call, all in the same tunic and differing only by look.
    auto texture = [&](int tunic)
    {
        return figure::FourMen(
            [&](int look)
            { return figure::SoldierTexture(tunics[tunic][0], tunics[tunic][1], look); });
    };
    const std::string folder = "data/battle/unittextures/";
    ok = ok && texture(0).Save(context, folder + "SOLDIER.tga", false);
    for (int i = 0; ok && i < 4; ++i)
    {
        ok = texture(i).Save(context, folder + "SOLDIER_" + std::to_string(i) + ".tga", false);
    }
    return ok && figure::FourMenFx().Save(context, folder + "SOLDIER-fx.tga", false);
}
