// Small helpers of the army list's files: named-control calls that do nothing without a UI
// manager or a control of the name, the texts of string ids, and the names and descriptions
// of templates and addons as the player reads them.
#pragma once

#include "kernel/types.h"
#include "kernel/wide_string.h"

class CArmySquad;
class CUIObject;

// The control of the name in any screen, or null (also without a UI manager).
CUIObject* FindControl(const char* name);
void SetControlText(const char* name, const CWideString& text);
void SetControlEnabled(const char* name, bool enabled);
void SetControlVisible(const char* name, bool visible);
void ShowScreenNamed(const char* name);
void HideScreenNamed(const char* name);
// The text of a string id; the empty text without a string store.
const char16_t* StringText(const char* tag);
// The text of the tag made of the prefix and the number ("IDS_SQUADNAME" and 3: IDS_SQUADNAME3).
const char16_t* NumberedText(const char* prefix, int number);
// A template's name for the player ("IDS_SQUADNAME" numbered by its ID).
const char16_t* TemplateName(u32 templateIndex);
// An addon's display name followed by its rules text; with the cost line when withCost.
void AppendAddonDescription(u32 kind, u32 index, bool withCost, CWideString& text);
// The army list's 3D view through its hooks (see TArmyViewHooks); nothing without them.
void ShowSquadInView(const char* displayName, const CArmySquad* squad);
void ApplyViewLighting();
u32 UnitTextureVariants(u32 templateIndex);
