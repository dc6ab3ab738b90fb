// WinINet, the subset the web-request worker and the launcher call: a session opened with an
// agent string, plain GET requests by URL, answers read in chunks, and the connection state,
// over libcurl. Requests keep no cache and no cookies and use no proxy for a direct session;
// only http and https URLs are fetched, also when a server redirects.
//
// Handles are entries of a table, not pointers, so a closed handle is refused rather than used.
// As in WinINet, closing a session handle from another thread cancels every request made through
// it: a call blocked on the network returns within a few milliseconds with
// ERROR_INTERNET_OPERATION_CANCELLED, so the thread that made it can be joined. This holds while
// a host name is being looked up too: the look-up runs on a thread of libcurl's own, which a
// cancelled request leaves to finish by itself.
//
// A request waits for the first bytes of the answer (or its end) in InternetOpenUrlA and for
// each further chunk in InternetReadFile. An answer with an HTTP error status is read like any
// other. A connection attempt gives up after INTERNET_CONNECT_TIMEOUT_MS, a transfer after
// INTERNET_STALL_TIMEOUT_MS without a byte, and every request after INTERNET_REQUEST_TIMEOUT_MS
// in all, so that a server that answers a byte at a time cannot hold the thread that reads it;
// such a request fails with ERROR_INTERNET_TIMEOUT.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdint>

typedef void* HINTERNET;
typedef uintptr_t DWORD_PTR;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000u;
constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP = 0x00008000u;

constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;

constexpr DWORD INTERNET_CONNECT_TIMEOUT_MS = 60000;
constexpr DWORD INTERNET_STALL_TIMEOUT_MS = 30000;
constexpr DWORD INTERNET_REQUEST_TIMEOUT_MS = 60000;

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags);
HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);
// Up to toRead bytes of the answer; TRUE with 0 bytes read at its end.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD* read);
BOOL InternetCloseHandle(HINTERNET handle);
// TRUE with INTERNET_CONNECTION_LAN while a network interface other than loopback is up.
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);

// The stand-in's own, for tests: the time a request made after the call may take in all; 0
// restores INTERNET_REQUEST_TIMEOUT_MS.
void SetInternetRequestTimeout(DWORD milliseconds);
