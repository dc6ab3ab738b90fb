// Reading chunked text files: two passes over the file's text, the first counting the data
// lines so that all their records fit in one block, the second filling it chunk by chunk.
#include "kernel/parser_file.h"

#include "kernel/file_buffer.h"
#include "kernel/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
// Turns text made of [name] headers and tag-value lines into chunks whose records lie in one
// shared block. The constructor loads the file and runs ReadText twice; ReadText takes lines from
// ParserReadLine and hands them to AddChunk or AddLine, and lines before the first header go to
// the global chunk. The getters look values up through FindTag, which marks a record used, so
// reading changes state and repeated tags come out in file order. Errors go through Fault, which
// either ends in FatalError or, for an outside file, keeps a message and lets the caller return
// failure.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* cursor)
{
    while (IsBlank(*cursor))
    {
        ++cursor;
    }
    return cursor;
}

// The length of the run of characters up to a blank, a tab, the end or the stop character.
u32 WordLength(const char* text, char stop)
{
    u32 length = 0;
    while (text[length] != 0 && !IsBlank(text[length]) && text[length] != stop)
    {
        ++length;
    }
    return length;
}

} // namespace

// Returns how many characters were consumed, counting leading blanks, comment and line feed, while
// length is that of the trimmed content. For "  tag 5 // x" and a line feed it stores "tag 5",
// sets length to 5 and returns 13. The result is 0 only at the end of the text, which is how
// ReadText knows to stop.
u32 ParserReadLine(const char* text, char* line, u32* length, u32 lineSize)
{
    const char* start = text;
    // Line feeds are not skipped here, so an empty line is still consumed as a line of its own and
    // the line numbers stay right.
    while (IsBlank(*text) || *text == '\r')
    {
        ++text;
    }
    u32 end = 0;
    while (text[end] != 0 && text[end] != '\n' && text[end] != '\r' && text[end] != '/')
    {
        ++end;
    }
    const char* rest = text + end;
    // A single slash is enough to start a comment, so neither a tag nor a value can contain one.
    if (*rest == '/' || *rest == '\r')
    {
        while (*rest != 0 && *rest != '\n')
        {
            ++rest;
        }
    }
    if (*rest == '\n')
    {
        ++rest;
    }
    while (end > 0 && IsBlank(text[end - 1]))
    {
        --end;
    }
    // Only the stored copy is cut to the buffer; length keeps the full figure, so the caller can
    // tell that a line was too long.
    u32 stored = end < lineSize ? end : lineSize - 1;
    memcpy(line, text, stored);
    line[stored] = 0;
    *length = end;
    return static_cast<u32>(rest - start);
}

void ParserStrUpper(char* string)
{
    VASSERT(string);
    for (; *string != 0; ++string)
    {
        if (*string >= 'a' && *string <= 'z')
        {
            *string = static_cast<char>(*string - 'a' + 'A');
        }
    }
}

// Frees what the reader holds when a fatal error leaves the constructor by unwinding (the hook
// of the tests and fuzzers does that), so a refused file leaks nothing.
struct CParserFile::TReadGuard
{
    CParserFile* mFile;
    char* mText;
    ~TReadGuard()
    {
        free(mText);
        // When a constructor is left by unwinding, the class's destructor does not run, so the raw
        // pointers must be released here. The guard is a local and goes before the members do, so
        // mChunks can still be walked.
        if (mFile != nullptr)
        {
            mFile->Release();
        }
    }
};

CParserFile::CParserFile(const char* path, bool reportMissing, EParserSource source)
    : mChunks(0, KERNEL_ARRAY_DEFAULT_STEP), mGlobalChunk(new CParserChunk()), mLines(nullptr),
      mLineNumber(0), mOpened(false), mSource(source), mFault{}, mPath{}
{
    snprintf(mPath, sizeof(mPath), "%s", path);
    u32 size = 0;
    // The one byte of zero padding ends the text, which the scanning loops rely on to stop.
    TReadGuard guard = {this, reinterpret_cast<char*>(ReadFileWithPadding(path, 1, &size))};
    if (guard.mText == nullptr)
    {
        if (reportMissing)
        {
            FatalError("Could not open file %s to parse", path);
        }
    }
    else
    {
        mOpened = true;
        // The order matters: the counting pass allocates the records that the storing pass fills.
        // An empty file skips both and counts as opened.
        if (size > 0 && !(ReadText(guard.mText, size, false) && ReadText(guard.mText, size, true)))
        {
            // An outside file whose text is at fault is not half read: it holds nothing.
            Release();
            // Release has set the global chunk to null; a new one keeps the object in the same
            // state as after reading an empty file.
            mGlobalChunk = new CParserChunk();
        }
    }
    // Reading is over, so the guard now frees only the text and leaves the chunks and records to
    // the destructor.
    guard.mFile = nullptr;
}

