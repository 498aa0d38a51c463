// The standard streams of the real executables: descriptors closed at start,
// output that cannot be written (a full device, a closed descriptor, a small
// filesystem, a reader that went away), a killed batch, and a Ctrl-C while
// the batch waits for its input.
#include "process.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace numora::testing {
namespace {

using namespace std::chrono_literals;

// R1 as a batch shows it, read from the state file the runs left.
std::string SavedR1(const DriveFolder& drive, std::string_view program = "numora")
{
    RunOptions options;
    options.arguments = {"-n", "-e", "R1"};
    return RunProgram(program, drive, "", options).output;
}

std::string LastRow(const std::string& output)
{
    const std::vector<std::string> rows = Rows(output);
    return rows.empty() ? "" : rows.back();
}

// The target of /proc/PID/fd/FD.
std::string DescriptorTarget(pid_t pid, int fd)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error)
        .string();
}

// A standard input closed at start is the end of the input: every program
// ends at once, as at the end of its keys.
TEST(CalcStreams, AClosedStandardInputEndsEveryProgramAtOnce)
{
    const std::pair<const char*, std::vector<std::string>> programs[] = {
        {"numora", {}},  {"numora48", {}}, {"numora87", {}},         {"numora", {"-b"}},
        {"numhelp", {}}, {"num40", {}},    {"numshell", {"numora"}},
    };
    for (const auto& [program, arguments] : programs) {
        SCOPED_TRACE(std::string(program) + (arguments.empty() ? "" : " " + arguments[0]));
        if (!StartsOnThisHost(program))
            continue;
        DriveFolder drive;
        RunOptions options;
        options.arguments = arguments;
        options.closed = {0};
        Process process(program, drive, options);
        EXPECT_EQ(process.Wait(5s), 0);
        EXPECT_EQ(process.Errors(), "");
    }
}

// A closed standard error is held by the null device while the program
// runs, never by a pipe or socket of its own (which would then receive its
// messages).
TEST(CalcStreams, AClosedStandardErrorIsTheNullDeviceNotAPipe)
{
    const std::pair<const char*, std::vector<std::string>> programs[] = {
        {"numora", {}}, {"numora48", {"-b"}}, {"numhelp", {}}, {"numshell", {"numora"}}};
    for (const auto& [program, arguments] : programs) {
        SCOPED_TRACE(program);
        if (!StartsOnThisHost(program))
            continue;
        DriveFolder drive;
        RunOptions options;
        options.arguments = arguments;
        options.closed = {2};
        Process process(program, drive, options);
        std::this_thread::sleep_for(StartUpWait());
        EXPECT_EQ(DescriptorTarget(process.Pid(), 2), "/dev/null");
        process.CloseInput();
        EXPECT_EQ(process.Wait(5s), 0);
    }
}

// A program whose standard output is closed cannot show anything: it ends
// at once, through its exit path, and says why.
TEST(CalcStreams, AClosedStandardOutputEndsEveryProgramWithAMessage)
{
    const std::pair<const char*, std::vector<std::string>> programs[] = {
        {"numora", {}}, {"numhelp", {}}, {"num40", {}}, {"numshell", {"numora"}}};
    for (const auto& [program, arguments] : programs) {
        SCOPED_TRACE(program);
        if (!StartsOnThisHost(program))
            continue;
        DriveFolder drive;
        RunOptions options;
        options.arguments = arguments;
        options.closed = {1};
        Process process(program, drive, options); // its input stays open
        EXPECT_EQ(process.Wait(5s), 1);
        EXPECT_EQ(process.Errors(), std::string(program) + ": write error: Bad file descriptor\n");
    }
}

// With standard error closed the messages are lost, not the lines: the
// next line still runs, and the status says a line failed.
TEST(CalcStreams, ABatchWithoutStandardErrorStillRunsEveryLine)
{
    DriveFolder drive;
    RunOptions options;
    options.arguments = {"-e", "1/0", "-e", "R1=2+2"};
    options.closed = {2};
    RunResult run = RunProgram("numora", drive, "", options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "4.0000\n");
    EXPECT_EQ(SavedR1(drive), "4.0000\n");
}

// A tmpfs of 64 KiB in a mount namespace of its own, held by a child
// process while the object lives; Path() reaches it through that child's
// root. Mounting needs root (CAP_SYS_ADMIN): elsewhere Path() is empty.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const fs::path& folder)
    {
        fs::create_directory(folder);
        int ready[2];
        if (pipe(ready) != 0)
            return;
        const std::string target = folder.string();
        test_programs::Launch launch;
        launch.closed = {ready[0]};
        holder_ = test_programs::Start(launch, [&] {
            char mounted = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("tmpfs", target.c_str(), "tmpfs", 0, "size=64k") == 0;
            if (write(ready[1], &mounted, 1) == 1 && mounted != 0)
                pause();
        });
        close(ready[1]);
        char mounted = 0;
        if (holder_ > 0 && read(ready[0], &mounted, 1) == 1 && mounted != 0)
            path_ = "/proc/" + std::to_string(holder_) + "/root" + target;
        close(ready[0]);
    }
    ~SmallTmpfs()
    {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    const std::string& Path() const { return path_; }

private:
    pid_t holder_ = -1;
    std::string path_;
};

