// Compiling script files into blocks, conditions and loops, and running them.
#include "kernel/script.h"

#include "kernel/file_buffer.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32/crt.h"

namespace
{
// The name messages give a script compiled from text without a file.
const char* const SCRIPT_TEXT_NAME = "script text";
// The room for one problem text of FailAt.
constexpr u32 SCRIPT_PROBLEM_TEXT = 128;

// In a block's statement list the mark tells a nested block from an expression index; in a
// condition's lhs it tells a nested condition from an expression.
bool IsBlockWord(s4 word)
{
    return (word & CS_MASK_BLOCK) != 0;
}
u32 BlockIndex(s4 word)
{
    return static_cast<u32>(word & ~CS_MASK_BLOCK);
}
// CS_MASK_BLOCK by itself is the word for a block without a test, so it is ruled out before the
// loop mark is looked at.
bool IsLoopTest(s4 test)
{
    return test != CS_MASK_BLOCK && (test & CS_MASK_FOR) != 0;
}
u32 LoopIndex(s4 test)
{
    return static_cast<u32>(test & ~CS_MASK_FOR);
}

// A malloc copy of the array's elements, or null when it is empty.
template <typename T> T* CopyElements(const KernelArray<T>& list)
{
    if (list.NumElements() == 0)
    {
        return nullptr;
    }
    T* copy = static_cast<T*>(malloc(sizeof(T) * list.NumElements()));
    VASSERT(copy && "Out of memory for a script block");
    memcpy(copy, list.mArray, sizeof(T) * list.NumElements());
    return copy;
}

// Appends the record and returns its index. The limit is checked before adding because callers
// combine the index with CS_MASK_BLOCK or CS_MASK_FOR in one word.
template <typename T> s4 AddIndexed(KernelArray<T>& list, const T& record)
{
    VASSERT(list.NumElements() < CS_MAX_INDEX && "Too many script blocks");
    return static_cast<s4>(list.Add(record));
}
} // namespace

// The list owns the arrays that ParseBlock made with CopyElements, hence free. Either pointer may
// be null, for an empty block or a script compiled without its source kept.
CScriptBlockList::~CScriptBlockList()
{
    for (u32 i = 0; i < NumElements(); ++i)
    {
        free((*this)[i].statements);
        free((*this)[i].lines);
    }
}

// Compiles the whole text at once: predefined variables and gTick are entered first so that
// statements can name them, then ParseBlock reads the root block and, by recursion, every block
// inside it. The text is only borrowed for the length of the constructor; mSource holds a copy
// when the source is to be kept.
CScript::CScript(const char* text, CScriptFunctionHandler* handler, const TScriptPredefined* list,
                 bool keepSource, const char* sourceName)
    : mRootBlock(0), mRunCount(0), mHelper(new CScriptHelper(handler, nullptr)), mTickVar(nullptr),
      mLine(1), mText(text), mLineStart(text), mCounted(text),
      mSourceName(sourceName != nullptr ? sourceName : SCRIPT_TEXT_NAME), mKeepSource(keepSource)
{
    if (keepSource)
    {
        size_t size = strlen(text) + 1;
        mSource.reset(new char[size]);
        memcpy(mSource.get(), text, size);
    }
    mHelper->mPredefinedOnly = true;
    // The list ends at an entry with an empty name; a null list adds nothing.
    for (; list != nullptr && list->name[0] != 0; ++list)
    {
        VASSERT(memchr(list->name, 0, SCRIPT_MAX_NAME) && "Predefined name not terminated");
        mHelper->FindVariable(list->name, true)->value = list->value;
    }
    mHelper->FindVariable("gTick", true);
    mHelper->SetSourcePosition(mSourceName, mLine);
    mRootBlock = ParseBlock(0, CS_MASK_BLOCK);
    // Taken once compiling is over: declarations may move the variable records until then.
    mTickVar = mHelper->FindVariable("gTick", false);
    mHelper->SetSourcePosition(nullptr, 0);
    // These point into the caller's text, which LoadScriptFile frees as soon as the constructor is
    // done.
    mText = mLineStart = mCounted = nullptr;
    mSourceName = nullptr;
}

CScript::~CScript()
{
    CloseDebugger();
}

