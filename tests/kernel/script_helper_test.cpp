// Script expressions, tests, assignments and calls: right-to-left grouping, the lexer's joined
// operator tokens, parameter counts, string constants, evaluation order, variable creation and
// the fatal messages of bad text.
#include "common/test_support.h"
#include "kernel/script_helper.h"
#include "script_test_handler.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Run and Check put text through the whole way, first parsing it into a record and then executing
// or testing that record. All calls in a test share one helper, so variables made by one statement
// are there for the next.
class ScriptHelperTest : public ::testing::Test
{
protected:
    // Compiles and executes one statement; returns the value of variable x afterwards.
    s4 Run(const char* statement)
    {
        mHelper.Execute(mHelper.ParseAssignment(statement));
        // Looks without creating, so the result is 0 both when x is 0 and when the statement made
        // no x.
        TScriptVariable* x = mHelper.FindVariable("x", false);
        return x != nullptr ? x->value : 0;
    }
    bool Check(const char* test) { return mHelper.Test(mHelper.ParseTest(test)); }

    test::ScriptTestHandler mHandler;
    CScriptHelper mHelper{&mHandler, nullptr};
};
using ScriptHelperDeathTest = ScriptHelperTest;

// Each statement is run in turn on the same helper, so a case that changes x instead of setting it
// builds on the result of the one before.
struct TValueCase
{
    const char* statement;
    s4 expected;
};

TEST_F(ScriptHelperTest, AssignmentsGroupFromTheRightWithoutPrecedence)
{
    // The right side is taken as one operand: 5 - (3 - 1) = 3, 10 % (4 + 1) = 0 and 2 + (3 - (4 +
    // 1)) = 0. The result 204 is 1*1 + 2*2 and so on up to 8*8, not the plain sum 36. Going past
    // the largest value wraps round to the smallest.
    const TValueCase cases[] = {
        {"x = 5 - 3 - 1", 3},
        {"x = 10 % 4 + 1", 0},
        {"x = -5", -5},
        {"x = 7 % -2", 1},
        {"x = -7 % 2", -1},
        {"x = 2 + 3 - 4 + 1", 0},
        {"x = Add(2, 3) - 1", 4},
        {"x = Add(Add(1,2),4)", 7},
        {"x = Add(1,-3)", -2},
        {"x = Sum8(1,2,3,4,5,6,7,8)", 204},
        {"x = Seven()", 7},
        {"x = 2147483647 + 1", -2147483647 - 1},
        {"x = -2147483647 - 1 % -1", -2147483647},
        {"x = 3;", 3},
        {"x = 4, y = 9", 4},
    };
    for (const TValueCase& c : cases)
    {
        EXPECT_EQ(Run(c.statement), c.expected) << c.statement;
    }
    // Parsing stops at the comma without an error, so the second assignment is neither run nor
    // does it create its variable.
    EXPECT_EQ(mHelper.FindVariable("y", false), nullptr) << "only the first of two is made";
}

TEST_F(ScriptHelperTest, AssignmentOperatorsChangeTheTarget)
{
    // The order is part of the test: 4, then 4 + 3 = 7, then 7 - (2 - 5) = 10, then 11, 12 and 13
    // by ++. Text after ++ is ignored, and X in the last step is the same variable as x.
    const TValueCase steps[] = {
        {"x = 4", 4}, {"x += 3", 7},        {"x -= 2 - 5", 10}, {"x ++", 11},
        {"x++", 12},  {"x ++ 99 junk", 13}, {"x--", 12},        {"X = x + 1", 13},
    };
    for (const TValueCase& step : steps)
    {
        EXPECT_EQ(Run(step.statement), step.expected) << step.statement;
    }
}

