// An ASE scene built and drawn on the GL adapter, offscreen: a quad whose unlit sub-material
// texture has a top and a bottom colour is read back with the top colour at the top, so the
// exchange of the file's axes and the flip of its texture coordinates hold on screen.
#include "common/test_support.h"
#include "engine/ase_loader.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "image_fixtures.h"
#include "log_capture.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int SIZE = 32;
constexpr u32 TEXTURE_SIZE = 8;

// 24-bit, top half (the first rows written) one colour, bottom half another.
std::string TwoToneTga()
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = static_cast<char>(TEXTURE_SIZE);
    file[14] = static_cast<char>(TEXTURE_SIZE);
    file[16] = 24;
    // Rows from the top.
    file[17] = 0x20;
    for (u32 y = 0; y < TEXTURE_SIZE; ++y)
    {
        for (u32 x = 0; x < TEXTURE_SIZE; ++x)
        {
            const char top[3] = {0x20, 0x40, static_cast<char>(0xE0)};
            const char bottom[3] = {static_cast<char>(0xC0), 0x60, 0x10};
            file.append(y < TEXTURE_SIZE / 2 ? top : bottom, 3);
        }
    }
    return file;
}

// The target in clip space once the file's y and z change places: x and z of the file span
// -1 to 1 at y = 0.5; texture v is 1 at the top.
const char* const QUAD_SCENE = R"(*3DSMAX_ASCIIEXPORT	200
*MATERIAL_LIST {
	*MATERIAL_COUNT 1
	*MATERIAL 0 {
		*MATERIAL_CLASS "Multi/Sub-Object"
		*NUMSUBMTLS 1
		*SUBMATERIAL 0 {
			*MAP_DIFFUSE {
				*BITMAP "C:\maps\quad&.tga"
			}
		}
	}
}
*GEOMOBJECT {
	*NODE_NAME "Quad"
	*NODE_TM {
		*TM_ROW0 1.0000	0.0000	0.0000
		*TM_ROW1 0.0000	1.0000	0.0000
		*TM_ROW2 0.0000	0.0000	1.0000
		*TM_ROW3 0.0000	0.0000	0.0000
	}
	*MESH {
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 2
		*MESH_VERTEX_LIST {
			*MESH_VERTEX    0	-1.0000	0.5000	1.0000
			*MESH_VERTEX    1	1.0000	0.5000	1.0000
			*MESH_VERTEX    2	1.0000	0.5000	-1.0000
			*MESH_VERTEX    3	-1.0000	0.5000	-1.0000
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
			*MESH_FACE    1:    A:    0 B:    2 C:    3 AB:    0 BC:    1 CA:    1	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
		}
		*MESH_NUMTVERTEX 4
		*MESH_TVERTLIST {
			*MESH_TVERT 0	0.0000	1.0000	0.0000
			*MESH_TVERT 1	1.0000	1.0000	0.0000
			*MESH_TVERT 2	1.0000	0.0000	0.0000
			*MESH_TVERT 3	0.0000	0.0000	0.0000
		}
		*MESH_NUMTVFACES 2
		*MESH_TFACELIST {
			*MESH_TFACE 0	0	1	2
			*MESH_TFACE 1	0	2	3
		}
	}
	*MATERIAL_REF 0
}
)";

class ASEGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("ase gl", SIZE, SIZE, test::eGLLeakChecks::ePause));
        mDevice = mGL.Device();
        InitVoxtar();
        test::WriteImage(mFolder, "Data/Models/quad&.tga", TwoToneTga());
        test::WriteWholeFile(mFolder / "Data/Models/Quad.ase", QUAD_SCENE);
    }

    void TearDown() override
    {
        if (mRoot != nullptr)
        {
            mRoot->FreeMeshes();
            delete mRoot;
        }
        if (gVoxtarTexCache != nullptr)
        {
            PurgeTextures(PURGE_ALL_TEXTURES);
        }
        mGL.Close();
        if (gVoxtarTexCachePathStack != nullptr)
        {
            ShutdownVoxtar();
        }
    }

    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
    test::LogCapture mLog;
    test::GLDevice mGL;
    CVDevice* mDevice = nullptr;
    CVFrame* mRoot = nullptr;
};

TEST_F(ASEGLTest, TheBuiltSceneDrawsWithItsTexture)
{
    PushTexturePath("DATA\\MODELS");
    CVASELoader loader;
    mRoot = loader.Load("DATA\\MODELS\\QUAD.ASE", false);
    PopTexturePath();
    ASSERT_NE(mRoot, nullptr) << mLog.Text();

    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    std::vector<u32> pixels =
        test::DrawAndReadBack(d3d, 0xFF000000u, [&]() { mRoot->Render(nullptr); });
    ASSERT_EQ(pixels.size(), size_t(SIZE * SIZE));
    const u32 top = pixels[(SIZE / 4) * SIZE + SIZE / 2] & 0xFFFFFF;
    const u32 bottom = pixels[(3 * SIZE / 4) * SIZE + SIZE / 2] & 0xFFFFFF;
    EXPECT_TRUE(test::PixelNear(top, 0xE04020)) << std::hex << top;
    EXPECT_TRUE(test::PixelNear(bottom, 0x1060C0)) << std::hex << bottom;
}
} // namespace
