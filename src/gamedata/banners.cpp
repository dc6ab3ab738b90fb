// Banner models: the model shown over a squad in battle, named by its template's Banner cell. Each
// banner file is loaded once and shared by every template that names it; the side data owns them.
#include "engine/granny_mesh.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
constexpr u32 BANNER_PATH_SIZE = 128;
} // namespace

GrannyMesh* CSideData::FindOrLoadBanner(const char* name, u32 lineNumber)
{
    if (strlen(name) >= BANNER_NAME_SIZE)
    {
        FatalError("Banner filename too long: %s", name);
    }
    RequirePlainFileName(name, SQUADS_FILE, lineNumber);
    for (u32 i = 0; i < mBannerMeshes.NumElements(); ++i)
    {
        if (_stricmp(mBannerMeshes[i].mName, name) == 0)
        {
            return mBannerMeshes[i].mMesh;
        }
    }
    char path[BANNER_PATH_SIZE];
    snprintf(path, sizeof(path), "%s\\%s.GR2", BANNER_FOLDER, name);
    GrannyMesh* mesh = nullptr;
    {
        CTextureFolderScope folder(BANNER_FOLDER);
        mesh = new GrannyMesh(path, false, false, true);
    }
    TBannerMesh& banner = mBannerMeshes[mBannerMeshes.Add()];
    strcpy(banner.mName, name);
    banner.mMesh = mesh;
    return mesh;
}

void CSideData::FreeBanners()
{
    for (u32 i = 0; i < mBannerMeshes.NumElements(); ++i)
    {
        delete mBannerMeshes[i].mMesh;
        mBannerMeshes[i].mMesh = nullptr;
    }
    mBannerMeshes.mArrayCount = 0;
}
