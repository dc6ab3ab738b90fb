// D3DX texture files: DDS textures and cube textures created from memory, level by level into
// locked surfaces, and surfaces and textures saved to files.
#include "platform/d3dx9/d3dx9tex.h"

#include "platform/d3dx9/dds_file.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/process.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace
{
// EncodeTga starts with this many zero bytes and fills in only some of them. The pixels follow
// directly after.
constexpr u32 TGA_SAVE_HEADER_BYTES = 18;
constexpr u8 TGA_SAVE_TYPE = 2;
constexpr u8 TGA_SAVE_BITS = 32;
constexpr u8 TGA_SAVE_DESCRIPTOR = 0x28; // top-down rows, 8 alpha bits
constexpr u32 RGBA_CHANNELS = 4;

// Zero and D3DX_DEFAULT both count as "take it from the file". The creation functions refuse
// explicit sizes, because nothing here rescales pixels.
bool IsDefaultSize(UINT size)
{
    return size == D3DX_DEFAULT || size == 0;
}

// Top levels to skip, from the mip filter's skip field.
u32 SkippedLevels(DWORD mipFilter, u32 levels)
{
    // D3DX_DEFAULT has all its bits set, so it must be tested before the shift; otherwise its skip
    // field would read as the largest skip there is.
    u32 skip = mipFilter == D3DX_DEFAULT
                   ? 0
                   : (mipFilter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK;
    // At least one level stays: a file of 3 levels asked to skip 5 skips 2. The count must be 1 or
    // more, since levels - 1 would wrap around at 0.
    return skip < levels ? skip : levels - 1;
}

// Levels made of the levels left after the skip.
u32 KeptLevels(UINT mipLevels, u32 left)
{
    // Asking for more levels than the file has left gives just those left, as no smaller levels
    // are generated: with 5 left, a request for 3 gives 3 and a request for 9 gives 5.
    return IsDefaultSize(mipLevels) || mipLevels > left ? left : mipLevels;
}

// The creation functions pass the first level kept after the skip and the count of kept levels, so
// the info describes the texture made. D3DXGetImageInfoFromFileInMemory passes the file's own top
// level and full count instead.
void FillInfo(D3DXIMAGE_INFO* info, const TDdsLevel& first, u32 levels, u32 format, bool cube)
{
    // The creation functions hand on their caller's pointer unchecked, so null here means that no
    // info is wanted.
    if (info == nullptr)
    {
        return;
    }
    info->Width = first.width;
    info->Height = first.height;
    info->Depth = 1;
    info->MipLevels = levels;
    info->Format = static_cast<D3DFORMAT>(format);
    info->ResourceType = cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info->ImageFileFormat = D3DXIFF_DDS;
}

// Copies one level from the file into a locked rectangle, row by row through its pitch.
void CopyLevelIn(const u8* file, const TDdsLevel& level, u32 format, const D3DLOCKED_RECT& locked)
{
    // Rows lie packed in the file but locked.Pitch apart in the surface, so a single memcpy of the
    // level would shift each row after the first when the two differ. With 20-byte rows and a
    // pitch of 32, row 2 goes from level.offset + 40 to byte 64.
    size_t rowBytes = DdsRowPitch(format, level.width);
    u32 rows = DdsRowCount(format, level.height);
    u8* dest = static_cast<u8*>(locked.pBits);
    for (u32 row = 0; row < rows; ++row)
    {
        memcpy(dest + static_cast<size_t>(row) * locked.Pitch, file + level.offset + row * rowBytes,
               rowBytes);
    }
}

// A DDS file in memory read for making a texture of it: the levels kept after those the mip
// filter skips, the first of them giving the size.
struct TDdsCreation
{
    // Holds the format and, for each level, its size and its offset in the file. The pixels are
    // copied from the caller's memory later, so that memory must stay valid until CopyLevelsIn is
    // done.
    TDdsImage image;
    // File levels dropped from the top of each face. Together with levels it stays within
    // image.levels, which keeps Level() inside the file's own levels.
    u32 skip = 0;
    u32 levels = 0;

    D3DFORMAT Format() const { return static_cast<D3DFORMAT>(image.format); }
    // Turns a level number of the texture into one of the file: with a skip of 2, texture level 0
    // is file level 2, on whichever face is asked for.
    const TDdsLevel& Level(u32 face, u32 level) const { return image.Level(face, skip + level); }
    const TDdsLevel& First() const { return Level(0, 0); }
};

// Reads the file for a 2D or a cube texture of the format asked for (D3DFMT_UNKNOWN: its own).
HRESULT PrepareCreation(const void* data, UINT size, bool cube, D3DFORMAT format, UINT mipLevels,
                        DWORD mipFilter, TDdsCreation* creation)
{
    // ParseDdsFile needs somewhere to put its reason, but callers get only the HRESULT.
    std::string why;
    TDdsImage& image = creation->image;
    // The null test comes first so that the parser is not called without data. A cube file given
    // to the 2D function, or a 2D file given to the cube function, counts as invalid data; the
    // casts in LevelSurface rely on this match.
    if (data == nullptr || !ParseDdsFile(static_cast<const u8*>(data), size, &image, &why) ||
        image.cube != cube)
    {
        return D3DXERR_INVALIDDATA;
    }
    // The levels are copied byte for byte with no conversion, so a format named by the caller has
    // to be the file's own.
    if (format != D3DFMT_UNKNOWN && format != creation->Format())
    {
        return D3DERR_INVALIDCALL;
    }
    // The skip has to be known first, as the kept count is limited by what it leaves. With 10 file
    // levels, a skip of 2 and 4 levels asked for, 8 are left and file levels 2 to 5 are used.
    creation->skip = SkippedLevels(mipFilter, image.levels);
    creation->levels = KeptLevels(mipLevels, image.levels - creation->skip);
    return D3D_OK;
}

// Writes bytes to a temporary name beside the file and renames it into place. The temporary
// name is the process's own, so that two programs writing the same file (the same cache of a
// shared data folder) never write into one temporary file.
HRESULT WriteFileReplacing(LPCSTR fileName, const std::vector<u8>& bytes)
{
    std::string path = ResolvePath(fileName);
    // The temporary file sits in the same folder as the target, so the rename does not have to
    // move data between file systems.
    std::string temporary = path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands before ok in the expression so that the file is closed even after a short
    // write. Its result counts too, since buffered bytes may reach the disk only at this point and
    // fail there.
    ok = fclose(file) == 0 && ok;
    // The rename is tried only once the bytes are completely written, so a failed write leaves an
    // earlier file of that name as it was. On either failure the temporary file is removed.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Callback for the stb encoders, with the output vector as context. An encoder may deliver its
// result in several pieces, so each piece is added at the end.
void AppendBytes(void* context, void* data, int size)
{
    std::vector<u8>* out = static_cast<std::vector<u8>*>(context);
    const u8* bytes = static_cast<const u8*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Stores the low byte first, as TGA expects: 1024 (0x0400) becomes 00 04. Only the low 16 bits of
// the value are kept, and the vector must already reach offset + 1.
void PutU16(std::vector<u8>& out, size_t offset, u32 value)
{
    out[offset] = static_cast<u8>(value);
    out[offset + 1] = static_cast<u8>(value >> 8);
}

// An uncompressed, top-down 32-bit TGA of blue, green, red, alpha pixels.
std::vector<u8> EncodeTga(const std::vector<u8>& bgra, u32 width, u32 height)
{
    // Bytes not set below stay zero, which in TGA means no image ID and no colour map, so the
    // pixel data begins right after the header. TGA itself stores blue first, so the pixels need
    // no swap as they do for PNG and JPG.
    std::vector<u8> out(TGA_SAVE_HEADER_BYTES, 0);
    out[2] = TGA_SAVE_TYPE;
    PutU16(out, 12, width);
    PutU16(out, 14, height);
    out[16] = TGA_SAVE_BITS;
    out[17] = TGA_SAVE_DESCRIPTOR;
    out.insert(out.end(), bgra.begin(), bgra.end());
    return out;
}

// The surface's pixels as blue, green, red, alpha bytes, top row first; X8R8G8B8 gets opaque
// alpha. False for any other format or a surface that cannot be read.
bool ReadSurfacePixels(IDirect3DSurface9* surface, std::vector<u8>* bgra, u32* width, u32* height)
{
    D3DSURFACE_DESC desc;
    // The outputs are written only after the format check and the lock have succeeded, so a false
    // return leaves them untouched.
    if (FAILED(surface->GetDesc(&desc)) ||
        (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8))
    {
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        return false;
    }
    size_t rowBytes = static_cast<size_t>(desc.Width) * RGBA_CHANNELS;
    // The result has no padding between rows, which the encoders count on: the TGA body is this
    // buffer as it stands, and the PNG stride is width * 4.
    bgra->resize(rowBytes * desc.Height);
    for (u32 row = 0; row < desc.Height; ++row)
    {
        memcpy(bgra->data() + row * rowBytes,
               static_cast<const u8*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
               rowBytes);
    }
    surface->UnlockRect();
    if (desc.Format == D3DFMT_X8R8G8B8)
    {
        // Starts at byte 3, the fourth byte of the first pixel, and steps a pixel at a time. The X
        // byte has no defined content, and taken as alpha it could make the saved picture
        // transparent.
        for (size_t i = 3; i < bgra->size(); i += RGBA_CHANNELS)
        {
            (*bgra)[i] = 0xFF;
        }
    }
    *width = desc.Width;
    *height = desc.Height;
    return true;
}

// The stb encoders take red first. Swapping bytes 0 and 2 of each pixel leaves green and alpha in
// place; the buffer's size must be a multiple of 4.
std::vector<u8> SwapRedBlue(const std::vector<u8>& bgra)
{
    std::vector<u8> rgba(bgra);
    for (size_t i = 0; i < rgba.size(); i += RGBA_CHANNELS)
    {
        std::swap(rgba[i], rgba[i + 2]);
    }
    return rgba;
}

// Appends one level of a surface to a DDS file: locked directly, or through a system-memory
// copy when the surface is a render target that cannot be locked.
bool AppendSurfaceLevel(IDirect3DSurface9* surface, u32 format, std::vector<u8>* out)
{
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    IDirect3DSurface9* source = surface;
    // Stays null when the surface itself can be locked; the cleanup below uses that to tell the
    // two ways apart.
    IDirect3DSurface9* copy = nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        IDirect3DDevice9* device = nullptr;
        surface->GetDevice(&device);
        // Each step runs only if the one before succeeded. The copy takes the surface's size and
        // format because GetRenderTargetData requires both to match.
        bool copied =
            device != nullptr &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        // GetDevice added a reference, which has to be given back whether or not the copy worked.
        if (device != nullptr)
        {
            device->Release();
        }
        if (!copied)
        {
            // The copy may exist even though reading back or locking it failed, so it is released
            // here too.
            if (copy != nullptr)
            {
                copy->Release();
            }
            return false;
        }
        source = copy;
    }
    // Rows are appended without the surface's padding, the packed layout that CopyLevelIn reads.
    // For a block-compressed format a row is a row of blocks, hence the count from DdsRowCount
    // rather than the height.
    size_t rowBytes = DdsRowPitch(format, desc.Width);
    u32 rows = DdsRowCount(format, desc.Height);
    for (u32 row = 0; row < rows; ++row)
    {
        const u8* line =
            static_cast<const u8*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch;
        out->insert(out->end(), line, line + rowBytes);
    }
    // Unlocks whichever surface was locked above, the caller's or the copy, and does so before the
    // copy is released.
    source->UnlockRect();
    if (copy != nullptr)
    {
        copy->Release();
    }
    return true;
}

// The surface of one face and level, with a reference the caller releases.
IDirect3DSurface9* LevelSurface(IDirect3DBaseTexture9* texture, bool cube, u32 face, u32 level)
{
    // The cast follows the cube flag alone, so the flag must match the texture's real type. A 2D
    // texture ignores the face. The HRESULT is not passed on; callers test the surface for null
    // instead.
    IDirect3DSurface9* surface = nullptr;
    if (cube)
    {
        static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(
            static_cast<D3DCUBEMAP_FACES>(face), level, &surface);
    }
    else
    {
        static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, &surface);
    }
    return surface;
}

// Copies the kept levels of every face of the file into the texture made for it; false when a
// level cannot be locked.
bool CopyLevelsIn(const void* data, const TDdsCreation& dds, IDirect3DBaseTexture9* texture)
{
    // PrepareCreation has checked that the file's kind is the one the calling function creates, so
    // this flag also fits the texture.
    const bool cube = dds.image.cube;
    const u32 faces = cube ? DDS_CUBE_FACES : 1;
    for (u32 face = 0; face < faces; ++face)
    {
        for (u32 level = 0; level < dds.levels; ++level)
        {
            IDirect3DSurface9* surface = LevelSurface(texture, cube, face, level);
            D3DLOCKED_RECT locked;
            // The surface is locked only if there is one, and locked holds usable values only when
            // ok is true.
            const bool ok = surface != nullptr && SUCCEEDED(surface->LockRect(&locked, nullptr, 0));
            if (ok)
            {
                CopyLevelIn(static_cast<const u8*>(data), dds.Level(face, level), dds.image.format,
                            locked);
                surface->UnlockRect();
            }
            if (surface != nullptr)
            {
                // The reference is dropped before a failure returns, so no surface stays behind.
                // Levels copied so far remain in the texture, which the callers then release.
                surface->Release();
            }
            if (!ok)
            {
                return false;
            }
        }
    }
    return true;
}
} // namespace

// Describes the file as it stands, with no skip or level limit applied and no texture made. Unlike
// in the creation functions, info is required here, and a null one gives the same error as bad
// data.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info)
{
    TDdsImage image;
    std::string why;
    if (data == nullptr || info == nullptr ||
        !ParseDdsFile(static_cast<const u8*>(data), size, &image, &why))
    {
        return D3DXERR_INVALIDDATA;
    }
    FillInfo(info, image.Level(0, 0), image.levels, image.format, image.cube);
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD, DWORD mipFilter,
                                            D3DCOLOR, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture)
{
    // Palettes and explicit sizes are refused rather than ignored, whereas the unnamed filter and
    // colour key parameters have no effect.
    if (device == nullptr || texture == nullptr || palette != nullptr || !IsDefaultSize(width) ||
        !IsDefaultSize(height))
    {
        return D3DERR_INVALIDCALL;
    }
    TDdsCreation dds;
    HRESULT result = PrepareCreation(data, size, false, format, mipLevels, mipFilter, &dds);
    if (FAILED(result))
    {
        return result;
    }
    const TDdsLevel& first = dds.First();
    // The new texture is kept in a local until its levels are filled, so on failure neither
    // *texture nor *info is written by this function.
    IDirect3DTexture9* made = nullptr;
    result = device->CreateTexture(first.width, first.height, dds.levels, usage, dds.Format(), pool,
                                   &made, nullptr);
    if (FAILED(result))
    {
        return result;
    }
    // Filling needs levels that can be locked. A usage and pool that allow creation but not
    // locking end here, and the half-filled texture is released.
    if (!CopyLevelsIn(data, dds, made))
    {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    FillInfo(info, first, dds.levels, dds.image.format, false);
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data,
                                                UINT dataSize, UINT size, UINT mipLevels,
                                                DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD,
                                                DWORD mipFilter, D3DCOLOR, D3DXIMAGE_INFO* info,
                                                PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture)
{
    if (device == nullptr || texture == nullptr || palette != nullptr || !IsDefaultSize(size))
    {
        return D3DERR_INVALIDCALL;
    }
    TDdsCreation dds;
    HRESULT result = PrepareCreation(data, dataSize, true, format, mipLevels, mipFilter, &dds);
    if (FAILED(result))
    {
        return result;
    }
    const TDdsLevel& first = dds.First();
    IDirect3DCubeTexture9* made = nullptr;
    // Cube faces are square, so the first level's width is the only size passed.
    result = device->CreateCubeTexture(first.width, dds.levels, usage, dds.Format(), pool, &made,
                                       nullptr);
    if (FAILED(result))
    {
        return result;
    }
    if (!CopyLevelsIn(data, dds, made))
    {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    FillInfo(info, first, dds.levels, dds.image.format, true);
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXSaveSurfaceToFileA(LPCSTR fileName, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DSurface9* surface, const PALETTEENTRY* palette,
                               const RECT* rect)
{
    // Only whole surfaces are saved, so a rectangle is refused, as is a palette.
    if (fileName == nullptr || surface == nullptr || palette != nullptr || rect != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    std::vector<u8> bgra;
    u32 width = 0;
    u32 height = 0;
    if (!ReadSurfacePixels(surface, &bgra, &width, &height))
    {
        return D3DERR_INVALIDCALL;
    }
    std::vector<u8> encoded;
    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    switch (format)
    {
    case D3DXIFF_TGA:
        encoded = EncodeTga(bgra, width, height);
        break;
    case D3DXIFF_PNG:
        // The temporary vector from SwapRedBlue lives until the end of the full statement, so its
        // data stays valid for the whole call. The last argument is the row stride in bytes.
        stbi_write_png_to_func(AppendBytes, &encoded, w, h, RGBA_CHANNELS, SwapRedBlue(bgra).data(),
                               w * RGBA_CHANNELS);
        break;
    case D3DXIFF_JPG:
        // JPEG has no alpha channel; the encoder drops the fourth byte of each pixel.
        stbi_write_jpg_to_func(AppendBytes, &encoded, w, h, RGBA_CHANNELS, SwapRedBlue(bgra).data(),
                               D3DX_JPEG_QUALITY);
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    // The encoders' return values are not looked at; an encoder that delivered nothing leaves the
    // vector empty, and the target file is then not touched.
    return encoded.empty() ? D3DERR_INVALIDCALL : WriteFileReplacing(fileName, encoded);
}

HRESULT D3DXSaveTextureToFileA(LPCSTR fileName, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette)
{
    if (fileName == nullptr || texture == nullptr || palette != nullptr || format != D3DXIFF_DDS)
    {
        return D3DERR_INVALIDCALL;
    }
    // Volume textures are refused because LevelSurface can cast only to the 2D and cube types.
    bool cube = texture->GetType() == D3DRTYPE_CUBETEXTURE;
    if (!cube && texture->GetType() != D3DRTYPE_TEXTURE)
    {
        return D3DERR_INVALIDCALL;
    }
    u32 levels = texture->GetLevelCount();
    // The top level is fetched just for its description, whose size and format go into the header,
    // and is released before the copying starts.
    IDirect3DSurface9* top = LevelSurface(texture, cube, 0, 0);
    if (top == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC desc;
    top->GetDesc(&desc);
    top->Release();
    u32 fileFormat = static_cast<u32>(desc.Format);
    // A size of zero from DdsFormatBytes means the format cannot be saved, so it is turned down
    // before the header is built.
    if (DdsFormatBytes(fileFormat) == 0)
    {
        return D3DERR_INVALIDCALL;
    }
    std::vector<u8> out = MakeDdsHeader(desc.Width, desc.Height, fileFormat, levels, cube);
    // The DDS layout puts all levels of one face, largest first, before the next face. Swapping
    // the two loops would mix up the faces of a cube.
    for (u32 face = 0; face < (cube ? DDS_CUBE_FACES : 1); ++face)
    {
        for (u32 level = 0; level < levels; ++level)
        {
            IDirect3DSurface9* surface = LevelSurface(texture, cube, face, level);
            bool ok = surface != nullptr && AppendSurfaceLevel(surface, fileFormat, &out);
            if (surface != nullptr)
            {
                surface->Release();
            }
            if (!ok)
            {
                return D3DERR_INVALIDCALL;
            }
        }
    }
    // The file is written only after the last level was read, so a level that fails leaves an
    // existing file alone.
    return WriteFileReplacing(fileName, out);
}
