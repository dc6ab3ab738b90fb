// Drawing a dialog with Dear ImGui: each dialog has its own GL context on its window and its own
// ImGui context, made current for one frame and the previous ones put back afterwards, so the
// render device's context on the main window is left as it was.
#include "platform/dialogs/dialogs_control.h"
#include "platform/dialogs/dialogs_internal.h"
#include "platform/d3d9/gl_device.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace
{
// Matches the 3.3 core context that StartFrames requests.
constexpr const char* GLSL_VERSION = "#version 330";
// The time a frame is taken to last when the clock has not moved since the last one.
constexpr float MIN_FRAME_SECONDS = 1.0f / 1000.0f;
// The colours of a dialog as Windows draws one: the button face behind the controls, white
// list boxes, the highlight of a selected row.
constexpr float FACE_GREY = 240.0f / 255.0f;
constexpr ImU32 LIST_BACKGROUND = IM_COL32(255, 255, 255, 255);
constexpr ImU32 TEXT_COLOUR = IM_COL32(0, 0, 0, 255);
constexpr ImU32 SELECTED_ROW = IM_COL32(0, 120, 215, 255);
constexpr ImU32 SELECTED_TEXT = IM_COL32(255, 255, 255, 255);
// The alpha byte of a pixel held as 0xAARRGGBB, the layout that the GL_BGRA byte uploads and
// read-backs below use on a little-endian machine.
constexpr uint32_t OPAQUE = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

// The characters the controls' texts use: the printable ASCII range.
const ImWchar TEXT_GLYPHS[] = {0x0020, 0x007E, 0};

// Shared by all dialogs and off at first, since keeping a frame costs a read-back from the GPU
// each time.
bool gKeepFrames = false;

// Makes the dialog's contexts current for a scope and puts the previous ones back.
class CDialogContexts
{
public:
    // The previous window and contexts are recorded in the initialiser list, before either switch
    // below. The ImGui context is switched even when the GL one cannot be, so callers must ask
    // Current() before drawing.
    explicit CDialogContexts(TDialog& dialog)
        : mWindow(SDL_GL_GetCurrentWindow()), mContext(SDL_GL_GetCurrentContext()),
          mImGui(ImGui::GetCurrentContext())
    {
        mCurrent =
            dialog.gl != nullptr && SDL_GL_MakeCurrent(GetSDLWindow(dialog.window), dialog.gl) == 0;
        ImGui::SetCurrentContext(dialog.imgui);
    }
    ~CDialogContexts()
    {
        ImGui::SetCurrentContext(mImGui);
        // With no previous GL context the window is passed as null too, which releases the
        // dialog's context instead of leaving it current.
        SDL_GL_MakeCurrent(mContext != nullptr ? mWindow : nullptr, mContext);
    }
    CDialogContexts(const CDialogContexts&) = delete;
    CDialogContexts& operator=(const CDialogContexts&) = delete;

    bool Current() const { return mCurrent; }

private:
    SDL_Window* mWindow;
    SDL_GLContext mContext;
    ImGuiContext* mImGui;
    bool mCurrent = false;
};

// Writes to the current ImGui context, so the dialog's own must be current. The light colours come
// first because they set the whole table, and the entries below then replace some of them.
void StyleLikeWindows()
{
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    // A bordered child window takes this padding, so any other value would inset the rows of a
    // bordered list box.
    style.WindowPadding = ImVec2(0.0f, 0.0f);
    style.WindowBorderSize = 0.0f;
    style.WindowRounding = 0.0f;
    style.ChildRounding = 0.0f;
    style.FrameRounding = 0.0f;
    style.ScrollbarRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    style.ChildBorderSize = 1.0f;
    style.Colors[ImGuiCol_WindowBg] = ImVec4(FACE_GREY, FACE_GREY, FACE_GREY, 1.0f);
    style.Colors[ImGuiCol_Button] = ImVec4(0.88f, 0.88f, 0.88f, 1.0f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.90f, 0.94f, 0.98f, 1.0f);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.80f, 0.89f, 0.97f, 1.0f);
    style.Colors[ImGuiCol_Border] = ImVec4(0.68f, 0.68f, 0.68f, 1.0f);
}

