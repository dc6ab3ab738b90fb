// The control base: tree order and hit tests, scaling to the screen, the event path, handler
// lists, recursive switches, moving and resizing, and the ENABLE, DISABLE and PRESS commands.
#include "kernel/parser_file.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Stores the argument of each Press and does nothing else with it, so a test can check how many
// presses arrived and with what value.
class CPressCounter : public CUIObject
{
public:
    using CUIObject::CUIObject;
    void Press(s32 argument) override { presses.push_back(argument); }
    bool IsSelectable() override { return true; }
    std::vector<s32> presses;
};

// One log for the recorders below. Nothing empties it between tests, so a test clears it just
// before it sends its event; an older entry would break the exact comparison of the sequence.
std::vector<std::string> gSeen;

bool RecordA(TUIEvent*)
{
    gSeen.push_back("A");
    return false;
}
bool RecordB(TUIEvent*)
{
    gSeen.push_back("B");
    return false;
}
bool Stop(TUIEvent*)
{
    gSeen.push_back("stop");
    return true;
}

// Logs its tag when an event gets past the control's handlers to HandleEvent. The flag given to
// the constructor is the answer, so one class plays both the control that lets an event rise and
// the one that ends it.
class CEventRecorder : public CUIObject
{
public:
    CEventRecorder(u32 id, CUIObject* parent, const char* tag, bool handles)
        : CUIObject(id, parent), mTag(tag), mHandles(handles)
    {
    }
    bool HandleEvent(TUIEvent*) override
    {
        gSeen.push_back(mTag);
        return mHandles;
    }
    std::string mTag;
    bool mHandles;
};

RECT Rect(LONG l, LONG t, LONG r, LONG b)
{
    return RECT{l, t, r, b};
}

// Splits the line into tokens, looks the command up by token 0 and hands the whole list to the
// control, command word included. For "ENABLE popup" token 0 is ENABLE and the target follows it.
// The list is allocated here and not deleted here.
void AddCommandLine(CUIObject* control, const char* line)
{
    CParserTokens* tokens = new CParserTokens(line);
    control->AddCommand(FindUICommand(tokens->GetToken(0)), tokens);
}
} // namespace

TEST(UIObject, YoungerSiblingComesFirstAndWinsTheHitTest)
{
    CUIObject root(1, nullptr);
    CPressCounter older(2, &root);
    CPressCounter younger(3, &root);
    // A new child goes to the head of its parent's list: after 2 and then 3 are made, the list
    // reads 3, 2.
    EXPECT_EQ(root.mFirstChild, &younger);
    EXPECT_EQ(younger.mNextSibling, &older);
    EXPECT_EQ(older.mParent, &root);
    const RECT r = Rect(0, 0, 100, 100);
    older.SetRect(&r);
    younger.SetRect(&r);
    root.SetRect(&r);
    test::UIWorld world;
    EXPECT_TRUE(younger.HitTest(0, 0));
    EXPECT_FALSE(younger.HitTest(100, 50)); // right and bottom are exclusive
    CUIObject* screen = new CUIObject(10, nullptr);
    RECT whole = Rect(0, 0, 1024, 768);
    screen->SetRect(&whole);
    CPressCounter* a = new CPressCounter(11, screen);
    CPressCounter* b = new CPressCounter(12, screen);
    a->SetRect(&r);
    b->SetRect(&r);
    gUIManager->AddScreen(screen, 0, 0);
    gUIManager->ShowScreenById(10, true);
    EXPECT_EQ(gUIManager->ObjectAtPoint(POINT{50, 50}), b);
    // Takes the children out of root while all three are still alive. A control deletes its
    // subtree when it is destroyed, and these children live on the stack.
    younger.Unlink();
    older.Unlink();
}

TEST(UIObject, DeletingAControlUnlinksItAndDeletesItsSubtree)
{
    CUIObject* root = new CUIObject(1, nullptr);
    CUIObject* child = new CUIObject(2, root);
    new CUIObject(3, child);
    CUIObject* sibling = new CUIObject(4, root);
    delete child;
    EXPECT_EQ(root->mFirstChild, sibling);
    EXPECT_EQ(sibling->mNextSibling, nullptr);
    EXPECT_EQ(root->FindById(3), nullptr);
    delete root; // the sanitizer build checks that nothing is left
}

