// Turns a path as the game writes it ("DATA\Sub\FILE.TXT", "C:\...\VDR\error.log") into the path
// of the file on this machine. Backslashes become slashes and every component is matched without
// regard to ASCII case against what exists, so data written for a case-blind file system is found
// as it lies on disk. Components that do not exist yet keep the spelling the caller gave, so new
// files and folders are created as named. Positive matches are cached per folder, keyed by the
// folder written plainly, so "." and ".." in a path add no entries.
#pragma once

#include <cstddef>
#include <string>

// The on-disk path of a game path; relative paths stay relative to the working folder.
std::string ResolvePath(const char* path);

// Forgets every cached match (tests that rename folders under a running resolver call it).
void ClearPathCache();
// The number of cached matches.
size_t PathCacheSize();

// True when the name matches the pattern of '*' and '?' wildcards without regard to ASCII case,
// the way a Windows folder search matches ("*.*" matches every name, also one without a dot).
bool MatchWildcard(const char* pattern, const char* name);
