// The squad display's rolling showcase: the rolling file, the choice of the next entry from the
// game-wide generator, the show and fade timers, and the colour overlay faded through black.
#include "frontend/squad_display.h"

#include "engine/device.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "kernel/file_buffer.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Reads a rolling file into a list of entries and cycles the display through them. LoadRolling
// fills the list; StepRolling counts the show and fade timers down and, once both are zero, has
// PickRollingEntry choose an entry, show its template and restart them. DrawFadeOverlay draws that
// entry's colours, darkened by GetFadeColour from the same fade state. Stepping and drawing both
// return early on an empty list, since the entry index means nothing then.
constexpr u32 COLOUR_CHANNEL_MASK = 0xFF;
constexpr u32 OPAQUE_ALPHA = 255;
constexpr u32 PERCENT_OF_FADE = 100;
constexpr DWORD FADE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The member order must match FADE_FVF: a screen position with rhw, then the diffuse colour.
struct TFadeVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};
} // namespace

// Appends to the list without emptying it, and needs a text that ends in a zero.
bool ParseRollingEntries(const char* text, KernelArray<TRollingEntry>& entries)
{
    const char* cursor = text;
    for (;;)
    {
        TRollingEntry entry{};
        int used = 0;
        // The closing %n stores how far this entry reached and is not counted in the result, so a
        // whole entry gives 7.
        const int read = sscanf(cursor, " %d %f %f %f %f %X %X %n", &entry.mTemplate, &entry.mYaw,
                                &entry.mDistance, &entry.mHeightOffset, &entry.mSideOffset,
                                &entry.mTopColour, &entry.mBottomColour, &used);
        // The text ended before the first number, so an empty text or trailing white space counts
        // as success.
        if (read == EOF)
        {
            return true;
        }
        if (read != 7)
        {
            // Only white space may follow the last whole entry.
            while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n')
            {
                ++cursor;
            }
            return *cursor == 0;
        }
        entries.Add(entry);
        cursor += used;
    }
}

void CUISquadDisplay::LoadRolling(const char* name)
{
    // Cleared first, so that a null name or a file without entries leaves the showcase off.
    mRolling = 0;
    if (name == nullptr)
    {
        return;
    }
    u32 size = 0;
    u8* bytes = ReadFileWithPadding(name, 1, &size);
    if (bytes == nullptr)
    {
        FatalError("Failed to find rolling file %s", name);
    }
    mRollingEntries.mArrayCount = 0;
    const bool whole = ParseRollingEntries(reinterpret_cast<const char*>(bytes), mRollingEntries);
    free(bytes);
    if (!whole)
    {
        // The list holds just the whole entries: after two good ones the message names entry 3.
        FatalError("Rolling file %s: entry %u does not read as a template, four numbers and two "
                   "colours",
                   name, mRollingEntries.NumElements() + 1);
    }
    if (mRollingEntries.NumElements() == 0)
    {
        LogWarning("Rolling file %s has no entries: the display does not roll", name);
        return;
    }
    mRolling = 1;
    LoadStage(ROLLING_STAGE);
    mBloom = 1;
}

void CUISquadDisplay::PickRollingEntry()
{
    const s32 count = static_cast<s32>(mRollingEntries.NumElements());
    const s32 current = mRollingEntry;
    s32 next = 0;
    for (;;)
    {
        // Steps 1 to 4 entries ahead, wrapping at the end. With 3 entries, a step of 3 lands on
        // the current one and is drawn again.
        next = (static_cast<s32>(GameRandom() % ROLLING_STEP_SPREAD) + current + 1) % count;
        // A single entry may follow itself; without that case the loop would never end.
        if (next != current || count == 1)
        {
            break;
        }
    }
    mRollingEntry = next;
    mShownTicksLeft = ROLLING_SHOW_TICKS + static_cast<s32>(GameRandom() % ROLLING_SHOW_SPREAD);
    CArmySquad squad;
    const TRollingEntry& entry = mRollingEntries[static_cast<u32>(next)];
    const u32 templates = gSideData != nullptr ? gSideData->GetNumSquadTemplates() : 0;
    if (templates > 0)
    {
        // The unsigned remainder keeps any number from the file, even a negative one, inside the
        // template table.
        squad.mTemplate = static_cast<u32>(entry.mTemplate) % templates;
        SetSquad(&squad);
    }
    mFadeTicksLeft = ROLLING_FADE_TICKS;
    mFadeDirection = 1;
}