CParserFile::~CParserFile()
{
    Release();
}

// Leaves null pointers and a chunk count of 0 behind, so it can run again, as it does when the
// destructor follows a faulty outside file.
void CParserFile::Release()
{
    delete mGlobalChunk;
    mGlobalChunk = nullptr;
    for (u32 i = 0; i < mChunks.NumElements(); ++i)
    {
        delete mChunks[i];
    }
    mChunks.mArrayCount = 0;
    free(mLines);
    mLines = nullptr;
}

// For an outside file this returns, so each caller must stop and report failure itself. For other
// sources it ends in FatalError with the path in front of the message.
void CParserFile::Fault(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (mSource == eParserOutsideFile)
    {
        // Keeps the first message; later faults do not overwrite it.
        if (!HasFault())
        {
            vsnprintf(mFault, sizeof(mFault), format, args);
        }
        va_end(args);
        return;
    }
    char text[LOG_BUFFER_SIZE];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    FatalError("%s: %s", mPath, text);
}

// One pass of the line loop. The counting pass (store false) only counts the data lines; the
// storing pass makes the chunks and fills the records. A 0 byte ends the text. False when a
// fault of an outside file stopped the pass.
bool CParserFile::ReadText(const char* text, u32 size, bool store)
{
    char line[PARSER_LINE_BUFFER];
    CParserChunk* chunk = mGlobalChunk;
    u32 dataLines = 0;
    mLineNumber = 1;
    for (u32 offset = 0; offset < size; ++mLineNumber)
    {
        u32 length = 0;
        u32 consumed = ParserReadLine(text + offset, line, &length, PARSER_LINE_BUFFER);
        if (consumed == 0)
        {
            break;
        }
        // Advanced before the checks below, since their continue statements would otherwise read
        // the same line again.
        offset += consumed;
        if (length >= PARSER_LINE_BUFFER)
        {
            Fault("Line %u is too long: a line holds at most %u characters", mLineNumber,
                  PARSER_LINE_BUFFER - 1);
            return false;
        }
        if (length == 0)
        {
            continue;
        }
        if (line[0] == '[')
        {
            // The counting pass does not check headers, so a bad one is reported only by the
            // storing pass.
            if (store)
            {
                if (!AddChunk(line))
                {
                    return false;
                }
                chunk = mChunks[mChunks.NumElements() - 1];
            }
            continue;
        }
        // Both passes skip the same lines, so dataLines stays below the count the block was
        // allocated for.
        if (store && !AddLine(chunk, mLines + dataLines, line))
        {
            return false;
        }
        ++dataLines;
    }
    if (!store && dataLines > 0)
    {
        // The zeroed memory matters: records start unused, and AddLine copies tags and values
        // without writing a closing 0.
        mLines = static_cast<TParserLine*>(calloc(dataLines, sizeof(TParserLine)));
        VASSERT(mLines != nullptr && "Out of memory reading a chunked file");
    }
    return true;
}

bool CParserFile::AddChunk(const char* content)
{
    const char* name = SkipBlanks(content + 1);
    u32 length = WordLength(name, ']');
    // Only blanks may stand between the name and the bracket: "[ Units ]" gives "Units", while
    // "[Two Words]" is refused. Text behind the bracket is ignored.
    if (*SkipBlanks(name + length) != ']')
    {
        Fault("Invalid Chunk Header on line %d", static_cast<int>(mLineNumber));
        return false;
    }
    if (length == 0)
    {
        Fault("Empty chunk header at line %d", static_cast<int>(mLineNumber));
        return false;
    }
    if (length >= PARSER_FILE_MAX_NAME)
    {
        Fault("Chunk name is too long on line %u: a name holds at most %u characters", mLineNumber,
              PARSER_FILE_MAX_NAME - 1);
        return false;
    }
    CParserChunk* chunk = new CParserChunk();
    memcpy(chunk->mName, name, length);
    chunk->mLine = mLineNumber;
    mChunks.Add(chunk);
    return true;
}

