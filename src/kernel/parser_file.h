// The chunked text file: the form of nearly every data and settings file. A file is lines of a
// tag and a value, grouped into named chunks by "[NAME]" headers; lines before the first header
// form the nameless global chunk. A "/" starts a comment anywhere on a line, so a value never
// holds one.
//
// CParserFile reads a file whole and keeps every data line as a record in one block, chunk by
// chunk in file order. A lookup consumes the line it returns: a tag written several times in a
// chunk is read in file order by repeated lookups, and the lines no lookup asked for can be
// listed afterwards (unknown keys). Writers use plain fprintf lines ("%s %d\n" and the like) and
// WriteBinaryTag for byte blobs, which are kept as nibble text: two characters a byte, low
// nibble first, each "0" plus the nibble, at most 127 bytes a line with the tag repeated.
//
// A fault of a file's form (a line, tag, value or chunk name too long, a broken header, an empty
// value asked for) stops the program for a file of the data set, naming the file and the fault.
// Saves and army files come from outside and are read as outside files: the first fault is kept
// in mFault instead, a fault of the text leaves the file empty, an empty value reads as a missing
// one, and the reader of the file refuses it, naming the file (Path) with the fault as its
// reason.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"

#include <cstdio>

// Size of the tag and chunk-name fields, terminator included.
constexpr u32 PARSER_FILE_MAX_NAME = 32;
// Size of the value field, terminator included.
constexpr u32 PARSER_FILE_MAX_VALUE = 256;
// Size of the buffer one line of a file is read into, terminator included.
constexpr u32 PARSER_LINE_BUFFER = 416;
// Bytes of a blob written on one nibble-text line.
constexpr u32 PARSER_BINARY_BYTES_PER_LINE = 127;
// Room for the first fault of an outside file, terminator included.
constexpr u32 PARSER_FAULT_SIZE = 160;
// Room for the path the file was opened with, terminator included; a longer one is cut short.
constexpr u32 PARSER_PATH_SIZE = 260;

// Where a file comes from, which decides what a fault of its form does.
enum EParserSource
{
    eParserDataFile,    // the fault stops the program
    eParserOutsideFile, // the first fault is kept for the reader to refuse the file
};

struct TParserLine
{
    char mTag[PARSER_FILE_MAX_NAME]; // upper case
    char mValue[PARSER_FILE_MAX_VALUE];
    u32 mUsed;  // set once a lookup has consumed the line
    u32 mLine;  // line number in the file, from 1
    u32 mIndex; // place within the chunk
};

class CParserChunk
{
public:
    char mName[PARSER_FILE_MAX_NAME];
    TParserLine* mLines; // first record in the file's block; null without data lines
    u32 mLineCount;
    u32 mLine; // line number of the header in the file, from 1; 0 for the global chunk

    const char* Name() const { return mName; }
};

// The blank- and tab-separated words of one value. The owner frees mText and mTokens with free
// and then deletes the object.
class CParserTokens
{
public:
    char* mText;
    char** mTokens;
    u32 mTokenCount;

    explicit CParserTokens(const char* value);
    const char* GetToken(u32 index) const;
};

class CParserFile
{
public:
    KernelArray<CParserChunk*> mChunks; // named chunks in file order
    CParserChunk* mGlobalChunk;         // the lines before the first header
    TParserLine* mLines;                // every data line of the file
    u32 mLineNumber;                    // line counter of the reader
    bool mOpened;
    EParserSource mSource;
    char mFault[PARSER_FAULT_SIZE]; // the first fault of an outside file; empty when none
    char mPath[PARSER_PATH_SIZE];   // as the file was opened, for the messages that name it

    // Reads and splits the file. A file that cannot be opened is a fatal error with
    // reportMissing, otherwise an empty object with mOpened false.
    CParserFile(const char* path, bool reportMissing, EParserSource source = eParserDataFile);
    ~CParserFile();
    CParserFile(const CParserFile&) = delete;
    CParserFile& operator=(const CParserFile&) = delete;

    // The first named chunk of that name, any case; null when there is none.
    CParserChunk* FindChunk(const char* name) const;
    int GetChunkCount() const;
    CParserChunk* GetChunk(int index) const;

    // Consumes and returns the value of the chunk's first unused line with the tag (any case);
    // null when there is none.
    const char* FindTag(CParserChunk* chunk, const char* tag);

    // Typed lookups: false, leaving the result untouched, when no unused line has the tag.
    bool GetBool(CParserChunk* chunk, const char* tag, bool* result);
    bool GetInt(CParserChunk* chunk, const char* tag, s32* result);
    bool GetFloat(CParserChunk* chunk, const char* tag, float* result);
    bool GetUnsigned(CParserChunk* chunk, const char* tag, u32* result);
    bool GetByte(CParserChunk* chunk, const char* tag, u8* result);
    bool GetHex(CParserChunk* chunk, const char* tag, u32* result);
    bool GetVector(CParserChunk* chunk, const char* tag, float* result);
    // The stored value itself, valid as long as the file object.
    bool GetString(CParserChunk* chunk, const char* tag, const char** result);
    // Nibble text over as many lines of the tag as the buffer needs; the number of bytes read.
    u32 GetBinary(CParserChunk* chunk, const char* tag, void* buffer, u32 size);
    // The value split at blanks and tabs, or null when the tag is absent.
    CParserTokens* GetTokens(CParserChunk* chunk, const char* tag);

    // The tags of the chunk's unused lines as consecutive C strings in one malloc block (always
    // allocated; the caller frees it), and their number.
    void GetUnusedTags(CParserChunk* chunk, char** list, u32* count) const;

    // A fault of the file's form, found by the file or by the reader of its lines: a fatal error
    // naming the file for a data file; for an outside file the first one is kept in mFault (the
    // fault alone) and the call returns.
    void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool HasFault() const { return mFault[0] != 0; }
    const char* Path() const { return mPath; }

private:
    struct TReadGuard;
    void Release();
    bool ReadText(const char* text, u32 size, bool store);
    bool AddChunk(const char* content);
    bool AddLine(CParserChunk* chunk, TParserLine* record, const char* content);
    const char* FindNonEmptyValue(CParserChunk* chunk, const char* tag, const char* what);
};

// Writes the blob as nibble-text lines of the tag; nothing for size 0.
void WriteBinaryTag(FILE* file, const char* tag, const void* data, u32 size);

// Upper-cases ASCII letters in place.
void ParserStrUpper(char* text);

// Reads one line of the chunked format from text into line (lineSize bytes): leading blanks,
// tabs and carriage returns skipped, the content up to a line feed, carriage return, "/" or the
// end of the text, trailing blanks and tabs removed, the rest of a commented line passed over.
// Returns the characters consumed, the line feed included. *length is the content's full
// length: when it is lineSize or more, only lineSize - 1 characters were stored and the caller
// must refuse the line.
u32 ParserReadLine(const char* text, char* line, u32* length, u32 lineSize = PARSER_LINE_BUFFER);