// Loads every face the dialog's controls use into its atlas; a face that cannot be read falls
// back to ImGui's own font.
void BuildFonts(TDialog& dialog)
{
    ImGuiIO& io = ImGui::GetIO();
    // Clearing the atlas destroys its fonts, so the pointers in faceFonts are dropped along with
    // it.
    io.Fonts->Clear();
    dialog.faceFonts.clear();
    for (const TDialogFace& face : dialog.faces)
    {
        ImFont* font = face.file.empty()
                           ? nullptr
                           : io.Fonts->AddFontFromFileTTF(face.file.c_str(), float(face.pixels),
                                                          nullptr, TEXT_GLYPHS);
        // Exactly one font is added per face, in the same order: FontOf relies on equal indices in
        // the two lists.
        dialog.faceFonts.push_back(font != nullptr ? font : io.Fonts->AddFontDefault());
    }
    // On the first frame the backend makes the font texture itself in its NewFrame. Once it has
    // done so, a rebuilt atlas has to be uploaded here, or text would be drawn from the old
    // texture.
    if (dialog.imguiDeviceMade)
    {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    dialog.facesChanged = false;
}

// Compares faces, not font handles, so two handles with the same file and height share one atlas
// font.
ImFont* FontOf(const TDialog& dialog, HFONT font)
{
    const TDialogFace face = dialogs::FaceOf(dialog, font);
    // Bounded by both lists: a WM_SETFONT handled during a frame can add a face whose font is
    // built only before the next one. Until then the text uses the current font.
    for (size_t i = 0; i < dialog.faces.size() && i < dialog.faceFonts.size(); ++i)
    {
        if (dialog.faces[i] == face)
        {
            return dialog.faceFonts[i];
        }
    }
    return ImGui::GetFont();
}

// The control's place in the dialog's client area.
RECT PlaceOf(const TDialog& dialog, HWND control)
{
    RECT place{};
    GetWindowRect(control, &place);
    POINT origin{0, 0};
    ClientToScreen(dialog.window, &origin);
    // Both points are in screen coordinates: a left edge at 110 with the client origin at 100
    // gives 10.
    return RECT{place.left - origin.x, place.top - origin.y, place.right - origin.x,
                place.bottom - origin.y};
}

void DrawButton(TDialog& dialog, const TDialogControlState& button, const RECT& place)
{
    // ImGui derives a widget's identity from its label, so two buttons with the same text would
    // clash without the control's id.
    ImGui::PushID(button.id);
    if (ImGui::Button(button.text.c_str(),
                      ImVec2(float(place.right - place.left), float(place.bottom - place.top))))
    {
        // The command is queued, not sent: its handler may close the dialog, which must not happen
        // halfway through a frame. DrawFrame sends it afterwards.
        dialog.commands.emplace_back(MAKEWPARAM(button.id, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(button.window));
    }
    ImGui::PopID();
}

// Asks the dialog procedure to draw one row of an owner-drawn list into its slot of pixels.
void DrawOwnerRow(TDialog& dialog, TDialogControlState& list, int row, int slot, int width,
                  int height)
{
    // Slots lie one after another in a single buffer: with rows of 100 by 14 pixels, slot 2 starts
    // at pixel 2800.
    uint32_t* pixels = list.rowPixels.data() + size_t(slot) * size_t(width) * size_t(height);
    std::fill(pixels, pixels + size_t(width) * size_t(height), WHITE);
    HDC dc = CreateMemoryDC(pixels, width, height, width * 4);
    SelectObject(dc, list.font != nullptr ? list.font : dialog.font);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_LISTBOX;
    item.CtlID = list.id;
    item.itemID = UINT(row);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = row == list.selected ? ODS_SELECTED : 0;
    item.hwndItem = list.window;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, width, height};
    // SendMessageA returns only after the procedure has drawn, so the item record and the memory
    // context need to live no longer than this call.
    SendMessageA(dialog.window, WM_DRAWITEM, list.id, reinterpret_cast<LPARAM>(&item));
    DeleteMemoryDC(dc);
    // The context leaves the top byte alone; the texture is opaque.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        pixels[i] |= OPAQUE;
    }
}