bool CParserFile::AddLine(CParserChunk* chunk, TParserLine* record, const char* content)
{
    // The chunk points at its first record in the shared block. Its other lines follow directly,
    // because a new header ends the chunk for good.
    if (chunk->mLines == nullptr)
    {
        chunk->mLines = record;
    }
    record->mLine = mLineNumber;
    record->mIndex = chunk->mLineCount++;
    u32 tagLength = WordLength(content, 0);
    if (tagLength >= PARSER_FILE_MAX_NAME)
    {
        Fault("Tag is too long on line %d", static_cast<int>(mLineNumber));
        return false;
    }
    // The value is the whole rest of the line, blanks and case kept: "speed  12 km" gives the tag
    // SPEED and the value "12 km". A tag on its own gets an empty value.
    const char* value = SkipBlanks(content + tagLength);
    u32 valueLength = static_cast<u32>(strlen(value));
    if (valueLength >= PARSER_FILE_MAX_VALUE)
    {
        Fault("Data element of line is too long on line %d", static_cast<int>(mLineNumber));
        return false;
    }
    memcpy(record->mTag, content, tagLength);
    memcpy(record->mValue, value, valueLength);
    ParserStrUpper(record->mTag);
    return true;
}

// Ignores case and returns the first of several chunks with the same name. The global chunk is not
// in the list and cannot be found here.
CParserChunk* CParserFile::FindChunk(const char* name) const
{
    for (u32 i = 0; i < mChunks.NumElements(); ++i)
    {
        if (_stricmp(mChunks[i]->mName, name) == 0)
        {
            return mChunks[i];
        }
    }
    return nullptr;
}

int CParserFile::GetChunkCount() const
{
    return static_cast<int>(mChunks.NumElements());
}

CParserChunk* CParserFile::GetChunk(int index) const
{
    // The log shows each condition's source text, spacing included; tools match it.
    // clang-format off
    VASSERT(index>=0);
    VASSERT(index < GetChunkCount());
    VASSERT(mChunks[ index ]);
    // clang-format on
    return mChunks[static_cast<u32>(index)];
}

// Returns the first unused record of the tag and marks it used. With two lines of one tag, the
// first two calls give their values in file order and the third gives null.
const char* CParserFile::FindTag(CParserChunk* chunk, const char* tag)
{
    VASSERT(chunk && "No chunk to look up the tag in");
    // clang-format off
    VASSERT(strlen(tag) <PARSER_FILE_MAX_NAME);
    // clang-format on
    char upper[PARSER_FILE_MAX_NAME];
    // Stored tags are already in upper case, so raising the searched tag lets a plain strcmp
    // ignore case.
    strcpy(upper, tag);
    ParserStrUpper(upper);
    for (u32 i = 0; i < chunk->mLineCount; ++i)
    {
        TParserLine& record = chunk->mLines[i];
        if (record.mUsed == 0 && strcmp(record.mTag, upper) == 0)
        {
            record.mUsed = 1;
            return record.mValue;
        }
    }
    return nullptr;
}

// The value of the next line of the tag; an empty value is a fault with the message of the
// getter (what names the kind of value), and of an outside file it reads as no line.
const char* CParserFile::FindNonEmptyValue(CParserChunk* chunk, const char* tag, const char* what)
{
    const char* value = FindTag(chunk, tag);
    // FindTag has already marked the line used, so a later call goes on to the next line of the
    // tag.
    if (value != nullptr && value[0] == 0)
    {
        Fault("Empty string trying to find %s: %s", what, tag);
        return nullptr;
    }
    return value;
}