// Sets gTick to the number of earlier runs, so the first run sees 0 and the second 1. A value the
// script assigns to gTick lasts only until the next run.
void CScript::Run()
{
    mTickVar->value = mRunCount;
    // Counted as unsigned, since overflow of a signed integer is undefined.
    mRunCount = static_cast<s4>(static_cast<u32>(mRunCount) + 1);
    RunBlock(mRootBlock);
}

void CScript::ExecuteStatement(s4 index)
{
    mHelper->Execute(mHelper->Expression(static_cast<u32>(index)));
}

// Runs a block by its index in mBlocks. A plain block runs once, an IF block runs its statements
// or its else block, and a loop repeats until its test fails. FOR (i = 0; i < 2; i = i + 1) runs
// init once, the test three times, and the body and step twice each.
void CScript::RunBlock(s4 index)
{
    const TScriptBlock& block = mBlocks[static_cast<u32>(index)];
    // A loop block's test word names a TScriptFor record, whose own test is the condition index;
    // for an IF block the word is the condition index itself.
    const TScriptFor* loop = IsLoopTest(block.test) ? &mForLoops[LoopIndex(block.test)] : nullptr;
    if (loop != nullptr)
    {
        ExecuteStatement(loop->init);
    }
    for (;;)
    {
        bool pass = true;
        if (loop != nullptr)
        {
            pass = TestCondition(loop->test);
        }
        else if (block.test != CS_MASK_BLOCK)
        {
            pass = TestCondition(block.test);
        }
        if (!pass)
        {
            // Only an IF block can get here with an else block, as ParseElse refuses one on a
            // loop; a loop whose test fails simply returns.
            if (block.elseBlock != CS_MASK_BLOCK)
            {
                RunBlock(block.elseBlock);
            }
            return;
        }
        for (u4 i = 0; i < block.numStatements; ++i)
        {
            // Line records exist only when the source was kept, one for each statement, so the
            // same index serves both arrays.
            if (block.lines != nullptr)
            {
                DebugStatement(block.lines[i]);
            }
            s4 statement = block.statements[i];
            if (IsBlockWord(statement))
            {
                RunBlock(static_cast<s4>(BlockIndex(statement)));
            }
            else
            {
                ExecuteStatement(statement);
            }
        }
        if (loop == nullptr)
        {
            return;
        }
        ExecuteStatement(loop->step);
    }
}

// Evaluates a condition record: op 0 is lhs alone, 1 is and, 2 is or. The right side is skipped
// when the left one settles the result, so calls in it may not run. lhs is an expression or a
// marked condition; rhs is always a plain condition index.
bool CScript::TestCondition(s4 index)
{
    const TScriptCondition& t = mConditions[static_cast<u32>(index)];
    bool first = IsBlockWord(t.lhs) ? TestCondition(static_cast<s4>(BlockIndex(t.lhs)))
                                    : mHelper->Test(mHelper->Expression(static_cast<u32>(t.lhs)));
    if (t.op == 0)
    {
        return first;
    }
    if (t.op == 1)
    {
        return first && TestCondition(t.rhs);
    }
    VASSERT(t.op == 2);
    return first || TestCondition(t.rhs);
}

// Brings mLine up to the line holding position by counting line feeds from where the last call
// stopped. It only moves forward: with "a\nb", asking for the position of b raises mLine from 1 to
// 2, and an earlier position changes nothing.
void CScript::CountLines(const char* position)
{
    for (; mCounted < position; ++mCounted)
    {
        if (*mCounted == '\n')
        {
            ++mLine;
        }
    }
}

s4 CScript::AddBlock(const TScriptBlock& block)
{
    return AddIndexed(mBlocks, block);
}

// Reads the next line, without its comment, into a buffer of SCRIPT_LINE_BUFFER bytes and moves
// mText past it. mLineStart stays at the start of the line for messages and line counting. A
// result of 0 means the end of the text; a blank line still counts its line feed.
u32 CScript::ReadSourceLine(char* line)
{
    mLineStart = mText;
    u32 length = 0;
    u32 consumed = ParserReadLine(mText, line, &length, SCRIPT_LINE_BUFFER);
    // ParserReadLine reports the full length even when it stored less, which is how a cut line is
    // noticed.
    if (length >= SCRIPT_LINE_BUFFER)
    {
        CountLines(mLineStart);
        mHelper->SetSourcePosition(mSourceName, mLine);
        char problem[SCRIPT_PROBLEM_TEXT];
        _snprintf(problem, sizeof(problem), "Line too long (at most %u characters)",
                  SCRIPT_LINE_BUFFER - 1);
        mHelper->FailAt(problem, line);
    }
    mText += consumed;
    return consumed;
}