// Runs after ImGui::Render and before the draw data is rendered. The draw list holds just the
// texture's name, so filling the texture this late is early enough.
void UploadOwnerRows(TDialogControlState& list)
{
    if (list.rowPixels.empty() || list.rowTexture == 0)
    {
        return;
    }
    // The buffer holds all slots, so the division gives their combined height: 9 slots of 100 by
    // 14 pixels are 12600 pixels, or 126 lines.
    const int height = list.rowSlots > 0 ? int(list.rowPixels.size()) / list.rowPixelsWidth : 0;
    glBindTexture(GL_TEXTURE_2D, list.rowTexture);
    // The texture has no mipmaps, and GL's default minifying filter would treat it as incomplete.
    // Nearest sampling also keeps the drawn text sharp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, list.rowPixelsWidth, height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, list.rowPixels.data());
    list.rowTextureWidth = list.rowPixelsWidth;
    list.rowTextureHeight = height;
}

void DrawCheckBox(TDialog& dialog, TDialogControlState& box, const RECT& place)
{
    ImGui::PushID(box.id);
    const float height = float(place.bottom - place.top);
    const float frame = ImGui::GetFrameHeight();
    // Centres the box in its place; when the frame is higher than the control the offset is 0 and
    // the box starts at the control's top.
    ImGui::SetCursorPosY(float(place.top) + std::max(0.0f, (height - frame) / 2.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 1.0f));
    bool checked = box.checked;
    if (ImGui::Checkbox(box.text.c_str(), &checked))
    {
        // Stored before the command goes out, so a dialog procedure that asks with BM_GETCHECK
        // gets the new state.
        box.checked = checked;
        dialog.commands.emplace_back(MAKEWPARAM(box.id, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(box.window));
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// A static's text, or an owner-drawn static as its dialog procedure draws it.
void DrawStatic(TDialog& dialog, TDialogControlState& text, const RECT& place)
{
    // A control without area still gets one pixel, so the buffer and the texture are never empty.
    const int width = std::max(1, int(place.right - place.left));
    const int height = std::max(1, int(place.bottom - place.top));
    if ((text.style & SS_TYPEMASK) != SS_OWNERDRAW)
    {
        ImGui::PushFont(FontOf(dialog, text.font));
        const float textWidth = ImGui::CalcTextSize(text.text.c_str()).x;
        if ((text.style & SS_TYPEMASK) == SS_RIGHT)
        {
            // The text ends at the right edge: with the edge at 200 and a width of 60 it starts at
            // 140.
            ImGui::SetCursorPosX(float(place.right) - textWidth);
        }
        // Draws the text as it stands, so a percent sign in it is not read as a format.
        ImGui::TextUnformatted(text.text.c_str());
        ImGui::PopFont();
        return;
    }
    // Made once and reused for later frames; EndFrames deletes it.
    if (text.rowTexture == 0)
    {
        glGenTextures(1, &text.rowTexture);
    }
    text.rowPixelsWidth = width;
    // An owner-drawn static is treated as a list with one slot; with 0 slots UploadOwnerRows would
    // compute a height of 0.
    text.rowSlots = 1;
    // Starts as opaque black, unlike the white rows of an owner-drawn list.
    text.rowPixels.assign(size_t(width) * size_t(height), OPAQUE);
    HDC dc = CreateMemoryDC(text.rowPixels.data(), width, height, width * 4);
    SelectObject(dc, text.font != nullptr ? text.font : dialog.font);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.CtlID = text.id;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = text.window;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, width, height};
    SendMessageA(dialog.window, WM_DRAWITEM, text.id, reinterpret_cast<LPARAM>(&item));
    DeleteMemoryDC(dc);
    for (uint32_t& pixel : text.rowPixels)
    {
        pixel |= OPAQUE;
    }
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(text.rowTexture)),
                 ImVec2(float(width), float(height)));
}

// One row of a plain list: its text, highlighted when selected.
void DrawTextRow(const TDialogControlState& list, int row, float width, float height)
{
    // The draw list works in screen coordinates, not in those of the child window.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const bool selected = row == list.selected;
    if (selected)
    {
        draw->AddRectFilled(at, ImVec2(at.x + width, at.y + height), SELECTED_ROW);
    }
    draw->AddText(ImVec2(at.x + 2.0f, at.y), selected ? SELECTED_TEXT : TEXT_COLOUR,
                  list.rows[size_t(row)].c_str());
}

