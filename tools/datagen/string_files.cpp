// Converts the localised string files from their UTF-8 sources (LF line ends) to the form the
// string store reads: UTF-16 little-endian with the byte-order mark and CR LF line ends.
#include "datagen.h"

#include <cctype>

namespace
{
// Decodes one UTF-8 sequence at text[*at]; false on a malformed or overlong sequence.
bool DecodeUtf8(const std::string& text, size_t* at, char32_t* code)
{
    unsigned char lead = static_cast<unsigned char>(text[*at]);
    // The lead byte's high bits give the number of bytes that follow; a stray continuation byte,
    // or 0xF8 and above, gives -1.
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    // *at + extra is the sequence's last byte, so a sequence cut off by the end of the text is
    // refused before any read past it.
    if (extra < 0 || *at + extra >= text.size())
    {
        return false;
    }
    static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    // The mask shrinks with the length: 0x1F, 0x0F, 0x07. Bytes E2 82 AC give 0x2, then 0x82, then
    // 0x20AC.
    char32_t value = extra == 0 ? lead : (lead & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i)
    {
        unsigned char next = static_cast<unsigned char>(text[*at + i]);
        if ((next >> 6) != 0x2)
        {
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below 0x80), values past the end of Unicode and
    // surrogate codes. *at has not moved yet, so the caller can report where the bad sequence
    // starts.
    if (value < minimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    {
        return false;
    }
    *at += extra + 1;
    *code = value;
    return true;
}

void AppendUnit(std::string* out, char32_t unit)
{
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>((unit >> 8) & 0xFF));
}

void AppendCode(std::string* out, char32_t code)
{
    // Codes above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
    // D83D then DE00.
    if (code >= 0x10000)
    {
        code -= 0x10000;
        AppendUnit(out, 0xD800 + (code >> 10));
        AppendUnit(out, 0xDC00 + (code & 0x3FF));
        return;
    }
    AppendUnit(out, code);
}

bool ConvertToUtf16(const std::string& source, std::string* out, size_t* badByte)
{
    // A mark in the source is skipped because the next line writes one; without this the output
    // would start with two.
    size_t at = source.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    AppendUnit(out, 0xFEFF);
    char32_t previous = 0;
    while (at < source.size())
    {
        char32_t code = 0;
        if (!DecodeUtf8(source, &at, &code))
        {
            *badByte = at;
            return false;
        }
        // Only a bare LF gains a CR, so a source that already has CR LF is not doubled.
        if (code == '\n' && previous != '\r')
        {
            AppendUnit(out, '\r');
        }
        AppendCode(out, code);
        previous = code;
    }
    return true;
}
} // namespace

bool IsStringFileName(const std::filesystem::path& path)
{
    std::string name = path.filename().string();
    for (char& c : name)
    {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    // Nine is "text", one digit and ".txt", so the digit loop below has at least one character to
    // test.
    if (name.size() < 9 || name.compare(0, 4, "text") != 0 ||
        name.compare(name.size() - 4, 4, ".txt") != 0)
    {
        return false;
    }
    for (size_t i = 4; i < name.size() - 4; ++i)
    {
        if (!isdigit(static_cast<unsigned char>(name[i])))
        {
            return false;
        }
    }
    return true;
}

bool ConvertStringFiles(const TDataGenContext& context)
{
    return ForEachSourceFile(context,
                             [&context](const std::filesystem::path& relative)
                             {
                                 if (!IsStringFileName(relative))
                                 {
                                     // Other files are passed over as a success, so they do not
                                     // count as a failed conversion.
                                     return true;
                                 }
                                 std::string source;
                                 std::string converted;
                                 size_t badByte = 0;
                                 if (!ReadSourceFile(context.mSource / relative, &source))
                                 {
                                     return DataGenError("cannot read " + relative.string());
                                 }
                                 if (!ConvertToUtf16(source, &converted, &badByte))
                                 {
                                     return DataGenError(relative.string() +
                                                         ": invalid UTF-8 at byte " +
                                                         std::to_string(badByte));
                                 }
                                 // Reached only after the whole source has decoded, so a malformed
                                 // file is not written out in part.
                                 return WriteOutputFile(context.mOutput / relative, converted);
                             });
}
