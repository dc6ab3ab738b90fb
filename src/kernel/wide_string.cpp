// The wide string and its conversions.
#include "kernel/wide_string.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Keeps UTF-16 text in heap buffers that the string object owns, and converts it to and from
// narrow text. Setting, assigning, growing, shrinking and formatting replace the buffer with a
// fresh zero-filled one, so the terminator is often already in place and only the text is copied.
// Formatting runs in two stages: the format is parsed one conversion at a time into a temporary
// string, then that result is copied into a new buffer. A string may also hold no buffer, with a
// null mText and length 0, so code here tests for null before reading mText.
char16_t* AllocateZeroed(u32 characters)
{
    return static_cast<char16_t*>(calloc(characters, sizeof(char16_t)));
}

// Widens byte by byte. The step through unsigned char matters where char is signed: byte 0xE9
// becomes 0x00E9, where direct conversion would give 0xFFE9.
void AppendNarrow(std::u16string* out, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        out->push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    }
}

void AppendPadded(std::u16string* out, const std::u16string& piece, int width, bool left)
{
    // The test for a positive width comes first because -1, the mark for no width, would turn into
    // a huge size_t. Width 5 with a three-character piece gives 2 blanks; a piece longer than the
    // width is not cut.
    size_t pad = width > 0 && static_cast<size_t>(width) > piece.size()
                     ? static_cast<size_t>(width) - piece.size()
                     : 0;
    if (!left)
    {
        out->append(pad, u' ');
    }
    out->append(piece);
    if (left)
    {
        out->append(pad, u' ');
    }
}

// One conversion of a wide format; the cursor stands on the conversion letter.
struct TFormatSpec
{
    std::string mFlags;
    int mWidth = -1;
    int mPrecision = -1;
    char mLength = 0; // 'h', 'l', 'L' (long long or I64)
    char mConversion = 0;
};

// Reads flags, width, precision, length and letter in that fixed order. The argument list comes by
// pointer so that values taken for "*" are also consumed for the caller, which fetches the
// converted value next.
const char16_t* ParseSpec(const char16_t* cursor, va_list* args, TFormatSpec* spec)
{
    // A leading 0 is taken here as a flag, so "%05d" gives flag "0" and width 5.
    while (*cursor == u'-' || *cursor == u'+' || *cursor == u' ' || *cursor == u'#' ||
           *cursor == u'0')
    {
        spec->mFlags += static_cast<char>(*cursor++);
    }
    if (*cursor == u'*')
    {
        spec->mWidth = va_arg(*args, int);
        ++cursor;
    }
    else
    {
        for (spec->mWidth = -1; *cursor >= u'0' && *cursor <= u'9'; ++cursor)
        {
            // The first digit replaces the -1 mark by 0 before adding, so "12" goes from -1 to 1
            // to 12. Without digits the width stays -1.
            spec->mWidth = (spec->mWidth < 0 ? 0 : spec->mWidth * 10) + (*cursor - u'0');
        }
    }
    if (*cursor == u'.')
    {
        ++cursor;
        // A point with no digits means precision 0, so "%.s" prints no text.
        spec->mPrecision = 0;
        if (*cursor == u'*')
        {
            spec->mPrecision = va_arg(*args, int);
            ++cursor;
        }
        for (; *cursor >= u'0' && *cursor <= u'9'; ++cursor)
        {
            spec->mPrecision = spec->mPrecision * 10 + (*cursor - u'0');
        }
    }
    if (cursor[0] == u'I' && cursor[1] == u'6' && cursor[2] == u'4')
    {
        spec->mLength = 'L';
        cursor += 3;
    }
    else if (cursor[0] == u'l' && cursor[1] == u'l')
    {
        spec->mLength = 'L';
        cursor += 2;
    }
    else if (*cursor == u'h' || *cursor == u'l')
    {
        spec->mLength = static_cast<char>(*cursor++);
    }
    spec->mConversion = static_cast<char>(*cursor);
    return cursor;
}

// Rebuilds the conversion as a narrow format for snprintf, with any "*" already replaced by its
// number. The length prefix comes from the caller because it must match the argument type passed
// along; a negative width or precision is left out.
std::string NarrowSpec(const TFormatSpec& spec, const char* length)
{
    std::string text = "%" + spec.mFlags;
    if (spec.mWidth >= 0)
    {
        text += std::to_string(spec.mWidth);
    }
    if (spec.mPrecision >= 0)
    {
        text += "." + std::to_string(spec.mPrecision);
    }
    return text + length + spec.mConversion;
}

