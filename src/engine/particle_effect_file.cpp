// Reading an effect definition file (".FXF") into a particle manager's page names and its
// particle, emitter and effect tables. Every error stops the program with the file, chunk or
// value named; tags no definition reads are logged and passed over.
#include "engine/particle_manager.h"

#include "engine/particle_buffer.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
// Turns the chunks of an effect file into index-linked tables: effects refer to emitters and
// emitters to particles by position. Page names and tile counts come from the global chunk first;
// the other chunks are then handled in file order, the first character of the name choosing the
// kind. Names are resolved as soon as they are read, so a particle must stand before the emitters
// that use it, and an emitter before its effects. Tags that are absent leave the defaults set
// beforehand, and the manager's counts serve both as the next free slot and as the limit of the
// searches.
constexpr char EMITTER_CHUNK_MARK = '$';
constexpr char EFFECT_CHUNK_MARK = '%';

// The lowest and highest tile counts a page may have; the count must be a power of two, since
// the tile of a frame is found with shifts and masks.
constexpr s32 MIN_PAGE_TILES = 1;
constexpr s32 MAX_PAGE_TILES = 256;

// A full definition table: the definitions past its end are left out, with one warning naming
// the file and the first of them.
struct TTableEnd
{
    const char* kind;
    // A reference to the manager's own count, so each test sees the definitions added since this
    // object was made.
    const u32& count;
    u32 capacity;
    bool warned;

    bool Reached(const char* fileName, const CParserChunk* chunk)
    {
        if (count < capacity)
        {
            return false;
        }
        // The flag limits the log to one line per table for a file, however many definitions
        // follow.
        if (!warned)
        {
            LogWarning("%s holds more than %u %s definitions: %s and those after it are left out",
                       fileName, capacity, kind, chunk->Name());
            warned = true;
        }
        return true;
    }
};

bool IsPowerOfTwo(s32 value)
{
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
    // The test for a positive value comes first, which rules out 0 and keeps the subtraction from
    // overflowing.
    return value > 0 && (value & (value - 1)) == 0;
}

void CopyName(char (&field)[PARTICLE_DEF_NAME_SIZE], const char* name)
{
    // Always ends the field with a terminator. ReadEffectFile has already refused chunk names that
    // would not fit, so nothing is cut.
    snprintf(field, sizeof(field), "%s", name);
}

// Logs each tag of the chunk that no lookup read.
void ReportUnknownTags(const CParserFile& file, CParserChunk* chunk)
{
    char* list = nullptr;
    u32 count = 0;
    // Must follow the reading of the definition, or tags that were still to be looked up would be
    // reported too.
    file.GetUnusedTags(chunk, &list, &count);
    const char* tag = list;
    for (u32 i = 0; i < count; ++i)
    {
        DebugPrint("Unknown Tag in %s:  %s", chunk->Name(), tag);
        // The names lie back to back, each with its own terminator, so the next begins one past
        // the end of this one.
        tag += strlen(tag) + 1;
    }
    // The list belongs to this function once it is filled in; freeing a null list does nothing.
    free(list);
}

// A window tag of an emitter ("SPARK0>", "SPARK0<"); false when it would be longer than any tag
// a file can hold, so no line can carry it.
bool MakeTimingTag(char (&tag)[PARSER_FILE_MAX_NAME], const char* emitter, u32 window, char side)
{
    const int length = snprintf(tag, sizeof(tag), "%s%u%c", emitter, window, side);
    // snprintf returns the length it wanted to write, so a result of the buffer's size or more
    // means the tag was cut and must not be looked up.
    return length > 0 && length < int(PARSER_FILE_MAX_NAME);
}

void ReadPageTiles(CParserFile* file, const char* tag, const char* fileName, u32* tiles)
{
    // Read as a signed number so that a negative count is refused below instead of turning into a
    // huge unsigned one.
    s32 value = s32(*tiles);
    if (!file->GetInt(file->mGlobalChunk, tag, &value))
    {
        return;
    }
    // 1, 4 and 256 pass; 0 and 6 fail as no power of two, and 512 fails the range.
    if (!IsPowerOfTwo(value) || value < MIN_PAGE_TILES || value > MAX_PAGE_TILES)
    {
        FatalError("%s in %s must be a power of two from %d to %d (it is %d)", tag, fileName,
                   MIN_PAGE_TILES, MAX_PAGE_TILES, value);
    }
    *tiles = u32(value);
}

void ReadPageName(CParserFile* file, const char* tag, const char* fileName,
                  char (&page)[PARTICLE_PAGE_NAME_SIZE])
{
    const char* value = nullptr;
    // Without the tag the page keeps the default name that the constructor copied in.
    if (!file->GetString(file->mGlobalChunk, tag, &value))
    {
        return;
    }
    // A name as long as the field is refused as well, since the terminator needs the last byte;
    // the strcpy below relies on this.
    if (strlen(value) >= PARTICLE_PAGE_NAME_SIZE)
    {
        FatalError("Texture name for %s is too long (%s) in %s", tag, value, fileName);
    }
    strcpy(page, value);
}

