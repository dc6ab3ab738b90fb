// Microsoft C library extensions over glibc.
#include "platform/win32/crt.h"

#include <malloc.h>

namespace
{
// Gives case-blind comparison, bounded formatting and heap-block sizes, with _stricmp and
// _snprintf forwarding to their counted and va_list forms. Letters are folded here by ASCII range
// alone, so bytes above 127 compare by unsigned value.
int LowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
} // namespace

int _stricmp(const char* a, const char* b)
{
    return _strnicmp(a, b, static_cast<size_t>(-1));
}

int _strnicmp(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        int ca = LowerAscii(static_cast<unsigned char>(a[i]));
        int cb = LowerAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0)
        {
            return ca - cb;
        }
    }
    return 0;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    if (count == 0)
    {
        return -1;
    }
    int length = vsnprintf(buffer, count, format, args);
    // vsnprintf returns the length the full text needs, so a length equal to count already lost a
    // character to the 0 byte: "abcd" with count 4 gives -1.
    if (length < 0 || static_cast<size_t>(length) >= count)
    {
        return -1;
    }
    return length;
}

int _snprintf(char* buffer, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return length;
}

size_t _msize(void* block)
{
    return malloc_usable_size(block);
}
