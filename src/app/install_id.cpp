// Reading, checking and making the installation identifier.
#include "app/install_id.h"

#include "app/user_folder.h"
#include "platform/win32/win32.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>

char gSerialString[SERIAL_DIGITS + 1] = {};

namespace
{
bool IsSerial(const char* text)
{
    if (strlen(text) != SERIAL_DIGITS)
    {
        return false;
    }
    for (u32 i = 0; i < SERIAL_DIGITS; ++i)
    {
        if (!isxdigit(static_cast<unsigned char>(text[i])))
        {
            return false;
        }
    }
    return true;
}

bool ReadSerial(char* out)
{
    FILE* file = OpenUserFile(SERIAL_FILE, "r");
    if (file == nullptr)
    {
        return false;
    }
    char line[2 * SERIAL_DIGITS] = {};
    const bool read = fgets(line, sizeof(line), file) != nullptr;
    fclose(file);
    line[strcspn(line, "\r\n")] = 0;
    if (!read || !IsSerial(line))
    {
        return false;
    }
    memcpy(out, line, SERIAL_DIGITS + 1);
    return true;
}

void MakeSerial(char* out)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::random_device source;
    for (u32 i = 0; i < SERIAL_DIGITS; ++i)
    {
        out[i] = DIGITS[source() & 0xF];
    }
    out[SERIAL_DIGITS] = 0;
}

void WriteSerial(const char* serial)
{
    FILE* file = OpenUserFile(SERIAL_TEMP_FILE, "w");
    if (file == nullptr)
    {
        return;
    }
    const bool written = fprintf(file, "%s\n", serial) > 0 && fflush(file) == 0;
    fclose(file);
    CommitUserFile(SERIAL_TEMP_FILE, SERIAL_FILE, written);
}
} // namespace

void LoadSerialString()
{
    if (ReadSerial(gSerialString))
    {
        return;
    }
    MakeSerial(gSerialString);
    WriteSerial(gSerialString);
}
