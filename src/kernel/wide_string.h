// CWideString: the text of everything the player sees, in UTF-16 code units, in an owned heap
// buffer sized exactly to its text (no spare room, no doubling). Beside it, the conversions
// between wide and narrow text that the data readers and the save screens use.
#pragma once

#include "kernel/types.h"

#include <cstdarg>
#include <cstddef>

// The size of the buffer WideToMultiByte writes into.
constexpr size_t WIDE_TO_MULTIBYTE_BUFFER = 1024;

class CWideString
{
public:
    char16_t* mText;
    u32 mCapacity; // characters in the buffer, terminator included; 0 without a buffer
    u32 mLength;   // characters before the terminator

    CWideString();
    explicit CWideString(const char* narrow);
    CWideString(const CWideString& other);
    CWideString& operator=(const CWideString& other);
    ~CWideString();

    void Clear();
    void Set(const char16_t* text);
    void SetChars(const char* narrow);
    void Assign(const CWideString& other);
    void Grow(u32 count);
    void Append(const char16_t* text);
    void AppendString(const CWideString& other);
    // Removes count characters from start (cut to the end of the text; nothing when start is
    // past it) and shrinks the buffer to fit.
    void Erase(u32 start, u32 count);
    // Reallocates the buffer to exactly the text and its terminator.
    void ShrinkToFit();
    // Formats with the wide printf rules: %s takes a wide string, %S and %hs a narrow one.
    void Format(const char16_t* format, ...);
    void FormatV(const char16_t* format, va_list args);

    // The text, or an empty text when there is no buffer.
    const char16_t* GetText() const { return mText != nullptr ? mText : u""; }
    bool IsEmpty() const { return mText == nullptr || mText[0] == 0; }
};

// The length of a wide C string (wcslen).
u32 WideLength(const char16_t* text);
// Code-unit order of two wide C strings (wcscmp).
int WideCompare(const char16_t* a, const char16_t* b);

// Empty strings sort after all others; otherwise code-unit order.
int WideStringCompare(const CWideString& a, const CWideString& b);

// Up to n - 1 characters, each above 0xFF becoming a blank; null when n is 0 or less.
char* WideToNarrow(char* buffer, int n, const CWideString& source);

// The whole wide text in the system's multi-byte encoding (UTF-8 here) into a buffer of
// WIDE_TO_MULTIBYTE_BUFFER bytes; a text that does not fit is cut at a character boundary, and
// characters that cannot be encoded (lone surrogates) become "?".
char* WideToMultiByte(const char16_t* source, char* buffer);
