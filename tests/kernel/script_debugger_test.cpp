// The script debugger window, headless on the offscreen video driver: a script stops before each
// statement while stepping, the window shows its source, current line, breakpoints and
// variables, and its buttons and rows are worked by the mouse messages the test posts. A test
// drives the window from inside the wait through a window of its own: each of its messages runs
// the test's next step, which looks at what the debugger shows and posts the next clicks.
#include "common/test_support.h"
#include "kernel/script.h"
#include "kernel/shell_state.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/dialogs_control.h"
#include "script_test_handler.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The control ids must match those of the debugger's dialog, since GetDlgItem and
// SendDlgItemMessageA find the lists and buttons by them.
constexpr int SOURCE_LIST = 1005;
constexpr int VARIABLES_LIST = 1007;
constexpr int STEP_BUTTON = 1008;
constexpr int RUN_BUTTON = 1009;
constexpr int TOGGLE_BUTTON = 1010;
// Lies in the range Windows leaves to applications, so no system message can be taken for a test
// step.
constexpr UINT DRIVE = WM_APP + 1;
// Both colours are whole pixel values as DialogLastFrame delivers them; RowColour returns a pixel
// to compare with them.
constexpr uint32_t CURRENT_LINE = 0xFFFFFF00u;
constexpr uint32_t BREAKPOINT_LINE = 0xFFC89696u;

// A full run sets a to 1, calls F(1), sets b to 1 + 2 = 3, takes the IF branch and leaves a at 10.
// The ELSE branch would give 20, so the final value of a shows which way the script went.
const char* const SCRIPT = "INT a\n"
                           "INT b\n"
                           "a = 1\n"
                           "F(a)\n"
                           "b = a + 2\n"
                           "IF (b == 3)\n"
                           "{\n"
                           "\ta = 10\n"
                           "}\n"
                           "ELSE\n"
                           "{\n"
                           "\ta = 20\n"
                           "}\n";
// Source lines, 1-based.
constexpr int LINE_A_IS_1 = 3;
// CScript::mLine counts in the same way, but list rows count from 0, hence the "- 1" wherever a
// line is used as a row.
constexpr int LINE_CALL = 4;
constexpr int LINE_B = 5;
constexpr int LINE_IF = 6;
constexpr int LINE_A_IS_10 = 8;
constexpr int LINE_A_IS_20 = 12;

// Shared by the fixture, which adds steps, and DriverProc, a plain function that runs them. Then
// adds one step and posts one DRIVE message, so the two stay paired.
std::deque<std::function<void()>>& Steps()
{
    static std::deque<std::function<void()>> steps;
    return steps;
}

// The script the test runs, watched while it steps.
CScript* gWatched = nullptr;

// Runs inside the debugger's own wait, because that wait dispatches messages for other windows
// too. Each DRIVE message takes the oldest step; one that finds no step left comes from Watch and
// checks that the script was let go.
LRESULT DriverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != DRIVE)
    {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (!Steps().empty())
    {
        // Taken out of the queue before it runs, since a step usually queues the next one and must
        // not meet itself there.
        std::function<void()> step = std::move(Steps().front());
        Steps().pop_front();
        step();
        return 0;
    }
    if (gWatched != nullptr && gWatched->mStepping)
    {
        // A click that did not take: the script would wait for ever.
        ADD_FAILURE() << "the debugger still waits at line " << gWatched->mLine;
        // A quit message ends the debugger's wait, so a lost click gives a failed test instead of
        // one that hangs.
        PostQuitMessage(0);
    }
    return 0;
}

