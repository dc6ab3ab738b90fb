// ASE scene texts for the loader's tests, written as a 3D tool exports them (tabs, padded
// indices, a smoothing group and a material id on each face line), and a texture fixture the
// scenes name.
#pragma once

#include "common/test_support.h"
#include "kernel/types.h"

#include <string>

namespace test
{
// Four nodes: "Base" (a quad of two faces with a multi-material, texture coordinates that split
// its first vertex, normals), "Arm" under it (one face, keyed position, rotation and scale),
// "Lamp" (one face, sampled positions starting at frame 1, two morph meshes) after a skipped
// HELPEROBJECT, and "Orphan", whose parent name differs from "Base" in case. 160 ticks a frame,
// frames 0 to 4.
inline const char* const ASE_SCENE = R"(*3DSMAX_ASCIIEXPORT	200
*COMMENT "AsciiExport Version  2,00 - Sat Jan 01 12:00:00 2005"
*SCENE {
	*SCENE_FILENAME "scene.max"
	*SCENE_FIRSTFRAME 0
	*SCENE_LASTFRAME 4
	*SCENE_FRAMESPEED 30
	*SCENE_TICKSPERFRAME 160
	*SCENE_BACKGROUND_STATIC 0.0000	0.0000	0.0000
	*SCENE_AMBIENT_STATIC 0.0000	0.0000	0.0000
}
*MATERIAL_LIST {
	*MATERIAL_COUNT 2
	*MATERIAL 0 {
		*MATERIAL_NAME "Wood"
		*MATERIAL_CLASS "Standard"
		*MATERIAL_AMBIENT 0.5882	0.5882	0.5882
		*MATERIAL_SHINE 0.1000
		*MAP_DIFFUSE {
			*MAP_NAME "Map #1"
			*MAP_CLASS "Bitmap"
			*MAP_SUBNO 1
			*MAP_AMOUNT 1.0000
			*BITMAP "C:\maps\wood.tga"
			*MAP_TYPE Screen
			*UVW_U_OFFSET 0.0000
			*BITMAP_FILTER Pyramidal
		}
	}
	*MATERIAL 1 {
		*MATERIAL_NAME "Multi"
		*MATERIAL_CLASS "Multi/Sub-Object"
		*NUMSUBMTLS 2
		*SUBMATERIAL 0 {
			*MATERIAL_NAME "Stone"
			*MATERIAL_CLASS "Standard"
			*MAP_DIFFUSE {
				*MAP_NAME "Map #2"
				*MAP_CLASS "Bitmap"
				*BITMAP "D:\art\maps\stone.tga"
			}
		}
		*SUBMATERIAL 1 {
			*MATERIAL_NAME "Glass"
			*MATERIAL_CLASS "Standard"
			*MAP_DIFFUSE {
				*BITMAP "glass@&.tga"
			}
		}
	}
}
*GEOMOBJECT {
	*NODE_NAME "Base"
	*NODE_TM {
		*NODE_NAME "Base"
		*INHERIT_POS 0 0 0
		*INHERIT_ROT 0 0 0
		*TM_ROW0 1.0000	0.0000	0.0000
		*TM_ROW1 0.0000	1.0000	0.0000
		*TM_ROW2 0.0000	0.0000	1.0000
		*TM_ROW3 10.0000	20.0000	30.0000
		*TM_POS 10.0000	20.0000	30.0000
		*TM_ROTAXIS 0.0000	0.0000	0.0000
		*TM_ROTANGLE 0.0000
		*TM_SCALE 1.0000	1.0000	1.0000
		*TM_SCALEAXIS 0.0000	0.0000	0.0000
		*TM_SCALEAXISANG 0.0000
	}
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 2
		*MESH_VERTEX_LIST {
			*MESH_VERTEX    0	10.0000	20.0000	30.0000
			*MESH_VERTEX    1	11.0000	20.0000	30.0000
			*MESH_VERTEX    2	11.0000	21.0000	30.0000
			*MESH_VERTEX    3	10.0000	21.0000	30.0000
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
			*MESH_FACE    1:    A:    0 B:    2 C:    3 AB:    0 BC:    1 CA:    1	 *MESH_SMOOTHING 1 	*MESH_MTLID 1
		}
		*MESH_NUMTVERTEX 5
		*MESH_TVERTLIST {
			*MESH_TVERT 0	0.0000	0.0000	0.0000
			*MESH_TVERT 1	1.0000	0.0000	0.0000
			*MESH_TVERT 2	1.0000	1.0000	0.0000
			*MESH_TVERT 3	0.0000	1.0000	0.0000
			*MESH_TVERT 4	0.2500	0.7500	0.0000
		}
		*MESH_NUMTVFACES 2
		*MESH_TFACELIST {
			*MESH_TFACE 0	0	1	2
			*MESH_TFACE 1	4	2	3
		}
		*MESH_NUMCVERTEX 0
		*MESH_NORMALS {
			*MESH_FACENORMAL 0	0.0000	0.0000	2.0000
				*MESH_VERTEXNORMAL 0	0.0000	0.0000	2.0000
				*MESH_VERTEXNORMAL 1	0.0000	0.0000	2.0000
				*MESH_VERTEXNORMAL 2	0.0000	0.0000	2.0000
			*MESH_FACENORMAL 1	0.0000	0.0000	2.0000
				*MESH_VERTEXNORMAL 0	0.0000	0.0000	2.0000
				*MESH_VERTEXNORMAL 2	0.0000	0.0000	2.0000
				*MESH_VERTEXNORMAL 3	0.0000	0.0000	2.0000
		}
	}
	*PROP_MOTIONBLUR 0
	*PROP_CASTSHADOW 1
	*PROP_RECVSHADOW 1
	*MATERIAL_REF 1
}
*GEOMOBJECT {
	*NODE_NAME "Arm"
	*NODE_PARENT "Base"
	*NODE_TM {
		*NODE_NAME "Arm"
		*TM_ROW0 1.0000	0.0000	0.0000
		*TM_ROW1 0.0000	1.0000	0.0000
		*TM_ROW2 0.0000	0.0000	1.0000
		*TM_ROW3 10.0000	20.0000	35.0000
		*TM_POS 10.0000	20.0000	35.0000
		*TM_ROTAXIS 0.0000	0.0000	0.0000
		*TM_ROTANGLE 0.0000
		*TM_SCALE 1.0000	1.0000	1.0000
	}
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 3
		*MESH_NUMFACES 1
		*MESH_VERTEX_LIST {
			*MESH_VERTEX    0	10.0000	20.0000	35.0000
			*MESH_VERTEX    1	12.0000	20.0000	35.0000
			*MESH_VERTEX    2	10.0000	22.0000	35.0000
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1	 *MESH_SMOOTHING 	*MESH_MTLID 0
		}
	}
	*TM_ANIMATION {
		*NODE_NAME "Arm"
		*CONTROL_POS_LINEAR {
			*CONTROL_POS_KEY 0	0.0000	0.0000	0.0000
			*CONTROL_POS_KEY 800	1.0000	2.0000	3.0000
		}
		*CONTROL_ROT_BEZIER {
			*CONTROL_ROT_KEY 160	0.0000	1.0000	0.0000	1.5708
		}
		*CONTROL_SCALE_LINEAR {
			*CONTROL_SCALE_KEY 320	2.0000	2.0000	2.0000
		}
	}
	*MATERIAL_REF 0
}
*HELPEROBJECT {
	*NODE_NAME "Dummy01"
	*HELPER_CLASS "Dummy"
	*NODE_TM {
		*NODE_NAME "Dummy01"
		*TM_ROW3 0.0000	0.0000	0.0000
	}
	*BOUNDINGBOX_MIN -1.0000	-1.0000	-1.0000
}
*GEOMOBJECT {
	*NODE_NAME "Lamp"
	*NODE_TM {
		*NODE_NAME "Lamp"
		*TM_ROW0 1.0000	0.0000	0.0000
		*TM_ROW1 0.0000	1.0000	0.0000
		*TM_ROW2 0.0000	0.0000	1.0000
		*TM_ROW3 0.0000	0.0000	0.0000
		*TM_POS 0.0000	0.0000	0.0000
		*TM_SCALE 1.0000	1.0000	1.0000
	}
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 3
		*MESH_NUMFACES 1
		*MESH_VERTEX_LIST {
			*MESH_VERTEX    0	0.0000	0.0000	0.0000
			*MESH_VERTEX    1	1.0000	0.0000	0.0000
			*MESH_VERTEX    2	0.0000	1.0000	0.0000
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
		}
	}
	*MESH_ANIMATION {
		*MESH {
			*TIMEVALUE 0
			*MESH_NUMVERTEX 3
			*MESH_NUMFACES 1
			*MESH_VERTEX_LIST {
				*MESH_VERTEX    0	0.0000	0.0000	0.0000
				*MESH_VERTEX    1	1.0000	0.0000	0.0000
				*MESH_VERTEX    2	0.0000	1.0000	0.0000
			}
			*MESH_FACE_LIST {
				*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
			}
		}
		*MESH {
			*TIMEVALUE 160
			*MESH_NUMVERTEX 3
			*MESH_NUMFACES 1
			*MESH_VERTEX_LIST {
				*MESH_VERTEX    0	0.0000	0.0000	4.0000
				*MESH_VERTEX    1	1.0000	0.0000	4.0000
				*MESH_VERTEX    2	0.0000	1.0000	4.0000
			}
			*MESH_FACE_LIST {
				*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
			}
		}
	}
	*TM_ANIMATION {
		*NODE_NAME "Lamp"
		*CONTROL_POS_TRACK {
			*CONTROL_POS_SAMPLE 160	1.0000	0.0000	0.0000
			*CONTROL_POS_SAMPLE 320	2.0000	0.0000	0.0000
		}
	}
	*MATERIAL_REF 0
}
*GEOMOBJECT {
	*NODE_NAME "Orphan"
	*NODE_PARENT "base"
	*MESH {
		*MESH_NUMVERTEX 3
		*MESH_NUMFACES 1
		*MESH_VERTEX_LIST {
			*MESH_VERTEX    0	0.0000	0.0000	0.0000
			*MESH_VERTEX    1	1.0000	0.0000	0.0000
			*MESH_VERTEX    2	0.0000	1.0000	0.0000
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2
		}
	}
}
)";

