// The operating-system interface, on whichever system the tests run (Linux, or Windows
// under Wine): 8-bit text with bad bytes, UTF-8 file names with accents, private files,
// replacing a file's content, what lies at a path.
#include "platform/base/system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& utf8Path) {
    std::ifstream in(sys::PathFromUtf8(utf8Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(NarrowText, EachBadByteBecomesOneReplacementAndTheRestSurvives) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* charset;
        std::string in, out;
    } cases[] = {
        {"CP1252", "Jo\xE3o Concei\xE7\xE3o", "Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o"},
        {"CP1252", "SENHA=a\x80" "b", "SENHA=a\xE2\x82\xAC" "b"},
        // Bytes that are no character of UTF-8: one replacement each, the word goes on.
        {"UTF-8", "Jo\xE7o", "Jo" + r + "o"},
        {"UTF-8", "a\xFF\xFE" "bc", "a" + r + r + "bc"},
        {"UTF-8", "Jo\xC3\xA7o", "Jo\xC3\xA7o"},
        {"UTF-8", "fim\xC3", "fim" + r},
    };
    for (const Case& c : cases) EXPECT_EQ(sys::NarrowToUtf8(c.in, c.charset), c.out) << c.in;
}

TEST(Files, AccentedNamesPrivateFilesAndReplacement) {
    testsupport::TempDir tmp("system");
    // A user folder with accents: the UTF-8 name reaches the system intact.
    const std::string folder = sys::Utf8FromPath(tmp.path()) + "/Usu\xC3\xA1rio Jo\xC3\xA3o";
    fs::create_directory(sys::PathFromUtf8(folder));
    const std::string file = folder + "/configura\xC3\xA7\xC3\xA3o.json";
    std::string error;
    EXPECT_EQ(sys::KindOfPath(file, error), sys::PathKind::Missing);
    EXPECT_EQ(sys::KindOfPath(folder, error), sys::PathKind::Folder);
    EXPECT_EQ(error, "");

    ASSERT_TRUE(sys::CreatePrivateFile(file, error)) << error;
    EXPECT_EQ(sys::KindOfPath(file, error), sys::PathKind::File);
    // A second creation leaves the file alone and is no error.
    EXPECT_FALSE(sys::CreatePrivateFile(file, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(sys::ExposedPermissions(file), "");

    ASSERT_TRUE(sys::ReplaceFileContent(file, "{\"a\": 1}\n", error)) << error;
    EXPECT_EQ(Read(file), "{\"a\": 1}\n");
    ASSERT_TRUE(sys::ReplaceFileContent(file, "{}", error)) << error;
    EXPECT_EQ(Read(file), "{}");
    // Nothing but the file is left in the folder (no temporary file).
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(sys::PathFromUtf8(folder))) ++entries;
    EXPECT_EQ(entries, 1);

    // Replacing into a missing folder fails with the system's message.
    EXPECT_FALSE(sys::ReplaceFileContent(folder + "/nenhuma/x.json", "{}", error));
    EXPECT_NE(error, "");

    EXPECT_TRUE(sys::RemoveFile(file, error));
    EXPECT_TRUE(sys::RemoveFile(file, error));  // already gone
    EXPECT_EQ(sys::KindOfPath(file, error), sys::PathKind::Missing);
}

TEST(LocalTime, ConvertsTheEpochToACalendarDate) {
    std::tm t{};
    ASSERT_TRUE(sys::LocalTime(86400 * 365, t));
    EXPECT_GE(t.tm_year, 70);
    EXPECT_LE(t.tm_year, 71);
}

}  // namespace
