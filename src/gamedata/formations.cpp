// Reading "data\formations.csv": a plain text list read line by line, each number the first
// integer of its line so that the rest of a line may hold notes. The count comes first, then per
// formation its width, height, line C (-1 announces seven lines of values), line D, line E, the
// name and the grid rows of comma-separated man numbers, -1 for an empty place.
#include "gamedata/side_data.h"

#include "kernel/csv.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/string_stuff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win32/crt.h"

namespace
{
// The value of line C that announces the seven lines after it.
constexpr int VALUES_C_FOLLOW = -1;
constexpr const char* GRID_SEPARATORS = ",\n";

struct TFileCloser
{
    void operator()(FILE* file) const { fclose(file); }
};

class CFormationReader
{
public:
    explicit CFormationReader(FILE* file) : mFile(file) {}

    // The next line; the end of the file within a formation stops the program.
    char* Line()
    {
        if (!::ReadLine(mFile, mLine))
        {
            FatalError("Bad line in Formations file.  Does the count at the top of the file "
                       "match the number of formations??");
        }
        return mLine;
    }
    int Number()
    {
        int value = 0;
        sscanf(Line(), "%d", &value);
        return value;
    }
    // The next line, or an empty one at the end of the file.
    char* GridLine()
    {
        if (!::ReadLine(mFile, mLine))
        {
            mLine[0] = 0;
        }
        return mLine;
    }

private:
    FILE* mFile;
    char mLine[READ_LINE_BUFFER];
};

void ReadName(CFormationReader& reader, TFormationDef* form)
{
    char* cursor = reader.Line();
    const char* name = NextCSVField(&cursor);
    // clang-format off
    VASSERT(strlen( name ) < MAX_NAME_LENGTH);
    // clang-format on
    strcpy(form->mName, name);
    // The line's own end belongs to no name.
    form->mName[strcspn(form->mName, "\r\n")] = 0;
    ParserStrUpper(form->mName);
}

void ReadGrid(CFormationReader& reader, TFormationDef* form)
{
    u32 places = static_cast<u32>(form->mWidth) * form->mHeight;
    form->mData = static_cast<u8*>(malloc(places));
    VASSERT(form->mData != NULL);
    for (u32 row = 0; row < form->mHeight; ++row)
    {
        char* state = nullptr;
        char* text = reader.GridLine();
        for (u32 column = 0; column < form->mWidth; ++column)
        {
            char* value = strtok_r(column == 0 ? text : nullptr, GRID_SEPARATORS, &state);
            VASSERT(value != NULL);
            int number = atoi(value);
            u8 place = static_cast<u8>(number);
            if (number != -1 && memchr(form->mData, place, row * form->mWidth + column) != nullptr)
            {
                FatalError("Formation %s has a repeated value (%d)", form->mName, number);
            }
            form->mData[row * form->mWidth + column] = place;
        }
    }
}

void ReadFormation(CFormationReader& reader, TFormationDef* form)
{
    int width = reader.Number();
    int height = reader.Number();
    // The limit is MAX_FORMATION_SIZE; the assertion's text names it as a number.
    static_assert(MAX_FORMATION_SIZE == 64);
    VASSERT(width > 0 && height > 0);
    VASSERT(width < 64 && height < 64);
    form->mWidth = static_cast<u8>(width);
    form->mHeight = static_cast<u8>(height);
    int valueC = reader.Number();
    if (valueC == VALUES_C_FOLLOW)
    {
        for (s32& value : form->mValuesC)
        {
            value = reader.Number();
        }
    }
    else
    {
        form->mValuesC[0] = valueC;
    }
    form->mFlagD = reader.Number() == 1;
    form->mValueE = static_cast<u8>(reader.Number());
    ReadName(reader, form);
    ReadGrid(reader, form);
}
} // namespace

void CSideData::LoadFormations()
{
    FreeFormations();
    memset(mFormations, 0, sizeof(mFormations));
    mNumFormations = 0;
    std::unique_ptr<FILE, TFileCloser> file(fopen(FORMATIONS_FILE, "r"));
    if (file == nullptr)
    {
        return;
    }
    CFormationReader reader(file.get());
    char first[READ_LINE_BUFFER] = {};
    if (!::ReadLine(file.get(), first))
    {
        return;
    }
    int count = 0;
    sscanf(first, "%d", &count);
    mNumFormations = count > 0 ? static_cast<u32>(count) : 0;
    VASSERT(mNumFormations < MAX_FORMATIONS);
    for (u32 n = 0; n < mNumFormations; ++n)
    {
        ReadFormation(reader, &mFormations[n]);
    }
}