TEST_F(ScriptHelperTest, NamesAreMatchedWithoutRegardToCase)
{
    mHelper.ParseDeclaration("Counter");
    EXPECT_EQ(Run("x = 1"), 1);
    mHelper.Execute(mHelper.ParseAssignment("COUNTER = 5"));
    EXPECT_EQ(mHelper.FindVariable("counter", false)->value, 5);
    // Only Counter and x: the assignment to COUNTER found the declared variable instead of adding
    // a third.
    EXPECT_EQ(mHelper.mVars.NumElements(), 2u);
}

TEST_F(ScriptHelperTest, UnknownNameBecomesAVariableUnlessPredefinedOnly)
{
    // Merely naming a variable in an expression creates it with 0, so x becomes 0 + 2.
    EXPECT_EQ(Run("x = fresh + 2"), 2);
    ASSERT_NE(mHelper.FindVariable("FRESH", false), nullptr);
    EXPECT_EQ(mHelper.FindVariable("fresh", false)->value, 0);
}

TEST_F(ScriptHelperDeathTest, PredefinedOnlyRefusesUnknownNames)
{
    // Turns a misspelt name into an error at parsing, where it would otherwise silently become a
    // new variable.
    mHelper.mPredefinedOnly = true;
    EXPECT_DEATH(mHelper.ParseAssignment("x = 1"),
                 test::LiteralRegex("Failed to find variable x:  Did you forget to predefine it?"));
}

TEST_F(ScriptHelperTest, TestsCompareSigned)
{
    // Every case below compares against this x. The right side of a test is a full expression, so
    // "x < 0 - 4" asks whether -3 < -4.
    Run("x = -3");
    const struct
    {
        const char* test;
        bool expected;
    } cases[] = {
        {"x == -3", true}, {"x != -3", false}, {"x > -4", true},       {"x < 0 - 4", false},
        {"x >= -3", true}, {"x <= -4", false}, {"Seven() == 7", true}, {"F(2) > Add(1, 0)", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Check(c.test), c.expected) << c.test;
    }
}

TEST_F(ScriptHelperTest, CallRunsBeforeTheRightSideAndArgumentsFirstToLast)
{
    // Values group from the right, but calls still run in the order they are written, each after
    // its own arguments. The handler's record shows this, since it notes every call as it happens.
    EXPECT_TRUE(Check("F(1) == Add(G(2), G(3)) - F(4)"));
    const std::vector<std::string> expected = {"F(1)", "G(2)", "G(3)", "Add(2,3)", "F(4)"};
    EXPECT_EQ(mHandler.mCalls, expected);
}

TEST_F(ScriptHelperTest, CallStatementRunsTheCall)
{
    TScriptExpression statement = mHelper.ParseAssignment("Add(1, 2)");
    // A bare call has no operator and no right side. The bits of SH_MASK_FN mark its left side as
    // a function instead of a variable.
    EXPECT_EQ(statement.arg, eScriptArgNone);
    EXPECT_EQ(statement.lhs & SH_MASK_FN, SH_MASK_FN);
    mHelper.Execute(statement);
    EXPECT_EQ(mHandler.mCalls, std::vector<std::string>{"Add(1,2)"});
}

TEST_F(ScriptHelperTest, StringConstantReachesTheHandlerAsText)
{
    // Commas and semicolons within quotes belong to the text; outside them the one separates
    // arguments and the other ends a statement.
    mHelper.Execute(mHelper.ParseAssignment("Text(\"Hold, the line; now\")"));
    EXPECT_EQ(Run("x = Text(\"\")"), 0);
    EXPECT_EQ(mHandler.mTexts, (std::vector<std::string>{"Hold, the line; now", ""}));
    // The empty text is stored as a constant like any other, which makes two.
    EXPECT_EQ(mHelper.mStrings.NumElements(), 2u);
}

