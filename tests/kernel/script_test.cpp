// Script files: blocks, IF/ELSE, FOR, conditions with && and || and their evaluation order,
// "gTick", predefined variables, reading files, and the fatal messages of bad scripts.
#include "common/test_support.h"
#include "kernel/script.h"
#include "script_test_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Compiles short script texts, runs them, and reads back their variables and the handler's call
// log to pin how the script language behaves. Compile builds a script into mScript, Run carries it
// out and Value looks up a variable by name; variables keep their values from one Run to the next.
// Each Compile replaces the script before it, so pointers and references into the old one end
// there, while mHandler and its logs live on. Texts that must be refused are compiled inside death
// tests, because bad input ends the process.
class ScriptTest : public ::testing::Test
{
protected:
    CScript* Compile(const std::string& text, const TScriptPredefined* list = nullptr,
                     bool keepSource = false)
    {
        mScript = std::make_unique<CScript>(text.c_str(), &mHandler, list, keepSource);
        return mScript.get();
    }
    // A missing name marks the test as failed but lets it go on with 0, so a check that expects 0
    // cannot hide a misspelt variable.
    s4 Value(const char* name)
    {
        TScriptVariable* variable = mScript->mHelper->FindVariable(name, false);
        EXPECT_NE(variable, nullptr) << name;
        return variable != nullptr ? variable->value : 0;
    }

    // Declared before mScript so that it is destroyed after it, since the script is handed this
    // object's address.
    test::ScriptTestHandler mHandler;
    std::unique_ptr<CScript> mScript;
};
using ScriptDeathTest = ScriptTest;

// Compiling the text must stop with a message matching the regular expression.
void ExpectCompileDeath(const std::string& text, const std::string& regex)
{
    test::ScriptTestHandler handler;
    // The constructor runs in a child process, so the test itself goes on after the fatal message.
    // The regex needs to match just a part of the error output.
    EXPECT_DEATH(CScript(text.c_str(), &handler, nullptr, false), regex) << text;
}

TEST_F(ScriptTest, EmptyScriptOnlySetsTheTick)
{
    Compile("");
    // Even an empty text gives one block, the root, which holds no statements.
    ASSERT_EQ(mScript->mBlocks.NumElements(), 1u);
    EXPECT_EQ(mScript->mBlocks[0].numStatements, 0u);
    EXPECT_EQ(mScript->mBlocks[0].test, CS_MASK_BLOCK);
    mScript->Run();
    mScript->Run();
    // The tick is the run count from before the current run is added: 0 in the first run, 1 in the
    // second.
    EXPECT_EQ(Value("gTick"), 1);
    EXPECT_EQ(mScript->mHelper->mVars.NumElements(), 1u);
}

TEST_F(ScriptTest, TickCountsRunsAndAHostCanStartItAtMinusOne)
{
    // Enough declarations to move the variable records while compiling.
    std::string text;
    for (int i = 0; i < 40; ++i)
    {
        text += "INT v" + std::to_string(i) + "\n";
    }
    Compile(text + "INT seen\nINT sum\nseen = gTick\nsum += GTICK\n");
    // Set after compiling and before the first Run, so that the first tick is -1 itself and not 0.
    mScript->mRunCount = -1;
    std::vector<s4> seen;
    for (int i = 0; i < 3; ++i)
    {
        mScript->Run();
        seen.push_back(Value("seen"));
    }
    EXPECT_EQ(seen, (std::vector<s4>{-1, 0, 1}));
    // The sum carries over between runs: -1 + 0 + 1 is 0. Were variables reset for each run, it
    // would end at 1, the last tick.
    EXPECT_EQ(Value("sum"), 0);
}

TEST_F(ScriptTest, IfAndElseChooseOneBlock)
{
    Compile("INT a\nINT b\nINT runs\n"
            "IF (a == 1)\n{\n  b = 10\n}\nELSE\n{\n  b = 20\n  runs++\n}\n");
    mScript->Run();
    EXPECT_EQ(Value("b"), 20);
    // Written straight into the script's variable, as a host would between runs. The first run
    // took the ELSE block (a is 0, runs becomes 1); this makes the second take the IF block, so
    // runs stays 1.
    mScript->mHelper->FindVariable("a", false)->value = 1;
    mScript->Run();
    EXPECT_EQ(Value("b"), 10);
    EXPECT_EQ(Value("runs"), 1);
}

