// CSquadManager: the 3D form of every squad type. For each squad template of the rule tables and
// each of the four levels of detail it keeps one template render squad (a one-man CVSquad
// prototype) loaded from the unit mesh "data\battle\units\<AssetFilename>_<lod>.gr2", and for
// each template the base name and the number of its numbered unit texture variants
// ("<base>_0.TGA", "<base>_1.TGA", ... in "DATA\BATTLE\UNITTEXTURES").
//
// Render squads that draw a real squad (the battle's squad slots, the army list's squad display)
// are bound to these prototypes with SetupSquadRender, which clones the prototype's shared parts
// and gives the clone its texture variant; BuildSquadAppearance looks animations up through
// FindAnimation; the army list asks GetTextureCount how many variants a template has.
//
// All levels of detail play the animations of level 0: a finer level's mesh takes over level 0's
// animation list, and its prototype reads level 0's baked attachment frames without owning them,
// so level 0 is freed last. Level 0 of every template must exist; the others may be missing, in
// which case SetupSquadRender reports false and callers use another level.
//
// One instance, gSquadManager, made by the game object after the rule tables and kept until the
// program ends. The constructor also sets up the squad effect, the static environment cube, the
// blood layer (gBloodRender, fed by BloodCallback) and the mip bias the squad pass draws with. The
// game object's start-up calls LoadNextTemplate until it returns true; under the QuickStart tweak
// those steps load nothing and each template loads on its first SetupSquadRender. Main thread only.
#pragma once

#include "engine/squad.h"
#include "gamedata/squad_template.h"
#include "kernel/types.h"

class CTextureList;

constexpr u32 MAX_SQUAD_LOD_LEVELS = 4;
// The bias the squads' textures are sampled with.
constexpr float SQUAD_MIP_LOD_BIAS = -1.7f;
// Texture-cache level of the unit textures, and the default level outside their loads.
constexpr s32 UNIT_TEXTURE_LEVEL = 1;
constexpr s32 DEFAULT_TEXTURE_LEVEL_NORMAL = 0;
// Unit texture variants are chosen by the low four bits of an appearance.
constexpr u32 UNIT_TEXTURE_VARIANT_MASK = 15;

constexpr const char* SQUAD_EFFECT_FILE = "DATA\\GFX\\shaders.fx";
constexpr const char* SQUAD_DEPTH_EFFECT_FILE = "DATA\\GFX\\depth_shaders.fx";
constexpr const char* STATIC_ENVIRONMENT_CUBE = "DATA\\GFX\\water256.dds";
constexpr const char* UNIT_TEXTURE_FOLDER = "DATA\\BATTLE\\UNITTEXTURES";
constexpr const char* UNIT_TEXTURE_PATTERN = "DATA\\BATTLE\\UNITTEXTURES\\*.*";
constexpr const char* UNIT_MESH_FORMAT = "data\\battle\\units\\%s_%d.gr2";

class CSquadManager
{
public:
    CSquadManager();
    ~CSquadManager();
    CSquadManager(const CSquadManager&) = delete;
    CSquadManager& operator=(const CSquadManager&) = delete;

    // One step of the start-up loading: true once every template has been stepped through.
    bool LoadNextTemplate();
    // Loads the four levels of detail of one template and finds its texture variants. A
    // missing level-0 mesh or a mesh of exactly one animation stops the program.
    void LoadTemplate(u32 index);
    // Binds the caller's render squad to the template's prototype of one level of detail, with
    // the unit texture of the variant (masked to four bits); false, the squad untouched, when
    // the template has no mesh at that level.
    bool SetupSquadRender(u32 templateIndex, CVSquad* squad, u32 lod, u32 variant);
    // The index of the named animation in the template's mesh of that level; 0 for an empty
    // name, a missing level or an animation the mesh lacks.
    u32 FindAnimation(u32 templateIndex, u32 lod, const char* name);
    // The number of numbered texture variants of a template (0: only the plain texture).
    u32 GetTextureCount(u32 index);
    // Per man of a render squad: hands the man's weapon point to the blood layer on frames in
    // which a UI tick ran and while blood is shown.
    static void BloodCallback(const float points[SQUAD_FX_POINTS][3], CVSquad* squad, u32 man);

    u32 mCachedSquad; // templates the start-up loading has stepped through
    CVSquad* mSquads[MAX_SQUAD_TEMPLATES][MAX_SQUAD_LOD_LEVELS]; // owned; null where none
    char mTextureBaseNames[MAX_SQUAD_TEMPLATES][SQUAD_VOXTAR_MAX_TEXTURE_NAME];
    u32 mTextureCounts[MAX_SQUAD_TEMPLATES];
    u32 mTextureListBuilt;
    CTextureList* mTextureList; // "DATA\BATTLE\UNITTEXTURES\*.*", owned
    u32 mLoadStartTime;         // tick count when the start-up loading began

private:
    // Loads one level of detail into its slot; false when its file does not open.
    bool LoadLevel(u32 index, u32 lod);
    void FindTextureVariants(u32 index);
};

extern CSquadManager* gSquadManager;

// Whether the blood of men is handed on this frame: blood is shown and a UI tick ran.
bool BloodWantedThisFrame();
