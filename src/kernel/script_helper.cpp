// Compiling and evaluating script expressions, tests, assignments and calls, and the table that
// carries string constants to function handlers as 32-bit words.
#include "kernel/script_helper.h"

#include "kernel/report.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
// The largest literal a script can write.
constexpr s64 SCRIPT_MAX_LITERAL = 0x7FFFFFFF;
// The room for one problem text of FailAt.
constexpr u32 SCRIPT_PROBLEM_TEXT = 128;

// FindOperator returns the first code plus the position, so the order of each table must match the
// order of the eScriptArg values. ">=" at position 4 becomes eScriptArgEqual + 4, which Test must
// know as eScriptArgGreaterEqual.
const char* const TEST_OPERATORS[] = {"==", "!=", ">", "<", ">=", "<="};
const char* const ASSIGN_OPERATORS[] = {"=", "--", "++", "+=", "-="};
const char* const EXPRESSION_OPERATORS[] = {"-", "+", "%"};

// The live string constants of every script, by handle slot; a freed slot is null. Handles must
// fit the int argument word, which an address does not.
KernelArray<const char*>& StringTable()
{
    static KernelArray<const char*>* table = new KernelArray<const char*>();
    return *table;
}

// Takes the lowest free slot, or a new one at the end: with slots 0 to 2 in use and 1 released,
// the next string gets 1. The table keeps the pointer, not a copy, so the text must live until
// ReleaseString.
s4 RegisterString(const char* text)
{
    KernelArray<const char*>& table = StringTable();
    u32 slot = 0;
    while (slot < table.NumElements() && table[slot] != nullptr)
    {
        ++slot;
    }
    if (slot == table.NumElements())
    {
        // The slot shares a word with the SH_MASK_STRING tag, so it must not grow past the index
        // bits.
        VASSERT(slot < static_cast<u32>(SH_MASK_INDEX) && "Too many script strings");
        table.Add(nullptr);
    }
    table[slot] = text;
    return SH_MASK_STRING | static_cast<s4>(slot);
}

// The slot is emptied and not removed, since removing it would shift the slots that other live
// handles name.
void ReleaseString(s4 handle)
{
    StringTable()[static_cast<u32>(handle & SH_MASK_INDEX)] = nullptr;
}

