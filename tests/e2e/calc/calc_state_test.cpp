// The state file of the real executables: created at exit, read only when it
// holds exactly one record of the build's size, shared on the palmtop, and
// never destroyed by a save that fails.
#include "process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <sys/stat.h>

namespace numora::testing {
namespace {

constexpr std::size_t Size80 = 113;
constexpr std::size_t Size48 = 69;

// The 80-bit extended image of a positive integer.
Bytes Extended(std::uint64_t n)
{
    int top = 63;
    while ((n >> top) == 0)
        --top;
    std::uint64_t significand = n << (63 - top);
    unsigned exponent = 16383 + static_cast<unsigned>(top);
    Bytes bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(significand >> (8 * i)));
    bytes.push_back(static_cast<std::uint8_t>(exponent & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(exponent >> 8));
    return bytes;
}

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

// Four processes store R1 = 11..14 and two only start and end, all at once,
// round after round on one folder: the file is always one whole record with
// R1 one of the four, a reader never catches a short one, and no temporary
// file stays behind.
TEST(CalcState, ConcurrentSavesNeverLoseTheRecord)
{
    constexpr int Rounds = 60;
    DriveFolder drive;
    drive.Write("NUMORA.DAT", Record(Size80, 10, Extended(11), {0, 0, 4}));
    std::atomic<bool> running{true};
    std::atomic<int> short_reads{0};
    std::thread reader([&] {
        while (running) {
            if (drive.Read("NUMORA.DAT").size() != Size80)
                ++short_reads;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<Bytes> allowed;
    for (std::uint64_t v = 11; v <= 14; ++v)
        allowed.push_back(Record(Size80, 10, Extended(v), {0, 0, 4}));
    int bad_rounds = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::unique_ptr<Process>> processes;
        for (int v = 11; v <= 14; ++v) {
            processes.push_back(std::make_unique<Process>("numora", drive));
            processes.back()->Type("R1=" + std::to_string(v) + "\rEXIT\r");
        }
        for (int i = 0; i < 2; ++i)
            processes.push_back(std::make_unique<Process>("numora", drive));
        for (auto& process : processes)
            process->CloseInput();
        for (auto& process : processes)
            EXPECT_EQ(process->Wait(), 0);
        Bytes saved = drive.Read("NUMORA.DAT");
        if (std::find(allowed.begin(), allowed.end(), saved) == allowed.end())
            ++bad_rounds;
    }
    running = false;
    reader.join();
    EXPECT_EQ(bad_rounds, 0);
    EXPECT_EQ(short_reads, 0);
    for (const auto& entry : fs::directory_iterator(drive.Path()))
        EXPECT_EQ(entry.path().filename().string(), "NUMORA.DAT") << "left behind";
}

// Links planted in drive C: where the state file or a temporary file would
// be: the save replaces the entry, the files outside stay byte for byte.
TEST(CalcState, ASaveNeverWritesThroughALink)
{
    const Bytes outside_bytes = Record(Size80, 10, Extended(99), {0, 0, 4});
    struct LinkCase {
        const char* what;
        const char* name;
        bool symbolic;
    } cases[] = {
        {"state file a symbolic link", "NUMORA.DAT", true},
        {"state file a hard link", "NUMORA.DAT", false},
        {"old temporary name a symbolic link", "NUMORA.$$$", true},
        {"old temporary name a hard link", "NUMORA.$$$", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        DriveFolder drive;
        fs::path outside = drive.Path().string() + "-outside";
        {
            std::ofstream out(outside, std::ios::binary);
            out.write(reinterpret_cast<const char*>(outside_bytes.data()),
                      static_cast<std::streamsize>(outside_bytes.size()));
        }
        if (c.symbolic)
            fs::create_symlink(outside, drive.Path() / c.name);
        else
            fs::create_hard_link(outside, drive.Path() / c.name);
        EXPECT_EQ(RunProgram("numora", drive, "R1=7\rEXIT\r").exit_code, 0);
        std::ifstream in(outside, std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  outside_bytes);
        fs::path state = drive.Path() / "NUMORA.DAT";
        EXPECT_FALSE(fs::is_symlink(state));
        EXPECT_EQ(fs::hard_link_count(state), 1u);
        EXPECT_EQ(drive.Read("NUMORA.DAT"), Record(Size80, 10, Extended(7), {0, 0, 4}));
        fs::remove(outside);
    }
}

// A state file that is not a regular file is no file: the start neither
// blocks nor reads it, and the save puts a file in its place.
TEST(CalcState, AStateFileThatIsNoRegularFileIsNoFile)
{
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        DriveFolder drive;
        fs::path state = drive.Path() / "NUMORA.DAT";
        bool fifo = std::string_view(kind) == "fifo";
        if (fifo) {
            ASSERT_EQ(mkfifo(state.c_str(), 0666), 0);
        } else {
            fs::create_directory(state);
        }
        RunResult run = RunProgram("numora", drive, "R1\rR1=3\rEXIT\r");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_NE(run.output.find("\nR1 =  0.0000\n"), std::string::npos) << run.output;
        if (fifo) {
            EXPECT_EQ(drive.Read("NUMORA.DAT"), Record(Size80, 10, Extended(3), {0, 0, 4}));
        }
    }
}

// Without NUMORA_DRIVE_C, XDG_DATA_HOME and HOME, drive C: is in the home
// folder the password file names; where that cannot be made (nobody's home
// does not exist) the calculator runs without a state file, and nothing is
// ever written to the current directory.
TEST(CalcState, NoHomeFolderKeepsNoStateAndNeverUsesTheCurrentDirectory)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as nobody";
    DriveFolder drive;
    fs::permissions(drive.Path(), fs::perms::all, fs::perm_options::add);
    RunOptions options;
    options.no_drive = true;
    options.unprivileged = true;
    options.working_directory = drive.Path().string();
    for (int run = 0; run < 2; ++run) {
        RunResult result = RunProgram("numora", drive, "R1\rR1=5\rEXIT\r", options);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(result.output.find("\nR1 =  0.0000\n"), std::string::npos) << result.output;
    }
    EXPECT_TRUE(fs::is_empty(drive.Path()));
}

} // namespace
} // namespace numora::testing