// Owns the script under test, an invisible driver window and the helpers that read and click the
// debugger. A typical test compiles a script, opens the debugger, queues steps with Then and calls
// Run, which blocks in the debugger's wait while the steps work it. Steps nest: each one posts its
// clicks and then queues the step that looks at the result.
class ScriptDebuggerTest : public ::testing::Test
{
protected:
    // The video driver is chosen in the initialiser list, before the body creates the first
    // window.
    ScriptDebuggerTest() : mVideo("SDL_VIDEODRIVER", "offscreen")
    {
        DialogKeepFrames(true);
        WNDCLASSEXA driverClass = {};
        driverClass.cbSize = sizeof(driverClass);
        driverClass.lpfnWndProc = DriverProc;
        driverClass.lpszClassName = "DebuggerTestDriver";
        RegisterClassExA(&driverClass);
        // Never shown; it exists only to receive the DRIVE messages.
        mDriver = CreateWindowExA(0, "DebuggerTestDriver", "driver", WS_POPUP, 0, 0, 8, 8, nullptr,
                                  nullptr, nullptr, nullptr);
        Steps().clear();
        // Fixed here because the debugger window is placed at this x position, which the last test
        // checks.
        gScreenWidth = 640;
    }
    ~ScriptDebuggerTest() override
    {
        // The order matters. The watched pointer goes first so that no late DRIVE message can
        // follow it to a destroyed script; the driver window must be gone before its class can be
        // unregistered.
        gWatched = nullptr;
        mScript.reset();
        DestroyWindow(mDriver);
        DrainQueue();
        UnregisterClassA("DebuggerTestDriver", nullptr);
        DialogKeepFrames(false);
        Steps().clear();
    }

    CScript& Compile(const char* text, bool keepSource = true)
    {
        // The script holds a pointer to mHandler, which is declared before mScript and therefore
        // outlives it. Compiling again destroys the earlier script.
        mScript = std::make_unique<CScript>(text, &mHandler, nullptr, keepSource);
        gWatched = mScript.get();
        return *mScript;
    }

    // One run of the script; what its last step left in the queue goes with it.
    void Run()
    {
        mScript->Run();
        // Leftover messages, such as a DRIVE from Watch, would otherwise be handled in the next
        // run.
        DrainQueue();
    }

    // Makes sure the script is given up should the last click not take.
    void Watch() const { PostMessageA(mDriver, DRIVE, 0, 0); }

    // Asked of the script each time and not kept, because the debugger can close its window and
    // open another; null while it is closed.
    HWND Window() const { return mScript->mDebugWindow; }

    // Queues a test step to run at the debugger's next wait for a message.
    void Then(std::function<void()> step)
    {
        Steps().push_back(std::move(step));
        // Posted messages keep their order, so clicks posted before this call are handled before
        // the step runs. That is why a step clicks first and calls Then afterwards.
        PostMessageA(mDriver, DRIVE, 0, 0);
    }

