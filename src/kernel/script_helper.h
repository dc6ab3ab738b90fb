// The expression engine of the script language: the integer variables, compiled expressions,
// function-call records and string constants of one script or of one campaign's quest set.
//
// Text becomes records once, while the owner compiles: operands (numbers, variables, calls,
// string constants), the operators "-", "+" and "%" (grouping from the right, no precedence:
// a - b + c is a - (b + c)), tests, assignments, INT declarations and calls. Running reads only
// indices. An expression's lhs word says what its left operand is: SH_LITERAL, or a
// sub-expression, call or string constant index tagged by the top bits, or a variable index.
//
// Every error in script or quest text is fatal. The owner may say which file and line it is
// compiling (SetSourcePosition) so that the limits of the fixed name and token fields are
// reported with their place.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/script_function_handler.h"
#include "kernel/types.h"

#include <cstdio>

class CParserFile;

// A variable's name field, terminator included.
constexpr u32 SCRIPT_MAX_NAME = 64;
// A token buffer, terminator included.
constexpr u32 SCRIPT_MAX_TOKEN = 128;
constexpr int MAX_SCRIPT_ARGS = 8;

constexpr s4 SH_LITERAL = -1;
constexpr s4 SH_MASK_SUBEXP = static_cast<s4>(0x80000000u);
constexpr s4 SH_MASK_FN = 0x40000000;
constexpr s4 SH_MASK_STRING = 0x20000000;
constexpr s4 SH_MASK_INDEX = 0x0FFFFFFF;
constexpr s4 SH_LOCAL_FN = SCRIPT_HANDLER_MAX_INDEX;

// The usage bits of a quest variable, set by its owner.
constexpr u4 SCRIPT_USAGE_TESTED = 1;
constexpr u4 SCRIPT_USAGE_ALTERED = 2;

enum eScriptArg
{
    eScriptArgNone = 0,
    eScriptArgEqual = 1,
    eScriptArgNotEqual = 2,
    eScriptArgGreater = 3,
    eScriptArgLess = 4,
    eScriptArgGreaterEqual = 5,
    eScriptArgLessEqual = 6,
    eScriptArgAssign = 7,
    eScriptArgDecrement = 8,
    eScriptArgIncrement = 9,
    eScriptArgAddAssign = 10,
    eScriptArgSubAssign = 11,
    eScriptArgMinus = 12,
    eScriptArgPlus = 13,
    eScriptArgModulo = 14,
};

struct TScriptVariable
{
    char name[SCRIPT_MAX_NAME];
    s4 value;
    u4 usage;
};

struct TScriptExpression
{
    s4 lhs;
    s4 arg;
    s4 rhs;
};
static_assert(sizeof(TScriptExpression) == 12);

struct TScriptCall
{
    s4 function;
    s4 args[MAX_SCRIPT_ARGS];
    s4 numArgs;
};

class CScriptHelper
{
public:
    KernelArray<TScriptVariable> mVars;
    KernelArray<TScriptExpression> mExpressions;
    KernelArray<TScriptCall> mCalls;
    KernelArray<char*> mStrings;
    CScriptFunctionHandler* mHandler;
    CScriptFunctionHandler* mLocalHandler;
    bool mPredefinedOnly;

    CScriptHelper(CScriptFunctionHandler* handler, CScriptFunctionHandler* localHandler);
    ~CScriptHelper();
    CScriptHelper(const CScriptHelper&) = delete;
    CScriptHelper& operator=(const CScriptHelper&) = delete;

    // The variable of that name (case ignored), created with value 0 when missing and create is
    // set; null otherwise.
    TScriptVariable* FindVariable(const char* name, bool create);
    s4 VariableIndex(const char* token);
    s4 FindFunction(const char* name, int* count);
    bool IsVariableName(const char* token);
    static bool IsNumber(const char* token);

    // The lexer: the next token at the cursor into a SCRIPT_MAX_TOKEN buffer.
    void GetToken(const char** cursor, char* token, bool operatorPosition);

    s4 ParseExpression(const char** cursor);
    TScriptExpression ParseTest(const char* text);
    TScriptExpression ParseAssignment(const char* text);
    void ParseDeclaration(const char* text);
    s4 MakeFunctionCall(const char** cursor, const char* name);
    s4 AddExpression(const TScriptExpression& expression);
    // The expression record at a statement or test index.
    const TScriptExpression& Expression(u32 index) const;

    s4 GetValue(const TScriptExpression& exp);
    s4 GetRhsValue(const TScriptExpression& exp);
    bool Test(const TScriptExpression& exp);
    void Execute(const TScriptExpression& arg);
    s4 CallFunction(s4 callIndex);

    static s4 TestOperator(const char* token);
    static s4 AssignOperator(const char* token);
    static s4 ExpressionOperator(const char* token);

    // Writes a "[QV_%d]" chunk with NAME and VALUE for every variable, in order.
    void SaveQuestVariables(FILE* file);
    // Reads the "QV_%d" chunks of a save back, from 0 up to the first gap. A save is outside
    // input: a chunk without a usable name is refused with a warning and the rest still loads.
    void LoadQuestVariables(CParserFile* file);
    // The lines about unused, never-altered and never-tested variables as one malloc text, or
    // null when there is nothing to report; the caller frees it.
    char* CheckQuestVariables();

    // Where the text being compiled comes from, for the messages of over-long names and tokens;
    // a null name leaves the place out.
    void SetSourcePosition(const char* sourceName, s4 line);
    // Stops with the problem, the place set above and the text.
    [[noreturn]] void FailAt(const char* problem, const char* text) const;

private:
    // The handle each string constant is passed to a handler with, by string index.
    KernelArray<s4> mStringHandles;
    const char* mSourceName;
    s4 mSourceLine;

    s4 AddString(const char* token);
    s4 ReadNumber(const char* token, const char* text) const;
    TScriptExpression MakeOperand(const char** cursor, const char* token, const char* text);
    // The left side of a test or statement: a call reference or a variable index.
    s4 ParseLeftSide(const char** cursor, const char* text);
    s4 LeftValue(const TScriptExpression& exp);
    const char* LhsName(s4 lhs) const;
    void CheckName(const char* name, const char* text) const;
};

// The text of a string-constant argument from the word a handler received, or null when the
// word carries no live string constant.
const char* ScriptStringText(s4 word);
