// Operations of the battle display whose areas are still being written: the banners, replays,
// camera tools and the map editor. Until an area lands each of its operations here does nothing
// and answers "no", so that the display loads, updates and draws a battle with what exists; an
// area that lands takes its operations out of this file into its own.
#include "battleview/battle_display.h"

void CBattleDisplay::LoadProjectileMesh() {}
void CBattleDisplay::FreeProjectileMesh() {}
void CBattleDisplay::RecordReplay() {}
void CBattleDisplay::PlayReplay() {}
void CBattleDisplay::SaveReplay() {}
void CBattleDisplay::UpdateCameraTools() {}
void CBattleDisplay::AdvancePathCamera() {}
void CBattleDisplay::UpdateMovieCamera(float, bool) {}
void CBattleDisplay::DrawCameraToolTexts() {}
bool CBattleDisplay::CameraToolTakesMouse(UINT)
{
    return false;
}
bool CBattleDisplay::TakeCameraToolPauseRequest()
{
    return false;
}
void CBattleDisplay::ApplyEditorBrush() {}
void CBattleDisplay::HandleEditorKeys() {}
void CBattleDisplay::DrawEditorTexts() {}