TEST(UIObject, ScaleRectToScreen)
{
    struct TCase
    {
        s32 width, height;
        RECT in, out;
    };
    // Sizes are laid out for 1024 by 768, so x is multiplied by width / 1024 and y by height /
    // 768, then truncated. At 800 by 600, 612 gives 478.125 and becomes 478; -10 gives -7.8125 and
    // becomes -7, where rounding down would give -8.
    const TCase cases[] = {
        {1024, 768, Rect(100, 100, 612, 484), Rect(100, 100, 612, 484)},
        {800, 600, Rect(100, 100, 612, 484), Rect(78, 78, 478, 378)},
        {1280, 1024, Rect(0, 0, 1024, 768), Rect(0, 0, 1280, 1024)},
        {800, 600, Rect(-10, -10, 5, 5), Rect(-7, -7, 3, 3)}, // toward zero
    };
    // The screen size is global, so it is put back at the end. The checks in between are EXPECTs,
    // which do not leave the function when they fail, so the restoring lines still run.
    const s32 oldWidth = gScreenWidth;
    const s32 oldHeight = gScreenHeight;
    for (const TCase& c : cases)
    {
        gScreenWidth = c.width;
        gScreenHeight = c.height;
        RECT r = c.in;
        ScaleRectToScreen(&r, nullptr);
        EXPECT_EQ(r.left, c.out.left) << c.width;
        EXPECT_EQ(r.top, c.out.top) << c.width;
        EXPECT_EQ(r.right, c.out.right) << c.width;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.width;
        CUIObject control(1, nullptr);
        control.SetRect(&c.in);
        // Scales the control's own rectangle. Either argument may be null: the call above passes
        // just a rectangle, this one just a control.
        ScaleRectToScreen(nullptr, &control);
        EXPECT_EQ(control.mRect.right, c.out.right);
    }
    gScreenWidth = oldWidth;
    gScreenHeight = oldHeight;
}

TEST(UIObject, EventsBubbleToTheRootAndStopAtTheFirstTrue)
{
    struct TCase
    {
        bool sourceHandlerStops;
        bool childHandles;
        std::vector<std::string> expected;
    };
    const TCase cases[] = {
        // Handlers newest first, then HandleEvent, then the parent the same way.
        {false, false, {"B", "A", "child", "parent-handler", "root"}},
        {true, false, {"stop"}},
        {false, true, {"B", "A", "child"}},
    };
    for (const TCase& c : cases)
    {
        CEventRecorder root(1, nullptr, "root", false);
        CEventRecorder child(2, &root, "child", c.childHandles);
        root.AddHandler(
            [](TUIEvent*)
            {
                gSeen.push_back("parent-handler");
                return false;
            });
        child.AddHandler(RecordA);
        // The handler added last runs first. RecordB therefore logs before RecordA, and Stop in
        // its place keeps RecordA, HandleEvent and the parent from seeing the event.
        child.AddHandler(c.sourceHandlerStops ? Stop : RecordB);
        gSeen.clear();
        TUIEvent event{2, 0, 0};
        CUIObject::SendEvent(&child, &event);
        EXPECT_EQ(gSeen, c.expected);
        child.Unlink();
    }
}

TEST(UIObject, RemoveHandlerRemovesEveryEntryOfTheFunction)
{
    CUIObject control(1, nullptr);
    control.AddHandler(RecordA);
    control.AddHandler(RecordB);
    control.AddHandler(RecordA);
    // The list holds A, B, A. Both A entries must go in this one call; if it stopped at the first
    // match, an A would still show up in the log.
    control.RemoveHandler(RecordA);
    gSeen.clear();
    TUIEvent event{1, 0, 0};
    CUIObject::SendEvent(&control, &event);
    EXPECT_EQ(gSeen, std::vector<std::string>{"B"});
}

TEST(UIObject, SwitchesReachTheChildrenOnlyWhenRecursive)
{
    CUIObject root(1, nullptr);
    CUIObject child(2, &root);
    CUIObject grandchild(3, &child);
    root.SetEnabled(false, false);
    EXPECT_FALSE(root.IsEnabled());
    // IsEnabled answers from the control's own flag, not from its parent's, so the child still
    // counts as enabled under a disabled root.
    EXPECT_TRUE(child.IsEnabled());
    root.SetEnabled(false, true);
    EXPECT_FALSE(grandchild.IsEnabled());
    root.SetVisible(false, true);
    EXPECT_FALSE(grandchild.IsVisible());
    root.SetVisible(true, false);
    EXPECT_TRUE(root.IsVisible());
    // The recursive hide above changed the child's own flag, and showing just the root does not
    // undo that.
    EXPECT_FALSE(child.IsVisible());
    grandchild.Unlink();
    child.Unlink();
}

TEST(UIObject, MoveAndResizeCarryTheDescendants)
{
    CUIObject root(1, nullptr);
    CUIObject child(2, &root);
    const RECT r = Rect(10, 20, 110, 220);
    root.SetRect(&r);
    child.SetRect(&r);
    root.MoveBy(5, -5);
    EXPECT_EQ(child.mRect.left, 15);
    EXPECT_EQ(child.mRect.bottom, 215);
    // Adds to the size and leaves the top left corner alone: 100 by 200 becomes 120 by 210, still
    // at (15, 15).
    root.ResizeBy(20, 10);
    EXPECT_EQ(child.Width(), 120);
    EXPECT_EQ(child.Height(), 210);
    EXPECT_EQ(root.Left(), 15);
    EXPECT_EQ(root.Top(), 15);
    child.Unlink();
}