TEST_F(ScriptTest, NestedBlocksComeBeforeTheirParent)
{
    Compile("INT a\nINT b\nIF (a == 0)\n{\n  IF (b == 0)\n  {\n    b = 5\n  }\n  a = b\n}\n");
    ASSERT_EQ(mScript->mBlocks.NumElements(), 3u);
    // The inner IF is block 0, the outer IF block 1 and the root block 2. Code that starts at the
    // root must therefore go through mRootBlock and not assume index 0.
    EXPECT_EQ(mScript->mRootBlock, 2);
    mScript->Run();
    EXPECT_EQ(Value("a"), 5);
}

TEST_F(ScriptTest, ForLoopTestsBeforeEveryPass)
{
    // The value left in i is the first one that fails the test. With "i < 0" the start part has
    // still run, but neither the body nor the increment has, so both numbers are 0.
    const struct
    {
        const char* condition;
        s4 passes;
        s4 last;
    } cases[] = {{"i < 3", 3, 3}, {"i < 0", 0, 0}, {"i <= 4", 5, 5}};
    for (const auto& c : cases)
    {
        Compile(std::string("INT i\nINT n\nFOR (i = 0; ") + c.condition +
                "; i++)\n{\n  n += 1\n}\n");
        mScript->Run();
        EXPECT_EQ(Value("n"), c.passes) << c.condition;
        EXPECT_EQ(Value("i"), c.last) << c.condition;
    }
}

TEST_F(ScriptTest, ConditionsStopAsSoonAsTheirValueIsKnown)
{
    // F and G log their call and give their argument back, so the number in a call decides whether
    // its side holds. F(0) == 1 is false, which leaves an || open, so G runs as well; F(1) == 1
    // settles it and G must not appear in the log. A single | behaves like || here.
    const struct
    {
        const char* condition;
        bool taken;
        std::vector<std::string> calls;
    } cases[] = {
        {"F(1) == 1 || G(1) == 1", true, {"F(1)"}},
        {"F(0) == 1 || G(1) == 1", true, {"F(0)", "G(1)"}},
        {"F(0) == 1 && G(1) == 1", false, {"F(0)"}},
        {"F(1) == 1 && G(0) == 1", false, {"F(1)", "G(0)"}},
        {"F(1) == 1 | G(1) == 1", true, {"F(1)"}},
        {"(F(1) == 1 && G(2) == 2) && F(3) == 3", true, {"F(1)", "G(2)", "F(3)"}},
        {"(F(1) == 0) || (G(2) == 2) && (F(3) == 0)", false, {"F(1)", "G(2)", "F(3)"}},
        {"(F(1) == 1)", true, {"F(1)"}},
    };
    for (const auto& c : cases)
    {
        // The handler outlives each compiled script, so calls logged by the case before would
        // otherwise be counted in this one.
        mHandler.mCalls.clear();
        Compile(std::string("INT taken\nIF (") + c.condition + ")\n{\n  taken = 1\n}\n");
        mScript->Run();
        EXPECT_EQ(Value("taken"), c.taken ? 1 : 0) << c.condition;
        EXPECT_EQ(mHandler.mCalls, c.calls) << c.condition;
    }
}

TEST_F(ScriptTest, CardScriptSeesItsPredefinedVariables)
{
    const TScriptPredefined card[] = {{"gCardSquad", 105}, {"gCardX", 12},        {"gCardY", 30},
                                      {"gCardSide", 1},    {"gCardEnemySide", 0}, {"", 0}};
    Compile("INT where\nwhere = gcardx + GCARDY - gCardSquad\nF(gCardSide)\nG(gCardEnemySide)\n",
            card);
    mScript->Run();
    // The result is -63. Grouping from the left gives the same number, so this line checks the
    // values and the case-blind names, not the order of evaluation.
    EXPECT_EQ(Value("where"), 12 + (30 - 105));
    EXPECT_EQ(mHandler.mCalls, (std::vector<std::string>{"F(1)", "G(0)"}));
}