void FormatNumber(std::u16string* out, const TFormatSpec& spec, va_list* args)
{
    // snprintf cuts a longer result at 511 characters. The largest double under plain "%f" needs
    // 316, so only a big width or precision reaches the limit.
    char piece[512];
    const char conversion = spec.mConversion;
    if (conversion == 'f' || conversion == 'F' || conversion == 'e' || conversion == 'E' ||
        conversion == 'g' || conversion == 'G')
    {
        snprintf(piece, sizeof(piece), NarrowSpec(spec, "").c_str(), va_arg(*args, double));
    }
    else if (conversion == 'p')
    {
        snprintf(piece, sizeof(piece), "%p", va_arg(*args, void*));
    }
    else if (spec.mLength == 'L')
    {
        snprintf(piece, sizeof(piece), NarrowSpec(spec, "ll").c_str(), va_arg(*args, long long));
    }
    else
    {
        // A short is promoted to int when passed through "...", so it is fetched as int and the
        // "h" makes snprintf narrow it again.
        const char* length = spec.mLength == 'h' ? "h" : "";
        snprintf(piece, sizeof(piece), NarrowSpec(spec, length).c_str(), va_arg(*args, int));
    }
    AppendNarrow(out, piece, strlen(piece));
}

// Builds the piece first and pads it afterwards, so precision limits the text and width counts
// what remains: "%5.2s" with "abc" gives three blanks and "ab". Both kinds of text must be
// terminated even with a precision, as their full length is measured before the cut.
void FormatText(std::u16string* out, const TFormatSpec& spec, va_list* args)
{
    bool left = spec.mFlags.find('-') != std::string::npos;
    std::u16string piece;
    bool narrow = spec.mConversion == 'S' || spec.mLength == 'h';
    if (spec.mConversion == 'c' || spec.mConversion == 'C')
    {
        piece.push_back(static_cast<char16_t>(va_arg(*args, int)));
    }
    else if (narrow)
    {
        const char* text = va_arg(*args, const char*);
        text = text != nullptr ? text : "(null)";
        size_t length = strlen(text);
        if (spec.mPrecision >= 0 && static_cast<size_t>(spec.mPrecision) < length)
        {
            length = static_cast<size_t>(spec.mPrecision);
        }
        AppendNarrow(&piece, text, length);
    }
    else
    {
        const char16_t* text = va_arg(*args, const char16_t*);
        text = text != nullptr ? text : u"(null)";
        piece = text;
        if (spec.mPrecision >= 0 && static_cast<size_t>(spec.mPrecision) < piece.size())
        {
            piece.resize(static_cast<size_t>(spec.mPrecision));
        }
    }
    AppendPadded(out, piece, spec.mWidth, left);
}

std::u16string FormatWide(const char16_t* format, va_list args)
{
    std::u16string out;
    va_list cursorArgs;
    // Works on a copy so the caller's list is not advanced. The copy is also a true local va_list
    // whose address can be passed on; a va_list parameter may have decayed to a pointer on
    // platforms where the type is an array.
    va_copy(cursorArgs, args);
    for (const char16_t* cursor = format; *cursor != 0; ++cursor)
    {
        if (*cursor != u'%')
        {
            out.push_back(*cursor);
            continue;
        }
        if (cursor[1] == u'%')
        {
            out.push_back(u'%');
            ++cursor;
            continue;
        }
        TFormatSpec spec;
        // The cursor comes back on the conversion letter, and the loop's own increment steps past
        // it.
        cursor = ParseSpec(cursor + 1, &cursorArgs, &spec);
        // A format that ends inside a conversion leaves the cursor on the terminator. Stopping
        // here keeps the loop from stepping beyond it, and keeps 0 away from strchr, which would
        // match it as the end of its set.
        if (spec.mConversion == 0)
        {
            break;
        }
        if (strchr("cCsS", spec.mConversion) != nullptr)
        {
            FormatText(&out, spec, &cursorArgs);
        }
        else if (strchr("diouxXfFeEgGp", spec.mConversion) != nullptr)
        {
            FormatNumber(&out, spec, &cursorArgs);
        }
    }
    va_end(cursorArgs);
    return out;
}

