// The wind's file, its oscillators and its matrices.
#include "platform/speedtree/speed_wind.h"

#include "platform/win32/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Parses wind text into settings, then turns a time into swinging bend matrices and leaf angles.
// Load passes a file's bytes to LoadText, which fills a local record line by line through ReadLine
// and, once every line has passed, stores it and lets Resize size the arrays. Advance writes into
// those arrays, and the getters hand out pointers into them. The bend angle below is one global
// for all winds, so it holds the value of whichever wind advanced last.
float gTreeWindBendAngle = 0.0f;

namespace
{
constexpr float TWO_PI = 6.28318531f;
constexpr float DEGREES_TO_RADIANS = 0.0174532925f;

// Each row sets either value or count and leaves the other null; ReadLine takes a non-null count
// to mean that the number must be whole. Both bounds are inclusive.
struct TWindKey
{
    const char* key;
    float TSpeedWindSettings::*value;
    int TSpeedWindSettings::*count;
    float minimum;
    float maximum;
};

// clang-format off
const TWindKey KEYS[] = {
    {"NUM_WIND_MATRICES", nullptr, &TSpeedWindSettings::numMatrices, 1, SPEEDWIND_MAX_MATRICES},
    {"NUM_LEAF_ANGLES", nullptr, &TSpeedWindSettings::numLeafAngles, 1, SPEEDWIND_MAX_LEAF_ANGLES},
    {"MAX_BEND", &TSpeedWindSettings::maxBend, nullptr, 0, 90},
    {"OSCILLATION", &TSpeedWindSettings::oscillation, nullptr, 0, 45},
    {"FREQUENCY", &TSpeedWindSettings::frequency, nullptr, 0, 20},
    {"GUST_STRENGTH", &TSpeedWindSettings::gustStrength, nullptr, 0, 1},
    {"GUST_FREQUENCY", &TSpeedWindSettings::gustFrequency, nullptr, 0, 20},
    {"LEAF_ROCK_ANGLE", &TSpeedWindSettings::leafRockAngle, nullptr, 0, 90},
    {"LEAF_ROCK_FREQUENCY", &TSpeedWindSettings::leafRockFrequency, nullptr, 0, 20},
    {"LEAF_RUSTLE_ANGLE", &TSpeedWindSettings::leafRustleAngle, nullptr, 0, 90},
    {"LEAF_RUSTLE_FREQUENCY", &TSpeedWindSettings::leafRustleFrequency, nullptr, 0, 40},
};
// clang-format on

bool ReadLine(const std::string& line, TSpeedWindSettings* settings, std::string* reason)
{
    char key[32] = {};
    char value[32] = {};
    char extra[2] = {};
    // The widths leave a byte for the terminator in each buffer. The third field exists only to
    // catch trailing text: "MAX_BEND 12 x" gives 3 and is refused.
    const int fields = sscanf(line.c_str(), " %31s %31s %1s", key, value, extra);
    // A blank line gives EOF, which is negative. The first character is tested before the field
    // count, so a remark of many words passes, while a remark after a value does not.
    if (fields <= 0 || key[0] == '#' || key[0] == ';' || key[0] == '[')
    {
        return true;
    }
    if (fields != 2)
    {
        *reason = "expected a key and one value";
        return false;
    }
    for (const TWindKey& entry : KEYS)
    {
        if (strcmp(entry.key, key) != 0)
        {
            continue;
        }
        char* end = nullptr;
        const double number = strtod(value, &end);
        const bool whole = entry.count != nullptr;
        // The end pointer catches both "abc" and "12deg". The finite test is needed because a NaN
        // would pass both range comparisons. A count accepts "4.0" but not "4.5".
        if (end == value || *end != '\0' || !std::isfinite(number) || number < entry.minimum ||
            number > entry.maximum || (whole && number != std::floor(number)))
        {
            *reason = std::string(key) + " out of range";
            return false;
        }
        if (whole)
        {
            settings->*entry.count = static_cast<int>(number);
        }
        else
        {
            settings->*entry.value = static_cast<float>(number);
        }
        // A key given twice is no error: the later line overwrites the earlier one.
        return true;
    }
    *reason = std::string("unknown key ") + key;
    return false;
}

// The row-vector matrix that turns about the unit axis by the angle (radians).
void RotationMatrix(const float* axis, float angle, float* m)
{
    // The axis must have unit length, or the result also scales. With the axis (0, 0, 1) and 90
    // degrees, c is 0 and s is 1, so the first row is (0, 1, 0): x turns to y.
    const float c = cosf(angle);
    const float s = sinf(angle);
    const float t = 1.0f - c;
    const float x = axis[0];
    const float y = axis[1];
    const float z = axis[2];
    const float rows[16] = {t * x * x + c,
                            t * x * y + s * z,
                            t * x * z - s * y,
                            0,
                            t * x * y - s * z,
                            t * y * y + c,
                            t * y * z + s * x,
                            0,
                            t * x * z + s * y,
                            t * y * z - s * x,
                            t * z * z + c,
                            0,
                            0,
                            0,
                            0,
                            1};
    memcpy(m, rows, sizeof(rows));
}
} // namespace

