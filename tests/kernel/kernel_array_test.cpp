// The growable array: step growth, order-keeping removal and its assertions; the folder listing.
#include "common/test_support.h"
#include "kernel/file_list.h"
#include "kernel/kernel_array.h"
#include "kernel/wide_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Drives a growable array through adds, removals and refused calls, checking its count and
// capacity beside its contents, then checks the folder listing, which hands back such an array on
// the heap. Add without an argument returns the index of the new slot, and the test fills that
// slot through the index operator. Whoever receives a listing must delete it.
TEST(KernelArray, GrowsByItsStep)
{
    KernelArray<u32> list(0, 32);
    EXPECT_EQ(list.mArray, nullptr);
    EXPECT_EQ(list.Add(), 0u);
    EXPECT_EQ(list.mArrayCapacity, 32u);
    for (u32 i = 1; i < 32; ++i)
    {
        list[list.Add()] = i;
    }
    EXPECT_EQ(list.mArrayCapacity, 32u);
    // The 33rd element no longer fits in 32, so one step is added: 32 + 32 = 64.
    EXPECT_EQ(list.Add(), 32u);
    EXPECT_EQ(list.mArrayCapacity, 64u);
    EXPECT_EQ(list.NumElements(), 33u);
    EXPECT_EQ(list[31], 31u);

    KernelArray<u32> stepped(5, 3);
    EXPECT_EQ(stepped.mArrayCapacity, 5u);
    for (int i = 0; i < 6; ++i)
    {
        stepped.Add();
    }
    // The sixth element passes the first capacity of 5, and growth adds the step of 3 rather than
    // doubling: 5 + 3 = 8.
    EXPECT_EQ(stepped.mArrayCapacity, 8u);
}

std::vector<char> Contents(const KernelArray<char>& list)
{
    return std::vector<char>(list.mArray, list.mArray + list.NumElements());
}

TEST(KernelArray, RemoveAtKeepsTheOrder)
{
    KernelArray<char> list;
    for (char c : {'A', 'B', 'C'})
    {
        list.Add(c);
    }
    list.RemoveAt(0);
    EXPECT_EQ(Contents(list), (std::vector<char>{'B', 'C'}));
    // B and C have moved down, so index 1 is now C, the last element.
    list.RemoveAt(1);
    EXPECT_EQ(Contents(list), (std::vector<char>{'B'}));
    EXPECT_EQ(list.mArrayCapacity, 32u) << "capacity never shrinks";
}

TEST(KernelArray, RemoveValueTakesOnlyTheFirst)
{
    KernelArray<int> list;
    for (int v : {1, 2, 1, 3})
    {
        list.Add(v);
    }
    list.RemoveValue(1);
    ASSERT_EQ(list.NumElements(), 3u);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 1);
    // Removing a value that is absent changes nothing and raises no assertion.
    list.RemoveValue(9);
    EXPECT_EQ(list.NumElements(), 3u);
}

TEST(KernelArray, KeepsOwningElementsIntact)
{
    // A step of 2 makes five adds grow the storage three times (2, 4, 6), so the strings must
    // survive being moved.
    KernelArray<CWideString> list(0, 2);
    for (const char* name : {"one", "two", "three", "four", "five"})
    {
        list[list.Add()].SetChars(name);
    }
    list.RemoveAt(1);
    ASSERT_EQ(list.NumElements(), 4u);
    EXPECT_EQ(std::u16string(list[0].GetText()), u"one");
    EXPECT_EQ(std::u16string(list[1].GetText()), u"three");
    EXPECT_EQ(std::u16string(list[3].GetText()), u"five");
}

TEST(KernelArrayDeathTest, AssertionTexts)
{
    EXPECT_DEATH(KernelArray<int>(0, 0), "ERROR\nstepSize>0\n.*kernel_array\\.h\\([0-9]+\\)");
    // A list that never grew has no storage, so the check on mArray fails before the index is
    // looked at.
    EXPECT_DEATH(
        {
            KernelArray<int> list;
            list.RemoveAt(0);
        },
        "ERROR\nmArray\n");
    EXPECT_DEATH(
        {
            KernelArray<int> list;
            list.Add(5);
            list.RemoveAt(1);
        },
        "ERROR\nindex < mArrayCount\n.*kernel_array\\.h\\([0-9]+\\) : Failed\nERROR\n");
}

// Takes ownership of the list: the names are copied out before it is deleted, and sorted because a
// folder search promises no order.
std::vector<std::string> Names(KernelArray<WIN32_FIND_DATAA>* list)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < list->NumElements(); ++i)
    {
        names.push_back((*list)[i].cFileName);
    }
    delete list;
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GetFileList, SkipsDotNamesAndOptionallyFolders)
{
    test::TempFolder folder;
    test::WriteWholeFile(folder / ".hidden", "");
    test::WriteWholeFile(folder / "a.txt", "a");
    test::MakeFolders(folder / "sub");
    std::string pattern = folder.Path() + "\\*.*";
    EXPECT_EQ(Names(GetFileList(pattern.c_str(), true)), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Names(GetFileList(pattern.c_str(), false)),
              (std::vector<std::string>{"a.txt", "sub"}));
}

TEST(GetFileList, NoMatchGivesAnEmptyList)
{
    test::TempFolder folder;
    // The SAVES folder does not exist, yet the caller still gets a list to delete, not null.
    KernelArray<WIN32_FIND_DATAA>* list =
        GetFileList((folder.Path() + "\\SAVES\\*.SAV").c_str(), true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->NumElements(), 0u);
    delete list;
}
} // namespace