// An FX point of an emitter's segment; points outside the table are refused.
void ReadFxPoint(CParserFile* file, CParserChunk* chunk, const char* tag, const char* fileName,
                 u32* point)
{
    // The range is checked only when the tag was read; otherwise the caller's value stands.
    // UpdateInstance later uses the point as an index without a check of its own.
    if (file->GetUnsigned(chunk, tag, point) && *point >= MAX_FX_POINTS)
    {
        FatalError("%s %u of the emitter %s in %s is no FX point (they run from 0 to %u)", tag,
                   *point, chunk->Name(), fileName, MAX_FX_POINTS - 1);
    }
}
} // namespace

void CParticleManager::ReadEffectFile(const char* fileName, u32* tiles0, u32* tiles1)
{
    *tiles0 = PARTICLE_DEFAULT_TILES;
    *tiles1 = PARTICLE_DEFAULT_TILES;
    CParserFile file(fileName, true);
    if (file.GetChunkCount() == 0)
    {
        FatalError("Failed to find any effects chunk in %s", fileName);
    }
    ReadPages(&file, fileName, tiles0, tiles1);
    // Particles and emitters past the end are skipped with a warning, while an effect too many
    // meets the assertion in ReadEffectDef.
    TTableEnd particlesEnd = {"particle", mParticleDefCount, MAX_PARTICLE_DEFS, false};
    TTableEnd emittersEnd = {"emitter", mEmitterDefCount, MAX_EMITTER_DEFS, false};
    for (int i = 0; i < file.GetChunkCount(); ++i)
    {
        CParserChunk* chunk = file.GetChunk(i);
        // Runs for every chunk before its kind is known, so the leading mark of an emitter or
        // effect counts towards the length.
        if (strlen(chunk->Name()) >= PARTICLE_DEF_NAME_SIZE)
        {
            FatalError("Name %s too long in file %s (max is %d)", chunk->Name(), fileName,
                       int(PARTICLE_DEF_NAME_SIZE - 1));
        }
        switch (chunk->Name()[0])
        {
        case EMITTER_CHUNK_MARK:
            if (!emittersEnd.Reached(fileName, chunk))
            {
                ReadEmitterDef(&file, chunk, fileName);
                ReportUnknownTags(file, chunk);
            }
            break;
        case EFFECT_CHUNK_MARK:
            ReadEffectDef(&file, chunk);
            ReportUnknownTags(file, chunk);
            break;
        default:
            if (!particlesEnd.Reached(fileName, chunk))
            {
                ReadParticleDef(&file, chunk);
                ReportUnknownTags(file, chunk);
            }
            break;
        }
    }
}

void CParticleManager::ReadPages(CParserFile* file, const char* fileName, u32* tiles0, u32* tiles1)
{
    // The number in the tag ties a page to its pool: TEX0 and TILES0 belong to the additive one,
    // TEX1 and TILES1 to the alpha-blended one.
    ReadPageName(file, "TEX0", fileName, mAdditivePage);
    ReadPageName(file, "TEX1", fileName, mAlphaPage);
    ReadPageTiles(file, "TILES0", fileName, tiles0);
    ReadPageTiles(file, "TILES1", fileName, tiles1);
}

void CParticleManager::ReadParticleDef(CParserFile* file, CParserChunk* chunk)
{
    // Fills the slot just past the counted ones, so the caller must have made sure that the table
    // has room.
    TParticleDef* def = &mParticleDefs[mParticleDefCount];
    CopyName(def->name, chunk->Name());
    file->GetVector(chunk, "VelBase", def->velBase);
    file->GetVector(chunk, "VelRand", def->velRand);
    file->GetFloat(chunk, "SizeBase", &def->sizeBase);
    file->GetFloat(chunk, "SizeRand", &def->sizeRand);
    // Pairs each whole-number tag with its field; a new one needs only a new entry here.
    const struct
    {
        const char* tag;
        s32* value;
    } ints[] = {{"RBase", &def->rBase},         {"GBase", &def->gBase},
                {"BBase", &def->bBase},         {"ABase", &def->aBase},
                {"RRand", &def->rRand},         {"GRand", &def->gRand},
                {"BRand", &def->bRand},         {"ARand", &def->aRand},
                {"TexBase", &def->texBase},     {"TexRand", &def->texRand},
                {"TexWalk", &def->texWalk},     {"RFadeBase", &def->rFadeBase},
                {"GFadeBase", &def->gFadeBase}, {"BFadeBase", &def->bFadeBase},
                {"AFadeBase", &def->aFadeBase}, {"RFadeRand", &def->rFadeRand},
                {"GFadeRand", &def->gFadeRand}, {"BFadeRand", &def->bFadeRand},
                {"AFadeRand", &def->aFadeRand}, {"LifeBase", &def->lifeBase},
                {"LifeRand", &def->lifeRand},   {"Type", &def->type}};
    for (const auto& key : ints)
    {
        file->GetInt(chunk, key.tag, key.value);
    }
    file->GetFloat(chunk, "SizeDelta", &def->sizeDelta);
    file->GetFloat(chunk, "Gravity", &def->gravity);
    file->GetFloat(chunk, "Emission", &def->emission);
    file->GetVector(chunk, "EmissionArea", def->emissionArea);
    // The new definition is not counted yet, so it is not compared with itself. Case is ignored as
    // in FindParticleDefIndex, which would never reach a second definition of the same name.
    for (u32 i = 0; i < mParticleDefCount; ++i)
    {
        if (_stricmp(mParticleDefs[i].name, def->name) == 0)
        {
            FatalError("Particle def (%s) already defined", def->name);
        }
    }
    ++mParticleDefCount;
}