// Reads the "{" that must stand alone on the next line that is not blank or a comment. The depth
// is checked first, because each nested block is a further recursion of ParseBlock with its own
// line and token buffers on the stack.
void CScript::OpenBlock(s4 nest)
{
    if (nest > SCRIPT_MAX_NESTING)
    {
        char problem[SCRIPT_PROBLEM_TEXT];
        _snprintf(problem, sizeof(problem), "Blocks nested too deeply (at most %d)",
                  SCRIPT_MAX_NESTING);
        mHelper->FailAt(problem, mLineStart);
    }
    char line[SCRIPT_LINE_BUFFER];
    do
    {
        if (*mText == 0)
        {
            FatalError("Missing opening { on block:  line %d", mLine);
        }
        ReadSourceLine(line);
    } while (line[0] == 0);
    const char* cursor = line;
    char token[SCRIPT_MAX_TOKEN];
    mHelper->GetToken(&cursor, token, false);
    VASSERT(strcmp(token, "{") == 0 && "Missing start { for block");
    mHelper->GetToken(&cursor, token, false);
    VASSERT(token[0] == 0 && "Bad chars after { for block");
}

// Attaches an else block to the IF block just before it. previous is the last statement word of
// the enclosing block: without the block mark it was an ordinary statement, or there was none, and
// the ELSE has no partner.
void CScript::ParseElse(s4 previous, s4 nest, const char* line)
{
    if (!IsBlockWord(previous))
    {
        FatalError("ELSE found without corresponding IF statement:\n%s", line);
    }
    u32 ifBlock = BlockIndex(previous);
    if (IsLoopTest(mBlocks[ifBlock].test))
    {
        FatalError("Found ELSE statement attached to FOR loop block:\n%s", line);
    }
    // Only the index of the IF block is held across this call, since ParseBlock adds records to
    // mBlocks; the IF record is looked up again afterwards.
    s4 elseBlock = ParseBlock(nest + 1, CS_MASK_BLOCK);
    mBlocks[ifBlock].elseBlock = elseBlock;
}

// Compiles one block up to its "}" or, at nest 0, up to the end of the text, and returns its
// index. The block is added only after its statements, so inner blocks get lower indexes than the
// block around them and the root comes last. test is stored as given: a condition index, a marked
// loop index, or CS_MASK_BLOCK for none.
s4 CScript::ParseBlock(s4 nest, s4 test)
{
    if (nest > 0)
    {
        OpenBlock(nest);
    }
    KernelArray<s4> statements;
    KernelArray<TScriptLine> lines;
    s4 previous = 0; // no block statement before
    char line[SCRIPT_LINE_BUFFER];
    char token[SCRIPT_MAX_TOKEN];
    for (;;)
    {
        u32 consumed = ReadSourceLine(line);
        const char* cursor = line;
        mHelper->GetToken(&cursor, token, false);
        if (token[0] == 0)
        {
            // An empty token with characters consumed is a blank or comment line; with none
            // consumed the text has ended, which only the root block may meet.
            if (consumed > 0)
            {
                continue;
            }
            // clang-format off
            VASSERT(nest ==0 && "Missing closing } on block");
            // clang-format on
            break;
        }
        // Lines are counted only when a statement starts, before its parts are parsed, so messages
        // and the kept line records carry its number. The number is copied to statementLine
        // because parsing a nested block moves mLine on.
        CountLines(mLineStart);
        mHelper->SetSourcePosition(mSourceName, mLine);
        s4 statementLine = mLine;
        s4 statement = 0;
        if (_stricmp(token, "INT") == 0)
        {
            mHelper->ParseDeclaration(cursor);
            continue;
        }
        if (_stricmp(token, "ELSE") == 0)
        {
            ParseElse(previous, nest, line);
            // Clears the partner, so a second ELSE in a row is refused. An ELSE adds no statement
            // of its own; it is reached only through the IF block.
            previous = 0;
            continue;
        }
        if (strcmp(token, "}") == 0)
        {
            if (nest > 0)
            {
                break;
            }
            FatalError("Found unexpected } in nest 0\n%s", line);
        }
        if (_stricmp(token, "IF") == 0)
        {
            mHelper->GetToken(&cursor, token, false);
            VASSERT(strcmp(token, "(") == 0 && "Missing start ( for IF");
            s4 condition = ParseCondition(&cursor, false);
            statement = ParseBlock(nest + 1, condition) | CS_MASK_BLOCK;
        }
        else if (_stricmp(token, "FOR") == 0)
        {
            mHelper->GetToken(&cursor, token, false);
            VASSERT(strcmp(token, "(") == 0 && "Missing start ( for FOR");
            s4 loop = ParseFor(&cursor);
            statement = ParseBlock(nest + 1, loop) | CS_MASK_BLOCK;
        }
        else
        {
            // Parses from the start of the line, not from cursor, because the first token already
            // read belongs to the assignment.
            statement = mHelper->AddExpression(mHelper->ParseAssignment(line));
        }
        statements.Add(statement);
        if (mKeepSource)
        {
            lines.Add(TScriptLine{statementLine, 0});
        }
        previous = statement;
    }
    TScriptBlock block = {test, statements.NumElements(), CS_MASK_BLOCK, CopyElements(statements),
                          CopyElements(lines)};
    return AddBlock(block);
}

