// The state file of the real executables: created at exit, read only when it
// holds exactly one record of the build's size, shared on the palmtop, and
// never destroyed by a save that fails.
#include "process.h"

#include <gtest/gtest.h>

namespace numora::testing {
namespace {

constexpr std::size_t Size80 = 113;
constexpr std::size_t Size48 = 69;

// Registers, seed and the three settings laid out as the file holds them.
Bytes Record(std::size_t size, std::size_t r1_offset, const Bytes& r1_image, Bytes settings)
{
    Bytes bytes(size, 0);
    std::copy(r1_image.begin(), r1_image.end(), bytes.begin() + r1_offset);
    std::copy(settings.begin(), settings.end(), bytes.end() - 3);
    return bytes;
}

const Bytes One80 = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
const Bytes One48 = {0x81, 0, 0, 0, 0, 0};
const Bytes Default80 = Record(Size80, 10, {}, {0, 0, 4});
const Bytes Default48 = Record(Size48, 6, {}, {0, 0, 4});

TEST(CalcState, ExitWritesRegistersAndSettingsInTheRecordLayout)
{
    struct LayoutCase {
        const char* program;
        const char* file;
        Bytes fresh;
        Bytes after;
    } cases[] = {
        {"numora", "NUMORA.DAT", Default80, Record(Size80, 10, One80, {1, 1, 6})},
        {"numora87", "NUMORA87.DAT", Default80, Record(Size80, 10, One80, {1, 1, 6})},
        {"numora48", "NUMORA48.DAT", Default48, Record(Size48, 6, One48, {1, 1, 6})},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.program);
        if (!StartsOnThisHost(c.program))
            continue; // its refusal is checked by CalcSession
        DriveFolder drive;
        EXPECT_EQ(RunProgram(c.program, drive, "EXIT\r").exit_code, 0);
        EXPECT_EQ(drive.Read(c.file), c.fresh);
        EXPECT_EQ(RunProgram(c.program, drive, "R1=1\rRADIAN\rSCI 6\rEXIT\r").exit_code, 0);
        EXPECT_EQ(drive.Read(c.file), c.after);
        // The next run starts from it: MODE shows the settings.
        RunResult run = RunProgram(c.program, drive, "MODE\rEXIT\r");
        EXPECT_NE(run.output.find("\nradian   sci 6\n"), std::string::npos) << run.output;
    }
}

TEST(CalcState, OnlyARecordOfTheBuildsSizeIsRead)
{
    Bytes saved80 = Record(Size80, 10, One80, {2, 3, 14});
    Bytes damaged = Record(Size80, 20, One80, {3, 4, 15});
    Bytes short_file(Size80 - 1, 0x11);
    Bytes long_file(Size80 + 1, 0x11);
    struct ReadCase {
        const char* program;
        const char* file;
        Bytes before;
        Bytes after;
    } cases[] = {
        {"numora", "NUMORA.DAT", short_file, Default80},
        {"numora", "NUMORA.DAT", long_file, Default80},
        {"numora87", "NUMORA87.DAT", saved80, saved80}, // a numora record, read unchanged
        {"numora48", "NUMORA48.DAT", saved80, Default48},
        {"numora48", "NUMORA48.DAT", Bytes(Size48 + 1, 0x11), Default48},
        // Damaged settings fall back to their defaults; R2 still loads.
        {"numora", "NUMORA.DAT", damaged, Record(Size80, 20, One80, {0, 0, 4})},
        {"numora48", "NUMORA48.DAT", Record(Size48, 6, One48, {9, 9, 10}),
         Record(Size48, 6, One48, {0, 0, 4})},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.before.size()));
        if (!StartsOnThisHost(c.program))
            continue;
        DriveFolder drive;
        drive.Write(c.file, c.before);
        EXPECT_EQ(RunProgram(c.program, drive, "MODE\rEXIT\r").exit_code, 0);
        EXPECT_EQ(drive.Read(c.file), c.after);
    }
}

TEST(CalcState, StatisticsModeIsNotRestored)
{
    DriveFolder drive;
    RunProgram("numora", drive, "STAT\rEXIT\r");
    RunResult run = RunProgram("numora", drive, "\rEXIT\r");
    EXPECT_EQ(Rows(run.output), AfterBanner(Numora80Row, {">", "EXIT"}));
}

TEST(CalcState, OnThePalmtopAllBuildsShareOneFile)
{
    DriveFolder drive;
    RunOptions portfolio;
    portfolio.environment = {"NUMORA_MACHINE=portfolio"};
    const char* file = "SYSTEM/CALCDATA.DAT";
    RunProgram("numora", drive, "R1=1\rEXIT\r", portfolio);
    EXPECT_EQ(drive.Read(file), Record(Size80, 10, One80, {0, 0, 4}));
    RunProgram("numora87", drive, "EXIT\r", portfolio); // reads numora's record
    EXPECT_EQ(drive.Read(file), Record(Size80, 10, One80, {0, 0, 4}));
    RunProgram("numora48", drive, "EXIT\r", portfolio); // ignores it, leaves its own
    EXPECT_EQ(drive.Read(file), Default48);
    RunProgram("numora", drive, "EXIT\r", portfolio);
    EXPECT_EQ(drive.Read(file), Default80);
    EXPECT_FALSE(fs::exists(drive.File("NUMORA.DAT")));
}

// numora87 without a coprocessor stops before the state step: the file is
// neither read nor written.
TEST(CalcState, Numora87RefusingToStartLeavesTheFileAlone)
{
    DriveFolder drive;
    Bytes previous = Record(Size80, 10, One80, {1, 2, 3});
    drive.Write("NUMORA87.DAT", previous);
    RunOptions no_coprocessor;
    no_coprocessor.environment = {"87=N"};
    RunResult run = RunProgram("numora87", drive, "R1=5\rEXIT\r", no_coprocessor);
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(Rows(run.output), (std::vector<std::string>{"Numeric co-processor required"}));
    EXPECT_EQ(drive.Read("NUMORA87.DAT"), previous);
    // numora emulates instead, and keeps its state as usual.
    EXPECT_EQ(RunProgram("numora", drive, "R1=5\rEXIT\r", no_coprocessor).exit_code, 0);
    EXPECT_EQ(drive.Read("NUMORA.DAT").size(), Size80);
}

TEST(CalcState, AFailedSaveKeepsThePreviousFile)
{
    Bytes previous = Record(Size80, 30, One80, {2, 1, 3});
    struct FailureCase {
        const char* what;
        bool limit_file_size;
        bool read_only_folder;
    } cases[] = {{"file size limit", true, false}, {"unwritable folder", false, true}};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        DriveFolder drive;
        drive.Write("NUMORA.DAT", previous);
        if (c.read_only_folder)
            fs::permissions(drive.Path(),
                            fs::perms::owner_write | fs::perms::group_write |
                                fs::perms::others_write,
                            fs::perm_options::remove);
        RunOptions options;
        options.limit_file_size = c.limit_file_size;
        options.unprivileged = c.read_only_folder; // root writes anywhere
        RunResult run = RunProgram("numora", drive, "R1=7\rCLEAR\rFIX 2\rEXIT\r", options);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(drive.Read("NUMORA.DAT"), previous);
        EXPECT_NE(run.output.find("\nEXIT"), std::string::npos) << run.output;
        fs::permissions(drive.Path(), fs::perms::owner_write, fs::perm_options::add);
        for (const auto& entry : fs::directory_iterator(drive.Path()))
            EXPECT_EQ(entry.path().filename().string().find('$'), std::string::npos)
                << "temporary file left behind";
    }
}

} // namespace
} // namespace numora::testing
