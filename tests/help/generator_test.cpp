// make_manual on small manuals: the table it writes, and the lines and
// characters that must fail the build.
#include "host_programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Generated {
    int status = -1;
    std::string table_source;
    std::string man_page;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the generator from the build on `manual` (UTF-8 bytes).
Generated Generate(const std::string& manual)
{
    const std::string generator = numora::test_programs::BuiltProgram("make_manual");
    // ctest runs the tests of this file side by side: each has its own files.
    const std::string dir = testing::TempDir() + "make_manual_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                            std::to_string(getpid()) + "_";
    const std::string source = dir + "in.txt";
    const std::string table = dir + "out.cpp";
    const std::string man = dir + "out.1";
    std::ofstream(source, std::ios::binary) << manual;
#ifdef _WIN32
    // The test runs on the Windows host itself, as make_manual does.
    const std::string command =
        "\"" + generator + "\" \"" + source + "\" \"" + table + "\" \"" + man + "\" 2>NUL";
#else
    const std::string command = numora::test_programs::ProgramCommand(generator) + " '" + source +
                                "' '" + table + "' '" + man + "' 2>/dev/null";
#endif
    Generated out;
#ifdef _WIN32
    // cmd.exe /C takes off the outer pair of quotes.
    out.status = std::system(("\"" + command + "\"").c_str());
#else
    out.status = std::system(command.c_str());
#endif
    out.table_source = ReadAll(table);
    out.man_page = ReadAll(man);
    for (const std::string& path : {source, table, man})
        std::remove(path.c_str());
    return out;
}

TEST(MakeManual, WritesTheTableLayoutInCodePage437)
{
    // "ab", an empty line, then sigma (U+03A3, E4h) and a rule character (U+2500, C4h).
    Generated out = Generate("ab\n\n\xCE\xA3\xE2\x94\x80\n");
    ASSERT_EQ(out.status, 0);
    std::string bytes = out.table_source;
    for (std::size_t at = bytes.find("\n    "); at != std::string::npos; at = bytes.find("\n    "))
        bytes.replace(at, 5, " ");
    // Margin 4, 0, three lines, offsets 10, 13, 14, then 2 'a' 'b', 0, 2 E4h C4h.
    EXPECT_NE(bytes.find("{ 4, 0, 3, 0, 10, 0, 13, 0, 14, 0, 2, 97, 98, 0, 2, 228, 196,\n};"),
              std::string::npos)
        << out.table_source;
}

TEST(MakeManual, FailsOnLinesItCannotShow)
{
    struct Case {
        const char* trace;
        std::string manual;
        bool ok;
    };
    const std::string sigma = "\xCE\xA3";
    const std::vector<Case> cases = {
        {"72 characters", std::string(72, 'x') + "\n", true},
        {"73 characters", std::string(73, 'x') + "\n", false},
        {"72 characters counted in code page 437, not UTF-8 bytes",
         std::string(70, 'x') + sigma + sigma + "\n", true},
        {"73 characters with signs", std::string(71, 'x') + sigma + sigma + "\n", false},
        {"trailing spaces are not counted", std::string(72, 'x') + "   \r\n", true},
        {"a tab", "a\tb\n", false},
        {"a character outside code page 437", "price \xE2\x82\xAC 5\n", false},
        {"malformed UTF-8", "ab\xFF\n", false},
        {"cut UTF-8 sequence at the end", "ab\xCE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(Generate(c.manual).status == 0, c.ok);
    }
}

TEST(MakeManual, ManPageHasTheSectionsAndEscapedText)
{
    const std::string rule = "\xE2\x94\x80";
    std::string manual = "\n  banner\n\n\n\n";
    for (int i = 0; i < 11; ++i)
        manual += rule;
    manual += "\n  Commands\n";
    for (int i = 0; i < 11; ++i)
        manual += rule;
    manual += "\n\n.dot first\n  C:\\NUMORA.DAT  x-y  \xCE\xA3x\n";
    Generated out = Generate(manual);
    ASSERT_EQ(out.status, 0);
    const std::string& man = out.man_page;
    EXPECT_NE(man.find(".TH NUMORA 1"), std::string::npos);
    EXPECT_NE(man.find(".SH \"COMMANDS\"\n.nf\n\\&.dot first\n"), std::string::npos) << man;
    EXPECT_NE(man.find("C:\\eNUMORA.DAT  x\\-y  \\[u03A3]x\n.fi\n"), std::string::npos) << man;
    EXPECT_EQ(man.find("banner"), std::string::npos);
}

} // namespace
