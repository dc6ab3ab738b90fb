// The per-user folder "VDR" under the player's Documents folder, and the error log in it.
// Everything the program writes for the player lives there; paths into it are built as
// "%s\VDR\%s" in MAX_PATH buffers (a path that would not fit is left empty, so nothing opens).
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdio>

constexpr const char* USER_FOLDER_NAME = "VDR";
constexpr const char* ERROR_LOG_NAME = "error.log";

// The error log's path: "error.log" in the working folder until start-up names the per-user one.
extern char gErrorLogPath[MAX_PATH];

// Writes the per-user path of name into path (MAX_PATH bytes).
void GetUserFilePath(const char* name, char* path);

// Opens the per-user file with the C library mode; null when it cannot be opened. The folder is
// not created.
FILE* OpenUserFile(const char* name, const char* mode);

// Puts a per-user file written under a temporary name in place of the named one, in one step,
// when it was written whole; otherwise, or when the move fails, removes the temporary file and
// leaves the old one. True when the new file is in place.
bool CommitUserFile(const char* temporaryName, const char* name, bool written);

// Creates "<Documents>\name" when topLevel is set, else the per-user path of name; an existing
// folder is kept and no error is reported either way.
void CreateUserFolder(bool topLevel, const char* name);

// Appends text to the error log: the first successful write of a run truncates the file, every
// write opens, writes, flushes and closes it, so the log is complete on disk at any stop.
void WriteErrorLog(const char* text);

// Points the error log at "error.log" in the per-user folder and makes WriteErrorLog the writer
// of the core library's reports and OpenUserFile its way into the per-user folder.
void SetUserErrorLogPath();

// Makes WriteErrorLog the writer of the core library's reports (at the path it has now) and
// OpenUserFile its way into the per-user folder.
void InstallErrorLogWriter();

// Forgets that the log was opened in this run, so the next write truncates it (tests).
void ResetErrorLog();
