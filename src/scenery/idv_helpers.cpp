// The tree layer's reports, allocation and arithmetic.
#include "scenery/idv_helpers.h"

#include "kernel/report.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
std::string FormatList(const char* format, va_list arguments)
{
    char buffer[IDV_FORMAT_BUFFER];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    return buffer;
}
} // namespace

std::string IdvFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatList(format, arguments);
    va_end(arguments);
    return text;
}

void IdvError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatList(format, arguments);
    va_end(arguments);
    DebugPrint("SpeedTree ERROR: %s\n", text.c_str());
}

void IdvWarning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatList(format, arguments);
    va_end(arguments);
    fprintf(stderr, "SpeedTree WARNING: %s\n", text.c_str());
}

void IdvInternalError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatList(format, arguments);
    va_end(arguments);
    fprintf(stderr, "SpeedTree INTERNAL ERROR: %s\n", text.c_str());
}

const char* IdvResultName(HRESULT result)
{
    struct TName
    {
        HRESULT result;
        const char* name;
    };
    static const TName NAMES[] = {
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
        {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
        {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
        {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL"},
    };
    for (const TName& entry : NAMES)
    {
        if (entry.result == result)
        {
            return entry.name;
        }
    }
    return "Unknown";
}

void IdvVerify(HRESULT result)
{
    if (result < 0)
    {
        fprintf(stderr, "DirectX 9.0 call failed in file %s, line %d\n", IDV_DIRECTX9_HEADER,
                IDV_VERIFY_LINE);
        fprintf(stderr, "DirectX 9.0 error code: [%s]\n", IdvResultName(result));
    }
}

std::string StripFolder(const std::string& path, const char* separators)
{
    const size_t last = path.find_last_of(separators);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

void* TreeAlloc(size_t size)
{
    return SpeedTreeAlloc(size);
}
void TreeFree(void* block, size_t size)
{
    SpeedTreeFree(block, size);
}

void FillDwords(u32* destination, u32 value, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        destination[i] = value;
    }
}

CIdvVec3 IdvAdd(const CIdvVec3& a, const CIdvVec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
CIdvVec3 IdvSubtract(const CIdvVec3& a, const CIdvVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
CIdvVec3 IdvScale(const CIdvVec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

void CIdvMatrix::LoadIdentity()
{
    memset(m, 0, sizeof(m));
    for (int i = 0; i < 4; ++i)
    {
        m[i][i] = 1.0f;
    }
}

void CIdvMatrix::Translate(float x, float y, float z)
{
    CIdvMatrix t;
    t.LoadIdentity();
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    *this = Multiply(t, *this);
}

void CIdvMatrix::Rotate(float degrees, char axis)
{
    const float radians = degrees * 0.017453292f;
    const float c = cosf(radians);
    const float s = sinf(radians);
    CIdvMatrix r;
    r.LoadIdentity();
    switch (axis)
    {
    case 'x':
    case 'X':
        r.m[1][1] = c;
        r.m[1][2] = s;
        r.m[2][1] = -s;
        r.m[2][2] = c;
        break;
    case 'y':
    case 'Y':
        r.m[0][0] = c;
        r.m[0][2] = -s;
        r.m[2][0] = s;
        r.m[2][2] = c;
        break;
    case 'z':
    case 'Z':
        r.m[0][0] = c;
        r.m[0][1] = s;
        r.m[1][0] = -s;
        r.m[1][1] = c;
        break;
    default:
        return;
    }
    *this = Multiply(r, *this);
}

CIdvMatrix CIdvMatrix::Multiply(const CIdvMatrix& a, const CIdvMatrix& b)
{
    CIdvMatrix product;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                sum += a.m[i][k] * b.m[k][j];
            }
            product.m[i][j] = sum;
        }
    }
    return product;
}

CIdvMatrix CIdvMatrix::Transpose() const
{
    CIdvMatrix t;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            t.m[i][j] = m[j][i];
        }
    }
    return t;
}

void IdvSetEmptyBox(float* box)
{
    box[0] = box[1] = box[2] = FLT_MAX;
    box[3] = box[4] = box[5] = -FLT_MAX;
}

bool IdvIsBoxUnset(const float* box)
{
    return box[0] == FLT_MAX && box[1] == FLT_MAX && box[2] == FLT_MAX && box[3] == -FLT_MAX &&
           box[4] == -FLT_MAX && box[5] == -FLT_MAX;
}

float IdvApproxSqrt(float squared)
{
    s32 bits = 0;
    memcpy(&bits, &squared, sizeof(bits));
    bits = (bits >> 1) + 0x1FC00000;
    float root = 0.0f;
    memcpy(&root, &bits, sizeof(root));
    return root;
}
