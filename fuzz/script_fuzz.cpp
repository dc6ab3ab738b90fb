// Fuzzes the script compiler with arbitrary script text, as LoadScriptFile hands it over (the
// first byte above 127 ends it), and runs each script without loops a few times through a small
// function set; a reported fatal error on bad text is a clean end. The first line is also
// compiled as a quest prerequisite and result, which create their variables.
#include "fuzz_support.h"
#include "kernel/script.h"

#include <cstring>
#include <string>

namespace
{
// Two functions of fixed parameter counts; text arguments are looked up as a handler would.
class CFuzzHandler : public CScriptFunctionHandler
{
public:
    int FindFunction(const char* name, int* paramCount) override
    {
        if (strcmp(name, "Pick") == 0)
        {
            *paramCount = 2;
            return 0;
        }
        if (strcmp(name, "Say") == 0)
        {
            *paramCount = 1;
            return 1;
        }
        return -1;
    }
    int CallFunction(int index, int* args, int count) override
    {
        if (index == 1)
        {
            const char* text = ScriptStringText(args[0]);
            return text != nullptr ? static_cast<int>(strlen(text)) : 0;
        }
        return count == 2 ? args[0] ^ args[1] : 0;
    }
};

const TScriptPredefined CARD_VARIABLES[] = {{"gCardSquad", 3}, {"gCardX", 10}, {"", 0}};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
    {
        if (static_cast<unsigned char>(c) > 127)
        {
            c = 0;
        }
    }
    text.resize(strlen(text.c_str()));

    CFuzzHandler handler;
    RunFuzzBody(
        [&]()
        {
            CScript script(text.c_str(), &handler, CARD_VARIABLES, (size & 1) != 0, "fuzz.csf");
            if (script.mForLoops.NumElements() == 0)
            {
                for (int run = 0; run < 3; ++run)
                {
                    script.Run();
                }
            }
        });

    std::string first = text.substr(0, text.find('\n'));
    CScriptHelper quest(nullptr, nullptr);
    RunFuzzBody([&]() { quest.Test(quest.ParseTest(first.c_str())); });
    RunFuzzBody([&]() { quest.Execute(quest.ParseAssignment(first.c_str())); });
    return 0;
}
