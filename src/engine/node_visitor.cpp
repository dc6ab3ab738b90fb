// Node visitors and effect points, and the particle effect number that a model's mesh names
// carry after an asterisk.
#include "engine/node_visitor.h"

#include "engine/granny_mesh.h"

#include <cstdlib>
#include <cstring>

// Reads numbers out of mesh names: visitors receive a model's meshes one by one, and the
// effect-point visitor files each position under the number after "!", while a separate search
// returns the number after "*".
void CVNodeVisitor::Finish() {}

CVFxPointVisitor::CVFxPointVisitor()
{
    memset(mPoints, 0, sizeof(mPoints));
}

void CVFxPointVisitor::Visit(const TMeshNodeInfo* node)
{
    const char* mark = strchr(node->name, '!');
    if (mark == nullptr)
    {
        return;
    }
    char number[FX_POINT_NUMBER_SIZE] = {};
    for (u32 i = 0; i < FX_POINT_NUMBER_SIZE - 1 && mark[1 + i] != '\0' && mark[1 + i] != '_'; ++i)
    {
        number[i] = mark[1 + i];
    }
    // atoi gives 0 for text without digits, so "!abc" sets point 0; "!7_smoke" sets point 7.
    const int n = atoi(number);
    if (n >= 0 && n < static_cast<int>(FX_POINT_COUNT))
    {
        memcpy(mPoints[n], node->position, sizeof(mPoints[n]));
    }
}

s32 GrannyMesh::FindStarNumber(const GrannyMesh* model)
{
    for (u32 i = 0; i < model->mModelCount; ++i)
    {
        for (u32 j = 0; j < model->mModels[i].numMeshes; ++j)
        {
            const char* star = strchr(model->mModels[i].meshes[j].grannyMesh->Name, '*');
            if (star != nullptr && star[1] != '\0')
            {
                const int n = atoi(star + 1);
                if (n >= 0)
                {
                    // The first usable number wins: "fire*12" gives 12.
                    return n;
                }
            }
        }
    }
    return -1;
}
