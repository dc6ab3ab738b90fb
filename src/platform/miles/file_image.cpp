// Whole files in memory (AIL_file_read) and the decoded buffer each such image gets the first
// time a sample handle plays it, so a sound played again and again is decoded once.
#include "platform/miles/miles_internal.h"
#include "platform/win32/path_resolver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
struct TImageRecord
{
    size_t size = 0;
    ALuint buffer = 0;
};

// Every live block from AIL_file_read, so that a block is told from foreign memory by its
// address alone.
std::map<const void*, TImageRecord> gImages;

// The size of the file, or -1 when it cannot be opened.
long FileSize(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0)
    {
        return -1;
    }
    long size = ftell(file);
    rewind(file);
    return size;
}
} // namespace

S32 AIL_file_size(const char* filename)
{
    FILE* file = fopen(ResolvePath(filename).c_str(), "rb");
    if (file == nullptr)
    {
        return -1;
    }
    long size = FileSize(file);
    fclose(file);
    return static_cast<S32>(size);
}

void* AIL_file_read(const char* filename, void* dest)
{
    FILE* file = fopen(ResolvePath(filename).c_str(), "rb");
    if (file == nullptr)
    {
        std::lock_guard<std::mutex> hold(MilesLock());
        MilesSetError("file not found");
        return nullptr;
    }
    long size = FileSize(file);
    void* block = dest;
    if (size >= 0 && block == nullptr)
    {
        block = malloc(size > 0 ? static_cast<size_t>(size) : 1);
    }
    bool read = size >= 0 && block != nullptr &&
                fread(block, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    fclose(file);
    std::lock_guard<std::mutex> hold(MilesLock());
    if (!read)
    {
        if (dest == nullptr)
        {
            free(block);
        }
        MilesSetError("cannot read the file");
        return nullptr;
    }
    if (dest == nullptr)
    {
        gImages[block] = TImageRecord{static_cast<size_t>(size), 0};
    }
    return block;
}

void AIL_mem_free_lock(void* block)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    auto found = gImages.find(block);
    if (found == gImages.end())
    {
        MilesSetError("not a block of the sound library");
        return;
    }
    if (found->second.buffer != 0 && MilesDriver() != nullptr)
    {
        MilesDetachBuffer(MilesDriver(), found->second.buffer);
        alDeleteBuffers(1, &found->second.buffer);
    }
    gImages.erase(found);
    free(block);
}

bool MilesIsFileImage(const void* block)
{
    return gImages.find(block) != gImages.end();
}

size_t MilesImageSize(const void* block)
{
    auto found = gImages.find(block);
    return found == gImages.end() ? 0 : found->second.size;
}

ALuint MilesCachedBuffer(const void* block)
{
    auto found = gImages.find(block);
    return found == gImages.end() ? 0 : found->second.buffer;
}

void MilesCacheBuffer(const void* block, ALuint buffer)
{
    auto found = gImages.find(block);
    if (found != gImages.end())
    {
        found->second.buffer = buffer;
    }
}

void MilesDropCachedBuffers()
{
    for (auto& image : gImages)
    {
        if (image.second.buffer != 0)
        {
            alDeleteBuffers(1, &image.second.buffer);
            image.second.buffer = 0;
        }
    }
}