// Returns whether the tag was found, not the value read. A tag on its own, "1" or "true" in any
// case sets true; other text, such as "yes" or "2", sets false. Without the tag, result is left as
// it was.
bool CParserFile::GetBool(CParserChunk* chunk, const char* tag, bool* result)
{
    const char* value = FindTag(chunk, tag);
    if (value == nullptr)
    {
        return false;
    }
    *result = value[0] == 0 || strcmp(value, "1") == 0 || _stricmp(value, "true") == 0;
    return true;
}

// Reads decimal digits up to the first other character: "12abc" gives 12, and text without a
// leading number gives 0.
bool CParserFile::GetInt(CParserChunk* chunk, const char* tag, s32* result)
{
    const char* value = FindNonEmptyValue(chunk, tag, "value");
    if (value == nullptr)
    {
        return false;
    }
    *result = atoi(value);
    return true;
}

bool CParserFile::GetFloat(CParserChunk* chunk, const char* tag, float* result)
{
    const char* value = FindNonEmptyValue(chunk, tag, "float");
    if (value == nullptr)
    {
        return false;
    }
    *result = static_cast<float>(atof(value));
    return true;
}

bool CParserFile::GetUnsigned(CParserChunk* chunk, const char* tag, u32* result)
{
    const char* value = FindNonEmptyValue(chunk, tag, "unsigned value");
    if (value == nullptr)
    {
        return false;
    }
    sscanf(value, "%u", result);
    return true;
}

bool CParserFile::GetByte(CParserChunk* chunk, const char* tag, u8* result)
{
    // Starts from the caller's value because GetUnsigned leaves its result untouched when the text
    // holds no number.
    u32 value = *result;
    if (!GetUnsigned(chunk, tag, &value))
    {
        return false;
    }
    // A larger value is not refused: after the warning its low eight bits are kept, so 300 becomes
    // 44.
    if (value > 255)
    {
        LogWarning("Reading value that is too large as byte %s (%X)", tag, value);
    }
    *result = static_cast<u8>(value);
    return true;
}

// The prefix is optional: "FF" and "0xFF" both give 255.
bool CParserFile::GetHex(CParserChunk* chunk, const char* tag, u32* result)
{
    const char* value = FindNonEmptyValue(chunk, tag, "hex value");
    if (value == nullptr)
    {
        return false;
    }
    sscanf(value, "%x", result);
    return true;
}

bool CParserFile::GetVector(CParserChunk* chunk, const char* tag, float* result)
{
    const char* value = FindNonEmptyValue(chunk, tag, "vector value");
    if (value == nullptr)
    {
        return false;
    }
    // Tries commas first, then blanks. For "1 2 3" the first scan stores 1 and stops at the
    // missing comma, and the second writes all three again. After a fault, result may be partly
    // written.
    if (sscanf(value, " %f , %f , %f ", &result[0], &result[1], &result[2]) != 3 &&
        sscanf(value, " %f %f %f ", &result[0], &result[1], &result[2]) != 3)
    {
        Fault("Failed to read the vector from tag %s", tag);
        return false;
    }
    return true;
}

// Hands out a pointer into the file's own record, so the string lasts only as long as this object
// keeps its lines.
bool CParserFile::GetString(CParserChunk* chunk, const char* tag, const char** result)
{
    const char* value = FindNonEmptyValue(chunk, tag, "string value");
    if (value == nullptr)
    {
        return false;
    }
    *result = value;
    return true;
}

// Joins the values of successive lines of the tag until the buffer is full or no line is left, and
// returns the bytes written, which may be fewer than size.
u32 CParserFile::GetBinary(CParserChunk* chunk, const char* tag, void* buffer, u32 size)
{
    u8* bytes = static_cast<u8*>(buffer);
    u32 count = 0;
    while (count < size)
    {
        const char* value = FindNonEmptyValue(chunk, tag, "string value");
        if (value == nullptr)
        {
            break;
        }
        while (value[0] != 0 && value[1] != 0 && count < size)
        {
            // The low half of the byte comes first. ":3" gives 10 from the colon and 0x330 from
            // the shifted 3; the cast drops the top bits and leaves 0x3A.
            bytes[count++] = static_cast<u8>((value[0] - '0') | (value[1] << 4));
            value += 2;
        }
        // Characters remain when the buffer filled up in mid-line or the line has an odd length.
        if (value[0] != 0)
        {
            LogWarning("Wasted binary data when reading...");
        }
    }
    return count;
}