TEST(CalcStreams, OutputThatCannotBeWrittenEndsWithAMessageAndStatusOneAfterTheSave)
{
    struct Case {
        const char* name;
        const char* output_file; // nullptr: descriptor 1 closed
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/full", "/dev/full", "No space left on device"},
        {">&-", nullptr, "Bad file descriptor"},
    };
    for (const char* program : {"numora", "numora48"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " into " + c.name);
            DriveFolder drive;
            RunOptions options;
            options.arguments = {"-e", "R1=2", "-e", "2+2"};
            if (c.output_file != nullptr)
                options.output_file = c.output_file;
            else
                options.closed = {1};
            RunResult run = RunProgram(program, drive, "", options);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.errors, std::string(program) + ": write error: " + c.reason + "\n");
            EXPECT_EQ(SavedR1(drive, program), "2.0000\n");
        }
    }
}

// --help and --version of every program check their write too.
TEST(CalcStreams, AnAnswerThatCannotBeWrittenSaysSo)
{
    for (const char* program : {"numora", "numora48", "numhelp", "numshell", "num40"}) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            DriveFolder drive;
            RunOptions options;
            options.arguments = {option};
            options.output_file = "/dev/full";
            RunResult run = RunProgram(program, drive, "", options);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.errors,
                      std::string(program) + ": write error: No space left on device\n");
        }
    }
}

TEST(CalcStreams, ABatchThatFillsASmallFilesystemSaysSo)
{
    DriveFolder drive;
    SmallTmpfs tmpfs(drive.Path() / "small");
    if (tmpfs.Path().empty())
        GTEST_SKIP() << "no tmpfs could be mounted here (that needs root); /dev/full stands in";
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "R1=R1+1\n";
    drive.Write("lines.txt", Bytes(lines.begin(), lines.end()));
    RunOptions options;
    options.arguments = {"-b", drive.File("lines.txt").string()};
    options.output_file = tmpfs.Path() + "/out";
    RunResult run = RunProgram("numora", drive, "", options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "numora: write error: No space left on device\n");
    const auto written = fs::file_size(options.output_file);
    EXPECT_GT(written, 0u);
    EXPECT_LE(written, 64u * 1024u);
    EXPECT_NE(SavedR1(drive), "0.0000\n"); // saved all the same
}

// A reader that goes away ends the batch at once, not after the last line:
// the first slow line's results reach it, and the second slow line, running
// when it leaves, is cut short (the state shows how far it ran).
TEST(CalcStreams, ABrokenPipeStopsTheBatchEarly)
{
    constexpr int SlowLines = 8;
    DriveFolder drive;
    RunOptions options;
    options.arguments = {"-e", "R1=1"};
    for (int i = 0; i < SlowLines; ++i) {
        options.arguments.emplace_back("-e");
        options.arguments.emplace_back("R1=R1+1+0*gcd(1,600000000)"); // about 0.5 s each
    }
    options.read_output_bytes = 1;
    RunResult run = RunProgram("numora", drive, "", options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "numora: write error: Broken pipe\n");
    const std::string r1 = SavedR1(drive);
    ASSERT_FALSE(r1.empty());
    EXPECT_EQ(std::stod(r1), 2) << r1; // R1 = 9 when every line ran
}

// A batch ended by SIGTERM at any moment saves the result of the last line
// its output shows, never one more. Its input keeps coming until the end,
// so the signal lands while it computes.
TEST(CalcStreams, AKilledBatchSavesWhatItShowedAndNoMore)
{
    std::string lines;
    for (int i = 0; i < 10000; ++i)
        lines += "R1=R1+1\n";
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DriveFolder drive;
        RunOptions options;
        options.arguments = {"-b"};
        Process process("numora", drive, options);
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            while (!stop.load())
                process.Type(lines);
        });
        std::this_thread::sleep_for(StartUpWait() + std::chrono::milliseconds(7 * run));
        process.Signal(SIGTERM);
        stop.store(true);
        const int code = process.Wait(10s);
        writer.join();
        ASSERT_EQ(code, 128 + SIGTERM);
        const std::string shown = LastRow(process.Output());
        ASSERT_FALSE(shown.empty()) << "ended before its first line";
        EXPECT_EQ(SavedR1(drive), shown + "\n");
    }
}

// Ctrl-C while `-b FIFO` waits for a writer ends the batch with 130.
TEST(CalcStreams, SigintWhileTheInputFifoWaitsForAWriterEndsWith130)
{
    DriveFolder drive;
    const fs::path fifo = drive.Path() / "lines";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunOptions options;
    options.arguments = {"-b", fifo.string()};
    Process process("numora", drive, options);
    std::this_thread::sleep_for(StartUpWait());
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(5s), 130);
    EXPECT_EQ(process.Output(), "");
}

// Ctrl-C while the results wait for room in a pipe that nobody reads ends
// the batch with 130 too, the state saved.
TEST(CalcStreams, SigintWhileTheOutputWaitsForRoomEndsWith130)
{
    DriveFolder drive;
    const fs::path fifo = drive.Path() / "results";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // opened, never read
    ASSERT_GE(reader, 0);
    std::string lines = "R1=7\n";
    for (int i = 0; i < 40000; ++i)
        lines += "1\n"; // 280,000 bytes of results, far more than a pipe holds
    drive.Write("lines.txt", Bytes(lines.begin(), lines.end()));
    RunOptions options;
    options.arguments = {"-b", drive.File("lines.txt").string()};
    options.output_file = fifo.string();
    Process process("numora", drive, options);
    std::this_thread::sleep_for(StartUpWait());
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(5s), 130);
    EXPECT_EQ(process.Errors(), "");
    close(reader);
    EXPECT_EQ(SavedR1(drive), "7.0000\n");
}

} // namespace
} // namespace numora::testing
