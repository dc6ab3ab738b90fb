// A host function set for the script tests: a few functions with fixed parameter counts that
// log their calls, so tests can see what ran, in which order and with which values.
#pragma once

#include "kernel/script_function_handler.h"
#include "kernel/script_helper.h"

#include <cstring>
#include <string>
#include <vector>

namespace test
{
class ScriptTestHandler : public CScriptFunctionHandler
{
public:
    struct TFunction
    {
        const char* name;
        int params;
    };

    // Add(a, b) = a + b; Seven() = 7; Sum8(a..h) = a*1 + b*2 + ... + h*8; Text(s) logs the
    // text and gives its length; F(a) and G(a) log their call and give a back.
    explicit ScriptTestHandler(std::vector<TFunction> functions = {{"Add", 2},
                                                                   {"Seven", 0},
                                                                   {"Sum8", 8},
                                                                   {"Text", 1},
                                                                   {"F", 1},
                                                                   {"G", 1}})
        : mFunctions(std::move(functions))
    {
    }

    int FindFunction(const char* name, int* paramCount) override
    {
        for (size_t i = 0; i < mFunctions.size(); ++i)
        {
            if (strcmp(mFunctions[i].name, name) == 0)
            {
                *paramCount = mFunctions[i].params;
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    int CallFunction(int index, int* args, int count) override
    {
        std::string name = mFunctions[static_cast<size_t>(index)].name;
        std::string call = name + "(";
        for (int i = 0; i < count; ++i)
        {
            call += (i > 0 ? "," : "") + std::to_string(args[i]);
        }
        mCalls.push_back(call + ")");
        if (name == "Add")
        {
            return args[0] + args[1];
        }
        if (name == "Seven")
        {
            return 7;
        }
        if (name == "Sum8")
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
            {
                sum += args[i] * (i + 1);
            }
            return sum;
        }
        if (name == "Text")
        {
            const char* text = ScriptStringText(args[0]);
            mTexts.push_back(text != nullptr ? text : "<no text>");
            return text != nullptr ? static_cast<int>(strlen(text)) : -1;
        }
        return count > 0 ? args[0] : 0;
    }

    std::vector<TFunction> mFunctions;
    std::vector<std::string> mCalls;
    std::vector<std::string> mTexts;
};
} // namespace test
