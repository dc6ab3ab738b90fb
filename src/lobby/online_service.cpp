// The online service's settings, request addresses and answer readers.
#include "lobby/online_service.h"

#include "kernel/report.h"
#include "kernel/string_stuff.h"
#include "platform/win32/files.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Reads the service settings, builds request addresses from them and parses the text answers.
// LoadOnlineSettings fills a settings record whose empty service address means there is no
// service, and the Make functions then return false. They hand name and value pairs to MakeUrl,
// which encodes each value through AppendValue. The answer readers walk a body with NextToken,
// which yields pointers into the body without terminators, so lengths travel with the tokens.
TOnlineSettings gOnlineSettings = {};

namespace
{
constexpr const char* HEX_DIGITS = "0123456789ABCDEF";
constexpr u32 IPV4_PARTS = 4;
constexpr u32 IPV4_MAX_PART = 255;
constexpr u32 IPV4_MAX_PART_DIGITS = 3;
constexpr u32 VALUE_TEXT_SIZE = 16;

bool IsSpace(char c)
{
    // Takes any char value, negative ones included, for which the C library's isspace is
    // undefined.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The next white-space separated token of [*at, end): its start and length; false at the end.
bool NextToken(const char** at, const char* end, const char** token, u32* length)
{
    // Works on a copy of the position and stores it back just past the token, so repeated calls
    // walk through the body.
    const char* p = *at;
    while (p < end && IsSpace(*p))
    {
        ++p;
    }
    if (p == end)
    {
        *at = p;
        return false;
    }
    const char* start = p;
    while (p < end && !IsSpace(*p))
    {
        ++p;
    }
    *token = start;
    *length = u32(p - start);
    *at = p;
    return true;
}

constexpr u32 SETTINGS_LINE_SIZE = 512;

// The value of one "Key value" line into the field of its key; other keys are left alone.
void ApplySettingLine(TOnlineSettings* settings, char* line)
{
    char* key = line;
    while (IsSpace(*key))
    {
        ++key;
    }
    char* value = key;
    while (*value != 0 && !IsSpace(*value))
    {
        ++value;
    }
    // Steps over the separator only when there is one. A key alone on its line leaves value at the
    // terminator, so the key's field becomes empty.
    if (*value != 0)
    {
        *value++ = 0;
    }
    while (IsSpace(*value))
    {
        ++value;
    }
    size_t length = strlen(value);
    // Removes the line end that fgets keeps, along with trailing blanks. Blanks inside the value
    // stay.
    while (length > 0 && IsSpace(value[length - 1]))
    {
        value[--length] = 0;
    }
    if (strcasecmp(key, "ServiceUrl") == 0)
    {
        // A value too long for its field is cut to fit, here to 255 characters.
        snprintf(settings->mServiceUrl, ONLINE_URL_SIZE, "%s", value);
    }
    else if (strcasecmp(key, "ServicePassword") == 0)
    {
        snprintf(settings->mServicePassword, ONLINE_PASSWORD_SIZE, "%s", value);
    }
    else if (strcasecmp(key, "LogoutPassword") == 0)
    {
        snprintf(settings->mLogoutPassword, ONLINE_PASSWORD_SIZE, "%s", value);
    }
}

// Lays one file over the settings already there: keys it lacks keep their earlier value. The
// address check at the end runs after each file that opens, so a bad address in the second file
// leaves no service, not the first file's address.
void ApplySettingsFile(TOnlineSettings* settings, const char* path)
{
    FILE* file = WinFileOpen(path, "rb");
    if (file == nullptr)
    {
        return;
    }
    char line[SETTINGS_LINE_SIZE];
    while (fgets(line, sizeof(line), file) != nullptr)
    {
        if (line[0] != '#')
        {
            ApplySettingLine(settings, line);
        }
    }
    fclose(file);
    char* url = settings->mServiceUrl;
    size_t length = strlen(url);
    // MakeUrl puts its own slash before the page name. An address that is a bare scheme loses its
    // slashes here and so fails the next test.
    while (length > 0 && url[length - 1] == '/')
    {
        url[--length] = 0;
    }
    const bool web = strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0;
    // MakeUrl appends the page, a '?' and the values, so a base with its own query or fragment
    // would not combine with them.
    if (length > 0 && (!web || strpbrk(url, " \t?#") != nullptr))
    {
        LogWarning("%s: ServiceUrl is no http or https address; playing without the service", path);
        url[0] = 0;
    }
}

// Appends "name=" and the encoded value (after '&' unless first) to out; false when full.
bool AppendValue(char* out, const char* name, const char* value, bool first)
{
    // out must already hold a terminated string; the new pair goes after it. On failure it may
    // hold half a pair, which MakeUrl clears.
    size_t used = strlen(out);
    const int written =
        snprintf(out + used, ONLINE_REQUEST_SIZE - used, "%s%s=", first ? "" : "&", name);
    // snprintf returns the length it wanted to write, so a result that reaches the remaining room
    // means the text was cut.
    if (written < 0 || used + size_t(written) >= ONLINE_REQUEST_SIZE)
    {
        return false;
    }
    used += size_t(written);
    return PercentEncode(value, out + used, u32(ONLINE_REQUEST_SIZE - used));
}

// The base address, the page and its values, each value encoded.
bool MakeUrl(const TOnlineSettings& settings, const char* page, const char* const* pairs,
             u32 pairCount, char* out)
{
    // out is an empty string whenever the result is false, so no partial address is left behind.
    out[0] = 0;
    if (!HasOnlineService(settings))
    {
        return false;
    }
    const int written = snprintf(out, ONLINE_REQUEST_SIZE, "%s/%s?", settings.mServiceUrl, page);
    if (written < 0 || u32(written) >= ONLINE_REQUEST_SIZE)
    {
        out[0] = 0;
        return false;
    }
    for (u32 i = 0; i < pairCount; ++i)
    {
        // pairs alternates names and values, and pairCount counts pairs: six pointers are 3. The
        // names go in unencoded, so they must be plain words.
        if (!AppendValue(out, pairs[2 * i], pairs[2 * i + 1], i == 0))
        {
            out[0] = 0;
            return false;
        }
    }
    return true;
}
} // namespace

void LoadOnlineSettings(TOnlineSettings* settings, const char* systemPath, const char* userPath)
{
    *settings = {};
    ApplySettingsFile(settings, systemPath);
    // The user file comes second so that its values win over the system file's.
    if (userPath != nullptr && userPath[0] != 0)
    {
        ApplySettingsFile(settings, userPath);
    }
}

bool HasOnlineService(const TOnlineSettings& settings)
{
    return settings.mServiceUrl[0] != 0;
}

bool PercentEncode(const char* text, char* out, u32 outSize)
{
    u32 used = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        const u32 need = IsUnreserved(*p) ? 1 : 3;
        // The test keeps one byte for the terminator. With outSize 4 a single space fits as %20,
        // since 0 + 3 is below 4, but after one plain letter it does not, since 1 + 3 is not.
        if (used + need >= outSize)
        {
            if (outSize > 0)
            {
                out[0] = 0;
            }
            return false;
        }
        if (need == 1)
        {
            out[used++] = *p;
            continue;
        }
        // The unsigned byte keeps the table index in 0 to 15. Byte 0xE9 gives 14 and 9, so %E9.
        const u8 byte = u8(*p);
        out[used++] = '%';
        out[used++] = HEX_DIGITS[byte >> 4];
        out[used++] = HEX_DIGITS[byte & 15];
    }
    if (used >= outSize)
    {
        return false;
    }
    out[used] = 0;
    return true;
}