void CParticleManager::ReadEmitterDef(CParserFile* file, CParserChunk* chunk, const char* fileName)
{
    TEmitterDef* e = &mEmitterDefs[mEmitterDefCount++];
    memset(e, 0, sizeof(*e));
    // Skips the mark: the chunk "$SPARK" is stored as SPARK, the name by which effects refer to
    // it.
    CopyName(e->name, chunk->Name() + 1);
    const char* particle = nullptr;
    // Relies on GetString handing out repeated tags of one name in turn and failing after the
    // last.
    while (file->GetString(chunk, "PARTICLE", &particle))
    {
        VASSERT(e->particleCount < MAX_PARTICLES_PER_EMITTER);
        const s32 index = FindParticleDefIndex(particle);
        if (index < 0)
        {
            FatalError("Failed to find the particle %s defined in emitter %s", particle, e->name);
        }
        e->particles[e->particleCount++] = u32(index);
    }
    ReadFxPoint(file, chunk, "START", fileName, &e->start);
    // An emitter with only START becomes a single point, and one with neither tag uses point 0 for
    // both ends.
    e->end = e->start;
    ReadFxPoint(file, chunk, "END", fileName, &e->end);
}

void CParticleManager::ReadEffectDef(CParserFile* file, CParserChunk* chunk)
{
    // The log shows the condition's source text, spacing included; tools match it.
    // clang-format off
    VASSERT(mEffectCount<MAX_EFFECTS_COUNT && "Too many effects");
    // clang-format on
    TEffectDef* e = &mEffectDefs[mEffectCount++];
    memset(e, 0, sizeof(*e));
    // Has to follow the memset, which would clear it: an effect loops unless its file says
    // otherwise.
    e->loops = true;
    file->GetBool(chunk, "LOOPS", &e->loops);
    e->maxTime = 0.0f;
    file->GetFloat(chunk, "MAXTIME", &e->maxTime);
    CopyName(e->name, chunk->Name() + 1);
    const char* emitter = nullptr;
    while (file->GetString(chunk, "EMITTER", &emitter))
    {
        s32 found = -1;
        for (u32 i = 0; i < mEmitterDefCount; ++i)
        {
            if (_stricmp(mEmitterDefs[i].name, emitter) == 0)
            {
                // The search goes on after a match, so of several emitters with the same name the
                // last one read so far is taken.
                found = s32(i);
            }
        }
        if (found < 0)
        {
            FatalError("Failed to find emitter %s in the effect %s", emitter, e->name);
        }
        VASSERT(e->emitterCount < MAX_EMITTERS_IN_EFFECT);
        e->emitters[e->emitterCount] = u32(found);
        // The count is raised only afterwards, because ReadTimings uses it as the slot of the
        // emitter being read.
        ReadTimings(file, chunk, e, emitter);
        ++e->emitterCount;
    }
}

void CParticleManager::ReadTimings(CParserFile* file, CParserChunk* chunk, TEffectDef* e,
                                   const char* emitter)
{
    const u32 slot = e->emitterCount;
    // Windows are numbered from 0 without gaps: the first missing start tag ends the list, and a
    // window after a gap is not read. An emitter with no window at all keeps a count of 0, which
    // EmitsAt takes as emitting all the time.
    for (u32 t = 0;; ++t)
    {
        char startTag[PARSER_FILE_MAX_NAME];
        char endTag[PARSER_FILE_MAX_NAME];
        float start = 0.0f;
        float end = 0.0f;
        if (!MakeTimingTag(startTag, emitter, t, '>') || !file->GetFloat(chunk, startTag, &start))
        {
            return;
        }
        if (!MakeTimingTag(endTag, emitter, t, '<') || !file->GetFloat(chunk, endTag, &end))
        {
            FatalError("Missing end timing for %s in %s", startTag, chunk->Name());
        }
        // Tested only once a further window has been found, so exactly MAX_EMITTER_TIMINGS windows
        // are accepted, and before the write that would pass the end of the array.
        if (t >= MAX_EMITTER_TIMINGS)
        {
            FatalError("Too many timings in %s (max is %d)", chunk->Name(),
                       int(MAX_EMITTER_TIMINGS));
        }
        e->timings[slot][t] = {start, end};
        e->timingCounts[slot] = t + 1;
    }
}
