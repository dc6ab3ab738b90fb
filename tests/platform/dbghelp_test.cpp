// The debug-help stand-in: the built-in library and its entry points, readable names, symbol
// and source-line look-ups and a stack walk from a captured context to the outermost frame.
#include "platform/dbghelp/dbghelp.h"
#include "platform/win32/win32.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Out of line and exported, so the walk and the look-ups can find them.
constexpr DWORD WALK_FROM_HERE_LINE = __LINE__ + 1;
__attribute__((noinline)) std::vector<std::string> WalkFromHere()
{
    CONTEXT context{};
    RtlCaptureContext(&context);
    // Only the program counter is taken over from the captured context, and the frame's other
    // fields start at zero. StackWalk64 then moves this same structure outward with each call, so
    // it must not be reset between steps.
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Rip;
    std::vector<std::string> names;
    // The symbol's name is written past the end of the structure, so the buffer has 256 extra
    // bytes, the number given as MaxNameLength below. The alignment lets the char array be used as
    // the structure.
    alignas(IMAGEHLP_SYMBOL64) char storage[sizeof(IMAGEHLP_SYMBOL64) + 256];
    IMAGEHLP_SYMBOL64* symbol = reinterpret_cast<IMAGEHLP_SYMBOL64*>(storage);
    while (StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), nullptr, &frame, nullptr,
                       nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr))
    {
        // The buffer is wiped for each frame so that no earlier name remains, which is why both
        // size fields have to be set again every time.
        memset(storage, 0, sizeof(storage));
        symbol->SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
        symbol->MaxNameLength = 256;
        DWORD64 displacement = 0;
        // A frame without a symbol is still listed, as "?", so the result has one entry for each
        // frame walked.
        char name[256] = "?";
        if (SymGetSymFromAddr64(GetCurrentProcess(), frame.AddrPC.Offset, &displacement, symbol))
        {
            UnDecorateSymbolName(symbol->Name, name, sizeof(name), UNDNAME_NAME_ONLY);
        }
        names.push_back(name);
        // A return address of zero marks the outermost frame, which has already been added to the
        // list.
        if (frame.AddrReturn.Offset == 0)
        {
            break;
        }
    }
    return names;
}

