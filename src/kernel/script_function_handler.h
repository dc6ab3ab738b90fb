// The host interface through which script function calls leave the script language. A host
// (the battle-script function set, or a test) maps names to indices once while a script
// compiles, and runs calls by index while it runs.
#pragma once

// Handler indices stay below this value: the bit above them marks a local handler's function.
constexpr int SCRIPT_HANDLER_MAX_INDEX = 0x800000;

class CScriptFunctionHandler
{
public:
    virtual ~CScriptFunctionHandler() = default;
    // Runs function index with count argument values; the result is the call's value. A text
    // argument arrives as a word that ScriptStringText turns back into the text.
    virtual int CallFunction(int index, int* args, int count) = 0;
    // The function's index, or -1 when there is none of that name; when found, writes the
    // function's fixed parameter count.
    virtual int FindFunction(const char* name, int* paramCount) = 0;
};
