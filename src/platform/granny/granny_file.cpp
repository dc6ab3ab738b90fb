// Model files of the Granny stand-in: a game path read whole through the platform's case-blind
// file layer, its glTF binary turned into the file's contents (gltf_import.h), and the file
// freed with all it holds.
#include "platform/granny/gltf_import.h"
#include "platform/granny/granny_internal.h"

#include <cstdio>
#include <vector>

#include "platform/win32/crt.h"

namespace
{
// Largest model file read.
constexpr long MAX_MODEL_FILE_BYTES = 256L * 1024L * 1024L;

// Fills data with the complete file, or returns false with a reason phrased to follow the file's
// name. An empty file counts as success and leaves data empty.
bool ReadWhole(const char* fileName, std::vector<u8>* data, std::string* reason)
{
    FILE* file = fopen(fileName, "rb");
    if (file == nullptr)
    {
        *reason = "cannot be opened";
        return false;
    }
    bool ok = fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? ftell(file) : -1;
    // A failed seek or ftell leaves size at -1, which stops here before the resize; the size limit
    // is also tested before any memory is allocated.
    ok = size >= 0 && size <= MAX_MODEL_FILE_BYTES && fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        data->resize(static_cast<size_t>(size));
        ok = fread(data->data(), 1, data->size(), file) == data->size();
    }
    fclose(file);
    if (!ok)
    {
        *reason = size > MAX_MODEL_FILE_BYTES ? "is larger than 256 MB" : "cannot be read";
    }
    return ok;
}
} // namespace

// The store is created before the import because the importer puts the contents there and points
// Info into it. On failure the error is logged, the partly filled file is deleted together with
// its store, and null is returned. On success the caller owns the file and releases it with
// GrannyFreeFile.
granny_file* GrannyReadEntireFileFromMemory(granny_int32x size, const void* memory,
                                            const char* fileName)
{
    granny_file* file = new granny_file;
    file->Store = std::make_unique<TGrannyFileStore>();
    std::string reason;
    if (size < 0 || memory == nullptr ||
        !GrannyImportGlb(static_cast<const u8*>(memory), static_cast<size_t>(size),
                         file->Store.get(), &file->Info, &reason))
    {
        GrannyLogFileError(fileName, reason.empty() ? "no data" : reason);
        delete file;
        return nullptr;
    }
    // The name is copied into the store, so the caller's string need not outlive this call.
    file->Info.FromFileName = file->Store->AddString(fileName);
    return file;
}

granny_file* GrannyReadEntireFile(const char* fileName)
{
    ++gGrannyCounters.FilesRead;
    std::vector<u8> data;
    std::string reason;
    if (!ReadWhole(fileName, &data, &reason))
    {
        GrannyLogFileError(fileName, reason);
        return nullptr;
    }
    // An empty vector may have a null data pointer, which would be taken for missing memory. The
    // address of this byte lets a file of zero length reach the importer with size 0.
    static const u8 empty = 0;
    return GrannyReadEntireFileFromMemory(static_cast<granny_int32x>(data.size()),
                                          data.empty() ? &empty : data.data(), fileName);
}

granny_file_info* GrannyGetFileInfo(granny_file* file)
{
    return &file->Info;
}

void GrannyFreeFileSection(granny_file* file, granny_int32x sectionIndex)
{
    if (file == nullptr || sectionIndex != GrannyStandardTextureSection)
    {
        return;
    }
    // Embedded images are never decoded, so the section holds nothing but their count.
    file->Store->images.clear();
    // The textures outlive the image storage just cleared, so their pointers into it are reset.
    for (granny_texture* texture : file->Store->textureList)
    {
        texture->Images = nullptr;
    }
}

void GrannyFreeFile(granny_file* file)
{
    if (file == nullptr)
    {
        return;
    }
    // Must come before the delete: the call needs the file's animation and skeleton lists, and
    // cached bindings hold plain pointers to those objects.
    GrannyForgetBindingsOf(&file->Info);
    delete file;
}