// Writes one code point as UTF-8 when it fits in the room left; false when it does not.
bool PutUtf8(u32 point, char* out, size_t* used, size_t room)
{
    char bytes[4];
    size_t count;
    if (point < 0x80)
    {
        bytes[0] = static_cast<char>(point);
        count = 1;
    }
    else if (point < 0x800)
    {
        bytes[0] = static_cast<char>(0xC0 | (point >> 6));
        bytes[1] = static_cast<char>(0x80 | (point & 0x3F));
        count = 2;
    }
    else if (point < 0x10000)
    {
        bytes[0] = static_cast<char>(0xE0 | (point >> 12));
        bytes[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (point & 0x3F));
        count = 3;
    }
    else
    {
        bytes[0] = static_cast<char>(0xF0 | (point >> 18));
        bytes[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (point & 0x3F));
        count = 4;
    }
    // The sequence is built aside and copied only if it fits whole, so a full buffer does not end
    // in half a character. U+20AC, for example, needs room for the three bytes E2 82 AC.
    if (*used + count > room)
    {
        return false;
    }
    memcpy(out + *used, bytes, count);
    *used += count;
    return true;
}
} // namespace

CWideString::CWideString() : mText(AllocateZeroed(1)), mCapacity(1), mLength(0) {}

// The pointer must start as null because SetChars frees the old buffer first. A null source still
// yields a one-character buffer here, whereas SetChars with null leaves none.
CWideString::CWideString(const char* narrow) : mText(nullptr), mCapacity(0), mLength(0)
{
    if (narrow == nullptr)
    {
        mText = AllocateZeroed(1);
        mCapacity = 1;
        return;
    }
    SetChars(narrow);
}

CWideString::CWideString(const CWideString& other) : mText(nullptr), mCapacity(0), mLength(0)
{
    Assign(other);
}

CWideString& CWideString::operator=(const CWideString& other)
{
    Assign(other);
    return *this;
}

CWideString::~CWideString()
{
    free(mText);
}

void CWideString::Clear()
{
    free(mText);
    mText = nullptr;
    mCapacity = 0;
    mLength = 0;
}

// The old buffer is freed before the copy, so text must not point into this string. Null leaves
// the string without a buffer.
void CWideString::Set(const char16_t* text)
{
    Clear();
    if (text == nullptr)
    {
        return;
    }
    mLength = WideLength(text);
    mCapacity = mLength + 1;
    mText = AllocateZeroed(mCapacity);
    memcpy(mText, text, mLength * sizeof(char16_t));
}

void CWideString::SetChars(const char* narrow)
{
    Clear();
    if (narrow == nullptr)
    {
        return;
    }
    mLength = static_cast<u32>(strlen(narrow));
    mCapacity = mLength + 1;
    mText = AllocateZeroed(mCapacity);
    for (u32 i = 0; i < mLength; ++i)
    {
        mText[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[i]));
    }
}

void CWideString::Assign(const CWideString& other)
{
    // Without this test, assigning a string to itself would free the text it is about to copy.
    if (&other == this)
    {
        return;
    }
    Clear();
    mCapacity = other.mCapacity;
    mLength = other.mLength;
    // An empty source is not given a buffer; mText stays null, which GetText and IsEmpty accept.
    if (mCapacity != 0 && mLength != 0 && other.mText != nullptr)
    {
        mText = AllocateZeroed(mCapacity);
        memcpy(mText, other.mText, mLength * sizeof(char16_t));
    }
}

// Adds count to the capacity, not up to a total, and leaves mLength alone. The zero filling keeps
// the text terminated after the copy.
void CWideString::Grow(u32 count)
{
    mCapacity += count;
    char16_t* fresh = AllocateZeroed(mCapacity);
    if (mText != nullptr)
    {
        memcpy(fresh, mText, mLength * sizeof(char16_t));
        free(mText);
    }
    mText = fresh;
}

