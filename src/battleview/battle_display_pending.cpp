// Operations of the battle display whose areas are still being written: the camera, the HUD
// with the hover state, minimap and floating texts, the markers, cards and results, the banners,
// replays, camera tools and the map editor. Until an area lands each of its operations here does
// nothing and answers "no", so that the display loads, updates and draws a battle with what exists;
// an area that lands takes its operations out of this file into its own.
#include "battleview/battle_display.h"

void CBattleDisplay::UpdateCamera() {}
void CBattleDisplay::UpdateCameraInput(float, bool) {}
void CBattleDisplay::UpdateOpeningZoom() {}
void CBattleDisplay::ChangeZoom(float) {}
void CBattleDisplay::MoveCamera(s32, s32, float, u32) {}

void CBattleDisplay::UpdateHoverInfo() {}
void CBattleDisplay::UpdateSquadButtonTooltips() {}
void CBattleDisplay::RefreshSquadButtons(bool) {}
void CBattleDisplay::RefreshOrderToggles() {}
void CBattleDisplay::SelectSquad(s32, bool) {}
void CBattleDisplay::PickSquadAtTile(const STilePoint&) {}
void CBattleDisplay::ClearLastHoveredSlot() {}
void CBattleDisplay::HideHud() {}
void CBattleDisplay::ShowHud() {}
void CBattleDisplay::MakeDeployText(const char*, const CWideString*) {}
void CBattleDisplay::LoadBannerTextures() {}
void CBattleDisplay::MoveDeployedSquad(const STilePoint&, SBattleDisplaySlot*, SBattleDisplaySlot*)
{
}
void CBattleDisplay::DrawOrderDisplay() {}
void CBattleDisplay::DrawMinimap() {}
bool CBattleDisplay::MinimapClick()
{
    return false;
}
void CBattleDisplay::AddFloatText(const CWideString*, s32, bool, u32) {}
void CBattleDisplay::UpdateFloatTexts(float) {}
void CBattleDisplay::RenderFloatTexts() {}
void CBattleDisplay::ClearFloatTexts() {}

void CBattleDisplay::FindInescapableTiles() {}
void CBattleDisplay::AddFeedbackMarker(CBattleSquad*, u32) {}
void CBattleDisplay::StartManEffect(CBattleSquad*, CUnit*, const float[3], u32) {}
void CBattleDisplay::OnManEffectEnd(u32) {}
void CBattleDisplay::UpdateTileBounce() {}
void CBattleDisplay::FreeScriptMarkers() {}
void CBattleDisplay::FreeScriptMarkerMeshes() {}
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
