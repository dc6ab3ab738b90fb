// Reading a species file: one table names every key with its section, its kind, its field and
// its bounds, so that the reader has one path for all of them and no value escapes its check.
#include "platform/speedtree/spt_file.h"

#include "platform/win32/files.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The kind picks three things in ReadValue: how the words are parsed, how many bytes are stored
// and where they go. A new kind needs a case in the switch there.
enum eKind
{
    eInt,
    eFloat,
    eFloats,    // count floats
    eColour,    // three floats
    eRegion,    // four floats
    eRegionAdd, // four floats, appended to the leaf cards
    eTexture,
};

// One row of KEYS. The kind, the count and the type behind the field pointer must agree, because
// ReadValue writes through an untyped pointer and the compiler cannot catch a mismatch.
struct TKey
{
    const char* section;
    const char* key;
    eKind kind;
    // Returns the address of the member inside the given description. A lambda without captures
    // converts to this plain function pointer, so the table needs no offsets.
    void* (*field)(TSptDescription*);
    // Both bounds apply to each number of a key with several values; a texture row leaves them at
    // 0 because its check is IsTextureName.
    float minimum;
    float maximum;
    // Exact number of values expected after the key. It may not exceed SPT_LIGHT_SCALARS, the size
    // of the buffer in ReadValue.
    int count;
};

#define SPT_FIELD(member)                                                                          \
    [](TSptDescription* d) -> void* { return &d->member; }

