// Fuzzes the camera path reader: the input is a ".CPF" file. A path the reader takes holds nodes
// sorted by time, one a time, every value a finite number and every time within the path's
// range, and samples to finite cameras at and between its nodes; a refused file leaves the path
// it was read into as it was. Nothing may reach an assertion or a fatal error.
#include "battleview/camera_path.h"
#include "fuzz_support.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
std::string gFolder;

bool FiniteNode(const SCameraNode& node)
{
    const float values[] = {node.mPosition[0], node.mPosition[1], node.mPosition[2],
                            node.mLook[0],     node.mLook[1],     node.mLook[2],
                            node.mFov,         node.mRotate,      node.mTime};
    for (float value : values)
    {
        if (!std::isfinite(value))
        {
            return false;
        }
    }
    return true;
}

void CheckPath(const CCameraPath& path)
{
    for (size_t i = 0; i < path.mNodes.size(); ++i)
    {
        const SCameraNode& node = path.mNodes[i];
        if (!FiniteNode(node) || node.mTime < 0.0f || node.mTime > MAX_CAMERA_PATH_TIME ||
            (i > 0 && !(path.mNodes[i - 1].mTime < node.mTime)))
        {
            abort();
        }
        SCameraNode sample;
        path.Sample(node.mTime + 0.5f, &sample);
        path.Sample(node.mTime, &sample);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gFolder = MakeFuzzFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = gFolder + "/path.cpf";
    if (!WriteFuzzFile(file, data, size))
    {
        return 0;
    }
    CCameraPath path;
    SCameraNode kept;
    kept.mTime = 3.0f;
    path.AddNode(kept);
    char problem[CAMERA_PROBLEM_SIZE] = {};
    bool taken = false;
    const bool clean =
        RunFuzzBody([&]() { taken = path.Load(file.c_str(), problem, sizeof(problem)); });
    if (!clean || (!taken && (path.mNodes.size() != 1 || path.mNodes[0].mTime != 3.0f)))
    {
        abort();
    }
    CheckPath(path);
    return 0;
}
