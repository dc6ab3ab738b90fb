// The grass types file of a map: whitespace-separated words, nine to a type.
#include "scenery/grass_fx.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns the text into an array of types in one pass. A word reader walks the text with a single
// position; ReadGrassTypes asks it for the end between types and takes nine words at a time
// through ReadType, which stores the first as a name and parses the rest as numbers. The first
// failure goes through Refuse, which writes the reason and returns the false that is passed up
// unchanged.
constexpr u32 GRASS_TYPE_FIELDS = 9;
// The longest number word read; longer words are not numbers of this file.
constexpr size_t GRASS_NUMBER_CHARS = 63;

struct TWordReader
{
    const char* text;
    size_t size;
    size_t at = 0;

    static bool Blank(char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    }
    void SkipBlanks()
    {
        while (at < size && Blank(text[at]))
        {
            ++at;
        }
    }
    // Moves the position past blanks before it answers, so trailing blanks count as the end and
    // Next can start at a word.
    bool AtEnd()
    {
        SkipBlanks();
        return at >= size;
    }
    // The next word; false at the end of the text.
    bool Next(const char** word, size_t* length)
    {
        if (AtEnd())
        {
            return false;
        }
        *word = text + at;
        while (at < size && !Blank(text[at]) && text[at] != '\0')
        {
            ++at;
        }
        *length = size_t(text + at - *word);
        if (*length == 0)
        {
            ++at; // a NUL byte is a word of its own, and no number
        }
        return true;
    }
};

// Works on a terminated copy because strtol and strtod need a NUL, which a word inside the text
// lacks. errno is cleared first, since neither function resets it and an old error would reject a
// good number.
bool ParseNumber(const char* word, size_t length, bool integer, double* value)
{
    if (length == 0 || length > GRASS_NUMBER_CHARS)
    {
        return false;
    }
    char copy[GRASS_NUMBER_CHARS + 1];
    memcpy(copy, word, length);
    copy[length] = '\0';
    char* end = nullptr;
    errno = 0;
    if (integer)
    {
        const long parsed = strtol(copy, &end, 10);
        *value = double(parsed);
        if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
        {
            return false;
        }
    }
    else
    {
        *value = strtod(copy, &end);
        if (errno != 0 || !std::isfinite(*value))
        {
            return false;
        }
    }
    // The whole word must be used up: "12x" stops at the x and is refused.
    return end == copy + length;
}

void StoreName(const char* word, size_t length, TGrassType* type)
{
    const size_t kept = length < GRASS_NAME_CHARS ? length : GRASS_NAME_CHARS;
    for (size_t i = 0; i < kept; ++i)
    {
        // Through u8 so that a byte above 127 is not sign-extended: 0xE9 becomes 0x00E9, not
        // 0xFFE9.
        type->name[i] = char16_t(u8(word[i]));
    }
    type->name[kept] = 0;
}

__attribute__((format(printf, 2, 3))) bool Refuse(std::string* reason, const char* format, ...)
{
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    *reason = text;
    return false;
}

bool ReadType(TWordReader* reader, s32 number, TGrassType* type, std::string* reason)
{
    double fields[GRASS_TYPE_FIELDS] = {};
    for (u32 f = 0; f < GRASS_TYPE_FIELDS; ++f)
    {
        const char* word = nullptr;
        size_t length = 0;
        if (!reader->Next(&word, &length))
        {
            return Refuse(reason, "grass type %d ends after %u of its nine fields", number, f);
        }
        if (f == 0)
        {
            StoreName(word, length, type);
        }
        else if (!ParseNumber(word, length, f == 5 || f == 6, &fields[f]))
        {
            return Refuse(reason, "field %u of grass type %d is not a number", f + 1, number);
        }
    }
    type->width = float(2.0 * fields[1]);
    type->height = float(2.0 * fields[2]);
    type->unused[0] = float(fields[3]);
    type->unused[1] = float(fields[4]);
    type->unusedInt[0] = s32(fields[5]);
    type->unusedInt[1] = s32(fields[6]);
    type->unusedTail[0] = float(fields[7]);
    type->unusedTail[1] = float(fields[8]);
    // Tested on the doubled values: a half width of 50 gives 100 and passes, 50.5 gives 101 and
    // fails. The negated form refuses a NaN too.
    if (!(std::fabs(type->width) <= GRASS_MAX_WIDTH) ||
        !(type->height >= 0.0f && type->height <= GRASS_MAX_HEIGHT))
    {
        return Refuse(reason,
                      "grass type %d is larger than a tuft can be (half width within -50..50, "
                      "height within 0..127.5)",
                      number);
    }
    return true;
}
} // namespace

bool ReadGrassTypes(const char* text, size_t size, TGrassType types[MAX_GRASS_TYPES], s32* count,
                    std::string* reason)
{
    memset(types, 0, sizeof(TGrassType) * MAX_GRASS_TYPES);
    *count = 0;
    TWordReader reader = {text, size};
    while (!reader.AtEnd())
    {
        // Tested only once more text is known to follow, so exactly sixteen types are accepted.
        if (*count == MAX_GRASS_TYPES)
        {
            return Refuse(reason, "it holds more than %d grass types", MAX_GRASS_TYPES);
        }
        // The count grows only after a complete type; on failure the types before it stay counted.
        if (!ReadType(&reader, *count + 1, &types[*count], reason))
        {
            return false;
        }
        ++*count;
    }
    return true;
}