bool CSpeedWind::LoadText(const char* text, size_t length, std::string* error)
{
    if (length > SPEEDWIND_MAX_FILE_BYTES)
    {
        *error = "the wind file is larger than 16 KiB";
        return false;
    }
    // Work goes into a local copy so that a refused line leaves the present wind intact. The
    // counts start at 1 here, not at the record's 0, so a text that names neither still yields one
    // matrix and one leaf angle.
    TSpeedWindSettings settings;
    settings.numMatrices = 1;
    settings.numLeafAngles = 1;
    size_t at = 0;
    int lineNumber = 0;
    while (at < length)
    {
        size_t end = at;
        while (end < length && text[end] != '\n')
        {
            ++end;
        }
        const std::string line(text + at, end - at);
        // On a last line without a newline this lands one past length, which still ends the loop.
        at = end + 1;
        ++lineNumber;
        std::string reason;
        // The length is tested first, so ReadLine is skipped for a long line and the empty reason
        // then reads as "too long".
        if (line.size() > 255 || !ReadLine(line, &settings, &reason))
        {
            *error = "line " + std::to_string(lineNumber) + ": " +
                     (reason.empty() ? std::string("too long") : reason);
            return false;
        }
    }
    mSettings = settings;
    Resize();
    return true;
}

bool CSpeedWind::Load(const char* path)
{
    FILE* file = WinFileOpen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    // The spare byte lets an oversized file show itself: fread can then return more than the
    // limit, and LoadText refuses it instead of parsing a cut-off text.
    std::vector<char> text(SPEEDWIND_MAX_FILE_BYTES + 1);
    const size_t length = fread(text.data(), 1, text.size(), file);
    fclose(file);
    std::string error;
    return LoadText(text.data(), length, &error);
}

void CSpeedWind::Resize()
{
    // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal, so the matrices are identity until an
    // Advance updates them. Reassigning may move the storage, so pointers taken from the getters
    // before a load must be fetched again.
    mMatrices.assign(static_cast<size_t>(mSettings.numMatrices) * 16, 0.0f);
    for (int i = 0; i < mSettings.numMatrices; ++i)
    {
        for (int d = 0; d < 4; ++d)
        {
            mMatrices[i * 16 + d * 5] = 1.0f;
        }
    }
    mRocking.assign(mSettings.numLeafAngles, 0.0f);
    mRustling.assign(mSettings.numLeafAngles, 0.0f);
}

void CSpeedWind::SetStrength(float strength)
{
    // The current strength follows at once, so GetStrength is right before the next Advance puts
    // the gust back on.
    mStrength = std::clamp(strength, 0.0f, 1.0f);
    mCurrentStrength = mStrength;
}

void CSpeedWind::SetDirection(const float* direction)
{
    const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1] +
                               direction[2] * direction[2]);
    // A zero vector has no direction and keeps the previous one.
    if (length > 0.0f)
    {
        for (int i = 0; i < 3; ++i)
        {
            mDirection[i] = direction[i] / length;
        }
    }
}

void CSpeedWind::GetDirection(float* direction) const
{
    memcpy(direction, mDirection, sizeof(mDirection));
}

void CSpeedWind::Advance(float time, bool updateMatrices, bool updateLeafMatrices,
                         const float* cameraDirection)
{
    (void)updateLeafMatrices;
    (void)cameraDirection;
    const TSpeedWindSettings& s = mSettings;
    const float gust = sinf(TWO_PI * s.gustFrequency * time) * s.gustStrength;
    // With strength 0.8 and a gust share of 0.25 the result runs from 0.6 to 1.0; stronger winds
    // are cut off at 1.
    mCurrentStrength = std::clamp(mStrength * (1.0f + gust), 0.0f, 1.0f);
    // The bend turns the up axis toward the wind: about up x direction.
    float axis[3] = {mDirection[2], 0.0f, -mDirection[0]};
    const float axisLength = sqrtf(axis[0] * axis[0] + axis[2] * axis[2]);
    if (axisLength > 0.0f)
    {
        axis[0] /= axisLength;
        axis[2] /= axisLength;
    }
    else
    {
        // A purely vertical wind leaves no horizontal axis; x stands in to keep the axis at unit
        // length.
        axis[0] = 1.0f;
    }
    const float bend = mCurrentStrength * s.maxBend;
    // The added 0.2 keeps trees swaying in still air. With the default settings at full strength
    // the bend is 12 and the swing 3.6, so the angle runs from 8.4 to 15.6 degrees, past maxBend.
    const float swing = s.oscillation * (mCurrentStrength + 0.2f);
    for (int i = 0; i < s.numMatrices; ++i)
    {
        // A higher rate and a shifted phase per matrix keep the trees out of step: at a frequency
        // of 0.5, matrix 2 swings 0.67 times a second.
        const float frequency = s.frequency * (1.0f + 0.17f * i);
        const float degrees = bend + swing * sinf(TWO_PI * frequency * time + 1.3f * i);
        // Set even when the matrices are not updated; those then keep their last values.
        if (i == 0)
        {
            gTreeWindBendAngle = degrees;
        }
        if (updateMatrices)
        {
            RotationMatrix(axis, degrees * DEGREES_TO_RADIANS, &mMatrices[i * 16]);
        }
    }
    for (int i = 0; i < s.numLeafAngles; ++i)
    {
        // Rocking entries share one rate and differ in phase alone, while rustling entries also
        // differ in rate.
        mRocking[i] = s.leafRockAngle * (mCurrentStrength + 0.3f) *
                      sinf(TWO_PI * s.leafRockFrequency * time + 0.9f * i);
        mRustling[i] = s.leafRustleAngle * (mCurrentStrength + 0.2f) *
                       sinf(TWO_PI * s.leafRustleFrequency * (1.0f + 0.1f * i) * time + 2.1f * i);
    }
}

const float* CSpeedWind::GetWindMatrix(int i) const
{
    return i >= 0 && i < mSettings.numMatrices ? &mMatrices[i * 16] : nullptr;
}