bool MakeLoginUrl(const TOnlineSettings& settings, const char* serial, const char* login,
                  const char* password, char* out)
{
    const char* pairs[] = {"serial_num", serial, "login", login, "password", password};
    return MakeUrl(settings, "auth.php", pairs, 3, out);
}

bool MakeLobbyListUrl(const TOnlineSettings& settings, char* out)
{
    const char* pairs[] = {"password", settings.mServicePassword};
    return MakeUrl(settings, "lobby.php", pairs, 1, out);
}

bool MakePingUrl(const TOnlineSettings& settings, const char* serial, char* out)
{
    const char* pairs[] = {"serial_num", serial, "password", settings.mServicePassword};
    return MakeUrl(settings, "ping.php", pairs, 2, out);
}

bool MakeLogoutUrl(const TOnlineSettings& settings, const char* serial, char* out)
{
    // This page takes the logout password, and its parameters are named pwd and serial, unlike
    // those of the other requests.
    const char* pairs[] = {"pwd", settings.mLogoutPassword, "serial", serial};
    return MakeUrl(settings, "logout.php", pairs, 2, out);
}

bool MakeMetricUrl(const TOnlineSettings& settings, const char* serial, const char* name, s32 value,
                   const char* set, char* out)
{
    // The longest s32 text has 11 characters with its minus sign, so 16 bytes hold it and the
    // terminator.
    char valueText[VALUE_TEXT_SIZE];
    snprintf(valueText, sizeof(valueText), "%d", value);
    const char* pairs[] = {"serial_num", serial, "password",    settings.mServicePassword,
                           "stringName", name,   "stringValue", valueText,
                           "set",        set};
    return MakeUrl(settings, "metrics.php", pairs, 5, out);
}