// An uncompressed 24-bit TGA of one colour (no alpha, so the loader's alpha rule for 32-bit
// images stays out of the way).
inline std::string MakeTga24(u32 size, u8 blue, u8 green, u8 red)
{
    // The result is built as an 18-byte TGA header followed by the pixel bytes, with no image id,
    // colour map or footer between or after them. Zeroing the whole header first makes the fields
    // not set below valid: id length 0, no colour map, origin 0,0 and descriptor 0, which means no
    // alpha bits and rows stored from the bottom up. The row order cannot be seen in the result,
    // because all pixels are equal. A call with size 2 gives 18 + 2 * 2 * 3 = 30 bytes.
    std::string file(18, '\0');
    // Image type 2 is uncompressed true colour, so the pixels follow as plain bytes without
    // run-length packets and without a palette. With the zero that stays in byte 1, a reader goes
    // straight from the header to the first pixel.
    file[2] = 2;
    // The width is a 16-bit little-endian field in bytes 12 and 13, and only its low byte is
    // written here while byte 13 stays 0. The size must therefore be 1 to 255 for the header to
    // agree with the pixel data. A size of 64 is stored as 64, 0 and is read back as 64.
    file[12] = static_cast<char>(size);
    // The height is stored in the same way in bytes 14 and 15. It takes the same value as the
    // width, so the image is square and one argument describes it completely.
    file[14] = static_cast<char>(size);
    // With 24 bits a pixel the reader must expect three bytes for each one, which is what the loop
    // appends. This value and the loop have to change together, or the length of the data no
    // longer fits the header.
    file[16] = 24;
    // TGA rows have no padding, unlike those of a BMP, so a flat count of size * size pixels is
    // enough and no row needs extra bytes. A size of 3 gives 9 pixels and 27 bytes, with each row
    // taking exactly 9. A size of 0 would leave the bare header.
    for (u32 i = 0; i < size * size; ++i)
    {
        // TGA stores a pixel as blue, green, red, and the parameters follow that order rather than
        // the usual red first. A pure red image is asked for with 0, 0, 255. The cast to char
        // keeps the bits of values above 127, so 200 is still the byte 0xC8 in the file.
        file += static_cast<char>(blue);
        file += static_cast<char>(green);
        file += static_cast<char>(red);
    }
    // The string holds binary data with zero bytes from its very first position on. It has to be
    // written by its size(), in binary mode; code that treats it as a C string would see an empty
    // text.
    return file;
}
} // namespace test
