// Fuzzes the CSV table walk: every line read, upper-cased and split into cells, and the same
// text cut field by field.
#include "fuzz_support.h"
#include "kernel/csv.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<char> line(CSV_LINE_BUFFER);
    TCSVRow row;
    RunFuzzBody(
        [&]()
        {
            for (const char* cursor = text.c_str(); cursor != nullptr;)
            {
                cursor = ReadCSVLine(cursor, line.data(), CSV_LINE_BUFFER);
                SplitCSVLine(line.data(), row);
            }
        });
    FreeCSVCells(row);
    std::string fields = text;
    RunFuzzBody(
        [&]()
        {
            char* cursor = fields.data();
            while (*cursor != 0)
            {
                NextCSVField(&cursor);
            }
        });
    return 0;
}