    // Handles every waiting message as the debugger's wait does (outside a run).
    void Pump()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                continue;
            }
            if (Window() == nullptr || !IsDialogMessageA(Window(), &message))
            {
                DispatchMessageA(&message);
            }
        }
    }

    // Drops what waits in the queue; a window waiting to be drawn is taken as drawn.
    static void DrainQueue()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_PAINT)
            {
                // Taking WM_PAINT from the queue does not remove the reason for it: Windows
                // reports it again until the window is validated, and this loop would never end.
                ValidateRect(message.hwnd, nullptr);
            }
        }
    }

    // A control's place in the dialog's client area.
    RECT Place(int id) const
    {
        // GetWindowRect answers in screen coordinates, so the screen position of the dialog's
        // client corner is subtracted to get the coordinates that mouse messages use.
        RECT place{};
        GetWindowRect(GetDlgItem(Window(), id), &place);
        POINT origin{0, 0};
        ClientToScreen(Window(), &origin);
        return RECT{place.left - origin.x, place.top - origin.y, place.right - origin.x,
                    place.bottom - origin.y};
    }

    // Takes client coordinates of the dialog. The messages are posted, not sent, so the debugger
    // meets them in its wait as it would real mouse input, and nothing has happened yet when this
    // returns.
    void ClickAt(int x, int y) const
    {
        PostMessageA(Window(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PostMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    void Click(int id) const
    {
        const RECT place = Place(id);
        ClickAt((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    }

    // The point inside a source row, counted from the first row shown.
    POINT RowPoint(int row) const
    {
        // Aims at the middle of the row, 2 pixels below the list's top to allow for its edge. With
        // rows 16 high, row 2 gives top + 2 + 32 + 8 = top + 42. Row and source line agree only
        // while the list is not scrolled.
        const RECT place = Place(SOURCE_LIST);
        const int height = DialogListRowHeight(GetDlgItem(Window(), SOURCE_LIST));
        return POINT{place.left + 40, place.top + 2 + height * row + height / 2};
    }

    void ClickRow(int row) const
    {
        const POINT at = RowPoint(row);
        ClickAt(at.x, at.y);
    }

    std::vector<std::string> Rows(int id) const
    {
        std::vector<std::string> rows;
        const LRESULT count = SendDlgItemMessageA(Window(), id, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
        {
            // LB_GETTEXT is given no buffer size, so the buffer has to be larger than any row
            // these tests show.
            char text[512] = {};
            SendDlgItemMessageA(Window(), id, LB_GETTEXT, WPARAM(i),
                                reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        return rows;
    }

    // Returns the complete row, to be compared with VariableRow. The space after the name is part
    // of the comparison, so "a" does not find a longer name that begins with it.
    std::string Variable(const std::string& name) const
    {
        for (const std::string& row : Rows(VARIABLES_LIST))
        {
            if (row.compare(0, name.size() + 1, name + " ") == 0)
            {
                return row;
            }
        }
        return "<none>";
    }

    static std::string VariableRow(const char* name, int value)
    {
        char row[128];
        // The name is padded on the right to 30 characters, so "a" is followed by 29 spaces before
        // " : ".
        snprintf(row, sizeof(row), "%-30s : %d", name, value);
        return row;
    }

    // The colour the last frame shows inside a source row, near its right end.
    uint32_t RowColour(int row) const
    {
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        // No kept frame, or a point outside it, gives 0, which equals neither of the two row
        // colours.
        if (!DialogLastFrame(Window(), &pixels, &width, &height))
        {
            return 0;
        }
        const RECT place = Place(SOURCE_LIST);
        // Far to the right, so that the short text of the row does not cover the background.
        const POINT at{place.right - 40, RowPoint(row).y};
        // The pixels lie row after row from the top, hence y * width + x.
        return at.x >= 0 && at.y >= 0 && at.x < width && at.y < height
                   ? pixels[size_t(at.y) * width + at.x]
                   : 0;
    }

    // Declared first and so destroyed last: the video setting holds until every other member is
    // gone.
    test::ScopedEnv mVideo;
    HWND mDriver = nullptr;
    test::ScriptTestHandler mHandler;
    std::unique_ptr<CScript> mScript;
};

TEST_F(ScriptDebuggerTest, ItShowsTheRunningScriptAndStepsItStatementByStatement)
{
    CScript& script = Compile(SCRIPT);
    // Opening the debugger also turns stepping on, so the coming run stops before its first
    // statement.
    script.OpenDebugger();
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_TRUE(script.mStepping);
    TScriptVariable* a = script.mHelper->FindVariable("a", false);
    TScriptVariable* b = script.mHelper->FindVariable("b", false);

    std::vector<int> linesSeen;
    // The steps capture the test's locals by reference. This works because they run inside Run,
    // while those locals still exist.
    Then(
        [&]()
        {
            linesSeen.push_back(script.mLine);
            const std::vector<std::string> source = Rows(SOURCE_LIST);
            ASSERT_EQ(source.size(), 14u) << "one row a line, the empty last one too";
            // Each row starts with a margin of two characters, the first of which holds the
            // breakpoint mark. A tabbed line therefore shows 2 + 4 = 6 spaces.
            EXPECT_EQ(source[LINE_A_IS_1 - 1], "  a = 1");
            EXPECT_EQ(source[LINE_A_IS_10 - 1], "      a = 10") << "a tab is four spaces";
            EXPECT_EQ(SendDlgItemMessageA(Window(), SOURCE_LIST, LB_GETCURSEL, 0, 0),
                      LINE_A_IS_1 - 1);
            EXPECT_EQ(Variable("a"), VariableRow("a", 0));
            // The script declares no gTick, yet the list shows it beside the script's own
            // variables.
            EXPECT_EQ(Variable("gTick"), VariableRow("gTick", 0));
            Click(STEP_BUTTON);
            Then(
                [&]()
                {
                    linesSeen.push_back(script.mLine);
                    EXPECT_EQ(a->value, 1) << "the first statement ran";
                    EXPECT_EQ(Variable("a"), VariableRow("a", 1));
                    EXPECT_TRUE(mHandler.mCalls.empty()) << "the call waits for the next step";
                    // Forces the painting now; otherwise the last frame could still show the line
                    // before the step.
                    UpdateWindow(Window());
                    EXPECT_EQ(RowColour(LINE_CALL - 1), CURRENT_LINE);
                    EXPECT_NE(RowColour(LINE_A_IS_1 - 1), CURRENT_LINE);
                    Click(STEP_BUTTON);
                    Then(
                        [&]()
                        {
                            linesSeen.push_back(script.mLine);
                            EXPECT_EQ(mHandler.mCalls, std::vector<std::string>{"F(1)"});
                            EXPECT_EQ(b->value, 0);
                            Click(RUN_BUTTON);
                            // Posted behind the click on Run. If that click works, the script has
                            // finished and the message is dropped; if not, it reports the failure.
                            Watch();
                        });
                });
        });
    Run();

    EXPECT_EQ(linesSeen, (std::vector<int>{LINE_A_IS_1, LINE_CALL, LINE_B}));
    EXPECT_FALSE(script.mStepping) << "Run lets the script go on freely";
    EXPECT_EQ(b->value, 3);
    EXPECT_EQ(a->value, 10);
    EXPECT_NE(Window(), nullptr) << "the window stays after Run";

    Run(); // runs freely: no wait, so no step of the test is taken
    // A stop here would hang, since no step is queued; the value shows that the script ran
    // through.
    EXPECT_EQ(a->value, 10);
}

// One click on the toggle button and the state expected after it. A line that appears twice is set
// the first time and cleared the second, so its last entry expects no mark.
struct TToggleCase
{
    int line;
    bool takes; // the line holds a statement
};

TEST_F(ScriptDebuggerTest, ABreakpointStopsTheNextRunEvenWithTheWindowClosed)
{
    CScript& script = Compile(SCRIPT);
    script.OpenDebugger();
    // Toggled in turn while the script waits at its first statement; the last undoes one.
    static const TToggleCase CASES[] = {
        {LINE_IF, false}, {LINE_A_IS_10, true}, {LINE_A_IS_20, true}, {LINE_A_IS_20, false}};
    size_t next = 0;
    int stops = 0;
    // Queues itself again for each case. Every round first checks the result of the previous
    // click, which has been handled by then, and then posts the next; four cases take five rounds.
    std::function<void()> toggle = [&]()
    {
        if (next > 0)
        {
            const TToggleCase& c = CASES[next - 1];
            UpdateWindow(Window());
            const std::string row = Rows(SOURCE_LIST)[size_t(c.line - 1)];
            EXPECT_EQ(row[0], c.takes ? '!' : ' ') << "line " << c.line;
            EXPECT_EQ(SendDlgItemMessageA(Window(), SOURCE_LIST, LB_GETCURSEL, 0, 0), c.line - 1);
            EXPECT_EQ(RowColour(c.line - 1) == BREAKPOINT_LINE, c.takes) << "line " << c.line;
        }
        if (next == sizeof(CASES) / sizeof(CASES[0]))
        {
            // Closed, the window lets the script go on; the breakpoint opens it again.
            PostMessageA(Window(), WM_CLOSE, 0, 0);
            Then(
                [&]()
                {
                    ++stops;
                    ASSERT_NE(Window(), nullptr) << "the breakpoint opened the window again";
                    EXPECT_EQ(script.mLine, LINE_A_IS_10);
                    EXPECT_EQ(script.mHelper->FindVariable("b", false)->value, 3)
                        << "stopped before it";
                    EXPECT_EQ(Variable("b"), VariableRow("b", 3));
                    EXPECT_EQ(Rows(SOURCE_LIST)[LINE_A_IS_10 - 1][0], '!')
                        << "it stayed with its statement";
                    Click(RUN_BUTTON);
                    Watch();
                });
            return;
        }
        // The toggle button works on the selected row, so the row must be clicked first.
        ClickRow(CASES[next].line - 1);
        Click(TOGGLE_BUTTON);
        ++next;
        Then(toggle);
    };
    Then(toggle);
    Run();
    // Without the breakpoint the queued step would never run inside a wait, and this count would
    // stay 0.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(script.mHelper->FindVariable("a", false)->value, 10);

    Then(
        [&]()
        {
            ++stops;
            EXPECT_EQ(script.mLine, LINE_A_IS_10);
            Click(RUN_BUTTON);
            Watch();
        });
    Run();
    EXPECT_EQ(stops, 2) << "and again on the next run";
}

TEST_F(ScriptDebuggerTest, ChoosingARowRefillsBothListsAtTheNextWait)
{
    CScript& script = Compile(SCRIPT);
    script.OpenDebugger();
    Then(
        [&]()
        {
            // Changed behind the debugger's back, to show when the variable list is read anew.
            script.mHelper->FindVariable("b", false)->value = 42;
            Then(
                [&]()
                {
                    // Another wait alone does not refill the list; it still shows the old 0 while
                    // b is already 42.
                    EXPECT_EQ(Variable("b"), VariableRow("b", 0)) << "the line has not changed";
                    ClickRow(LINE_IF - 1);
                    Then(
                        [&]()
                        {
                            // Choosing a different row refills the lists, and the new value
                            // appears.
                            EXPECT_EQ(Variable("b"), VariableRow("b", 42));
                            EXPECT_EQ(
                                SendDlgItemMessageA(Window(), SOURCE_LIST, LB_GETCURSEL, 0, 0),
                                LINE_IF - 1);
                            // Selecting a row only moves the highlight; the script's own position
                            // is untouched.
                            EXPECT_EQ(script.mLine, LINE_A_IS_1)
                                << "still waiting at the first statement";
                            Click(RUN_BUTTON);
                            Watch();
                        });
                });
        });
    Run();
    EXPECT_FALSE(script.mStepping);
}

TEST_F(ScriptDebuggerTest, ClosingTheWindowOrQuittingLetsTheScriptRunOn)
{
    CScript& script = Compile(SCRIPT);
    script.OpenDebugger();
    Then(
        [&]()
        {
            PostMessageA(Window(), WM_CLOSE, 0, 0);
            // Handled after the close message, so it reports a script that still waits although
            // its window was closed.
            Watch();
        });
    Run();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(script.mHelper->FindVariable("a", false)->value, 10);

    script.OpenDebugger();
    Then([&]() { PostQuitMessage(3); });
    // Calls the script directly and not the fixture's Run, which would drain the queue and throw
    // away the quit message checked below.
    script.Run();
    EXPECT_FALSE(script.mStepping);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the quit still reaches the main loop";
    // The exit code survives as well: the wait hands on the quit it received, with its 3.
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(ScriptDebuggerTest, WithoutItsSourceAScriptHasNoDebugger)
{
    CScript& script = Compile(SCRIPT, false);
    // Does nothing without the source: no window opens and stepping stays off, so the run below
    // does not wait for input that would never come.
    script.OpenDebugger();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_FALSE(script.mStepping);
    Run();
    EXPECT_EQ(script.mHelper->FindVariable("a", false)->value, 10);
}

TEST_F(ScriptDebuggerTest, TheListsFollowTheWindowsSize)
{
    CScript& script = Compile(SCRIPT);
    script.OpenDebugger();
    RECT client{};
    GetClientRect(Window(), &client);
    // Starts with the window's own client size, then tries a tall and a small one.
    for (const POINT size : {POINT{client.right, client.bottom}, POINT{500, 700}, POINT{300, 400}})
    {
        SetWindowPos(Window(), nullptr, 0, 0, size.x, size.y, SWP_NOMOVE | SWP_NOZORDER);
        // The source list gets three fifths of the free height and the variable list two fifths,
        // rounded down. At 500 by 700 that is 1911 / 5 = 382 and 1274 / 5 = 254, so the variables
        // start at 48 + 382 = 430 and end at 684.
        const LONG sourceHeight = (3 * size.y - 189) / 5;
        const RECT source = Place(SOURCE_LIST);
        EXPECT_EQ(source.left, 15);
        EXPECT_EQ(source.top, 42);
        // The margins at both sides are fixed, so the width follows the window directly: 500 gives
        // 471.
        EXPECT_EQ(source.right - source.left, size.x - 29);
        EXPECT_EQ(source.bottom - source.top, sourceHeight);
        const RECT variables = Place(VARIABLES_LIST);
        EXPECT_EQ(variables.top, 48 + sourceHeight);
        EXPECT_EQ(variables.bottom - variables.top, (2 * size.y - 126) / 5);
    }
    RECT window{};
    GetWindowRect(Window(), &window);
    EXPECT_EQ(window.left, gScreenWidth) << "beside the game's back buffer";
    EXPECT_EQ(window.top, 0);
}
} // namespace