TEST_F(ScriptTest, KeywordsAndNamesIgnoreCase)
{
    // The total goes from 5 to 6 in the IF block, and the loop then starts from 6 and counts up to
    // 8. Empty ELSE and FOR bodies are valid.
    Compile("int Total\nTOTAL = 5\nIf (total == 5)\n{\n  Total += 1\n}\nelse\n{\n}\n"
            "for (TOTAL = total; Total < 8; total++)\n{\n}\n");
    mScript->Run();
    EXPECT_EQ(Value("total"), 8);
}

TEST_F(ScriptTest, StringConstantsReachTheHandler)
{
    // The semicolon inside the quotes belongs to the string, so the second call gets three
    // characters and n becomes 3. The first call stands as a statement with its result unused.
    Compile("INT n\nText(\"Hold the ford\")\nn = Text(\"a;b\")\n");
    mScript->Run();
    EXPECT_EQ(mHandler.mTexts, (std::vector<std::string>{"Hold the ford", "a;b"}));
    EXPECT_EQ(Value("n"), 3);
}

TEST_F(ScriptTest, TextAfterHeadersAndDeclarationsIsIgnored)
{
    // What gets dropped: ", b" and "= 5" in the declarations, "b = 3" after the IF header, the
    // condition after ELSE, the ELSE after a closing brace, and all from the comma in the last
    // line. "c += 10" therefore stands outside the blocks and runs each time.
    Compile("INT a, b\nINT c = 5\nIF (a == 0) b = 3\n{\n  c = 1\n}\n"
            "IF (a == 1)\n{\n}\nELSE IF (a == 7)\n{\n  c += 1\n} ELSE\nc += 10\n"
            "a = 1, c = 100\n");
    EXPECT_EQ(mScript->mHelper->FindVariable("b", false), nullptr);
    EXPECT_EQ(Value("c"), 0);
    mScript->Run();
    // The first IF sets c to 1, the ELSE adds 1 as a is not 1 yet, and the plain statement adds
    // 10. In the second run a is 1, so neither block changes c and just the 10 is added, giving
    // 22.
    EXPECT_EQ(Value("c"), 1 + 1 + 10);
    EXPECT_EQ(Value("a"), 1);
    mScript->Run();
    EXPECT_EQ(Value("c"), 22);
}

TEST_F(ScriptTest, KeptSourceGivesEveryStatementItsLine)
{
    const std::string text = "// battle script\nINT a\n\nIF (a == 0)\n{\n  a = 1 // set\n"
                             "  a++\n}\r\nF(a)\n";
    Compile(text, nullptr, true);
    ASSERT_NE(mScript->mSource, nullptr);
    EXPECT_EQ(mScript->mSource.get(), text);
    const TScriptBlock& inner = mScript->mBlocks[0];
    ASSERT_EQ(inner.numStatements, 2u);
    EXPECT_EQ(inner.lines[0].line, 6);
    EXPECT_EQ(inner.lines[1].line, 7);
    const TScriptBlock& root = mScript->mBlocks[static_cast<u32>(mScript->mRootBlock)];
    ASSERT_EQ(root.numStatements, 2u);
    EXPECT_EQ(root.lines[0].line, 4);
    EXPECT_EQ(root.lines[1].line, 9);
    // This destroys the script that inner and root refer to, so neither may be used from here on.
    // Without keepSource, both the text and the line records are left out.
    Compile(text);
    EXPECT_EQ(mScript->mSource, nullptr);
    EXPECT_EQ(mScript->mBlocks[0].lines, nullptr);
}