void CWideString::Append(const char16_t* text)
{
    if (text == nullptr)
    {
        return;
    }
    u32 count = WideLength(text);
    if (count == 0)
    {
        return;
    }
    if (mCapacity == 0)
    {
        // Reserves the terminator's place, which Grow does not add: appending "abc" to a cleared
        // string gives capacity 1 + 3 = 4.
        mCapacity = 1;
    }
    // The source may lie inside this string's own buffer, which Grow replaces.
    std::u16string copy(text, count);
    Grow(count);
    memcpy(mText + mLength, copy.c_str(), (count + 1) * sizeof(char16_t));
    mLength += count;
}

void CWideString::AppendString(const CWideString& other)
{
    Append(other.mText);
}

void CWideString::Erase(u32 start, u32 count)
{
    if (mText == nullptr || start > mLength)
    {
        return;
    }
    // Comparing with the remaining length avoids computing start + count, which could overflow for
    // a huge count.
    count = std::min(count, mLength - start);
    // The ranges may overlap, hence memmove. Erasing 2 from index 1 of "abcdef" moves 3 characters
    // down and leaves "adef".
    memmove(mText + start, mText + start + count, (mLength - start - count) * sizeof(char16_t));
    mLength -= count;
    mText[mLength] = 0;
    ShrinkToFit();
}

void CWideString::ShrinkToFit()
{
    char16_t* fresh = AllocateZeroed(mLength + 1);
    if (mText != nullptr)
    {
        memcpy(fresh, mText, mLength * sizeof(char16_t));
        free(mText);
    }
    mText = fresh;
    mCapacity = mLength + 1;
}

void CWideString::Format(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CWideString::FormatV(const char16_t* format, va_list args)
{
    // The result is complete before the old buffer is freed, so the format and its arguments may
    // refer to this string's own text.
    std::u16string text = FormatWide(format, args);
    u32 length = static_cast<u32>(text.size());
    char16_t* fresh = AllocateZeroed(length + 1);
    memcpy(fresh, text.data(), length * sizeof(char16_t));
    free(mText);
    mText = fresh;
    mCapacity = length + 1;
    mLength = length;
}

u32 WideLength(const char16_t* text)
{
    u32 length = 0;
    while (text[length] != 0)
    {
        ++length;
    }
    return length;
}

int WideCompare(const char16_t* a, const char16_t* b)
{
    // Testing only a for the end is enough: if b ends first, the characters differ and the loop
    // stops.
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int WideStringCompare(const CWideString& a, const CWideString& b)
{
    bool aEmpty = a.IsEmpty();
    bool bEmpty = b.IsEmpty();
    // Handled apart because WideCompare would sort an empty text first and cannot read a null
    // mText.
    if (aEmpty || bEmpty)
    {
        return aEmpty == bEmpty ? 0 : (aEmpty ? 1 : -1);
    }
    return WideCompare(a.mText, b.mText);
}

char* WideToNarrow(char* buffer, int n, const CWideString& source)
{
    if (n <= 0)
    {
        return nullptr;
    }
    u32 count = source.mText != nullptr ? source.mLength : 0;
    if (count > static_cast<u32>(n - 1))
    {
        count = static_cast<u32>(n - 1);
    }
    for (u32 i = 0; i < count; ++i)
    {
        char16_t c = source.mText[i];
        // Codes up to 0xFF keep their value as one byte, the reverse of SetChars.
        buffer[i] = c > 0xFF ? ' ' : static_cast<char>(c);
    }
    buffer[count] = 0;
    return buffer;
}

char* WideToMultiByte(const char16_t* source, char* buffer)
{
    const size_t room = WIDE_TO_MULTIBYTE_BUFFER - 1;
    size_t used = 0;
    for (const char16_t* cursor = source; *cursor != 0; ++cursor)
    {
        u32 point = *cursor;
        if (point >= 0xD800 && point < 0xDC00 && cursor[1] >= 0xDC00 && cursor[1] < 0xE000)
        {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra increment skips the second half.
            point = 0x10000 + ((point - 0xD800) << 10) + (cursor[1] - 0xDC00);
            ++cursor;
        }
        else if (point >= 0xD800 && point < 0xE000)
        {
            point = '?';
        }
        // Stops at the first character that does not fit, so no shorter one further on slips in
        // after a gap.
        if (!PutUtf8(point, buffer, &used, room))
        {
            break;
        }
    }
    buffer[used] = 0;
    return buffer;
}
