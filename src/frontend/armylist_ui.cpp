// The army list's small helpers: named controls, string ids and the player's names of things.
#include "frontend/armylist_ui.h"

#include "frontend/armylist.h"
#include "gamedata/side_data.h"
#include "kernel/string_store.h"
#include "ui/ui_manager.h"

// Control and screen calls go by name to the global UI manager and text lookups to the global
// string store, and both pointers are tested at the call. The side data has no such test, so it
// must be loaded before a template's or addon's name is asked for. The 3D view is reached through
// a table of function pointers that another part of the program fills in.
CUIObject* FindControl(const char* name)
{
    return gUIManager != nullptr ? gUIManager->FindObject(name) : nullptr;
}

void SetControlText(const char* name, const CWideString& text)
{
    if (gUIManager != nullptr)
    {
        gUIManager->SetTextByName(name, &text);
    }
}

void SetControlEnabled(const char* name, bool enabled)
{
    if (gUIManager != nullptr)
    {
        gUIManager->SetEnabledByName(name, enabled, true);
    }
}

void SetControlVisible(const char* name, bool visible)
{
    if (gUIManager != nullptr)
    {
        gUIManager->SetVisibleByName(name, visible, true);
    }
}

void ShowScreenNamed(const char* name)
{
    if (gUIManager != nullptr)
    {
        gUIManager->ShowScreen(name);
    }
}

void HideScreenNamed(const char* name)
{
    if (gUIManager != nullptr)
    {
        gUIManager->HideScreen(name);
    }
}

const char16_t* StringText(const char* tag)
{
    return gStringStore != nullptr ? gStringStore->GetString(tag) : u"";
}

const char16_t* NumberedText(const char* prefix, int number)
{
    return gStringStore != nullptr ? gStringStore->GetNumberedString(prefix, number) : u"";
}

const char16_t* TemplateName(u32 templateIndex)
{
    // The number comes from the template's mStringId, which need not equal templateIndex.
    return NumberedText("IDS_SQUADNAME", gSideData->GetSquadTemplate(templateIndex)->mStringId);
}

void AppendAddonDescription(u32 kind, u32 index, bool withCost, CWideString& text)
{
    const TAddonDef* addon = gSideData->GetAddon(kind, index);
    text.Append(addon->mDisplayName != nullptr ? addon->mDisplayName : u"");
    // GetAddonText takes the flag the other way round, so withCost is inverted here.
    gSideData->GetAddonText(kind, index, !withCost, text);
}

// Zeroed at start, so a hook counts as absent until someone sets it.
TArmyViewHooks gArmyViewHooks = {};

void ShowSquadInView(const char* displayName, const CArmySquad* squad)
{
    if (gArmyViewHooks.showSquad != nullptr)
    {
        gArmyViewHooks.showSquad(displayName, squad);
    }
}

void ApplyViewLighting()
{
    if (gArmyViewHooks.applyLighting != nullptr)
    {
        gArmyViewHooks.applyLighting();
    }
}

// Without the hook the count is 0, so a caller must not divide by it unchecked.
u32 UnitTextureVariants(u32 templateIndex)
{
    return gArmyViewHooks.textureVariants != nullptr ? gArmyViewHooks.textureVariants(templateIndex)
                                                     : 0;
}
