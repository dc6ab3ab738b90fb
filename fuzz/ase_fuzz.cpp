// Fuzzes the ASE scene reader and builder with arbitrary files on the null adapter: a file is
// either built into a tree, which is freed again, or refused with a warning, and nothing it
// holds is read or written past its buffers. Textures it names are looked for in an empty
// folder, so each is a placeholder.
#include "engine/ase_loader.h"
#include "engine/frame.h"
#include "engine/texture_cache.h"
#include "fuzz_device.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    if (chdir(MakeFuzzFolder().c_str()) != 0)
    {
        abort();
    }
    MakeFuzzDevice(D3D9DefaultConfig(eD3D9AdapterNull), 64, 64);
    PushTexturePath("DATA\\TEX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunFuzzBody(
        [&]()
        {
            CVASELoader loader;
            CVFrame* root = loader.LoadText("fuzz.ase", data, static_cast<u32>(size), true);
            if (root != nullptr)
            {
                root->FreeMeshes();
                delete root;
            }
        });
    PurgeTextures(PURGE_ALL_TEXTURES);
    return 0;
}