TEST(ScriptHelperStrings, HandleDiesWithItsHelper)
{
    test::ScriptTestHandler handler;
    s4 word = 0;
    {
        // The inner block ends the helper's life while the word taken from it stays, so the same
        // word can be looked up before and after.
        CScriptHelper helper(&handler, nullptr);
        helper.Execute(helper.ParseAssignment("Text(\"kept\")"));
        // The argument is compiled before the call that uses it, so it is expression 0.
        TScriptExpression operand = helper.mExpressions[0];
        word = helper.GetValue(operand);
        EXPECT_STREQ(ScriptStringText(word), "kept");
    }
    // The word is a handle, not a pointer: once its helper is gone the lookup gives null, the same
    // as for a number that never was a handle.
    EXPECT_EQ(ScriptStringText(word), nullptr);
    EXPECT_EQ(ScriptStringText(12345), nullptr);
}

TEST(ScriptHelperHandlers, LocalFunctionGoesToTheLocalHandler)
{
    test::ScriptTestHandler system;
    // The number beside each name is its parameter count, which FindFunction hands back through
    // its second argument.
    test::ScriptTestHandler local({{"Nothing", 0}, {"Mine", 1}});
    CScriptHelper helper(&system, &local);
    int count = -1;
    // The result is the function's index in its handler's list: Mine is 1 and carries the
    // SH_LOCAL_FN bit, while the system's Add is a bare 0. Since 0 is a valid function, an unknown
    // name gives -1.
    EXPECT_EQ(helper.FindFunction("Mine", &count), 1 | SH_LOCAL_FN);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(helper.FindFunction("Add", &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(helper.FindFunction("None", &count), -1);
    // One statement can use both handlers: the system's Add runs first, and its result 5 is the
    // argument of the local Mine.
    helper.Execute(helper.ParseAssignment("Mine(Add(2, 3))"));
    EXPECT_EQ(system.mCalls, std::vector<std::string>{"Add(2,3)"});
    EXPECT_EQ(local.mCalls, std::vector<std::string>{"Mine(5)"});
}

TEST(ScriptHelperHandlers, FunctionNamesAreNeverVariables)
{
    test::ScriptTestHandler handler;
    CScriptHelper helper(&handler, nullptr);
    EXPECT_FALSE(helper.IsVariableName("Seven"));
    // Function names are matched with regard to case, unlike variable names, so "seven" is free to
    // be a variable.
    EXPECT_TRUE(helper.IsVariableName("seven"));
    EXPECT_TRUE(helper.IsVariableName("a1B2"));
    // A name in script text is made of letters and digits and starts with a letter.
    EXPECT_FALSE(helper.IsVariableName("a_b"));
    EXPECT_FALSE(helper.IsVariableName("1a"));
    EXPECT_TRUE(CScriptHelper::IsNumber("0123"));
    EXPECT_FALSE(CScriptHelper::IsNumber("12a"));
}

TEST(ScriptHelperHandlersDeathTest, NameKnownToBothHandlersIsFatal)
{
    test::ScriptTestHandler system;
    test::ScriptTestHandler local({{"Seven", 0}});
    CScriptHelper helper(&system, &local);
    // The clash is found when the name is looked up; creating the helper with both handlers
    // passes.
    EXPECT_DEATH(helper.FindFunction("Seven", nullptr),
                 test::LiteralRegex(
                     "Found a duplicate function name in local and system functions:  Seven"));
}

TEST_F(ScriptHelperTest, LexerJoinsOperatorCharactersButNotBrackets)
{
    const struct
    {
        const char* text;
        // Tells GetToken whether an operator may come next. Where an operand is due, a leading
        // minus is left in place and "0" is returned, so -5 is read as 0 - 5. Where an operator is
        // due, neighbouring operator characters join, so "=-" becomes a single token, which no
        // assignment accepts.
        bool operatorPosition;
        std::vector<std::string> tokens;
    } cases[] = {
        {"x =-5", true, {"x", "=-", "5"}},
        {"a),-b", true, {"a", ")", ",", "-", "b"}},
        {"-5", false, {"0"}},
        {"  ;;Name12 ;", false, {"Name12"}},
        {"\"a b;c\")", false, {"\"a b;c\"", ")"}},
        {"x>=y", true, {"x", ">=", "y"}},
    };
    for (const auto& c : cases)
    {
        CScriptHelper helper(nullptr, nullptr);
        // GetToken moves the cursor past what it has read, so repeated calls walk through the
        // text.
        const char* cursor = c.text;
        std::vector<std::string> tokens;
        char token[SCRIPT_MAX_TOKEN];
        // Asks for exactly as many tokens as expected; what follows them in the text is not
        // examined.
        for (size_t i = 0; i < c.tokens.size(); ++i)
        {
            helper.GetToken(&cursor, token, c.operatorPosition);
            tokens.push_back(token);
        }
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

// The message is searched for as literal text in the child's error output, so a case may give just
// the part that matters.
struct TFatalCase
{
    const char* statement;
    const char* message;
};

TEST_F(ScriptHelperDeathTest, BadStatementsAreFatal)
{
    // Each length is one over its limit of 127 or 63, and longestName uses the longest name still
    // allowed.
    const std::string tooLongToken(128, 'a');
    const std::string tooLongName(64, 'b');
    const std::string longestName = "x = " + std::string(63, 'c');
    // Kept in named strings because the table stores only their c_str() pointers, which must stay
    // valid through the loop.
    const std::string longToken = "x = " + tooLongToken;
    const std::string longName = "x = " + tooLongName;
    // Many messages quote the text still unread when the error was found, which is why some of the
    // expected texts begin with a space.
    const TFatalCase cases[] = {
        {"x =-5", "Invalid operator in assignment x =-5"},
        {"x = Add(1)",
         "Function call Add has incorrect number of parameters (has 1 expected 2):\n(1)"},
        {"x = Seven(1)",
         "Function call Seven has incorrect number of parameters (has 1 expected 0):\n(1)"},
        {"x = Sum8(1,2,3,4,5,6,7,8,9)",
         "Too many params for function call Sum8\nmax is 8:\n(1,2,3,4,5,6,7,8,9)"},
        {"x = \"abc\"", "Badly formed string expression:\n \"abc\""},
        {"x = \"abc\" + 1", "Badly formed string expression:\n \"abc\" + 1"},
        {"x = 1; y = 2", "Invalid expression argument in  1; y = 2"},
        {"x = 1 * 2", "Invalid expression argument in  1 * 2"},
        {"x = 1 +", "Missing RHS for expression  1 +"},
        {"x = )", "Invalid LHS for expression  )"},
        {"x =", "Invalid LHS for expression "},
        {"x = Seven", "Missing opening ( for function call:\n"},
        {"Seven = 1", "Missing opening ( for function call:\n = 1"},
        {"Seven() x", "Unexpected chars after function call...:\nSeven() x"},
        {"5 = 1", "Missing LHS variable in 5 = 1"},
        {"x == 1", "Invalid operator in assignment x == 1"},
        {"x = \"abc", "Unexpected end of file in string entry.  Missing closing \"?\n \"abc"},
        {"x = \"ab\nc\"", "Found a newline in string entry.  Missing closing \"?\n \"ab\nc\""},
        {"x = 2147483648", "Number too large (at most 2147483647):\n 2147483648"},
        {longToken.c_str(), "Token too long (at most 127 characters):\n"},
        {longName.c_str(), "Variable name too long (at most 63 characters):\n"},
    };
    for (const TFatalCase& c : cases)
    {
        // Each statement dies in a child process of its own, so the table can go on and mHelper
        // gains no variables from it.
        EXPECT_DEATH(mHelper.ParseAssignment(c.statement), test::LiteralRegex(c.message))
            << c.statement;
    }
    EXPECT_EQ(Run(longestName.c_str()), 0) << "63 characters still make a name";
}

TEST_F(ScriptHelperDeathTest, BadTestsAreFatal)
{
    // Foo is unknown to the handler and so is read as a variable; the bracket then stands where a
    // comparison should be, and gets a message of its own.
    const TFatalCase cases[] = {
        {"Foo(1) == 2",
         "Invalid operator in test.  Found (, is function call not recognised?\nFoo(1) == 2"},
        {"a = 1", "Invalid operator in test:\na = 1"},
        {"7 == a", "Missing LHS variable in 7 == a"},
        {"a ==", "Invalid LHS for expression "},
    };
    for (const TFatalCase& c : cases)
    {
        EXPECT_DEATH(mHelper.ParseTest(c.statement), test::LiteralRegex(c.message)) << c.statement;
    }
}

TEST_F(ScriptHelperDeathTest, OverLongTextNamesItsPlace)
{
    // Once a position is set, messages name the file and line; the table of bad statements above,
    // which sets none, expects the same messages without a place.
    mHelper.SetSourcePosition("DATA\\CARDS\\RALLY.CSF", 12);
    const std::string name(70, 'n');
    EXPECT_DEATH(mHelper.ParseDeclaration(name.c_str()),
                 test::LiteralRegex("Variable name too long (at most 63 characters) in "
                                    "DATA\\CARDS\\RALLY.CSF line 12:\n" +
                                    name));
    // The length is checked before the value: 200 digits are reported as a token that is too long,
    // not as a number that is too large.
    const std::string token = "x = " + std::string(200, '7');
    EXPECT_DEATH(mHelper.ParseAssignment(token.c_str()),
                 test::LiteralRegex("Token too long (at most 127 characters) in "
                                    "DATA\\CARDS\\RALLY.CSF line 12:\n7777"));
}

TEST_F(ScriptHelperDeathTest, DeclarationOfAKnownNameIsFatal)
{
    // Only the first word is declared; the rest of the line creates nothing.
    mHelper.ParseDeclaration("Troops extra ignored");
    EXPECT_NE(mHelper.FindVariable("troops", false), nullptr);
    EXPECT_EQ(mHelper.FindVariable("extra", false), nullptr);
    // The message shows the spelling of the first declaration, not the one that clashed with it.
    EXPECT_DEATH(mHelper.ParseDeclaration("TROOPS"),
                 test::LiteralRegex("Redefinition of variable Troops"));
}

TEST_F(ScriptHelperDeathTest, MisusedRecordsAreFatal)
{
    // Tests and assignments share one record type, and only its arg tells them apart; the message
    // prints that arg in brackets. Parsing happens in the child process too, so x does not exist
    // here afterwards.
    EXPECT_DEATH(mHelper.Test(mHelper.ParseAssignment("x = 1")),
                 test::LiteralRegex("Cannot test against result arg: x (7)"));
    EXPECT_DEATH(mHelper.Execute(mHelper.ParseTest("x == 1")),
                 test::LiteralRegex("Cannot execute a prereq arg: x (1)"));
    const char* text = "1 + 2";
    // ParseExpression moves the text pointer forward, hence the separate variable, and returns an
    // index into mExpressions. A copy of that record is taken.
    TScriptExpression sum = mHelper.mExpressions[static_cast<u32>(mHelper.ParseExpression(&text))];
    EXPECT_EQ(mHelper.GetValue(sum), 3);
    // A bare expression has a value but no target to assign to, so it can be evaluated but not
    // executed.
    EXPECT_DEATH(mHelper.Execute(sum),
                 test::LiteralRegex("Expression on the lhs of an assignment!!"));
}

TEST_F(ScriptHelperDeathTest, RemainderByZeroStopsWithAMessage)
{
    // Parsing creates y with 0 and raises no error, since the divisor is first read when the
    // statement runs.
    TScriptExpression statement = mHelper.ParseAssignment("x = 5 % y");
    EXPECT_DEATH(mHelper.Execute(statement),
                 test::LiteralRegex("Remainder by zero in a script expression."));
    mHelper.FindVariable("y", false)->value = 3;
    // The same compiled statement now works: y is read afresh at each execution, and 5 % 3 gives
    // 2.
    mHelper.Execute(statement);
    EXPECT_EQ(mHelper.FindVariable("x", false)->value, 2);
}
} // namespace