// clang-format off
const TKey KEYS[] = {
    {"TREE", "SEED", eInt, SPT_FIELD(seed), 0, 1000000000, 1},
    {"TREE", "SIZE", eFloat, SPT_FIELD(size), 10, 5000, 1},
    {"TREE", "SIZE_VARIANCE", eFloat, SPT_FIELD(sizeVariance), 0, 2000, 1},
    {"TRUNK", "RADIUS", eFloat, SPT_FIELD(trunkRadius), 0.5f, 500, 1},
    {"TRUNK", "TAPER", eFloat, SPT_FIELD(trunkTaper), 0, 1, 1},
    {"TRUNK", "SIDES", eInt, SPT_FIELD(trunkSides), 3, SPT_MAX_SIDES, 1},
    {"TRUNK", "SEGMENTS", eInt, SPT_FIELD(trunkSegments), 1, SPT_MAX_SEGMENTS, 1},
    {"TRUNK", "BEND", eFloat, SPT_FIELD(trunkBend), 0, 1, 1},
    {"TRUNK", "CROWN_START", eFloat, SPT_FIELD(crownStart), 0, 0.95f, 1},
    {"TRUNK", "BARK_REPEAT", eFloat, SPT_FIELD(barkRepeat), 0.1f, 64, 1},
    {"BRANCHES", "LEVELS", eInt, SPT_FIELD(branchLevels), 0, SPT_MAX_BRANCH_LEVELS, 1},
    {"BRANCHES", "COUNT", eInt, SPT_FIELD(branchCount), 0, SPT_MAX_BRANCHES, 1},
    {"BRANCHES", "CHILDREN", eInt, SPT_FIELD(childCount), 0, SPT_MAX_CHILDREN, 1},
    {"BRANCHES", "LENGTH", eFloat, SPT_FIELD(branchLength), 0.01f, 2, 1},
    {"BRANCHES", "CHILD_LENGTH", eFloat, SPT_FIELD(childLength), 0.01f, 1, 1},
    {"BRANCHES", "ANGLE", eFloat, SPT_FIELD(branchAngle), 0, 180, 1},
    {"BRANCHES", "CHILD_ANGLE", eFloat, SPT_FIELD(childAngle), 0, 180, 1},
    {"BRANCHES", "DROOP", eFloat, SPT_FIELD(droop), -1, 1, 1},
    {"BRANCHES", "CONICAL", eFloat, SPT_FIELD(conical), 0, 1, 1},
    {"BRANCHES", "RADIUS", eFloat, SPT_FIELD(branchRadius), 0.05f, 1, 1},
    {"BRANCHES", "SIDES", eInt, SPT_FIELD(branchSides), 3, SPT_MAX_SIDES, 1},
    {"FRONDS", "LEVEL", eInt, SPT_FIELD(frondLevel), 0, SPT_MAX_BRANCH_LEVELS, 1},
    {"FRONDS", "WIDTH", eFloat, SPT_FIELD(frondWidth), 0.01f, 2, 1},
    {"FRONDS", "REGION", eRegion, SPT_FIELD(frondRegion), 0, 1, 4},
    {"LEAVES", "PER_TIP", eInt, SPT_FIELD(leavesPerTip), 0, SPT_MAX_LEAVES_PER_TIP, 1},
    {"LEAVES", "SIZE", eFloat, SPT_FIELD(leafSize), 1, 1000, 1},
    {"LEAVES", "ASPECT", eFloat, SPT_FIELD(leafAspect), 0.1f, 10, 1},
    {"LEAVES", "SPREAD", eFloat, SPT_FIELD(leafSpread), 0, 1000, 1},
    {"LEAVES", "CARD", eRegionAdd, SPT_FIELD(leafRegions), 0, 1, 4},
    {"LEAVES", "MESH", eInt, SPT_FIELD(leafMesh), 0, 1, 1},
    {"LEAVES", "ROCK_SCALE", eFloat, SPT_FIELD(rockScale), 0, 10, 1},
    {"LEAVES", "RUSTLE_SCALE", eFloat, SPT_FIELD(rustleScale), 0, 10, 1},
    {"LOD", "BRANCH_LEVELS", eInt, SPT_FIELD(branchLods), 1, SPT_MAX_LODS, 1},
    {"LOD", "FROND_LEVELS", eInt, SPT_FIELD(frondLods), 1, SPT_MAX_LODS, 1},
    {"LOD", "LEAF_LEVELS", eInt, SPT_FIELD(leafLods), 1, SPT_MAX_LODS, 1},
    {"BILLBOARD", "IMAGES", eInt, SPT_FIELD(billboardImages), 0, SPT_MAX_BILLBOARD_IMAGES, 1},
    {"BILLBOARD", "REGION", eRegion, SPT_FIELD(billboardRegion), 0, 1, 4},
    {"BILLBOARD", "ALPHA", eInt, SPT_FIELD(billboardAlpha), 0, 255, 1},
    {"MATERIAL", "BRANCH_DIFFUSE", eColour, SPT_FIELD(branchDiffuse), 0, 1, 3},
    {"MATERIAL", "BRANCH_AMBIENT", eColour, SPT_FIELD(branchAmbient), 0, 1, 3},
    {"MATERIAL", "FROND_DIFFUSE", eColour, SPT_FIELD(frondDiffuse), 0, 1, 3},
    {"MATERIAL", "FROND_AMBIENT", eColour, SPT_FIELD(frondAmbient), 0, 1, 3},
    {"MATERIAL", "LEAF_DIFFUSE", eColour, SPT_FIELD(leafDiffuse), 0, 1, 3},
    {"MATERIAL", "LEAF_AMBIENT", eColour, SPT_FIELD(leafAmbient), 0, 1, 3},
    {"MATERIAL", "SHININESS", eFloat, SPT_FIELD(shininess), 0, 128, 1},
    {"MATERIAL", "LIGHT_SCALARS", eFloats, SPT_FIELD(lightScalars), 0, 4, SPT_LIGHT_SCALARS},
    {"MATERIAL", "LEAF_LIGHTING_ADJUST", eFloat, SPT_FIELD(leafLightingAdjust), 0, 1, 1},
    {"TEXTURES", "BRANCH", eTexture, SPT_FIELD(branchTextures[eSptBranchDiffuse]), 0, 0, 1},
    {"TEXTURES", "BRANCH_DETAIL", eTexture, SPT_FIELD(branchTextures[eSptBranchDetail]), 0, 0, 1},
    {"TEXTURES", "BRANCH_NORMAL", eTexture, SPT_FIELD(branchTextures[eSptBranchNormal]), 0, 0, 1},
    {"TEXTURES", "COMPOSITE", eTexture, SPT_FIELD(compositeDiffuse), 0, 0, 1},
    {"TEXTURES", "COMPOSITE_NORMAL", eTexture, SPT_FIELD(compositeNormal), 0, 0, 1},
    {"TEXTURES", "BILLBOARD", eTexture, SPT_FIELD(billboardDiffuse), 0, 0, 1},
    {"TEXTURES", "BILLBOARD_NORMAL", eTexture, SPT_FIELD(billboardNormal), 0, 0, 1},
    {"TEXTURES", "SELF_SHADOW", eTexture, SPT_FIELD(selfShadow), 0, 0, 1},
};
// clang-format on
#undef SPT_FIELD

// Builds "name(12): reason" and returns false, so that a caller can report and leave in a single
// return statement.
bool Refuse(std::string* error, const char* fileName, int line, const std::string& reason)
{
    char prefix[64];
    snprintf(prefix, sizeof(prefix), "(%d): ", line);
    *error = std::string(fileName) + prefix + reason;
    return false;
}

// A key is looked up together with its section, since names such as RADIUS, SIDES and SIZE occur
// in more than one. The comparison is case-sensitive, and the pointer returned stays valid because
// KEYS is static.
const TKey* FindKey(const std::string& section, const std::string& key)
{
    for (const TKey& entry : KEYS)
    {
        if (section == entry.section && key == entry.key)
        {
            return &entry;
        }
    }
    return nullptr;
}

