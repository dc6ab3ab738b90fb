// The installation identifier: made once and kept across runs in the per-user folder, and made
// afresh when its file holds anything but the identifier's digits.
#include "app/install_id.h"
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/user_file_hook.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{
class InstallIdTest : public ::testing::Test
{
protected:
    InstallIdTest()
    {
        test::MakeFolders(mHome.Documents() + "/VDR");
        gUserFileOpener = OpenUserFile;
    }
    ~InstallIdTest() override { gUserFileOpener = nullptr; }

    std::string File() const { return mHome.Documents() + "/VDR/" + SERIAL_FILE; }
    static bool IsHex(const std::string& text)
    {
        for (char c : text)
        {
            if (!isxdigit(static_cast<unsigned char>(c)))
            {
                return false;
            }
        }
        return text.size() == SERIAL_DIGITS;
    }

    test::TempHome mHome;
};

TEST_F(InstallIdTest, IsMadeOnceAndKept)
{
    LoadSerialString();
    const std::string first = gSerialString;
    EXPECT_TRUE(IsHex(first)) << first;
    EXPECT_EQ(test::ReadWholeFile(File()), first + "\n");
    gSerialString[0] = 0;
    LoadSerialString();
    EXPECT_EQ(std::string(gSerialString), first);
    EXPECT_FALSE(test::PathExists(mHome.Documents() + "/VDR/" + SERIAL_TEMP_FILE));
}

TEST_F(InstallIdTest, AFileWithAnythingButTheDigitsIsReplaced)
{
    const std::string kept(SERIAL_DIGITS, 'a');
    for (const std::string& text : {std::string("0123&set=REP\n"), std::string(SERIAL_DIGITS, 'g'),
                                    kept + "0\n", std::string(""), kept.substr(1) + "/\n"})
    {
        test::WriteWholeFile(File(), text);
        LoadSerialString();
        EXPECT_TRUE(IsHex(gSerialString)) << text;
        EXPECT_NE(std::string(gSerialString) + "\n", text);
        EXPECT_EQ(test::ReadWholeFile(File()), std::string(gSerialString) + "\n") << text;
    }
    test::WriteWholeFile(File(), kept + "\r\n");
    LoadSerialString();
    EXPECT_EQ(std::string(gSerialString), kept);
}
} // namespace
