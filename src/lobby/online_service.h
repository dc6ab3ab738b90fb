// The online service as the program sees it: its settings, the request addresses of the lobby
// (login, lobby list, ping, logout) and of the usage metrics, and the readers of its answers.
//
// The service is an HTTP server outside the program, so its answers are outside input: every
// reader is bounded by the answer's length, takes whole white-space separated tokens and refuses
// what is no number or no IPv4 address. Every value put into a request address is
// percent-encoded, so a name or password can add no parameter of its own; the addresses carry
// the service password and the player's password, so they are never written to the log or shown.
//
// The settings come from "Config\online.txt" of the data folder, then the player's "ONLINE.TXT"
// in the per-user folder: lines "ServiceUrl <address>", "ServicePassword <word>" and
// "LogoutPassword <word>" (keys in any case; a line beginning with '#' is a comment). The base
// address is an http or https URL without a trailing slash; with none the lobby plays on the
// local network only and no metric is sent.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"

constexpr const char* ONLINE_SYSTEM_FILE = "Config\\online.txt";
constexpr const char* ONLINE_USER_FILE = "ONLINE.TXT";
constexpr u32 ONLINE_URL_SIZE = 256;
constexpr u32 ONLINE_PASSWORD_SIZE = 32;
constexpr u32 ONLINE_REQUEST_SIZE = 512;

constexpr s32 SERVICE_STATUS_MALFORMED = -3;
constexpr s32 SERVICE_STATUS_MISSING = -1;
constexpr s32 SERVICE_STATUS_NO_ANSWER = -10;
constexpr u32 SERVICE_STATUS_TOKEN_CHARS = 30;
constexpr u32 SERVICE_ADDRESS_TOKEN_CHARS = 120;

// Request kinds, the web queue's kind word of the lobby's requests.
enum eServiceRequest : u32
{
    eServiceLogin = 1,
    eServiceLobbyList = 2,
    eServicePing = 3,
    eServiceLogout = 4,
};

struct TOnlineSettings
{
    char mServiceUrl[ONLINE_URL_SIZE]; // empty: no service
    char mServicePassword[ONLINE_PASSWORD_SIZE];
    char mLogoutPassword[ONLINE_PASSWORD_SIZE];
};

extern TOnlineSettings gOnlineSettings;

// Reads the settings from the system file and then the user file (either may be missing). A
// base address that is not http or https is dropped with a warning naming the file.
void LoadOnlineSettings(TOnlineSettings* settings, const char* systemPath, const char* userPath);
bool HasOnlineService(const TOnlineSettings& settings);

// Percent-encodes text into out (outSize bytes with the terminator): letters, digits and "-._~"
// stay, every other byte becomes %XX. False when it does not fit.
bool PercentEncode(const char* text, char* out, u32 outSize);

// The request addresses, into out (ONLINE_REQUEST_SIZE bytes); false when one does not fit.
bool MakeLoginUrl(const TOnlineSettings& settings, const char* serial, const char* login,
                  const char* password, char* out);
bool MakeLobbyListUrl(const TOnlineSettings& settings, char* out);
bool MakePingUrl(const TOnlineSettings& settings, const char* serial, char* out);
bool MakeLogoutUrl(const TOnlineSettings& settings, const char* serial, char* out);
bool MakeMetricUrl(const TOnlineSettings& settings, const char* serial, const char* name, s32 value,
                   const char* set, char* out);

// A status token: -3 for an empty token, one of 3 or more characters or one with anything but
// digits and '-'; otherwise its decimal value with an optional leading minus.
s32 ParseStatusCode(const char* token, u32 length);

// The status of an answer's first token; -1 without one, -10 without a body.
s32 ReadServiceStatus(const char* body, u32 length);

// A dotted IPv4 address ("203.0.113.5") in network order; false for anything else.
bool ParseIPv4(const char* text, u32 length, u32* address);
// The dotted form of an address in network order (16 bytes).
void FormatIPv4(u32 address, char* out);

// The login answer: the status and, for status 0, the public address. A status-0 answer
// without a valid address is malformed (-3).
struct TLoginAnswer
{
    s32 mCode;
    u32 mPublicAddress;
};
TLoginAnswer ReadLoginAnswer(const char* body, u32 length);

// The lobby list answer: false when it leaves the list as it was (no body, a negative or
// malformed count). Otherwise the list holds, in order, every valid address among the count
// entries that follow the count (as many as the body holds), except ownAddress.
bool ReadLobbyList(const char* body, u32 length, u32 ownAddress, KernelArray<u32>* addresses);

// The installation identifier every request carries: at most 63 characters, upper-cased.
constexpr u32 SERVICE_SERIAL_SIZE = 64;
extern char gServiceSerial[SERVICE_SERIAL_SIZE];
void SetServiceSerial(const char* serial);