// Splits a line into blank-separated words.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size())
    {
        // The cast matters: isspace is undefined for a negative char, which a byte above 127 can
        // be. A carriage return counts as blank, so lines ending in CR LF need no special
        // handling.
        while (at < line.size() && isspace(static_cast<unsigned char>(line[at])))
        {
            ++at;
        }
        size_t end = at;
        while (end < line.size() && !isspace(static_cast<unsigned char>(line[end])))
        {
            ++end;
        }
        // Trailing blanks leave end equal to at, so no empty word is ever stored; ReadSptText
        // relies on this when it takes the first character of the first word.
        if (end > at)
        {
            words.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return words;
}

// A finite number within the key's bounds (whole for integer keys); false otherwise.
bool ParseNumber(const std::string& word, const TKey& key, bool whole, float* out)
{
    char* end = nullptr;
    const double value = strtod(word.c_str(), &end);
    // The whole word must be consumed: "12abc" stops at 'a' and is refused, while "1e3" reads as
    // 1000. strtod also accepts "nan" and "inf"; NaN has to be caught here because it compares
    // false against both bounds below.
    if (end == word.c_str() || *end != '\0' || !std::isfinite(value))
    {
        return false;
    }
    // A whole number is judged by value, not by spelling: for an integer key "3.0" passes and
    // "3.5" does not.
    if (value < key.minimum || value > key.maximum || (whole && value != std::floor(value)))
    {
        return false;
    }
    *out = static_cast<float>(value);
    return true;
}

// A bare file name: letters, digits, '_', '-' and '.', no folder and no "..".
bool IsTextureName(const std::string& name)
{
    if (name.empty() || name.size() > SPT_MAX_TEXTURE_NAME || name.find("..") != std::string::npos)
    {
        return false;
    }
    // Slashes, backslashes and colons are outside the accepted set, so a name can carry neither a
    // folder nor a drive.
    for (char c : name)
    {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
        {
            return false;
        }
    }
    return true;
}

// Checks and stores the values of one line, where words[0] is the key itself. All numbers are
// parsed into a local buffer before the field is touched, so a line with a bad third number leaves
// the field as it was. A key given twice overwrites its earlier value, except CARD, which appends.
bool ReadValue(const TKey& key, const std::vector<std::string>& words, TSptDescription* out,
               std::string* reason)
{
    // The caller passes at least the key word, so the subtraction cannot wrap round.
    const size_t values = words.size() - 1;
    if (key.kind == eTexture)
    {
        if (values != 1 || !IsTextureName(words[1]))
        {
            *reason = "a texture is one bare file name of at most 63 letters, digits, '_', '-' "
                      "and '.'";
            return false;
        }
        *static_cast<std::string*>(key.field(out)) = words[1];
        return true;
    }
    if (values != static_cast<size_t>(key.count))
    {
        *reason = "expected " + std::to_string(key.count) + " value(s)";
        return false;
    }
    // Sized for the key with the most values, LIGHT_SCALARS with 8.
    float numbers[SPT_LIGHT_SCALARS] = {};
    for (size_t i = 0; i < values; ++i)
    {
        if (!ParseNumber(words[i + 1], key, key.kind == eInt, &numbers[i]))
        {
            char bounds[96];
            // The word is cut to 32 characters so that the bounds after it still fit in the
            // buffer.
            snprintf(bounds, sizeof(bounds), "'%s' is not a %s from %g to %g",
                     words[i + 1].substr(0, 32).c_str(),
                     key.kind == eInt ? "whole number" : "number", key.minimum, key.maximum);
            *reason = bounds;
            return false;
        }
    }
    void* field = key.field(out);
    switch (key.kind)
    {
    case eInt:
        *static_cast<int*>(field) = static_cast<int>(numbers[0]);
        return true;
    case eFloat:
    case eFloats:
    case eColour:
        // Copies 1, 3 or 8 floats according to the row's count; this needs the members of
        // TSptColour to be consecutive floats.
        memcpy(field, numbers, sizeof(float) * values);
        return true;
    case eRegion:
        memcpy(field, numbers, sizeof(TSptRegion));
        return true;
    case eRegionAdd:
        // The count is tested before the append: with 4 cards stored, a fifth CARD line is refused
        // instead of writing past leafRegions. The row's own field pointer is not used here.
        if (out->leafCardCount >= SPT_MAX_LEAF_CARDS)
        {
            *reason = "more than " + std::to_string(SPT_MAX_LEAF_CARDS) + " leaf cards";
            return false;
        }
        memcpy(&out->leafRegions[out->leafCardCount++], numbers, sizeof(TSptRegion));
        return true;
    // Already handled above; the case is listed so that the switch names every kind.
    case eTexture:
        break;
    }
    return false;
}

// The limits on products of counts, which no single key can see.
bool CheckTotals(const TSptDescription& tree, std::string* reason)
{
    // Tips are the limbs of the last level, the ones the tree builder hangs leaves on; with no
    // branch levels that is the trunk alone. 48 branches with 5 children give 240 tips and pass,
    // 48 with 6 give 288 and are refused, though each count is within its own bounds.
    const int tips =
        tree.branchLevels == 0
            ? 1
            : (tree.branchLevels == 1 ? tree.branchCount : tree.branchCount * tree.childCount);
    if (tips > SPT_MAX_TIPS)
    {
        *reason = "more than " + std::to_string(SPT_MAX_TIPS) + " branch tips";
        return false;
    }
    // 256 tips with 16 leaves each make exactly 4096 and pass; 17 each make 4352 and do not.
    if (tips * tree.leavesPerTip > SPT_MAX_TREE_LEAVES)
    {
        *reason = "more than " + std::to_string(SPT_MAX_TREE_LEAVES) + " leaves";
        return false;
    }
    // The builder draws a card index below leafCardCount for each leaf, and with a count of 0 that
    // draw would yield -1.
    if (tree.leavesPerTip > 0 && tree.leafCardCount == 0)
    {
        *reason = "leaves without a CARD";
        return false;
    }
    if (tree.frondLevel > tree.branchLevels)
    {
        *reason = "fronds on a branch level the tree does not have";
        return false;
    }
    return true;
}
} // namespace

