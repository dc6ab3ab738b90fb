// What the parts of the dialogs stand-in share: the record of each dialog (its window, GL and
// ImGui contexts, fonts, controls and the input it has been given) and of each control.
#pragma once

#include "platform/dialogs/dialogs.h"
#include "platform/gdi/gdi.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ImGuiContext;
struct ImFont;

// One face of a dialog's ImGui font atlas.
struct TDialogFace
{
    std::string file;
    int pixels;
    bool operator==(const TDialogFace& other) const
    {
        return pixels == other.pixels && file == other.file;
    }
};

struct TDialogControlState
{
    HWND window = nullptr;
    eDialogControlClass kind = eDialogPushButton;
    WORD id = 0;
    DWORD style = 0;
    std::string text;
    HFONT font = nullptr;
    bool checked = false; // a check box

    // A list box: its rows, the selected row (-1: none) and the first visible row; a top row
    // set by a message is applied to the scrolling of the next frames.
    std::vector<std::string> rows;
    int selected = -1;
    int top = 0;
    int scrollFrames = 0;
    // An owner-drawn list box's rows as the dialog procedure drew them this frame, and the GL
    // texture they are shown from.
    std::vector<uint32_t> rowPixels;
    int rowPixelsWidth = 0;
    int rowSlots = 0;
    unsigned rowTexture = 0;
    int rowTextureWidth = 0;
    int rowTextureHeight = 0;
};

struct TDialog
{
    HWND window = nullptr;
    DLGPROC proc = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
    bool imguiDeviceMade = false;
    HFONT font = nullptr; // owned
    int baseX = 0;        // pixels of 4 dialog units across
    int baseY = 0;        // pixels of 8 dialog units down
    std::vector<std::unique_ptr<TDialogControlState>> controls;
    // The mouse as the dialog's messages left it, in client pixels.
    float mouseX = -1.0f;
    float mouseY = -1.0f;
    bool mouseIn = false;
    bool mouseDown[3] = {};
    // Where the mouse was in the last frame drawn.
    float drawnMouseX = -1.0f;
    float drawnMouseY = -1.0f;
    float wheel = 0.0f;
    // WM_COMMAND notifications to send once the frame is drawn.
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    std::vector<TDialogFace> faces;
    std::vector<ImFont*> faceFonts;
    bool facesChanged = true;
    bool drawing = false;
    bool ended = false; // EndDialog was called
    INT_PTR result = 0;
    std::vector<uint32_t> lastFrame;
    int frameWidth = 0;
    int frameHeight = 0;
};

namespace dialogs
{
// The dialog of a dialog window, or null.
TDialog* FindDialog(HWND window);
// The control state of a control window, and its dialog; null when it is none.
TDialogControlState* FindControl(HWND window, TDialog** dialog = nullptr);
// The face of a GDI font for the atlas; the dialog's own face for null.
TDialogFace FaceOf(const TDialog& dialog, HFONT font);
// Rows of a list box: the height of one in pixels, and how many its client area shows.
int RowHeight(const TDialog& dialog, const TDialogControlState& control);
int VisibleRows(const TDialog& dialog, const TDialogControlState& control);
// Notes that the dialog must be drawn again.
void Invalidate(HWND control);

// dialog_frame.cpp: the GL and ImGui contexts of a dialog, and one frame of it.
bool StartFrames(TDialog& dialog);
void EndFrames(TDialog& dialog);
void DrawFrame(TDialog& dialog);
bool KeepFrames();

// dialog_controls.cpp: the window procedures of the control classes; a control joins its
// dialog when it is created.
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Makes the record of a control of the dialog.
TDialogControlState* AddControl(TDialog& dialog, HWND window, eDialogControlClass kind,
                                DWORD style);
} // namespace dialogs
