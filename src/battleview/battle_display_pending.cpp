// Operations of the battle display whose areas are still being written: the markers, cards and
// results, the banners, replays, camera tools and the map editor. Until an area lands each of its
// operations here does nothing and answers "no", so that the display loads, updates and draws a
// battle with what exists; an area that lands takes its operations out of this file into its own.
#include "battleview/battle_display.h"

void CBattleDisplay::FindInescapableTiles() {}
void CBattleDisplay::AddFeedbackMarker(CBattleSquad*, u32) {}
void CBattleDisplay::StartManEffect(CBattleSquad*, CUnit*, const float[3], u32) {}
void CBattleDisplay::OnManEffectEnd(u32) {}
void CBattleDisplay::UpdateTileBounce() {}
void CBattleDisplay::FreeScriptMarkers() {}
void CBattleDisplay::FreeScriptMarkerMeshes() {}
void CBattleDisplay::LoadCardTextures(u32) {}
void CBattleDisplay::CreateCardSlots(bool, bool) {}
void CBattleDisplay::HighlightArmedCard() {}
void CBattleDisplay::RunCardScripts() {}
void CBattleDisplay::PlayArmedCard() {}
void CBattleDisplay::FreeCardSlots() {}
void CBattleDisplay::ShowEndBattle() {}
void CBattleDisplay::UpdateResults() {}
void CBattleDisplay::SnapshotArmy() {}

void CBattleDisplay::LoadProjectileMesh() {}
void CBattleDisplay::FreeProjectileMesh() {}
void CBattleDisplay::DrawBannersAndMarkers() {}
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