bool IsLetterOrDigit(char c)
{
    // The ctype functions are undefined for negative values other than EOF, so a char above 127
    // has to go through unsigned char first.
    return isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsSpace(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsSingleCharToken(char c)
{
    return c == '{' || c == '}' || c == '(' || c == ')' || c == ',';
}

// The code of the first table entry equal to the token, counted from first; -1 for none.
template <size_t N> s4 FindOperator(const char* token, const char* const (&table)[N], s4 first)
{
    for (size_t i = 0; i < N; ++i)
    {
        if (strcmp(token, table[i]) == 0)
        {
            return first + static_cast<s4>(i);
        }
    }
    return -1;
}

// Arithmetic wraps around at 32 bits, as the language defines it.
s4 Wrap(s64 value)
{
    // For example 2147483647 + 1 is 2147483648 in 64 bits, and its low 32 bits read back as
    // -2147483648. Callers compute in s64 so that the sum itself cannot overflow.
    return static_cast<s4>(static_cast<u32>(static_cast<u64>(value)));
}
} // namespace

// Returns null for a word without exactly the string tag, for a slot beyond the table and for a
// released slot. The text belongs to the CScriptHelper that registered it and goes when that is
// destroyed.
const char* ScriptStringText(s4 word)
{
    if ((word & ~SH_MASK_INDEX) != SH_MASK_STRING)
    {
        return nullptr;
    }
    u32 slot = static_cast<u32>(word & SH_MASK_INDEX);
    KernelArray<const char*>& table = StringTable();
    return slot < table.NumElements() ? table[slot] : nullptr;
}

// The destructor does not delete the handlers, so their owner must keep them alive as long as
// scripts are compiled or run. While mPredefinedOnly is false, a variable comes into being when it
// is first named.
CScriptHelper::CScriptHelper(CScriptFunctionHandler* handler, CScriptFunctionHandler* localHandler)
    : mHandler(handler), mLocalHandler(localHandler), mPredefinedOnly(false), mSourceName(nullptr),
      mSourceLine(0)
{
}

CScriptHelper::~CScriptHelper()
{
    // mStrings and mStringHandles run in parallel. Each handle is released before its text is
    // freed, so the shared table does not point at freed memory.
    for (u32 i = 0; i < mStrings.NumElements(); ++i)
    {
        ReleaseString(mStringHandles[i]);
        free(mStrings[i]);
    }
}

void CScriptHelper::SetSourcePosition(const char* sourceName, s4 line)
{
    mSourceName = sourceName;
    mSourceLine = line;
}

// FatalError does not come back, so the second message is reached only when no source name was
// set.
void CScriptHelper::FailAt(const char* problem, const char* text) const
{
    if (mSourceName != nullptr)
    {
        FatalError("%s in %s line %d:\n%s", problem, mSourceName, mSourceLine, text);
    }
    FatalError("%s:\n%s", problem, text);
}

// SCRIPT_MAX_NAME counts the terminator. FindVariable copies the name with strcpy, so this check
// has to come before the copy.
void CScriptHelper::CheckName(const char* name, const char* text) const
{
    if (strlen(name) >= SCRIPT_MAX_NAME)
    {
        char problem[SCRIPT_PROBLEM_TEXT];
        _snprintf(problem, sizeof(problem), "Variable name too long (at most %u characters)",
                  SCRIPT_MAX_NAME - 1);
        FailAt(problem, text);
    }
}

// Names match regardless of letter case, so "Count" and "COUNT" are one variable. With create set,
// an unknown name is added with the value 0; otherwise the result is null.
TScriptVariable* CScriptHelper::FindVariable(const char* name, bool create)
{
    for (u32 i = 0; i < mVars.NumElements(); ++i)
    {
        if (_stricmp(mVars[i].name, name) == 0)
        {
            return &mVars[i];
        }
    }
    if (!create)
    {
        return nullptr;
    }
    CheckName(name, name);
    TScriptVariable& variable = mVars[mVars.Add()];
    strcpy(variable.name, name);
    variable.value = 0;
    variable.usage = 0;
    return &variable;
}

s4 CScriptHelper::VariableIndex(const char* token)
{
    TScriptVariable* variable = FindVariable(token, !mPredefinedOnly);
    if (variable == nullptr)
    {
        FatalError("Failed to find variable %s:  Did you forget to predefine it?", token);
    }
    // The position in mVars is the variable's word in an expression. It carries no tag, which is
    // how LeftValue and Execute tell it from calls and sub-expressions.
    return static_cast<s4>(variable - &mVars[0]);
}

// Asks both handlers, and a name known to both is a fatal error, so neither can hide the other's
// function. The count is written only when the function is found.
s4 CScriptHelper::FindFunction(const char* name, int* count)
{
    int found = -1;
    int params = 0;
    if (mHandler != nullptr)
    {
        found = mHandler->FindFunction(name, &params);
        VASSERT(found < SCRIPT_HANDLER_MAX_INDEX && "Function index too large");
    }
    if (mLocalHandler != nullptr)
    {
        int localParams = 0;
        int local = mLocalHandler->FindFunction(name, &localParams);
        VASSERT(local < SCRIPT_HANDLER_MAX_INDEX && "Function index too large");
        if (local >= 0)
        {
            if (found >= 0)
            {
                FatalError("Found a duplicate function name in local and system functions:  %s",
                           name);
            }
            // The tag lets CallFunction choose the handler later. The asserts keep plain indices
            // below SCRIPT_HANDLER_MAX_INDEX so that the tag does not mix with them.
            found = local | SH_LOCAL_FN;
            params = localParams;
        }
    }
    if (found >= 0 && count != nullptr)
    {
        *count = params;
    }
    return found < 0 ? -1 : found;
}

// A variable name is a letter followed by letters and digits, so an underscore is not accepted. A
// function's name is refused even if it has that form.
bool CScriptHelper::IsVariableName(const char* token)
{
    if (FindFunction(token, nullptr) != -1)
    {
        return false;
    }
    if (!isalpha(static_cast<unsigned char>(token[0])))
    {
        return false;
    }
    for (const char* c = token; *c != 0; ++c)
    {
        if (!IsLetterOrDigit(*c))
        {
            return false;
        }
    }
    return true;
}

// Digits only: a sign does not reach this point as part of a number, because GetToken splits off a
// leading minus. An empty token is not a number.
bool CScriptHelper::IsNumber(const char* token)
{
    if (!isdigit(static_cast<unsigned char>(token[0])))
    {
        return false;
    }
    for (const char* c = token; *c != 0; ++c)
    {
        if (!isdigit(static_cast<unsigned char>(*c)))
        {
            return false;
        }
    }
    return true;
}

// operatorPosition decides what a minus means. Where an operand is due, "-5" is read as "0" with
// the cursor left on the minus; the next two reads give "-" and "5", so the value is 0 - 5. At the
// end of the text the token is empty.
void CScriptHelper::GetToken(const char** cursor, char* token, bool operatorPosition)
{
    const char* searchStart = *cursor;
    const char* text = searchStart;
    token[0] = 0;
    // A semicolon is skipped like a space, so one at the end of a statement leaves an empty token.
    while (IsSpace(*text) || *text == ';')
    {
        ++text;
    }
    u32 length = 0;
    if (*text == 0)
    {
        *cursor = text;
        return;
    }
    // Brackets, braces and commas are read one at a time, so "))" closes two calls and does not
    // become one unknown operator.
    if (IsSingleCharToken(*text))
    {
        length = 1;
    }
    else if (*text == '"')
    {
        // The token keeps both quotes: the first marks it as a string for the parser, and
        // AddString removes the pair. There is no escape, so the next quote ends the text.
        for (length = 1; text[length] != '"'; ++length)
        {
            if (text[length] == '\n' || text[length] == '\r')
            {
                FatalError("Found a newline in string entry.  Missing closing \"?\n%s",
                           searchStart);
            }
            if (text[length] == 0)
            {
                FatalError("Unexpected end of file in string entry.  Missing closing \"?\n%s",
                           searchStart);
            }
        }
        ++length;
    }
    else if (!operatorPosition && *text == '-')
    {
        // A leading minus reads as "0 -": that is how negative numbers are written.
        strcpy(token, "0");
        *cursor = text;
        return;
    }
    else if (IsLetterOrDigit(*text))
    {
        while (IsLetterOrDigit(text[length]))
        {
            ++length;
        }
    }
    else
    {
        // An operator runs up to the next letter, digit, space or semicolon. "a=-5" therefore
        // gives the token "=-", which no table holds, while "a = -5" is read as an assignment.
        while (text[length] != 0 && !IsLetterOrDigit(text[length]) && !IsSpace(text[length]) &&
               text[length] != ';')
        {
            ++length;
        }
    }
    // Every caller's buffer must hold SCRIPT_MAX_TOKEN characters, terminator included, so the
    // length is checked before the copy.
    if (length >= SCRIPT_MAX_TOKEN)
    {
        char problem[SCRIPT_PROBLEM_TEXT];
        _snprintf(problem, sizeof(problem), "Token too long (at most %u characters)",
                  SCRIPT_MAX_TOKEN - 1);
        FailAt(problem, text);
    }
    memcpy(token, text, length);
    token[length] = 0;
    *cursor = text + length;
}

s4 CScriptHelper::AddExpression(const TScriptExpression& expression)
{
    // Indices stay below SH_MASK_INDEX because ParseExpression adds the SH_MASK_SUBEXP tag to them
    // in the same word.
    VASSERT(mExpressions.NumElements() < static_cast<u32>(SH_MASK_INDEX) &&
            "Too many script expressions");
    return static_cast<s4>(mExpressions.Add(expression));
}

const TScriptExpression& CScriptHelper::Expression(u32 index) const
{
    // clang-format off
    VASSERT(index<mExpressions.NumElements());
    // clang-format on
    return mExpressions[index];
}

s4 CScriptHelper::AddString(const char* token)
{
    // The two characters taken off are the quotes: a token of 5 characters such as "abc" in quotes
    // leaves 3, and an empty string leaves 0.
    size_t length = strlen(token) - 2;
    char* text = static_cast<char*>(malloc(length + 1));
    VASSERT(text && "Out of memory for a script string");
    memcpy(text, token + 1, length);
    text[length] = 0;
    s4 index = static_cast<s4>(mStrings.Add(text));
    mStringHandles.Add(RegisterString(text));
    // The result is the position in mStrings, not the handle. LeftValue turns it into the handle
    // when the string is evaluated.
    return index;
}

s4 CScriptHelper::ReadNumber(const char* token, const char* text) const
{
    s64 value = 0;
    for (const char* digit = token; *digit != 0; ++digit)
    {
        value = value * 10 + (*digit - '0');
        // Testing after every digit stops long before s64 could overflow. 2147483648 fails at its
        // last digit, and so does -2147483648, whose digits are read apart from the minus.
        if (value > SCRIPT_MAX_LITERAL)
        {
            FailAt("Number too large (at most 2147483647)", text);
        }
    }
    return static_cast<s4>(value);
}

// Strings and literals put a marker in lhs and their index or value in rhs; calls and variables
// need only lhs. Only a call moves the cursor, past its closing bracket.
TScriptExpression CScriptHelper::MakeOperand(const char** cursor, const char* token,
                                             const char* text)
{
    if (token[0] == '"')
    {
        return {SH_MASK_STRING, eScriptArgNone, AddString(token)};
    }
    if (IsNumber(token))
    {
        return {SH_LITERAL, eScriptArgNone, ReadNumber(token, text)};
    }
    if (FindFunction(token, nullptr) != -1)
    {
        return {MakeFunctionCall(cursor, token), eScriptArgNone, 0};
    }
    if (IsVariableName(token))
    {
        return {VariableIndex(token), eScriptArgNone, 0};
    }
    FatalError("Invalid LHS for expression %s", text);
}

// Reads one operand, then an operator, and leaves all that follows to a recursive call. Operators
// thus group from the right with no precedence: 10 - 3 - 2 is stored as 10 - (3 - 2), which gives
// 9.
s4 CScriptHelper::ParseExpression(const char** cursor)
{
    const char* start = *cursor;
    char token[SCRIPT_MAX_TOKEN];
    GetToken(cursor, token, false);
    bool isString = token[0] == '"';
    s4 operand = AddExpression(MakeOperand(cursor, token, start));

    const char* beforeOperator = *cursor;
    GetToken(cursor, token, true);
    // A string can only be a whole call argument, so a comma or closing bracket must follow it.
    // Strings take no operators.
    if (isString && token[0] != ',' && token[0] != ')')
    {
        FatalError("Badly formed string expression:\n%s", start);
    }
    // The comma is used up here, so the loop in MakeFunctionCall starts straight on the next
    // argument.
    if (token[0] == 0 || token[0] == ',')
    {
        return operand;
    }
    // The bracket is given back, because MakeFunctionCall has to read it itself to end its
    // argument list.
    if (token[0] == ')')
    {
        *cursor = beforeOperator;
        return operand;
    }
    s4 op = ExpressionOperator(token);
    if (op < 0)
    {
        FatalError("Invalid expression argument in %s", start);
    }
    // Looks ahead with a copy of the cursor, so the message can show the whole expression and the
    // recursive call still reads the operand from its start.
    const char* peek = *cursor;
    GetToken(&peek, token, false);
    if (token[0] == 0)
    {
        FatalError("Missing RHS for expression %s", start);
    }
    s4 rest = ParseExpression(cursor);
    // Both operands are stored before the expression that joins them. In an empty helper "a + 1"
    // makes entry 0 for a, entry 1 for the literal and entry 2 with lhs 0 tagged as a
    // sub-expression and rhs 1; the result is 2.
    return AddExpression({operand | SH_MASK_SUBEXP, op, rest});
}

// Expects the cursor just after the function's name. The arguments are compiled into expressions,
// and the result is a tagged index into mCalls, usable as the lhs of an expression.
s4 CScriptHelper::MakeFunctionCall(const char** cursor, const char* name)
{
    VASSERT(mHandler && "Missing function handler in MakeFunctionCall");
    int expected = 0;
    s4 function = FindFunction(name, &expected);
    VASSERT(function >= 0 && "Unknown function in MakeFunctionCall");
    const char* text = *cursor;
    char token[SCRIPT_MAX_TOKEN];
    GetToken(cursor, token, false);
    if (token[0] != '(')
    {
        FatalError("Missing opening ( for function call:\n%s", text);
    }
    TScriptCall call = {function, {}, 0};
    for (;;)
    {
        // The token is read only to see whether the list ends here. If not, the cursor goes back
        // so that ParseExpression sees the argument whole.
        const char* beforeArgument = *cursor;
        GetToken(cursor, token, false);
        if (token[0] == 0 || token[0] == ')')
        {
            break;
        }
        // Checked before the store, as call.args has room for MAX_SCRIPT_ARGS entries;
        // CallFunction sizes its value array by the same limit.
        if (call.numArgs == MAX_SCRIPT_ARGS)
        {
            FatalError("Too many params for function call %s\nmax is %d:\n%s", name,
                       MAX_SCRIPT_ARGS, text);
        }
        *cursor = beforeArgument;
        call.args[call.numArgs++] = ParseExpression(cursor);
    }
    // A wrong argument count stops the compile, so it cannot first show up when the statement
    // runs.
    if (call.numArgs != expected)
    {
        FatalError("Function call %s has incorrect number of parameters (has %d expected %d):\n%s",
                   name, call.numArgs, expected, text);
    }
    VASSERT(mCalls.NumElements() < static_cast<u32>(SH_MASK_INDEX) && "Too many script calls");
    return SH_MASK_FN | static_cast<s4>(mCalls.Add(call));
}

// A test or an assignment must start with a call or a variable. "5 == a" is refused, and so is a
// leading minus, which GetToken turns into "0".
s4 CScriptHelper::ParseLeftSide(const char** cursor, const char* text)
{
    char token[SCRIPT_MAX_TOKEN];
    GetToken(cursor, token, false);
    if (FindFunction(token, nullptr) != -1)
    {
        return MakeFunctionCall(cursor, token);
    }
    if (IsVariableName(token))
    {
        return VariableIndex(token);
    }
    FatalError("Missing LHS variable in %s", text);
}

TScriptExpression CScriptHelper::ParseTest(const char* text)
{
    const char* cursor = text;
    TScriptExpression test = {ParseLeftSide(&cursor, text), eScriptArgNone, 0};
    char token[SCRIPT_MAX_TOKEN];
    GetToken(&cursor, token, true);
    test.arg = TestOperator(token);
    if (test.arg < 0)
    {
        // A misspelt function name passes as a variable name, so the first sign of trouble is the
        // bracket where an operator should be. That case gets its own message.
        if (token[0] == '(')
        {
            FatalError("Invalid operator in test.  Found (, is function call not recognised?\n%s",
                       text);
        }
        FatalError("Invalid operator in test:\n%s", text);
    }
    test.rhs = ParseExpression(&cursor);
    // The test is returned by value and not added to mExpressions; only its right side is stored
    // there. For "a >= 3", lhs is the variable, arg the operator code, and rhs the index of the
    // literal's entry.
    return test;
}

TScriptExpression CScriptHelper::ParseAssignment(const char* text)
{
    const char* cursor = text;
    TScriptExpression statement = {ParseLeftSide(&cursor, text), eScriptArgNone, 0};
    char token[SCRIPT_MAX_TOKEN];
    GetToken(&cursor, token, true);
    // A call is a complete statement. It keeps eScriptArgNone, by which Execute knows that there
    // is nothing to assign.
    if ((statement.lhs & SH_MASK_FN) != 0)
    {
        if (token[0] != 0)
        {
            FatalError("Unexpected chars after function call...:\n%s", text);
        }
        return statement;
    }
    statement.arg = AssignOperator(token);
    if (statement.arg < 0)
    {
        FatalError("Invalid operator in assignment %s", text);
    }
    // "++" and "--" have no right side. Their rhs stays 0, and Execute must not evaluate it.
    if (statement.arg != eScriptArgIncrement && statement.arg != eScriptArgDecrement)
    {
        statement.rhs = ParseExpression(&cursor);
    }
    return statement;
}

void CScriptHelper::ParseDeclaration(const char* text)
{
    const char* cursor = text;
    char token[SCRIPT_MAX_TOKEN];
    GetToken(&cursor, token, false);
    // The lookup ignores letter case and also finds variables that were created beforehand or by
    // an earlier use, so declaring one of those is an error too.
    TScriptVariable* existing = FindVariable(token, false);
    if (existing != nullptr)
    {
        FatalError("Redefinition of variable %s", existing->name);
    }
    CheckName(token, text);
    // Creates the variable directly, so a declaration works even when mPredefinedOnly stops
    // VariableIndex from adding names.
    FindVariable(token, true);
}

s4 CScriptHelper::TestOperator(const char* token)
{
    return FindOperator(token, TEST_OPERATORS, eScriptArgEqual);
}

s4 CScriptHelper::AssignOperator(const char* token)
{
    return FindOperator(token, ASSIGN_OPERATORS, eScriptArgAssign);
}

s4 CScriptHelper::ExpressionOperator(const char* token)
{
    return FindOperator(token, EXPRESSION_OPERATORS, eScriptArgMinus);
}

// Serves error messages, so an index out of range yields a text and does not raise a second
// failure.
const char* CScriptHelper::LhsName(s4 lhs) const
{
    if ((lhs & SH_MASK_SUBEXP) != 0)
    {
        return "(expression)";
    }
    if ((lhs & SH_MASK_FN) != 0)
    {
        return "(function call)";
    }
    if (lhs >= 0 && static_cast<u32>(lhs) < mVars.NumElements())
    {
        return mVars[static_cast<u32>(lhs)].name;
    }
    return "(unknown)";
}

s4 CScriptHelper::LeftValue(const TScriptExpression& exp)
{
    u32 index = static_cast<u32>(exp.lhs & SH_MASK_INDEX);
    if ((exp.lhs & SH_MASK_SUBEXP) != 0)
    {
        VASSERT(index < mExpressions.NumElements() && "Invalid Script Expression");
        return GetValue(mExpressions[index]);
    }
    if ((exp.lhs & SH_MASK_FN) != 0)
    {
        // Evaluating an operand can run a host function, with whatever effects that has, so an
        // expression must not be evaluated more often than the script asks.
        return CallFunction(static_cast<s4>(index));
    }
    if ((exp.lhs & SH_MASK_STRING) != 0)
    {
        VASSERT(exp.arg == eScriptArgNone);
        VASSERT(exp.rhs >= 0 && static_cast<u32>(exp.rhs) < mStrings.NumElements());
        // Hands out the 32-bit handle, which a function handler gets as an argument and turns back
        // into text with ScriptStringText.
        return mStringHandles[static_cast<u32>(exp.rhs)];
    }
    // A variable's word has no tag, so the whole word is used here. An unexpected tag then fails
    // the range check and is not masked away.
    index = static_cast<u32>(exp.lhs);
    // clang-format off
    VASSERT(index<mVars.NumElements() && "Invalid Script Variable");
    // clang-format on
    return mVars[index].value;
}

s4 CScriptHelper::GetRhsValue(const TScriptExpression& exp)
{
    VASSERT(exp.rhs >= 0);
    VASSERT(exp.rhs < (s4)mExpressions.NumElements());
    return GetValue(mExpressions[static_cast<u32>(exp.rhs)]);
}

s4 CScriptHelper::GetValue(const TScriptExpression& exp)
{
    // The whole word is compared, before LeftValue can look at single tag bits. rhs is the number
    // itself here, not an expression index.
    if (exp.lhs == SH_LITERAL)
    {
        return exp.rhs;
    }
    // The left side is evaluated before the right, so calls in an expression run in the order they
    // are written.
    s64 left = LeftValue(exp);
    switch (exp.arg)
    {
    case eScriptArgNone:
        return static_cast<s4>(left);
    case eScriptArgMinus:
        return Wrap(left - GetRhsValue(exp));
    case eScriptArgPlus:
        return Wrap(left + GetRhsValue(exp));
    case eScriptArgModulo:
    {
        s64 right = GetRhsValue(exp);
        if (right == 0)
        {
            FatalError("Remainder by zero in a script expression.");
        }
        // The result takes the sign of the left side: -7 % 3 is -1. In 64 bits -2147483648 % -1 is
        // simply 0, where the 32-bit division would overflow.
        return static_cast<s4>(left % right);
    }
    default:
        FatalError("Invalid arg (%d) in expression.", exp.arg);
    }
}

bool CScriptHelper::Test(const TScriptExpression& exp)
{
    // Both sides are evaluated whatever the operator, so a call on either side runs every time the
    // test does.
    s4 left = LeftValue(exp);
    s4 right = GetRhsValue(exp);
    switch (exp.arg)
    {
    case eScriptArgEqual:
        return left == right;
    case eScriptArgNotEqual:
        return left != right;
    case eScriptArgGreater:
        return left > right;
    case eScriptArgLess:
        return left < right;
    case eScriptArgGreaterEqual:
        return left >= right;
    case eScriptArgLessEqual:
        return left <= right;
    default:
        FatalError("Cannot test against result arg: %s (%d)", LhsName(exp.lhs), exp.arg);
    }
}

void CScriptHelper::Execute(const TScriptExpression& arg)
{
    if ((arg.lhs & SH_MASK_SUBEXP) != 0)
    {
        FatalError("Expression on the lhs of an assignment!!");
    }
    TScriptVariable* target = nullptr;
    if ((arg.lhs & SH_MASK_FN) != 0)
    {
        // The call's value is dropped; a call used as a statement matters only for what the host
        // function does.
        CallFunction(arg.lhs & SH_MASK_INDEX);
    }
    else
    {
        u32 index = static_cast<u32>(arg.lhs);
        // clang-format off
        VASSERT(index<mVars.NumElements() && "Invalid Script Variable");
        // clang-format on
        target = &mVars[index];
    }
    if (arg.arg == eScriptArgNone)
    {
        VASSERT((arg.lhs & SH_MASK_FN) && "Bad arg for a function call in Execute");
        return;
    }
    // Relies on the assignment codes being consecutive, from eScriptArgAssign to
    // eScriptArgSubAssign.
    if (arg.arg < eScriptArgAssign || arg.arg > eScriptArgSubAssign)
    {
        FatalError("Cannot execute a prereq arg: %s (%d)", LhsName(arg.lhs), arg.arg);
    }
    s64 right = 0;
    if (arg.arg != eScriptArgIncrement && arg.arg != eScriptArgDecrement)
    {
        right = GetRhsValue(arg);
    }
    VASSERT(target && "Missing variable for Execute script");
    switch (arg.arg)
    {
    case eScriptArgAssign:
        target->value = static_cast<s4>(right);
        break;
    case eScriptArgDecrement:
        target->value = Wrap(static_cast<s64>(target->value) - 1);
        break;
    case eScriptArgIncrement:
        target->value = Wrap(static_cast<s64>(target->value) + 1);
        break;
    case eScriptArgAddAssign:
        target->value = Wrap(target->value + right);
        break;
    // After the range check above, only eScriptArgSubAssign is left for this branch.
    default:
        target->value = Wrap(target->value - right);
        break;
    }
}

s4 CScriptHelper::CallFunction(s4 callIndex)
{
    VASSERT((mHandler || mLocalHandler) && "Doing a function call without a handler...");
    VASSERT(callIndex >= 0 && static_cast<u32>(callIndex) < mCalls.NumElements());
    const TScriptCall& call = mCalls[static_cast<u32>(callIndex)];
    bool local = (call.function & SH_LOCAL_FN) != 0;
    CScriptFunctionHandler* handler = local ? mLocalHandler : mHandler;
    if (handler == nullptr)
    {
        // A call whose handler is absent counts as 0, and its arguments are not evaluated.
        return 0;
    }
    int values[MAX_SCRIPT_ARGS];
    for (s4 i = 0; i < call.numArgs; ++i)
    {
        // The temporary expression only carries the argument's index in rhs, so that GetRhsValue
        // checks its range. Arguments are evaluated from left to right, and a nested call fills an
        // array of its own.
        values[i] = GetRhsValue({0, 0, call.args[i]});
    }
    // The tag is removed so that the handler gets back the index its own FindFunction gave.
    return handler->CallFunction(call.function & ~SH_LOCAL_FN, values, call.numArgs);
}
