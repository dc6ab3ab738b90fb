// Narrow-string helpers of the data readers: the comment-skipping line reader of plain text
// lists, in-place upper-casing, the lookup of a name in a table of fixed-width names and the test
// of a name that goes into a path.
#pragma once

#include "kernel/types.h"

#include <cstdio>

// The size of the buffer ReadLine fills.
constexpr int READ_LINE_BUFFER = 1024;

// Reads the next line that is neither blank nor a "//" comment, as read (leading blanks and the
// newline kept, tabs turned into blanks); false at the end of the file.
bool ReadLine(FILE* f, char* buffer);

// "a" to "z" become "A" to "Z"; every other byte is kept.
void StrUpper(char* text);

// The index of the first of count names, stride bytes apart, equal to name (case kept), or -10.
int FindStringInTable(const char* name, const char* table, u32 count, u32 stride);

// Whether a name from a file may stand in a file path: it holds no "\", no "/" and no "..", so
// the path stays in the folder it is put in.
bool IsPlainFileName(const char* name);

// The value FindStringInTable gives for a name that is not in the table.
constexpr int STRING_NOT_IN_TABLE = -10;