TEST(LoadScriptFile, ReadsAFileCaseBlindAndEndsAtAHighByte)
{
    test::TempFolder folder;
    test::MakeFolders(folder / "data/cards");
    test::WriteWholeFile(folder / "data/cards/rally.csf",
                         "INT x\nx = gCardX + 1\n\xC3\xA9 junk that is never read\n");
    test::ScopedWorkingFolder working(folder.Path());
    test::ScriptTestHandler handler;
    const TScriptPredefined card[] = {{"gCardX", 4}, {"", 0}};
    CScript* script = LoadScriptFile("DATA\\CARDS\\RALLY.CSF", &handler, card, true);
    ASSERT_NE(script, nullptr);
    script->Run();
    EXPECT_EQ(script->mHelper->FindVariable("x", false)->value, 5);
    // The kept source stops just before the first byte above 127, so it is shorter than the file.
    EXPECT_STREQ(script->mSource.get(), "INT x\nx = gCardX + 1\n");
    // The loader hands over a raw pointer that the caller must delete.
    delete script;
    // A file that cannot be read gives null instead of a fatal message, and so does a path that
    // names a folder.
    EXPECT_EQ(LoadScriptFile("DATA\\CARDS\\MISSING.CSF", &handler, nullptr, false), nullptr);
    EXPECT_EQ(LoadScriptFile("DATA\\CARDS", &handler, nullptr, false), nullptr) << "a folder";
}

TEST(LoadScriptFileDeathTest, HighByteInsideABlockLeavesItOpen)
{
    test::TempFolder folder;
    test::WriteWholeFile(folder / "map.bsf", "INT a\nIF (a == 0)\n{\n  a = 1 \xB0\n}\n");
    test::ScriptTestHandler handler;
    // Reading ends at the 0xB0 byte, so the closing brace behind it is never seen and the block is
    // still open when the text runs out.
    EXPECT_DEATH(LoadScriptFile((folder / "map.bsf").c_str(), &handler, nullptr, false),
                 test::LiteralRegex("nest ==0 && \"Missing closing } on block\""));
}

TEST_F(ScriptDeathTest, BadBlocksAreFatal)
{
    // Each message is a part of the expected output. Where a brace follows the IF header on the
    // same line, it is dropped like other trailing text, so the compiler meets "a = 1" where it
    // needs the opening brace.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"INT a\nELSE\n{\n}\n", "ELSE found without corresponding IF statement:\nELSE"},
        {"INT a\nIF (a == 0)\n{\n}\nELSE\n{\n}\nELSE\n{\n}\n",
         "ELSE found without corresponding IF statement:\nELSE"},
        {"INT i\nFOR (i = 0; i < 2; i++)\n{\n}\nELSE\n{\n}\n",
         "Found ELSE statement attached to FOR loop block:\nELSE"},
        {"INT a\n}\n", "Found unexpected } in nest 0\n}"},
        {"INT a\n\nIF (a == 0)\n\n// nothing\n", "Missing opening { on block:  line 3"},
        {"INT a\nIF (a == 0)\n  a = 1\n", "\"Missing start { for block\""},
        {"INT a\nIF (a == 0) {\n  a = 1\n}\n", "\"Missing start { for block\""},
        {"INT a\nIF (a == 0)\n{ a = 1\n}\n", "\"Bad chars after { for block\""},
        {"INT a\nIF (a == 0)\n{\n  a = 1\n", "\"Missing closing } on block\""},
        {"INT a\nIF a == 0\n{\n}\n", "\"Missing start ( for IF\""},
        {"INT i\nFOR i = 0\n{\n}\n", "\"Missing start ( for FOR\""},
        {"INT a\nINT b\nIF (a == 0 && b == 0 && a == 1)\n{\n}\n",
         "Too many && or || on line.  Use brakets\nIF (a == 0 && b == 0 && a == 1)"},
        {"INT a\nIF ((a == 0) a == 1)\n{\n}\n",
         "Unexpected tokens in conditional line:\nIF ((a == 0) a == 1)"},
        {"INT a\nIF (F(a & 1) == 0)\n{\n}\n", "Misplaced & in test line:\nIF (F(a & 1)"},
        {"INT a\nIF (F(a | 1) == 0)\n{\n}\n", "Misplaced | in test line:\nIF (F(a | 1)"},
        {"INT a\nIF (a == 0\n{\n}\n", "Failed to find end of conditional line a == 0"},
        {"INT i\nFOR (i = 0; i < 2; i += F(1))\n{\n}\n",
         "Not allowed bracketed statements in the increment segment of a loop:\n"
         "i = 0; i < 2; i += F(1))"},
        {"INT i\nFOR (i = 0; i < 2; i++; i++)\n{\n}\n",
         "Found an unexpected 3rd ; in a for loop:\ni = 0; i < 2; i++; i++)"},
        {"INT i\nFOR (i = 0; i < 2; i++\n{\n}\n",
         "Unexpected end of file in FOR loop [missing end ) ??]:\ni = 0; i < 2; i++"},
        {"INT i\nFOR (i = 0; ; i++)\n{\n}\n", "Missing LHS variable in  \n(0) : Failed"},
        {"INT a\nb = 1\n", "Failed to find variable b:  Did you forget to predefine it?"},
        {"INT a\na = 1; a = 2\n", "Invalid expression argument in  1; a = 2"},
        {"INT a\na = Text(\"a/b\")\n",
         "Unexpected end of file in string entry.  Missing closing \"?\n"},
    };
    for (const auto& c : cases)
    {
        ExpectCompileDeath(c.text, test::LiteralRegex(c.message));
    }
    // A single part of the FOR header has its own length limit. The message is matched by its
    // first digits alone, so the test does not depend on how much of the part is printed.
    std::string longSegment = "INT i\nFOR (i = " + std::string(300, '1') + "; i < 2; i++)\n{\n}\n";
    ExpectCompileDeath(longSegment, test::LiteralRegex("FOR loop element too long:\ni = 111"));
}

