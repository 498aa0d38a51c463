// The state file of the real executables: created at exit, read only when it
// holds exactly one record of the build's size, shared on the palmtop, and
// never destroyed by a save that fails.
#include "process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <fcntl.h>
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
        const char* reason;
    } cases[] = {{"file size limit", true, false, "Insufficient disk space"},
                 {"unwritable folder", false, true, "Access denied"}};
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
        EXPECT_EQ(run.errors,
                  std::string("numora: state not saved: C:\\NUMORA.DAT: ") + c.reason + "\n");
        fs::permissions(drive.Path(), fs::perms::owner_write, fs::perm_options::add);
        for (const auto& entry : fs::directory_iterator(drive.Path()))
            EXPECT_EQ(entry.path().filename().string().find('$'), std::string::npos)
                << "temporary file left behind";
    }
}

// Four processes store R1 = 11..14 and two only start and end, all at once,
// round after round on one folder: the file is always one whole record with
// R1 one of the four, a reader never catches a short one, and no temporary
// file stays behind. Two more sessions start before the four and stay idle
// until they have saved: ending without a change, they never put back the
// record they loaded (each round stores values of its own, so one put back
// from the round before shows).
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
    int bad_rounds = 0;
    int reverted_rounds = 0;
    for (int round = 0; round < Rounds; ++round) {
        const std::uint64_t first = 11 + 4 * static_cast<std::uint64_t>(round);
        std::vector<Bytes> allowed;
        for (std::uint64_t v = first; v < first + 4; ++v)
            allowed.push_back(Record(Size80, 10, Extended(v), {0, 0, 4}));
        std::vector<std::unique_ptr<Process>> idle;
        for (int i = 0; i < 2; ++i)
            idle.push_back(std::make_unique<Process>("numora", drive));
        std::this_thread::sleep_for(StartUpWait()); // they have loaded the record
        std::vector<std::unique_ptr<Process>> processes;
        for (std::uint64_t v = first; v < first + 4; ++v) {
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
        for (auto& process : idle)
            process->CloseInput();
        for (auto& process : idle)
            EXPECT_EQ(process->Wait(), 0);
        if (drive.Read("NUMORA.DAT") != saved)
            ++reverted_rounds;
    }
    running = false;
    reader.join();
    EXPECT_EQ(bad_rounds, 0);
    EXPECT_EQ(reverted_rounds, 0);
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
// ever written to the current directory, also when HOME or XDG_DATA_HOME is
// a relative path (which only an absolute one may be).
TEST(CalcState, NoHomeFolderKeepsNoStateAndNeverUsesTheCurrentDirectory)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as nobody";
    for (const char* setting : {"", "HOME=.", "HOME=here", "XDG_DATA_HOME=."}) {
        SCOPED_TRACE(setting);
        DriveFolder drive;
        fs::permissions(drive.Path(), fs::perms::all, fs::perm_options::add);
        RunOptions options;
        options.no_drive = true;
        options.unprivileged = true;
        options.working_directory = drive.Path().string();
        if (*setting != 0)
            options.environment = {setting};
        for (int run = 0; run < 2; ++run) {
            RunResult result = RunProgram("numora", drive, "R1\rR1=5\rEXIT\r", options);
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_NE(result.output.find("\nR1 =  0.0000\n"), std::string::npos) << result.output;
        }
        EXPECT_TRUE(fs::is_empty(drive.Path()));
    }
}

