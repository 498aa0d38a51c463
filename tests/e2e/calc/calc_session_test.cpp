// The three calculator executables through the stream back end: banners,
// prompt and echo, commands, the error flow, statistics mode, and random
// input that must never crash or hang.
#include "process.h"

#include <gtest/gtest.h>

#include <random>

namespace numora::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(CalcSession, EachBuildShowsItsBannerByteForByte)
{
    struct BannerCase {
        const char* program;
        std::string_view version_row;
    } cases[] = {{"numora", Numora80Row},
                 {"numora87", "   │       version 1.00 i8087       │"},
                 {"numora48", "   │          version 1.00          │"}};
    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.program);
        DriveFolder drive;
        RunResult run = RunProgram(c.program, drive, "EXIT\r");
        if (!StartsOnThisHost(c.program)) {
            EXPECT_EQ(run.exit_code, 255);
            EXPECT_EQ(Rows(run.output), Lines{"Numeric co-processor required"});
            continue;
        }
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(Rows(run.output), AfterBanner(c.version_row, {"EXIT"}));
    }
}

TEST(CalcSession, PromptEchoCommandsAndErrors)
{
    struct SessionCase {
        const char* keys;
        Lines rows;
    } cases[] = {
        // An empty line keeps its prompt; a blank line is erased by its spaces.
        {"\r   \rEXIT\r", {">", "", "EXIT"}},
        {"MODE\rEXIT\r", {"MODE", "degree   fix 4", "", "EXIT"}},
        {"2+2\rR3=1/4\rR3\rEXIT\r",
         {"2+2", "R0 =  4.0000", "", "R3=1/4", "R3 =  0.2500", "", "R3", "R3 =  0.2500", "",
          "EXIT"}},
        // The message, a key (discarded), the empty line, then the reformatted
        // line with the cursor after "sin", where the argument goes.
        {"2*sin\rk30\rEXIT\r",
         {"2*sin", "missing or invalid function argument", "", "2* sin30", "R0 =  1.0000", "",
          "EXIT"}},
        // Return and Shift+Return (kitty and modifyOtherKeys forms) in
        // statistics mode; a register prefix ends the mode in the same line's
        // echo. (ESC CR, Alt+Return in a terminal, is Escape and Return here.)
        {"STAT\r3\r5\x1b[13;2u"
         "4\x1b[27;2;13~R1=2\r\rEXIT\r",
         {"STAT", "", "3", "Σ+ =  1.0000", "", "5", "Σ- =  0.0000", "", "4", "Σ- = -1.0000", "",
          "R1=2", "R1 =  2.0000", "", ">", "EXIT"}},
        // Shift+Return in calculator mode is Return.
        {"7\x1b[13;2uEXIT\r", {"7", "R0 =  7.0000", "", "EXIT"}},
        // Ctrl-C, Tab and characters above 7Eh are ignored by the editor.
        {"1\x03+\t2\xe4\rEXIT\r", {"1+2", "R0 =  3.0000", "", "EXIT"}},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.keys);
        DriveFolder drive;
        RunResult run = RunProgram("numora", drive, c.keys);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(Rows(run.output), AfterBanner(Numora80Row, c.rows));
    }
}

TEST(CalcSession, EndOfInputEndsTheProgramLikeExit)
{
    DriveFolder drive;
    RunResult run = RunProgram("numora48", drive, "R2=5\r");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(drive.Read("NUMORA48.DAT").size(), 69u);
    EXPECT_EQ(Rows(run.output), AfterBanner("   │          version 1.00          │",
                                            {"R2=5", "R2 =  5.0000", "", ">"}));
}

// Random bytes, escape sequences among them, must end with exit code 0 and
// a transcript; the seeds are fixed so a failure can be replayed.
TEST(CalcSession, RandomInputNeverCrashesOrHangs)
{
    const char* sequences[] = {"\x1b[A",     "\x1b[B",
                               "\x1b[C",     "\x1b[D",
                               "\x1b[H",     "\x1b[F",
                               "\x1b[2~",    "\x1b[3~",
                               "\x1b[13;2u", "\x1b[27;2;13~",
                               "\x1b\r",     "\x1bO",
                               "\x1b[",      "\x1b[999999999;99999u",
                               "\x1b[1;5P"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string keys;
        for (int i = 0; i < 3000; ++i) {
            std::uint32_t pick = random() % 16;
            if (pick == 0)
                keys += sequences[random() % std::size(sequences)];
            else if (pick < 4)
                keys += static_cast<char>(random() % 256);
            else if (pick == 4)
                keys += '\r';
            else
                keys += "0123456789+-*/^()!.,E R= sinlogabcxyz"[random() % 37];
        }
        DriveFolder drive;
        RunResult run = RunProgram(seed % 2 != 0 ? "numora" : "numora48", drive, keys);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_FALSE(run.output.empty());
    }
}

} // namespace
} // namespace numora::testing