// Makes one pass over the lines, then checks the totals. The description is reset first, so keys
// the text omits keep their defaults; after a refusal it holds whatever was read up to that line
// and should not be used. Empty text is accepted as the default tree, with 12 * 4 = 48 tips and no
// leaves.
bool ReadSptText(const char* text, size_t length, const char* fileName, TSptDescription* out,
                 std::string* error)
{
    *out = TSptDescription();
    if (length > SPT_MAX_FILE_BYTES)
    {
        return Refuse(error, fileName, 0, "the file is larger than 64 KiB");
    }
    std::string section;
    int lineNumber = 0;
    size_t at = 0;
    while (at < length)
    {
        size_t end = at;
        while (end < length && text[end] != '\n')
        {
            ++end;
        }
        std::string line(text + at, end - at);
        // Steps over the newline. After a last line without one this lands past length, which ends
        // the loop.
        at = end + 1;
        ++lineNumber;
        // Measured before the comment is cut off, so comment text and a carriage return count
        // toward the limit.
        if (line.size() > SPT_MAX_LINE)
        {
            return Refuse(error, fileName, lineNumber, "line longer than 255 characters");
        }
        // A zero byte would end the C string that strtod sees, so a word with hidden bytes after
        // its number would pass as that number.
        if (line.find('\0') != std::string::npos)
        {
            return Refuse(error, fileName, lineNumber, "a zero byte");
        }
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
        {
            line.resize(comment);
        }
        std::vector<std::string> words = Words(line);
        if (words.empty())
        {
            continue;
        }
        if (words[0].front() == '[')
        {
            // A header must be a single word with at least one character between the brackets, so
            // "[]" and "[MY TREE]" are both refused.
            if (words.size() != 1 || words[0].size() < 3 || words[0].back() != ']')
            {
                return Refuse(error, fileName, lineNumber, "a bad section header");
            }
            // The name is not checked here: an unknown section is refused only when a key follows
            // it. Keys before the first header are looked up under an empty section, which no row
            // has.
            section = words[0].substr(1, words[0].size() - 2);
            continue;
        }
        const TKey* key = FindKey(section, words[0]);
        if (key == nullptr)
        {
            return Refuse(error, fileName, lineNumber,
                          "unknown key '" + words[0].substr(0, 32) + "' in [" +
                              section.substr(0, 32) + "]");
        }
        std::string reason;
        if (!ReadValue(*key, words, out, &reason))
        {
            return Refuse(error, fileName, lineNumber, words[0] + ": " + reason);
        }
    }
    // The totals wait until the whole text is read, because the counts may come in any order and
    // some may be defaults. A refusal here names the last line read, not the line at fault.
    std::string reason;
    if (!CheckTotals(*out, &reason))
    {
        return Refuse(error, fileName, lineNumber, reason);
    }
    return true;
}

bool ReadSptFile(const char* path, TSptDescription* out, std::string* error)
{
    FILE* file = WinFileOpen(path, "rb");
    if (file == nullptr)
    {
        *error = std::string("Cannot open the tree file ") + path;
        return false;
    }
    // The extra byte reveals an oversized file without asking for its size: a longer file fills
    // all 65537 bytes, and ReadSptText then refuses that length.
    std::vector<char> text(SPT_MAX_FILE_BYTES + 1);
    const size_t length = fread(text.data(), 1, text.size(), file);
    fclose(file);
    return ReadSptText(text.data(), length, path, out, error);
}