// A save that fails says so on standard error, in a session and in a batch,
// where it makes the status 1; the previous file stays whole, and -n asks
// for no save at all.
TEST(CalcState, AFailedSaveSaysSoAndABatchEndsWithStatus1)
{
    Bytes previous = Record(Size80, 30, One80, {0, 0, 4});
    enum class Fault {
        UnwritableFolder,
        FileSizeLimit,
        DanglingLinkFolder,
        OverlongFolder,
        ReadOnlyFile
    };
    struct SaveCase {
        const char* what;
        Fault fault;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exit_code;
        const char* message; // empty: none
    } cases[] = {
        {"unwritable folder",
         Fault::UnwritableFolder,
         {"-e", "R1=7"},
         {},
         1,
         "numora: state not saved: C:\\NUMORA.DAT: Access denied\n"},
        {"a line failed too",
         Fault::UnwritableFolder,
         {"-e", "R1=7", "-e", "1/0"},
         {},
         1,
         "numora: state not saved: C:\\NUMORA.DAT: Access denied\n"},
        {"no save asked for", Fault::UnwritableFolder, {"-n", "-e", "R1=7"}, {}, 0, ""},
        {"a full disk",
         Fault::FileSizeLimit,
         {"-e", "R1=7"},
         {},
         1,
         "numora: state not saved: C:\\NUMORA.DAT: Insufficient disk space\n"},
        {"dangling link as drive C:",
         Fault::DanglingLinkFolder,
         {"-e", "R1=7"},
         {},
         1,
         "numora: state not saved: C:\\NUMORA.DAT: Path not found\n"},
        {"read-only state file",
         Fault::ReadOnlyFile,
         {"-e", "R1=7"},
         {},
         1,
         "numora: state not saved: C:\\NUMORA.DAT: Access denied\n"},
        {"palmtop",
         Fault::UnwritableFolder,
         {"-e", "R1=7"},
         {"NUMORA_MACHINE=portfolio"},
         1,
         "numora: state not saved: c:\\system\\calcdata.dat: Path not found\n"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        DriveFolder drive;
        drive.Write("NUMORA.DAT", previous);
        RunOptions options;
        options.arguments = c.arguments;
        options.environment = c.environment;
        switch (c.fault) {
        case Fault::UnwritableFolder:
            fs::permissions(drive.Path(),
                            fs::perms::owner_write | fs::perms::group_write |
                                fs::perms::others_write,
                            fs::perm_options::remove);
            options.unprivileged = true; // root writes anywhere
            break;
        case Fault::FileSizeLimit:
            options.limit_file_size = true;
            break;
        case Fault::DanglingLinkFolder:
            options.no_drive = true;
            options.environment.push_back("NUMORA_DRIVE_C=" + drive.Path().string() + "/link");
            fs::create_symlink(drive.Path() / "gone", drive.Path() / "link");
            break;
        case Fault::OverlongFolder: {
            // A name longer than any the host takes, in a path beyond PATH_MAX.
            std::string folder = drive.Path().string() + "/" + std::string(300, 'n');
            while (folder.size() < 5000)
                folder += "/folder";
            options.no_drive = true;
            options.environment.push_back("NUMORA_DRIVE_C=" + folder);
            break;
        }
        case Fault::ReadOnlyFile:
            fs::permissions(drive.File("NUMORA.DAT"),
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            break;
        }
        RunResult run = RunProgram("numora", drive, "", options);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_NE(run.output.find("7.0000\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.errors.find("state not saved"), run.errors.rfind("state not saved"));
        EXPECT_TRUE(run.errors.ends_with(c.message)) << run.errors;
        if (*c.message == 0) {
            EXPECT_EQ(run.errors, "");
        }
        EXPECT_EQ(drive.Read("NUMORA.DAT"), previous);
    }
}

// The new state file keeps the permission bits of the one it replaces, and
// a first one follows the umask.
TEST(CalcState, ASaveKeepsTheFilesMode)
{
    DriveFolder drive;
    mode_t umask_before = umask(027);
    RunProgram("numora", drive, "R1=1\rEXIT\r");
    umask(umask_before);
    EXPECT_EQ(fs::status(drive.File("NUMORA.DAT")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions(drive.File("NUMORA.DAT"), fs::perms::owner_read | fs::perms::owner_write);
    RunProgram("numora", drive, "R1=2\rEXIT\r");
    EXPECT_EQ(drive.Read("NUMORA.DAT"), Record(Size80, 10, Extended(2), {0, 0, 4}));
    EXPECT_EQ(fs::status(drive.File("NUMORA.DAT")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// A record of the right size of 0xFF bytes: the 80-bit images are NaNs and
// read as 0, the settings are out of range and take their defaults; no NAN
// is ever shown, and the save writes what the run holds. numora48's images
// are all numbers (the largest negative one), so its registers keep them.
TEST(CalcState, AFileOfNoNumbersGivesZeroRegistersAndDefaultSettings)
{
    struct BuildCase {
        const char* program;
        std::vector<std::string> environment;
        const char* file;
        std::size_t size;
        const char* register_text;
        Bytes saved;
    } cases[] = {
        {"numora", {}, "NUMORA.DAT", Size80, "0.0000", Default80},
        {"numora", {"87=N"}, "NUMORA.DAT", Size80, "0.0000", Default80},
        {"numora87", {}, "NUMORA87.DAT", Size80, "0.0000", Default80},
        {"numora48",
         {},
         "NUMORA48.DAT",
         Size48,
         "-1.7014E+38",
         [] {
             Bytes bytes(Size48, 0xFF);
             std::copy_n(Default48.end() - 3, 3, bytes.end() - 3);
             return bytes;
         }()},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.environment.empty() ? "" : " 87=N"));
        if (!StartsOnThisHost(c.program))
            continue;
        DriveFolder drive;
        drive.Write(c.file, Bytes(c.size, 0xFF));
        RunOptions options;
        options.environment = c.environment;
        options.arguments = {"-e", "R0", "-e", "R1", "-e", "R9", "-e", "MODE"};
        RunResult run = RunProgram(c.program, drive, "", options);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        std::string value = std::string(c.register_text) + "\n";
        EXPECT_EQ(run.output, value + value + value + "degree   fix 4\n");
        EXPECT_EQ(drive.Read(c.file), c.saved);
        // A session shows the registers the same way.
        drive.Write(c.file, Bytes(c.size, 0xFF));
        RunOptions session;
        session.environment = c.environment;
        RunResult shown = RunProgram(c.program, drive, "R1\rEXIT\r", session);
        EXPECT_NE(shown.output.find(std::string("R1 = ") + (c.register_text[0] == '-' ? "" : " ") +
                                    c.register_text),
                  std::string::npos)
            << shown.output;
        EXPECT_EQ(shown.output.find("NAN"), std::string::npos) << shown.output;
    }
}

// Files of the temporary files' form that no run of the calculator made
// (a user's file, a link, a FIFO, made long ago) survive a save.
TEST(CalcState, AUsersFilesNamedLikeTemporaryFilesSurviveASave)
{
    DriveFolder drive;
    drive.Write("~ABCDEFG.$$$", Bytes{'u', 's', 'e', 'r'});
    fs::create_symlink(drive.File("~ABCDEFG.$$$"), drive.Path() / "~BCDEFGH.$$$");
    ASSERT_EQ(mkfifo((drive.Path() / "~CDEFGHI.$$$").c_str(), 0600), 0);
    timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {"~ABCDEFG.$$$", "~BCDEFGH.$$$", "~CDEFGHI.$$$"})
        ASSERT_EQ(utimensat(AT_FDCWD, (drive.Path() / name).c_str(), long_ago, AT_SYMLINK_NOFOLLOW),
                  0);
    RunResult run = RunProgram("numora", drive, "R1=1\rEXIT\r");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(drive.Read("NUMORA.DAT"), Record(Size80, 10, One80, {0, 0, 4}));
    EXPECT_EQ(drive.Read("~ABCDEFG.$$$"), (Bytes{'u', 's', 'e', 'r'}));
    EXPECT_TRUE(fs::is_symlink(drive.Path() / "~BCDEFGH.$$$"));
    EXPECT_TRUE(fs::is_fifo(drive.Path() / "~CDEFGHI.$$$"));
}

} // namespace
} // namespace numora::testing