// Draws the rows in view inside a scrolling child window, then records a click as the new
// selection. Owner-drawn rows are painted by the dialog procedure into slots of one shared
// texture; plain rows are drawn as text.
void DrawListBox(TDialog& dialog, TDialogControlState& list, const RECT& place)
{
    const bool ownerDrawn = (list.style & LBS_OWNERDRAWFIXED) != 0;
    const int rowHeight = dialogs::RowHeight(dialog, list);
    const ImVec2 size(float(place.right - place.left), float(place.bottom - place.top));
    ImGui::PushFont(FontOf(dialog, list.font));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, LIST_BACKGROUND);
    // Rows must touch, since their positions are computed as row times row height.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const ImGuiWindowFlags flags =
        (list.style & WS_VSCROLL) != 0 ? 0 : ImGuiWindowFlags_NoScrollbar;
    int clicked = -1;
    if (ImGui::BeginChild(ImGuiID(list.id), size, (list.style & WS_BORDER) != 0, flags))
    {
        // A position set by the program wins while the count lasts. Otherwise the user's scrolling
        // sets the top row: a scroll of 45 pixels with rows of 14 makes row 3 the top one.
        if (list.scrollFrames > 0)
        {
            ImGui::SetScrollY(float(list.top * rowHeight));
            --list.scrollFrames;
        }
        else
        {
            list.top = int(std::floor(ImGui::GetScrollY() / float(rowHeight)));
        }
        const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        const int rowWidth = std::max(1, int(width));
        // Two slots beyond the whole rows cover those cut off at the top and the bottom: a height
        // of 100 with rows of 14 gives 7 + 2 = 9.
        const int slots = int(size.y) / rowHeight + 2;
        if (ownerDrawn)
        {
            if (list.rowTexture == 0)
            {
                glGenTextures(1, &list.rowTexture);
            }
            list.rowPixelsWidth = rowWidth;
            list.rowSlots = slots;
            // Sized before the first row is drawn, because DrawOwnerRow hands out pointers into
            // this buffer.
            list.rowPixels.assign(size_t(rowWidth) * size_t(rowHeight) * size_t(slots), WHITE);
        }
        ImGuiListClipper clipper;
        clipper.Begin(int(list.rows.size()), float(rowHeight));
        // Counts the rows drawn in this frame, not rows of the list: with row 50 at the top, row
        // 50 uses slot 0.
        int slot = 0;
        while (clipper.Step())
        {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
            {
                ImGui::SetCursorPosY(float(row * rowHeight));
                const ImVec2 at = ImGui::GetCursorPos();
                // An owner-drawn row beyond the last slot gets no picture, which keeps
                // DrawOwnerRow inside the buffer, but it can still be clicked.
                if (ownerDrawn && slot < slots)
                {
                    DrawOwnerRow(dialog, list, row, slot, rowWidth, rowHeight);
                    // The slot's share of the texture height: slot 2 of 9 with rows of 14 runs
                    // from 28/126 to 42/126.
                    const float top = float(slot * rowHeight) / float(slots * rowHeight);
                    const float bottom = float((slot + 1) * rowHeight) / float(slots * rowHeight);
                    ImGui::Image(
                        reinterpret_cast<ImTextureID>(static_cast<intptr_t>(list.rowTexture)),
                        ImVec2(float(rowWidth), float(rowHeight)), ImVec2(0.0f, top),
                        ImVec2(1.0f, bottom));
                    ++slot;
                }
                else if (!ownerDrawn)
                {
                    DrawTextRow(list, row, width, float(rowHeight));
                }
                // Drawing the row moved the cursor; it goes back so that the invisible button
                // covers the same row.
                ImGui::SetCursorPos(at);
                // The buttons all carry the same label, so the row number is what tells them
                // apart.
                ImGui::PushID(row);
                if (ImGui::InvisibleButton("row", ImVec2(width, float(rowHeight))))
                {
                    clicked = row;
                }
                ImGui::PopID();
            }
        }
    }
    // Needed even when BeginChild returned false, as ImGui pairs the two calls regardless of the
    // result.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Clicking the row already selected sends nothing. The selection is updated before the command
    // goes out, so LB_GETCURSEL in its handler returns the new row.
    if (clicked >= 0 && clicked != list.selected)
    {
        list.selected = clicked;
        if ((list.style & LBS_NOTIFY) != 0)
        {
            dialog.commands.emplace_back(MAKEWPARAM(list.id, LBN_SELCHANGE),
                                         reinterpret_cast<LPARAM>(list.window));
        }
    }
}

