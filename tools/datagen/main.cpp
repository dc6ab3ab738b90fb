// datagen <source data folder> <output data folder>: runs every generator.
#include "datagen.h"

#include <string>

// Exits with 2 for a wrong command line, 1 for a failed run and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        DataGenError("usage: datagen <source data folder> <output data folder>");
        return 2;
    }
    TDataGenContext context = {argv[1], argv[2]};
    if (!std::filesystem::is_directory(context.mSource))
    {
        DataGenError("no source folder " + context.mSource.string());
        return 1;
    }
    // The generators run in table order and the first failure ends the run, so RemoveStaleOutputs
    // is reached only after all have succeeded.
    for (int i = 0; i < gDataGeneratorCount; ++i)
    {
        if (!gDataGenerators[i].mRun(context))
        {
            DataGenError(std::string("the generator \"") + gDataGenerators[i].mName + "\" failed");
            return 1;
        }
    }
    return RemoveStaleOutputs(context) ? 0 : 1;
}
