// The reset registry's bookkeeping: its lists, the removal of textures and the report of what
// owners left behind. The release and re-creation themselves are in reset_recovery.cpp.
#include "engine/reset_registry.h"

#include "engine/texture.h"
#include "kernel/report.h"

CVResetRegistry::CVResetRegistry() : mReleased(0) {}

CVResetRegistry::~CVResetRegistry()
{
    if (mVertexBuffers.NumElements() > 0)
    {
        DebugPrint("Still elements in VB");
    }
    for (u32 i = 0; i < mTextures.NumElements(); ++i)
    {
        const CVTexture* texture = mTextures[i];
        DebugPrint("DR: Tex %d %d %X", texture->mWidth, texture->mHeight,
                   static_cast<u32>(texture->mFormat));
    }
    if (mFonts.NumElements() > 0)
    {
        DebugPrint("Still elements in Fonts");
    }
}

void CVResetRegistry::RemoveTexture(CVTexture* texture)
{
    for (u32 i = 0; i < mTextures.NumElements();)
    {
        if (mTextures[i] == texture)
        {
            mTextures.RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
}
