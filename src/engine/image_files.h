// The image readers that go through D3DX: textures from DDS files (with top mip levels skipped
// until they fit the device) and cube textures. The TGA reader is tga.h and the PCX reader
// pcx.h; the texture cache (texture_cache.h) calls the DDS reader before the TGA one.
#pragma once

class CVTexture;
class IDirect3DCubeTexture9;

// The most top levels a DDS load skips (the width of D3DX's skip field).
constexpr unsigned MAX_SKIPPED_MIP_LEVELS = 31;

// Fills a zeroed record from a DDS file, creating its managed Direct3D texture: as many top
// levels are skipped as halvings bring the file within the device's maximum texture size, and
// the record gets the size of the first level kept. DXT3 and DXT5 files get format 0x8888 so
// that users looking for alpha see it; other files keep format 0 and no pixel memory. A file
// that cannot be opened, or that D3DX cannot decode, leaves width and height 0. Needs the
// device (assertion "dev").
void LoadD3DXTexture(CVTexture* texture, const char* fileName);

// Creates a managed cube texture from a DDS file into *cube; a file that cannot be opened leaves
// *cube untouched. Needs the device (assertion "CVDevice::GetSystemDevice()").
void LoadCubeTexture(const char* fileName, IDirect3DCubeTexture9** cube);