// Compiles a condition whose opening bracket is already read, and moves the cursor past its
// closing one. In "a > 1 && b < 2)" the text "a > 1" becomes lhs, op is 1, and a nested call turns
// "b < 2" into the rhs record. nested marks that right side, where a further unbracketed && or ||
// is refused.
s4 CScript::ParseCondition(const char** cursor, bool nested)
{
    const char* start = *cursor;
    char token[SCRIPT_MAX_TOKEN];
    mHelper->GetToken(cursor, token, false);
    TScriptCondition condition = {0, 0, 0};
    if (strcmp(token, "(") == 0)
    {
        // A bracketed part becomes a condition record of its own, marked in lhs. For "(a > 1) &&
        // (b < 2))" the inner call ends after the first ")", the next token gives the operator,
        // and the nested call reads the rest with its final ")".
        condition.lhs = ParseCondition(cursor, false) | CS_MASK_BLOCK;
        mHelper->GetToken(cursor, token, false);
        if (strcmp(token, "&&") == 0 || strcmp(token, "&") == 0)
        {
            condition.op = 1;
        }
        else if (strcmp(token, "||") == 0 || strcmp(token, "|") == 0)
        {
            condition.op = 2;
        }
        else if (strcmp(token, ")") != 0)
        {
            FatalError("Unexpected tokens in conditional line:\n%s", mLineStart);
        }
        if (condition.op != 0)
        {
            condition.rhs = ParseCondition(cursor, true);
        }
        return AddIndexed(mConditions, condition);
    }

    char test[SCRIPT_MAX_TEST];
    u32 length = 0;
    s4 depth = 0;
    const char* text = start;
    // Starts again at start, as the token read above is part of the test. Brackets inside it are
    // counted, so in "f(x) > 1)" the first ")" stays in the text and the second ends it; && and ||
    // may only stand outside such brackets.
    for (; depth > 0 || (*text != ')' && *text != '&' && *text != '|'); ++text)
    {
        if (*text == 0)
        {
            FatalError("Failed to find end of conditional line %s", start);
        }
        if (*text == '&' || *text == '|')
        {
            FatalError(*text == '&' ? "Misplaced & in test line:\n%s"
                                    : "Misplaced | in test line:\n%s",
                       mLineStart);
        }
        depth += *text == '(' ? 1 : (*text == ')' ? -1 : 0);
        if (length == SCRIPT_MAX_TEST - 1)
        {
            char problem[SCRIPT_PROBLEM_TEXT];
            _snprintf(problem, sizeof(problem), "Test too long (at most %u characters)",
                      SCRIPT_MAX_TEST - 1);
            mHelper->FailAt(problem, start);
        }
        test[length++] = *text;
    }
    test[length] = 0;
    char end = *text++;
    if (end != ')')
    {
        condition.op = end == '&' ? 1 : 2;
        if (nested)
        {
            FatalError("Too many && or || on line.  Use brakets\n%s", mLineStart);
        }
        // A single & or | means the same as a double one, so the second character is skipped when
        // present.
        if (*text == end)
        {
            ++text;
        }
    }
    *cursor = text;
    condition.lhs = mHelper->AddExpression(mHelper->ParseTest(test));
    if (condition.op != 0)
    {
        condition.rhs = ParseCondition(cursor, true);
    }
    return AddIndexed(mConditions, condition);
}