void DrawControls(TDialog& dialog)
{
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // The frame is cleared to the dialog's colour: the window itself draws no background.
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
    ImGui::Begin("##dialog", nullptr, flags);
    // Buttons and check boxes push no font of their own and so use the dialog's; statics and lists
    // push theirs on top.
    ImGui::PushFont(FontOf(dialog, nullptr));
    // The list of controls may not change while it is drawn: a control made or destroyed by
    // the dialog procedure during a frame waits for the next one.
    for (size_t i = 0; i < dialog.controls.size(); ++i)
    {
        TDialogControlState& control = *dialog.controls[i];
        if (!IsWindowVisible(control.window))
        {
            continue;
        }
        // Read from the window on each frame, so a control that was moved or resized is drawn at
        // its new place.
        const RECT place = PlaceOf(dialog, control.window);
        ImGui::SetCursorPos(ImVec2(float(place.left), float(place.top)));
        switch (control.kind)
        {
        case eDialogPushButton:
            DrawButton(dialog, control, place);
            break;
        case eDialogCheckBox:
            DrawCheckBox(dialog, control, place);
            break;
        case eDialogStatic:
            DrawStatic(dialog, control, place);
            break;
        default:
            DrawListBox(dialog, control, place);
            break;
        }
    }
    ImGui::PopFont();
    ImGui::End();
}

// Replaces the mouse state that the SDL backend has just written with the one gathered from the
// dialog's messages.
void FeedInput(TDialog& dialog)
{
    ImGuiIO& io = ImGui::GetIO();
    // ImGui takes -FLT_MAX as no mouse present, so nothing stays highlighted once the pointer has
    // left.
    io.MousePos =
        dialog.mouseIn ? ImVec2(dialog.mouseX, dialog.mouseY) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < 3; ++i)
    {
        io.MouseDown[i] = dialog.mouseDown[i];
    }
    io.MouseWheel = dialog.wheel;
    // The wheel movement is used up by one frame; left in place it would scroll again on the next.
    dialog.wheel = 0.0f;
    dialog.drawnMouseX = dialog.mouseX;
    dialog.drawnMouseY = dialog.mouseY;
}