namespace
{
TEST(DbgHelp, TheLibraryIsBuiltInWithItsEntryPoints)
{
    HMODULE library = LoadLibraryA("DBGHELP.DLL");
    ASSERT_NE(library, nullptr);
    for (const char* name :
         {"SymCleanup", "SymFunctionTableAccess64", "SymGetLineFromAddr64", "SymGetModuleBase64",
          "SymGetModuleInfo64", "SymGetOptions", "SymGetSymFromAddr64", "SymInitialize",
          "SymSetOptions", "StackWalk64", "UnDecorateSymbolName", "SymLoadModule64"})
    {
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    }
    // The library offers only part of the Windows one, and a caller has to see the usual error
    // codes for an entry point or a library that does not exist.
    EXPECT_EQ(GetProcAddress(library, "MiniDumpWriteDump"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("imagehlp.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(DbgHelp, RawNamesBecomeReadable)
{
    struct TCase
    {
        const char* mRaw;
        DWORD mFlags;
        const char* mReadable;
    };
    // The raw names are in the Itanium C++ form that GCC and Clang use. The name-only flag drops
    // the parameters, but a template function keeps its return type, hence "int max<int>". A name
    // that is not in that form, such as main, passes through unchanged.
    const TCase cases[] = {
        {"_Z9WalkStackPvPK7CONTEXTS_", UNDNAME_COMPLETE, "WalkStack(void*, CONTEXT const*, void*)"},
        {"_Z9WalkStackPvPK7CONTEXTS_", UNDNAME_NAME_ONLY, "WalkStack"},
        {"_ZN9CGMessage6UpdateEv", UNDNAME_NAME_ONLY, "CGMessage::Update"},
        {"_ZNK3FooclEi", UNDNAME_NAME_ONLY, "Foo::operator()"},
        {"_Z3maxIiET_S0_S0_", UNDNAME_NAME_ONLY, "int max<int>"},
        {"main", UNDNAME_NAME_ONLY, "main"},
    };
    for (const TCase& c : cases)
    {
        char out[128];
        const DWORD length = UnDecorateSymbolName(c.mRaw, out, sizeof(out), c.mFlags);
        EXPECT_STREQ(out, c.mReadable) << c.mRaw;
        EXPECT_EQ(length, strlen(c.mReadable));
    }
    // Five bytes hold four characters and the closing zero.
    char small[5];
    UnDecorateSymbolName("_ZN9CGMessage6UpdateEv", small, sizeof(small), UNDNAME_NAME_ONLY);
    EXPECT_STREQ(small, "CGMe") << "a name is cut to the buffer";
}

TEST(DbgHelp, SymbolsComeFromTheDynamicSymbols)
{
    alignas(IMAGEHLP_SYMBOL64) char storage[sizeof(IMAGEHLP_SYMBOL64) + 64];
    IMAGEHLP_SYMBOL64* symbol = reinterpret_cast<IMAGEHLP_SYMBOL64*>(storage);
    memset(storage, 0, sizeof(storage));
    symbol->SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
    symbol->MaxNameLength = 64;
    const DWORD64 start = reinterpret_cast<DWORD64>(&WalkFromHere);
    DWORD64 displacement = 99;
    // An address inside the function has to lead back to its start: start + 3 gives start and a
    // displacement of 3, which replaces the 99 put there before.
    ASSERT_TRUE(SymGetSymFromAddr64(GetCurrentProcess(), start + 3, &displacement, symbol));
    EXPECT_EQ(symbol->Address, start);
    EXPECT_EQ(displacement, 3u);
    // This look-up returns the raw name, and only its beginning is compared, since what the
    // compiler adds after it may differ.
    EXPECT_EQ(std::string(symbol->Name).rfind("_Z12WalkFromHere", 0), 0u) << symbol->Name;
    EXPECT_NE(SymGetModuleBase64(GetCurrentProcess(), start), 0u);

    EXPECT_FALSE(SymGetSymFromAddr64(GetCurrentProcess(), 16, &displacement, symbol));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof(line);
    DWORD lineDisplacement = 0;
    // Symbols are found without SymInitialize, but source lines are not, so this check needs the
    // handler to be down when the test runs.
    EXPECT_FALSE(SymGetLineFromAddr64(GetCurrentProcess(), start, &lineDisplacement, &line));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST(DbgHelp, LinesComeFromTheDebugInformationOnceTheHandlerIsSetUp)
{
    const DWORD64 start = reinterpret_cast<DWORD64>(&WalkFromHere);
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof(line);
    DWORD displacement = 99;
    ASSERT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
    ASSERT_TRUE(SymGetLineFromAddr64(GetCurrentProcess(), start + 1, &displacement, &line));
    const std::string file = line.FileName;
    // Only the end of the path is compared, because the part before it depends on where the build
    // took place.
    EXPECT_EQ(file.substr(file.size() - strlen("tests/platform/dbghelp_test.cpp")),
              "tests/platform/dbghelp_test.cpp");
    // The function opens on line WALK_FROM_HERE_LINE; its first instructions belong to it.
    EXPECT_GE(line.LineNumber, WALK_FROM_HERE_LINE);
    // The constant is the number of the line right after its own definition, so the function has
    // to stay close below it: a shift of more than three lines would break this range.
    EXPECT_LE(line.LineNumber, WALK_FROM_HERE_LINE + 3);
    EXPECT_LE(line.Address, start + 1);
    EXPECT_EQ(displacement, start + 1 - line.Address);

    struct TCase
    {
        DWORD64 mAddress;
        IMAGEHLP_LINE64* mLine;
        DWORD mError;
    };
    const TCase failures[] = {
        {16, &line, ERROR_INVALID_ADDRESS},
        // A system library keeps no line records in its own file.
        {reinterpret_cast<DWORD64>(&getpid), &line, ERROR_INVALID_ADDRESS},
        {start, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const TCase& c : failures)
    {
        // The last error is cleared first, so the code checked below must come from this call.
        SetLastError(0);
        EXPECT_FALSE(SymGetLineFromAddr64(GetCurrentProcess(), c.mAddress, &displacement, c.mLine));
        EXPECT_EQ(GetLastError(), c.mError) << c.mAddress;
    }
    // After the cleanup the same address that gave a line above gives none. It also leaves the
    // handler down for the test that expects line look-ups to fail.
    EXPECT_TRUE(SymCleanup(GetCurrentProcess()));
    EXPECT_FALSE(SymGetLineFromAddr64(GetCurrentProcess(), start + 1, &displacement, &line));
}

TEST(DbgHelp, AWalkStartsAtTheContextAndEndsAtTheOutermostFrame)
{
    const std::vector<std::string> names = WalkFromHere();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0].rfind("WalkFromHere", 0), 0u) << "the first frame is the captured one";
    bool sawMain = false;
    for (const std::string& name : names)
    {
        sawMain = sawMain || name == "main";
    }
    EXPECT_TRUE(sawMain);

    STACKFRAME64 done{};
    // Reserved[0] is checked against the frame limit, so a frame already past it ends the walk at
    // once; this bounds a walk over a stack that never reaches an outermost frame.
    done.Reserved[0] = STACK_WALK_MAX_FRAMES + 1;
    EXPECT_FALSE(StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), nullptr, &done, nullptr,
                             nullptr, nullptr, nullptr, nullptr));
}
} // namespace