TEST(UIObject, NamesAreCutAndMatchedInAnyCase)
{
    CUIObject control(1, nullptr);
    // These 36 characters are more than a name holds. The cut name still ends in a zero, which
    // strlen needs to stop at UI_NAME_LENGTH.
    control.SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_EQ(strlen(control.mName), UI_NAME_LENGTH);
    control.SetName("PLAY");
    EXPECT_TRUE(CUIObject::IsNamed(&control, "play"));
    EXPECT_FALSE(CUIObject::IsNamed(nullptr, "play"));
    control.SetName(nullptr);
    EXPECT_EQ(control.mName[0], 0);
}

TEST(UIObject, TooltipLinesIgnoreIndexesPastTheThird)
{
    CUIObject control(1, nullptr);
    CWideString text("hint");
    control.SetString(text, 3);
    control.SetColour(0xff00ff00, 5);
    control.SetLineStyle(4, 1, 3);
    control.SetString(text, 2);
    control.SetLineStyle(4, 1, 2);
    EXPECT_TRUE(control.mLines[0].IsEmpty());
    EXPECT_FALSE(control.mLines[2].IsEmpty());
    EXPECT_EQ(control.mLineOffsets[2], 4);
    EXPECT_EQ(control.mLineFonts[2], 1);
    EXPECT_EQ(control.mLineOffsets[0], 0);
}

TEST(UICommands, EnableDisableAndPressRunInFileOrder)
{
    test::UIWorld world;
    CUIObject* menu = new CUIObject(1, nullptr);
    menu->SetName("MENU");
    CPressCounter* target = new CPressCounter(2, menu);
    target->SetName("TARGET");
    CUIObject* popup = new CUIObject(3, nullptr);
    popup->SetName("POPUP");
    gUIManager->AddScreen(menu, 0, 0);
    gUIManager->AddScreen(popup, 3, 0);
    gUIManager->ShowScreen("MENU");
    // The button is on no screen. Its commands reach their targets through the manager, by name
    // and in any letter case.
    CUIObject button(4, nullptr);
    AddCommandLine(&button, "ENABLE popup");
    AddCommandLine(&button, "PRESS target");
    AddCommandLine(&button, "press TARGET");
    CUIObject::RunCommands(&button);
    EXPECT_TRUE(gUIManager->IsScreenShown("POPUP"));
    EXPECT_EQ(target->presses, (std::vector<s32>{0, 0}));
    CUIObject closer(5, nullptr);
    AddCommandLine(&closer, "DISABLE POPUP");
    CUIObject::RunCommands(&closer);
    EXPECT_FALSE(gUIManager->IsScreenShown("POPUP"));
}

TEST(UICommands, EnableWithClearInAnyCaseClearsTheLevelsFirst)
{
    struct TCase
    {
        const char* line;
        bool clears;
    };
    const TCase cases[] = {
        {"ENABLE OTHER clear", true}, {"ENABLE OTHER Clear", true}, {"ENABLE OTHER keep", false}};
    for (const TCase& c : cases)
    {
        test::UIWorld world;
        CUIObject* first = new CUIObject(1, nullptr);
        first->SetName("FIRST");
        CUIObject* overlay = new CUIObject(2, nullptr);
        overlay->SetName("OVERLAY");
        CUIObject* other = new CUIObject(3, nullptr);
        other->SetName("OTHER");
        gUIManager->AddScreen(first, 0, 0);
        gUIManager->AddScreen(overlay, 2, 0);
        gUIManager->AddScreen(other, 5, 0);
        gUIManager->ShowScreen("FIRST");
        gUIManager->ShowScreen("OVERLAY");
        CUIObject button(9, nullptr);
        AddCommandLine(&button, c.line);
        CUIObject::RunCommands(&button);
        // With CLEAR the hides and the show wait for the fade's midpoint.
        EXPECT_EQ(gUIManager->mTransition != UI_NO_TRANSITION, c.clears) << c.line;
        // Five steps take a started fade past its midpoint, where the waiting hides and the show
        // are carried out. Without CLEAR no fade was started and the loop has nothing to move on.
        for (int tick = 0; tick < 5; ++tick)
        {
            gUIManager->StepTransition();
        }
        EXPECT_EQ(gUIManager->IsScreenShown("FIRST"), !c.clears) << c.line;
        EXPECT_EQ(gUIManager->IsScreenShown("OVERLAY"), !c.clears) << c.line;
        EXPECT_TRUE(gUIManager->IsScreenShown("OTHER")) << c.line;
    }
}

TEST(UICommandsDeathTest, ValidationStopsOnBadCommands)
{
    struct TCase
    {
        const char* line;
        const char* message;
    };
    const TCase cases[] = {
        {"ENABLE", "UIError in BUTTON"},
        {"PRESS NOWHERE", "Cannot find UI object NOWHERE in BUTTON"},
    };
    for (const TCase& c : cases)
    {
        // The block runs in a child process, so the world it builds and the abort stay out of this
        // one. The message is matched against the child's stderr.
        EXPECT_DEATH(
            {
                test::UIWorld world;
                CUIObject* root = new CUIObject(1, nullptr);
                root->SetName("BUTTON");
                gUIManager->AddScreen(root, 0, 0);
                AddCommandLine(root, c.line);
                root->ValidateCommands();
            },
            test::LiteralRegex(c.message));
    }
}
