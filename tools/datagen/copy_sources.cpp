// Copies every source file into the data folder as it is, keeping the folder layout and the
// names' case; string files are left to their converter.
#include "datagen.h"

bool CopySourceFiles(const TDataGenContext& context)
{
    return ForEachSourceFile(context,
                             [&context](const std::filesystem::path& relative)
                             {
                                 if (IsStringFileName(relative))
                                 {
                                     return true;
                                 }
                                 std::string contents;
                                 if (!ReadSourceFile(context.mSource / relative, &contents))
                                 {
                                     return DataGenError("cannot read " + relative.string());
                                 }
                                 return WriteOutputFile(context.mOutput / relative, contents);
                             });
}
