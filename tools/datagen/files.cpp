// The file helpers every generator uses: reading sources, writing outputs only when they
// change, walking the source folder, and reporting.
#include "datagen.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

bool ReadSourceFile(const std::filesystem::path& path, std::string* contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteOutputFile(const std::filesystem::path& path, const std::string& contents)
{
    std::string existing;
    if (ReadSourceFile(path, &existing) && existing == contents)
    {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out)
    {
        return DataGenError("cannot write " + path.string());
    }
    return true;
}

bool ForEachSourceFile(const TDataGenContext& context,
                       const std::function<bool(const std::filesystem::path& relative)>& visit)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(context.mSource, error))
    {
        if (entry.is_regular_file() && !visit(entry.path().lexically_relative(context.mSource)))
        {
            return false;
        }
    }
    if (error)
    {
        return DataGenError("cannot list " + context.mSource.string() + ": " + error.message());
    }
    return true;
}

bool DataGenError(const std::string& message)
{
    fprintf(stderr, "datagen: %s\n", message.c_str());
    return false;
}