// Null means no line of the tag is left; an empty value gives an object with no tokens. The caller
// owns the result.
CParserTokens* CParserFile::GetTokens(CParserChunk* chunk, const char* tag)
{
    const char* value = FindTag(chunk, tag);
    return value == nullptr ? nullptr : new CParserTokens(value);
}

// Lists the tags no getter has taken, as strings laid end to end, each with its closing 0: "A" and
// "HP" fill 5 bytes. The caller frees the block.
void CParserFile::GetUnusedTags(CParserChunk* chunk, char** list, u32* count) const
{
    size_t bytes = 0;
    u32 unused = 0;
    for (u32 i = 0; i < chunk->mLineCount; ++i)
    {
        if (chunk->mLines[i].mUsed == 0)
        {
            bytes += strlen(chunk->mLines[i].mTag) + 1;
            ++unused;
        }
    }
    // At least one byte is requested, since malloc may return null for 0 and that would trip the
    // assertion.
    char* block = static_cast<char*>(malloc(bytes > 0 ? bytes : 1));
    VASSERT(block != nullptr && "Out of memory listing unused tags");
    char* cursor = block;
    for (u32 i = 0; i < chunk->mLineCount; ++i)
    {
        if (chunk->mLines[i].mUsed == 0)
        {
            size_t length = strlen(chunk->mLines[i].mTag) + 1;
            memcpy(cursor, chunk->mLines[i].mTag, length);
            cursor += length;
        }
    }
    *list = block;
    *count = unused;
}

// Works on a copy of its own, because strtok_r writes zeros into the text and the record's value
// must stay whole.
CParserTokens::CParserTokens(const char* value) : mText(nullptr), mTokens(nullptr), mTokenCount(0)
{
    static const char* const separators = " \t";
    size_t length = strlen(value) + 1;
    mText = static_cast<char*>(malloc(length));
    VASSERT(mText != nullptr && "Out of memory splitting a value");
    memcpy(mText, value, length);
    // Counts the tokens before strtok_r cuts the text. Both treat a run of separators as one, so
    // the array fits exactly.
    for (size_t i = strspn(mText, separators); mText[i] != 0; i += strspn(mText + i, separators))
    {
        ++mTokenCount;
        i += strcspn(mText + i, separators);
    }
    mTokens = static_cast<char**>(malloc((mTokenCount > 0 ? mTokenCount : 1) * sizeof(char*)));
    VASSERT(mTokens != nullptr && "Out of memory splitting a value");
    char* state = nullptr;
    u32 index = 0;
    for (char* token = strtok_r(mText, separators, &state); token != nullptr;
         token = strtok_r(nullptr, separators, &state))
    {
        mTokens[index++] = token;
    }
}

const char* CParserTokens::GetToken(u32 index) const
{
    VASSERT(index < mTokenCount);
    return mTokens[index];
}

// Writes the form GetBinary reads: as many lines of the same tag as the data needs, and nothing
// for a size of 0.
void WriteBinaryTag(FILE* file, const char* tag, const void* data, u32 size)
{
    const u8* bytes = static_cast<const u8*>(data);
    char text[PARSER_BINARY_BYTES_PER_LINE * 2 + 1];
    while (size > 0)
    {
        u32 count = size < PARSER_BINARY_BYTES_PER_LINE ? size : PARSER_BINARY_BYTES_PER_LINE;
        for (u32 i = 0; i < count; ++i)
        {
            // Each half byte becomes a character from '0' to '?', a range without blanks or
            // slashes, so ParserReadLine does not cut the value short.
            text[i * 2] = static_cast<char>('0' + (bytes[i] & 0x0F));
            text[i * 2 + 1] = static_cast<char>('0' + (bytes[i] >> 4));
        }
        text[count * 2] = 0;
        fprintf(file, "%s ", tag);
        fprintf(file, "%s\n", text);
        bytes += count;
        size -= count;
    }
}
