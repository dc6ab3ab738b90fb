// Fuzzes the chunked-file reader with arbitrary file contents (saves and army files reach it
// from outside), then walks every chunk through the typed getters and the unused-tag list: as a
// data file, where a fault of form is a reported end, and as an outside file, where nothing may
// end the program.
#include "fuzz_support.h"
#include "kernel/parser_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string gPath;

void ReadEveryLine(CParserFile& file, CParserChunk* chunk)
{
    for (u32 i = 0; i < chunk->mLineCount; ++i)
    {
        const char* tag = chunk->mLines[i].mTag;
        bool flag = false;
        file.GetBool(chunk, tag, &flag);
        u8 bytes[300];
        file.GetBinary(chunk, tag, bytes, sizeof(bytes));
        CParserTokens* tokens = file.GetTokens(chunk, tag);
        if (tokens != nullptr)
        {
            for (u32 t = 0; t < tokens->mTokenCount; ++t)
            {
                tokens->GetToken(t);
            }
            free(tokens->mText);
            free(tokens->mTokens);
            delete tokens;
        }
        float vector[3];
        file.GetVector(chunk, tag, vector);
    }
    char* list = nullptr;
    u32 count = 0;
    file.GetUnusedTags(chunk, &list, &count);
    free(list);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gPath = MakeFuzzFolder() + "/input.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile(gPath, data, size))
    {
        return 0;
    }
    for (EParserSource source : {eParserDataFile, eParserOutsideFile})
    {
        bool clean = RunFuzzBody(
            [&]()
            {
                CParserFile file(gPath.c_str(), true, source);
                ReadEveryLine(file, file.mGlobalChunk);
                for (int i = 0; i < file.GetChunkCount(); ++i)
                {
                    file.FindChunk(file.GetChunk(i)->Name());
                    ReadEveryLine(file, file.GetChunk(i));
                }
            });
        if (!clean && source == eParserOutsideFile)
        {
            abort();
        }
    }
    return 0;
}
