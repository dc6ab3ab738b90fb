// The man of the unit models: a skeleton of 18 bones with a skinned body of tapered boxes, the
// hidden attachment meshes "#W" (weapon, in the right hand) and "#S" (shield, on the left
// forearm), keyed animations at 30 frames a second, and his texture. The generic soldier and the
// troops of the rule tables are built from it.
#pragma once

#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace figure
{
// A unit texture holds four men in its four quarters, each painted in MAN_EDGE pixels: the models
// map the top left quarter (their texture coordinates are in TEXTURE_EDGE pixels) and a squad
// moves each man's coordinates into the quarter of his variant (a cavalry squad's only across).
constexpr int TEXTURE_EDGE = 256;
constexpr int MAN_EDGE = 128;
constexpr int MAN_LOOKS = 4;
constexpr float FRAME = 1.0f / 30.0f;

enum eBone
{
    eRoot,
    ePelvis,
    eSpine,
    eChest,
    eNeck,
    eHead,
    eLUpperArm,
    eLForearm,
    eLHand,
    eRUpperArm,
    eRForearm,
    eRHand,
    eLThigh,
    eLShin,
    eLFoot,
    eRThigh,
    eRShin,
    eRFoot,
    eBoneCount,
};

struct TBoneDef
{
    const char* name;
    int parent;
    float at[3]; // relative to the parent
};

extern const TBoneDef BONES[eBoneCount];

// Texture regions.
extern const TUvRect TUNIC;
extern const TUvRect TROUSERS;
extern const TUvRect TUNIC_FRONT;
extern const TUvRect SKIN;
extern const TUvRect FACE;
extern const TUvRect HELMET;
extern const TUvRect BOOTS;
extern const TUvRect HAIR;
extern const TUvRect BELT;
// A whole arm (sleeve above, skin below) and a whole leg (trousers above, boots below), for the
// figures that draw a limb as one box.
extern const TUvRect WHOLE_ARM;
extern const TUvRect WHOLE_LEG;

// How finely a figure is built, one step for each level of detail of the unit models.
enum eFigureDetail
{
    eFigureNear,     // every part
    eFigureFar,      // no hands, feet, helmet brim or belt
    eFigureDistant,  // the far figure without the faces that lie inside another box
    eFigureFarthest, // each limb one straight part (an arm three-sided), the neck in the head
};

// One key of an animation: bone rotations in degrees about x, y and z (bones not listed rest),
// the pelvis raised, and the whole figure pitched and raised at its feet.
struct TBoneAngles
{
    int bone;
    float x, y, z;
};

struct TKeyFrame
{
    int frame;
    float pelvisLift;
    float rootPitch;
    float rootLift;
    std::vector<TBoneAngles> bones;
};

struct TAnimationDef
{
    const char* name;
    std::vector<TKeyFrame> keys;
};

TBox Box(eShapeAxis axis, float x0, float y0, float z0, float x1, float y1, float z1, float a0,
         float b0, float a1, float b1, const TUvRect& uv, int joint, int blendJoint = -1);
// The man's body at a detail.
std::vector<TBox> BodyBoxes(eFigureDetail detail);
// Legs and arms of a walking or running stride at phase 0, 0.25, 0.5, 0.75 of the cycle.
std::vector<TKeyFrame> Stride(int frames, float legSwing, float kneeBend, float armSwing,
                              float elbow, float lean, float bob,
                              const std::vector<TBoneAngles>& held);
// The combat stance: shield arm forward, weapon arm raised, feet apart.
std::vector<TBoneAngles> Stance(float weaponArm, float weaponElbow);
std::vector<TBoneAngles> With(std::vector<TBoneAngles> bones, const std::vector<TBoneAngles>& more);
// The generic soldier's animations, named after the animation-set kinds, WAIT first.
std::vector<TAnimationDef> Animations();
// The animation's channels on the man's bone nodes (nodes[eBone]), and the animation added.
std::vector<TGltfChannel> AnimationChannels(const int* nodes, const TAnimationDef& def);
void AddAnimation(CGltfWriter* writer, const int* nodes, const TAnimationDef& def);
// A hidden attachment point: a tiny rigid box on a node of its own under the bone.
void AddAttachment(CGltfWriter* writer, const char* name, int parent, const float* at,
                   const float* rotation);
// The weapon point "#W" in the right hand and the shield point "#S" on the left forearm.
void AddHandAttachments(CGltfWriter* writer, const int* nodes);
// A glTF binary of the man with the texture, the body and the animations.
std::string FigureModel(const std::string& texture, const std::vector<TBox>& bodyBoxes,
                        const std::vector<TAnimationDef>& animations);
// One man's texture (MAN_EDGE pixels) in the tunic, with the skin and hair of look 0 to 3.
CCanvas SoldierTexture(uint32_t tunic, uint32_t trim, int look);
// A unit texture: quarter q (left to right, then top to bottom) is the man man(q) paints.
CCanvas FourMen(const std::function<CCanvas(int look)>& man);
// The FX texture of a unit's four men: the helmets shine.
CCanvas FourMenFx();
} // namespace figure