TEST_F(ScriptDeathTest, OverLongTextNamesTheFileAndLine)
{
    test::TempFolder folder;
    const std::string longToken(130, 'x');
    const std::string longName(64, 'n');
    std::string longTest = "a == 1";
    for (int i = 0; i < 90; ++i)
    {
        // The test grows to 6 + 90 * 4 = 366 characters: past the 255 allowed for a test, yet well
        // below the 1023 for a line, so the right limit is the one that reports.
        longTest += " + 1";
    }
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {"INT a\n\na = " + longToken + "\n", "Token too long (at most 127 characters) in "},
        {"// names\nINT " + longName + "\n", "Variable name too long (at most 63 characters) in "},
        {"INT a\nIF (" + longTest + ")\n{\n}\n", "Test too long (at most 255 characters) in "},
        {"INT a\na = 1 " + std::string(1100, ' ') + "+ 2\n",
         "Line too long (at most 1023 characters) in "},
    };
    // Goes with cases by index: a case added above needs its line number here too, or the loop
    // reads past the end of this array.
    const int lines[] = {3, 2, 2, 2};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string path = folder / ("case" + std::to_string(i) + ".bsf");
        test::WriteWholeFile(path, cases[i].text);
        EXPECT_DEATH(LoadScriptFile(path.c_str(), &mHandler, nullptr, false),
                     test::LiteralRegex(cases[i].message + path + " line " +
                                        std::to_string(lines[i]) + ":\n"))
            << cases[i].message;
    }
}

TEST_F(ScriptDeathTest, DeepNestingIsRefused)
{
    std::string text = "INT a\n";
    for (int i = 0; i <= SCRIPT_MAX_NESTING; ++i)
    {
        text += "IF (a == 0)\n{\n";
    }
    ExpectCompileDeath(text, test::LiteralRegex("Blocks nested too deeply (at most 64) in "
                                                "script text line 130:\nIF (a == 0)"));
    std::string allowed = "INT a\n";
    for (int i = 0; i < SCRIPT_MAX_NESTING; ++i)
    {
        allowed += "IF (a == 0)\n{\n";
    }
    allowed += "a = 0\n";
    for (int i = 0; i < SCRIPT_MAX_NESTING; ++i)
    {
        allowed += "}\n";
    }
    Compile(allowed);
    mScript->Run();
    // Exactly 64 nested blocks are accepted, and the root block is stored in addition to them.
    EXPECT_EQ(mScript->mBlocks.NumElements(), static_cast<u32>(SCRIPT_MAX_NESTING) + 1);
}
} // namespace