s32 ParseStatusCode(const char* token, u32 length)
{
    // With two characters at most, results lie between -9 and 99: "42" gives 4 * 10 + 2, and "-5"
    // gives -5. SERVICE_STATUS_NO_ANSWER, -10, therefore cannot come from a token.
    if (length == 0 || length >= 3)
    {
        return SERVICE_STATUS_MALFORMED;
    }
    for (u32 i = 0; i < length; ++i)
    {
        if ((token[i] < '0' || token[i] > '9') && token[i] != '-')
        {
            return SERVICE_STATUS_MALFORMED;
        }
    }
    const bool negative = token[0] == '-';
    s32 value = 0;
    for (u32 i = negative ? 1 : 0; i < length && token[i] != '-'; ++i)
    {
        value = value * 10 + (token[i] - '0');
    }
    return negative ? -value : value;
}

s32 ReadServiceStatus(const char* body, u32 length)
{
    if (body == nullptr || length == 0)
    {
        return SERVICE_STATUS_NO_ANSWER;
    }
    const char* at = body;
    const char* token = nullptr;
    u32 tokenLength = 0;
    if (!NextToken(&at, body + length, &token, &tokenLength))
    {
        return SERVICE_STATUS_MISSING;
    }
    return ParseStatusCode(token, tokenLength);
}

bool ParseIPv4(const char* text, u32 length, u32* address)
{
    u8 parts[IPV4_PARTS];
    u32 part = 0;
    u32 i = 0;
    while (part < IPV4_PARTS)
    {
        u32 value = 0;
        u32 digits = 0;
        // Takes three digits at most, so value stays within 999. A fourth digit is left unread and
        // fails the dot test or, in the last part, the length test.
        while (i < length && text[i] >= '0' && text[i] <= '9' && digits < IPV4_MAX_PART_DIGITS)
        {
            value = value * 10 + u32(text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || value > IPV4_MAX_PART)
        {
            return false;
        }
        parts[part++] = u8(value);
        if (part < IPV4_PARTS)
        {
            if (i >= length || text[i] != '.')
            {
                return false;
            }
            ++i;
        }
    }
    if (i != length)
    {
        return false;
    }
    // The first part lands in the lowest byte of memory, which is network order on any host.
    // address is written on success alone.
    std::memcpy(address, parts, IPV4_PARTS);
    return true;
}

void FormatIPv4(u32 address, char* out)
{
    u8 parts[IPV4_PARTS];
    std::memcpy(parts, &address, IPV4_PARTS);
    // Four parts of three digits and three dots are 15 characters, plus the terminator.
    snprintf(out, 16, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
}

TLoginAnswer ReadLoginAnswer(const char* body, u32 length)
{
    TLoginAnswer answer = {ReadServiceStatus(body, length), 0};
    if (answer.mCode != 0)
    {
        return answer;
    }
    const char* at = body;
    const char* token = nullptr;
    u32 tokenLength = 0;
    // Skips the status token that ReadServiceStatus has already judged, so that the next call
    // yields the address.
    NextToken(&at, body + length, &token, &tokenLength);
    if (!NextToken(&at, body + length, &token, &tokenLength) ||
        tokenLength > SERVICE_ADDRESS_TOKEN_CHARS ||
        !ParseIPv4(token, tokenLength, &answer.mPublicAddress))
    {
        answer = {SERVICE_STATUS_MALFORMED, 0};
    }
    return answer;
}

bool ReadLobbyList(const char* body, u32 length, u32 ownAddress, KernelArray<u32>* addresses)
{
    if (body == nullptr || length == 0)
    {
        return false;
    }
    const char* at = body;
    const char* end = body + length;
    const char* token = nullptr;
    u32 tokenLength = 0;
    // ParseStatusCode also bounds the count: 99 entries at most.
    const s32 count =
        NextToken(&at, end, &token, &tokenLength) ? ParseStatusCode(token, tokenLength) : -1;
    if (count < 0)
    {
        return false;
    }
    // Cleared once the count is accepted, so a refused answer keeps the earlier list.
    addresses->mArrayCount = 0;
    // An entry that is invalid or is ownAddress still uses up one of the count: with a count of 3,
    // one bad entry leaves two addresses. Repeated addresses are added again.
    for (s32 entry = 0; entry < count && NextToken(&at, end, &token, &tokenLength); ++entry)
    {
        u32 address = 0;
        if (tokenLength <= SERVICE_ADDRESS_TOKEN_CHARS && ParseIPv4(token, tokenLength, &address) &&
            address != ownAddress)
        {
            addresses->Add(address);
        }
    }
    return true;
}

char gServiceSerial[SERVICE_SERIAL_SIZE] = {};

void SetServiceSerial(const char* serial)
{
    // Cuts the serial to 63 characters. CUILobby::OpenLobby copies the result into its own field,
    // so a serial set later reaches that copy at the next opening.
    snprintf(gServiceSerial, sizeof(gServiceSerial), "%s", serial);
    StrUpper(gServiceSerial);
}