// Copies the header text up to end into segment, which must hold SCRIPT_MAX_TEST bytes, moves the
// cursor past end and returns the length. The last segment may hold no "(", because the first ")"
// met ends the loop header.
s4 CScript::ParseLoopSegment(const char** cursor, const char* header, char end, char* segment)
{
    const char* text = *cursor;
    u32 length = 0;
    for (; *text != end; ++text)
    {
        if (*text == 0)
        {
            FatalError("Unexpected end of file in FOR loop [missing end ) ??]:\n%s", header);
        }
        if (*text == '\n' || *text == '\r')
        {
            FatalError("Unexpected newline in FOR loop [missing end ) ??]:\n%s", header);
        }
        if (end == ')' && *text == '(')
        {
            FatalError("Not allowed bracketed statements in the increment segment of a loop:\n%s",
                       header);
        }
        if (end == ')' && *text == ';')
        {
            FatalError("Found an unexpected 3rd ; in a for loop:\n%s", header);
        }
        if (length == SCRIPT_MAX_TEST - 1)
        {
            FatalError("FOR loop element too long:\n%s", header);
        }
        segment[length++] = *text;
    }
    segment[length] = 0;
    *cursor = text + 1;
    return static_cast<s4>(length);
}

// Splits the header after "(" into its three parts and returns the loop's index with the loop
// mark, ready to be a block's test word. "i = 0; i < 3; i = i + 1)" gives an assignment, a
// condition and another assignment.
s4 CScript::ParseFor(const char** cursor)
{
    const char* header = *cursor;
    char init[SCRIPT_MAX_TEST];
    // One byte longer than the others: a segment of SCRIPT_MAX_TEST - 1 characters still has room
    // for the added ")" and the terminator.
    char test[SCRIPT_MAX_TEST + 1];
    char step[SCRIPT_MAX_TEST];
    ParseLoopSegment(cursor, header, ';', init);
    s4 testLength = ParseLoopSegment(cursor, header, ';', test);
    // The condition then reads like the text after an IF's "(".
    test[testLength] = ')';
    test[testLength + 1] = 0;
    ParseLoopSegment(cursor, header, ')', step);

    TScriptFor loop;
    loop.init = mHelper->AddExpression(mHelper->ParseAssignment(init));
    const char* testCursor = test;
    loop.test = ParseCondition(&testCursor, false);
    loop.step = mHelper->AddExpression(mHelper->ParseAssignment(step));
    return AddIndexed(mForLoops, loop) | CS_MASK_FOR;
}

// Reads and compiles a script; the caller owns the result. Null means the file could not be read
// or the script object could not be allocated. The path serves as the source name in messages
// while compiling.
CScript* LoadScriptFile(const char* path, CScriptFunctionHandler* handler,
                        const TScriptPredefined* list, bool keepSource)
{
    u32 size = 0;
    char* buffer = reinterpret_cast<char*>(ReadFileWithPadding(path, 1, &size));
    if (buffer == nullptr)
    {
        return nullptr;
    }
    // Script text is plain ASCII: the first byte above 127 ends it.
    for (u32 i = 0; i < size; ++i)
    {
        if (static_cast<unsigned char>(buffer[i]) > 127)
        {
            buffer[i] = 0;
        }
    }
    CScript* script = new (std::nothrow) CScript(buffer, handler, list, keepSource, path);
    // The buffer can go now, as the script keeps no pointer into it, only its own copy when
    // keepSource is set.
    free(buffer);
    return script;
}