// Copies the finished picture from the back buffer, so it has to run before the buffers are
// swapped.
void KeepFrame(TDialog& dialog, int width, int height)
{
    std::vector<uint32_t> rows(size_t(width) * size_t(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    dialog.lastFrame.resize(rows.size());
    for (int y = 0; y < height; ++y)
    {
        std::copy_n(rows.begin() + ptrdiff_t(height - 1 - y) * width, width,
                    dialog.lastFrame.begin() + ptrdiff_t(y) * width);
    }
    dialog.frameWidth = width;
    dialog.frameHeight = height;
}

void RenderFrame(TDialog& dialog)
{
    if (dialog.facesChanged)
    {
        // Done before ImGui::NewFrame, which locks the atlas until the frame ends. A face added
        // while the controls are drawn therefore waits for the next frame.
        BuildFonts(dialog);
    }
    ImGui_ImplOpenGL3_NewFrame();
    dialog.imguiDeviceMade = true;
    ImGui_ImplSDL2_NewFrame();
    // The SDL backend reads the system's mouse and lets go of its capture; the dialog goes by
    // its own messages, and a window of the program that holds the capture keeps it.
    if (GetCapture() != nullptr)
    {
        SDL_CaptureMouse(SDL_TRUE);
    }
    // Must come after the SDL backend's NewFrame, which would overwrite these values, and before
    // ImGui::NewFrame, which reads them.
    FeedInput(dialog);
    if (ImGui::GetIO().DeltaTime <= 0.0f)
    {
        ImGui::GetIO().DeltaTime = MIN_FRAME_SECONDS;
    }
    ImGui::NewFrame();
    DrawControls(dialog);
    ImGui::Render();
    for (const auto& control : dialog.controls)
    {
        const bool ownerStatic =
            control->kind == eDialogStatic && (control->style & SS_TYPEMASK) == SS_OWNERDRAW;
        if (ownerStatic ||
            (control->kind == eDialogListBox && (control->style & LBS_OWNERDRAWFIXED) != 0))
        {
            UploadOwnerRows(*control);
        }
    }
    int width = 0;
    int height = 0;
    // The size in pixels, which on a high-density display can differ from the window's size.
    SDL_GL_GetDrawableSize(GetSDLWindow(dialog.window), &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(FACE_GREY, FACE_GREY, FACE_GREY, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (gKeepFrames)
    {
        KeepFrame(dialog, width, height);
    }
    SDL_GL_SwapWindow(GetSDLWindow(dialog.window));
}
} // namespace

void DialogKeepFrames(bool keep)
{
    gKeepFrames = keep;
}

namespace dialogs
{
bool KeepFrames()
{
    return gKeepFrames;
}

// Gives the dialog its GL and ImGui contexts and starts both backends. On a failure it returns
// false and leaves what was already made in the dialog, where EndFrames can release it.
bool StartFrames(TDialog& dialog)
{
    SDL_Window* window = GetSDLWindow(dialog.window);
    if (window == nullptr)
    {
        return false;
    }
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    // These attributes apply to contexts created afterwards, so they are set before the creation.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    dialog.gl = SDL_GL_CreateContext(window);
    // Creating a context also makes it current, so the previous one is put back at once, even when
    // the creation failed.
    SDL_GL_MakeCurrent(previous != nullptr ? previousWindow : nullptr, previous);
    if (dialog.gl == nullptr)
    {
        return false;
    }
    KeepDriverModulesLoaded();
    ImGuiContext* previousImGui = ImGui::GetCurrentContext();
    dialog.imgui = ImGui::CreateContext();
    // ImGui makes a new context current when there was none; this restores the previous state in
    // that case too.
    ImGui::SetCurrentContext(previousImGui);
    CDialogContexts current(dialog);
    if (!current.Current())
    {
        return false;
    }
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from writing its settings and log files to the working folder.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    StyleLikeWindows();
    // The renderer is not started if the SDL backend fails, so EndFrames has to check each of them
    // separately.
    return ImGui_ImplSDL2_InitForOpenGL(window, dialog.gl) && ImGui_ImplOpenGL3_Init(GLSL_VERSION);
}

// Also cleans up after a StartFrames that stopped halfway. Both pointers end as null, so a second
// call returns at once and DrawFrame does nothing.
void EndFrames(TDialog& dialog)
{
    if (dialog.gl == nullptr)
    {
        return;
    }
    {
        // Textures and the renderer's objects belong to the dialog's GL context, which must be
        // current to delete them. The scope ends before the contexts are destroyed, so the
        // previous ones are back by then.
        CDialogContexts current(dialog);
        for (const auto& control : dialog.controls)
        {
            if (control->rowTexture != 0)
            {
                glDeleteTextures(1, &control->rowTexture);
                control->rowTexture = 0;
            }
        }
        if (dialog.imgui != nullptr)
        {
            ImGuiIO& io = ImGui::GetIO();
            // The backend sets this pointer when it starts; shutting down one that never started
            // would fail an assertion in ImGui.
            if (io.BackendRendererUserData != nullptr)
            {
                ImGui_ImplOpenGL3_Shutdown();
            }
            if (io.BackendPlatformUserData != nullptr)
            {
                ImGui_ImplSDL2_Shutdown();
            }
        }
    }
    if (dialog.imgui != nullptr)
    {
        ImGui::DestroyContext(dialog.imgui);
        dialog.imgui = nullptr;
    }
    SDL_GL_DeleteContext(dialog.gl);
    dialog.gl = nullptr;
}

void DrawFrame(TDialog& dialog)
{
    // Drawing an owner-drawn control sends a message to the dialog procedure, which may ask for
    // another frame; a nested frame is refused.
    if (dialog.drawing || dialog.imgui == nullptr)
    {
        return;
    }
    // The window handle and the commands are kept in locals because a command handler may destroy
    // the dialog; the loop below no longer touches it.
    const HWND window = dialog.window;
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    {
        CDialogContexts current(dialog);
        if (!current.Current())
        {
            return;
        }
        dialog.drawing = true;
        RenderFrame(dialog);
        dialog.drawing = false;
        // Takes the queue while the dialog still exists. The commands go out after this scope,
        // when the previous GL and ImGui contexts are current again for their handlers.
        commands.swap(dialog.commands);
    }
    for (const auto& command : commands)
    {
        // A command may close the dialog; what follows it then goes nowhere.
        SendMessageA(window, WM_COMMAND, command.first, command.second);
    }
}
} // namespace dialogs