void CUISquadDisplay::StepRolling()
{
    if (mRollingEntries.NumElements() == 0)
    {
        return;
    }
    // The fade in runs during the first ticks of the show time; the fade out starts when that time
    // is up, and the next entry waits for its end.
    if (mShownTicksLeft > 0)
    {
        --mShownTicksLeft;
        if (mShownTicksLeft == 0)
        {
            mFadeTicksLeft = ROLLING_FADE_TICKS;
            mFadeDirection = -1;
        }
    }
    if (mFadeTicksLeft > 0)
    {
        --mFadeTicksLeft;
    }
    if (mShownTicksLeft == 0 && mFadeTicksLeft == 0)
    {
        PickRollingEntry();
    }
}

// Fading moves the colour towards opaque black. With 18 ticks left, p is 1800 / 37 = 48 on the way
// out and 52 on the way in.
u32 CUISquadDisplay::GetFadeColour(u32 colour) const
{
    if (mFadeTicksLeft <= 0)
    {
        return colour;
    }
    u32 p = static_cast<u32>(PERCENT_OF_FADE * mFadeTicksLeft / ROLLING_FADE_TICKS);
    if (mFadeDirection > 0)
    {
        p = PERCENT_OF_FADE - p;
    }
    const u32 alpha = colour >> 24;
    u32 result = 0;
    for (u32 shift = 0; shift < 24; shift += 8)
    {
        result |= (((colour >> shift) & COLOUR_CHANNEL_MASK) * p / PERCENT_OF_FADE) << shift;
    }
    // The alpha rises as the colour darkens: 128 at p = 48 becomes 128 + 52 * 127 / 100 = 194, and
    // p = 0 gives 255.
    u32 faded = alpha + (PERCENT_OF_FADE - p) * (OPAQUE_ALPHA - alpha) / PERCENT_OF_FADE;
    if (faded > OPAQUE_ALPHA)
    {
        faded = OPAQUE_ALPHA;
    }
    return result | (faded << 24);
}

void CUISquadDisplay::DrawFadeOverlay()
{
    IDirect3DDevice9* d3d = gUIManager->D3D();
    CVDevice* device = CVDevice::GetSystemDevice();
    if (d3d == nullptr || device == nullptr || mRollingEntries.NumElements() == 0)
    {
        return;
    }
    const TRollingEntry& entry = mRollingEntries[static_cast<u32>(mRollingEntry)];
    const u32 top = GetFadeColour(entry.mTopColour);
    const u32 bottom = GetFadeColour(entry.mBottomColour);
    const float left = static_cast<float>(mRect.left);
    const float right = static_cast<float>(mRect.right);
    const float upper = static_cast<float>(mRect.top);
    const float lower = static_cast<float>(mRect.bottom);
    const TFadeVertex quad[4] = {
        {right, upper, UI_SPRITE_DEPTH, UI_SPRITE_RHW, top},
        {left, upper, UI_SPRITE_DEPTH, UI_SPRITE_RHW, top},
        {right, lower, UI_SPRITE_DEPTH, UI_SPRITE_RHW, bottom},
        {left, lower, UI_SPRITE_DEPTH, UI_SPRITE_RHW, bottom},
    };
    // Without the depth test the overlay covers the view whatever depth was drawn there.
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetMaterial(nullptr, false);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetTexture(0, nullptr);
    // Colour and alpha both come from the vertices alone, which gives the blend from top to bottom
    // colour.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetFVF(FADE_FVF);
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TFadeVertex));
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
}
