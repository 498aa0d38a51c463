// End-to-end runs of numshell and num40 through the stream back end: keys in
// on standard input, the transcript out on standard output.
#include "launch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Bin(const std::string& name)
{
    return numora::test_programs::BuiltProgram(name);
}

bool Exists(const std::string& file)
{
    return access(file.c_str(), X_OK) == 0;
}

// The launch of `args` with the `environment` entries set (an entry "NAME"
// without '=' is removed).
numora::test_programs::Launch LaunchOf(const std::vector<std::string>& args,
                                       const std::vector<std::string>& environment)
{
    numora::test_programs::Launch launch;
    launch.command = args;
    launch.environment = environment;
    return launch;
}

struct RunResult {
    int exit_code = -1;
    std::string output;
};

// Runs `args` with `input` on standard input; `environment` entries are set
// (an entry "NAME" without '=' is removed). Output is read while the program
// runs; it is killed after 30 seconds without output. The exit code is 128 +
// the signal when a signal ended it.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& input,
                     const std::vector<std::string>& environment = {})
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return {};
    numora::test_programs::Launch launch = LaunchOf(args, environment);
    launch.input = in[0];
    launch.output = out[1];
    launch.closed = {in[1], out[0]};
    pid_t pid = numora::test_programs::Start(launch);
    close(in[0]);
    close(out[1]);
    ssize_t ignored = write(in[1], input.data(), input.size());
    (void)ignored;
    close(in[1]);
    RunResult run;
    run.output = numora::test_programs::ReadAll(out[0], std::chrono::seconds(30));
    close(out[0]);
    run.exit_code = numora::test_programs::Stop(pid);
    return run;
}

// One transcript row as code points, so columns can be counted.
std::u32string Decode(const std::string& text)
{
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        char32_t point = extra == 0 ? byte : byte & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return points;
}

std::vector<std::u32string> Rows(const std::string& transcript)
{
    std::vector<std::u32string> rows;
    std::size_t start = 0;
    while (start < transcript.size()) {
        std::size_t end = transcript.find('\n', start);
        if (end == std::string::npos)
            end = transcript.size();
        rows.push_back(Decode(transcript.substr(start, end - start)));
        start = end + 1;
    }
    return rows;
}

std::string Narrow(const std::u32string& text)
{
    std::string out;
    for (char32_t ch : text)
        out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    return out;
}

// The inner window's text (rows 7..14, columns 21..60), trailing blanks cut.
std::vector<std::string> WindowRows(const std::vector<std::u32string>& rows)
{
    std::vector<std::string> window;
    for (std::size_t row = 6; row <= 13; ++row) {
        std::u32string text = row < rows.size() ? rows[row] : U"";
        window.push_back(Narrow(text.size() > 20 ? text.substr(20) : U""));
    }
    return window;
}

// The final screen of a shell run: exactly rows 1..15, the bands on rows 6
// and 15, nothing outside columns 21..60 of rows 7..14.
void ExpectFramedScreen(const std::string& transcript)
{
    std::vector<std::u32string> rows = Rows(transcript);
    ASSERT_EQ(rows.size(), 15u) << transcript;
    std::u32string blank20(20, U' ');
    for (std::size_t row = 0; row < 5; ++row)
        EXPECT_EQ(rows[row], U"") << "row " << row + 1;
    EXPECT_EQ(rows[5], std::u32string(19, U' ') + std::u32string(42, U'\u2580'));
    EXPECT_EQ(rows[14], std::u32string(19, U' ') + std::u32string(42, U'\u2584'));
    for (std::size_t row = 6; row <= 13; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row + 1);
        EXPECT_LE(rows[row].size(), 60u);
        EXPECT_EQ(rows[row].substr(0, 20), rows[row].empty() ? U"" : blank20);
    }
}

std::string Joined(const std::vector<std::string>& rows)
{
    std::string all;
    for (const std::string& row : rows)
        all += row + "\n";
    return all;
}

TEST(Num40E2E, RedirectedOutputGetsExactlyTheEscapeSequence)
{
    RunResult run = RunProgram({Bin("num40")}, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, std::string("\x1B[1;33;44m"));
}

TEST(ShellE2E, ADosioChildWritesIntoTheWindow)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    RunResult run =
        RunProgram({Bin("numshell"), Bin("child_probe") + " more words"}, "x", {"COMSPEC"});
    EXPECT_EQ(run.exit_code, 0);
    ExpectFramedScreen(run.output);
    std::vector<std::string> window = WindowRows(Rows(run.output));
    EXPECT_EQ(window[0], "args=1 cols=80 at 6,20");
    EXPECT_EQ(window[1], "key=0078");
}

// A command that cannot be started (no interpreter, or the built-in
// stand-in finds no such program) ends the shell with 127, as shells do; the
// window shows what it always showed. A child that started gives 0 whatever
// its own code (the probe's is 7).
TEST(ShellE2E, ACommandThatCannotBeStartedEndsWith127)
{
    struct Case {
        std::string comspec;
        std::string word;
        std::string window;
        int code;
    };
    const Case cases[] = {
        {"COMSPEC=/nonexistent/shell", "numora", "\n\n\n\n\n\n\n\n", 127},
        {"COMSPEC=", "numora", "\n\n\n\n\n\n\n\n", 127},
        {"COMSPEC", "no-such-program-here", "Bad command or file name\n\n\n\n\n\n\n\n", 127},
        {"COMSPEC", Bin("child_probe"), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comspec + " " + c.word);
        if (c.code == 0 && numora::test_programs::Emulated())
            continue; // the host would have to run the child itself
        RunResult run = RunProgram({Bin("numshell"), c.word}, "x", {c.comspec});
        EXPECT_EQ(run.exit_code, c.code);
        ExpectFramedScreen(run.output);
        if (!c.window.empty()) {
            EXPECT_EQ(Joined(WindowRows(Rows(run.output))), c.window);
        }
    }
}

TEST(ShellE2E, WithoutAWordAnInteractiveShellRunsUntilExit)
{
    // The terminal echoes keys as they arrive, so only the shell's own answer
    // (42, which the typed line does not contain) shows that it ran.
    RunResult run = RunProgram({Bin("numshell")}, "echo $((6*7))\rexit\r", {"COMSPEC", "PS1=$ "});
    EXPECT_EQ(run.exit_code, 0);
    ExpectFramedScreen(run.output);
    EXPECT_NE(Joined(WindowRows(Rows(run.output))).find("42\n"), std::string::npos) << run.output;
}

TEST(ShellE2E, AShellInsideTheShellDrawsAndServesOnTheSameScreen)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    // The inner numshell is a child on the outer one's machine; its own
    // INT 29h hook catches its interactive shell's output. The end of input
    // ends that shell.
    RunResult run =
        RunProgram({Bin("numshell"), "numshell"}, "echo $((6*7))\r", {"COMSPEC", "PS1=$ "});
    EXPECT_EQ(run.exit_code, 0);
    ExpectFramedScreen(run.output);
    EXPECT_NE(Joined(WindowRows(Rows(run.output))).find("42\n"), std::string::npos) << run.output;
}

class CalculatorInShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Exists(Bin("numora")))
            GTEST_SKIP() << "numora is not built";
        if (numora::test_programs::Emulated())
            GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
        char pattern[] = "/tmp/numshell-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        drive = pattern;
    }
    void TearDown() override
    {
        if (!drive.empty())
            std::system(("rm -rf '" + drive + "'").c_str());
    }
    // Runs `numshell numora` with `keys`; returns the window's rows, one
    // "\n" after each, once the run ended with 0 and a clean frame.
    std::string WindowAfter(const std::string& keys)
    {
        RunResult run = RunProgram({Bin("numshell"), "numora"}, keys,
                                   {"COMSPEC", "NUMORA_DRIVE_C=" + drive, "PATH=/usr/bin:/bin"});
        EXPECT_EQ(run.exit_code, 0);
        ExpectFramedScreen(run.output);
        return Joined(WindowRows(Rows(run.output)));
    }
    std::string drive;
};

TEST_F(CalculatorInShell, TwoPlusTwoShowsInsideTheFrame)
{
    std::string window = WindowAfter("2+2\rEXIT\r");
    EXPECT_NE(window.find("2+2"), std::string::npos) << window;
    EXPECT_NE(window.find("R0 =  4.0000"), std::string::npos) << window;
}

// The command is a launcher script that sleeps first and then starts the
// calculator: the keys typed at once still reach the calculator, which
// announces itself on the channel, instead of the script's terminal.
TEST_F(CalculatorInShell, ACalculatorBehindALauncherScriptGetsTheKeys)
{
    const std::string launcher = drive + "/numora-launcher";
    {
        std::ofstream script(launcher);
        script << "#!/bin/sh\nsleep 0.2\nexec '" << Bin("numora") << "' \"$@\"\n";
    }
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    RunResult run =
        RunProgram({Bin("numshell"), "numora-launcher"}, "2+2\rEXIT\r",
                   {"COMSPEC", "NUMORA_DRIVE_C=" + drive, "PATH=" + drive + ":/usr/bin:/bin"});
    EXPECT_EQ(run.exit_code, 0);
    ExpectFramedScreen(run.output);
    std::string window = Joined(WindowRows(Rows(run.output)));
    EXPECT_NE(window.find("R0 =  4.0000"), std::string::npos) << window;
}

TEST_F(CalculatorInShell, ALongLineWrapsAtTheWindowEdgeAndEditsAcrossTheWrap)
{
    // 59 characters, thirty 1s joined by '+', wrap after the 40th. Left x21
    // puts the cursor on character 39 (first screen line), Right x2 on
    // character 41 (second line), Backspace deletes the '+' before it, so two
    // 1s become 11: 28 + 11 = 39.
    std::string line;
    for (int i = 0; i < 30; ++i)
        line += i == 0 ? "1" : "+1";
    std::string keys = line;
    for (int i = 0; i < 21; ++i)
        keys += "\x1B[D";
    keys += "\x1B[C\x1B[C";
    keys += "\b\rEXIT\r";
    std::string window = WindowAfter(keys);
    EXPECT_NE(window.find("R0 =  39.0000"), std::string::npos) << window;
    // The edited line as the window shows it: 40 characters, then the rest.
    std::string edited = line.substr(0, 39) + line.substr(40);
    EXPECT_NE(window.find("\n" + edited.substr(0, 40) + "\n" + edited.substr(40) + "\n"),
              std::string::npos)
        << window;
}

// A program run with its standard input held open; its output is dropped.
struct HeldRun {
    pid_t pid = -1;
    int input = -1;

    HeldRun(const std::vector<std::string>& args, const std::vector<std::string>& environment)
    {
        int in[2];
        if (pipe(in) != 0)
            return;
        numora::test_programs::Launch launch = LaunchOf(args, environment);
        launch.input = in[0];
        launch.output_file = "/dev/null";
        launch.closed = {in[1]};
        pid = numora::test_programs::Start(launch);
        close(in[0]);
        input = in[1];
    }
    ~HeldRun()
    {
        if (input >= 0)
            close(input);
        if (pid > 0)
            numora::test_programs::Stop(pid);
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    void Type(const std::string& keys)
    {
        ssize_t ignored = write(input, keys.data(), keys.size());
        (void)ignored;
    }
    // The pid of its one child, 0 while there is none.
    pid_t Child() const
    {
        std::string file =
            "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
        FILE* list = std::fopen(file.c_str(), "r");
        long child = 0;
        if (list != nullptr) {
            if (std::fscanf(list, "%ld", &child) != 1)
                child = 0;
            std::fclose(list);
        }
        return static_cast<pid_t>(child);
    }
    // The exit code once it has ended within `seconds`, -1 if it has not.
    int EndedWithin(int seconds)
    {
        int code = numora::test_programs::WaitFor(pid, std::chrono::seconds(seconds));
        pid = -1;
        return code;
        return -1;
    }
};

// When the program in the window ends while no more input comes (the input
// stays open), the shell notices at once and ends too: a calculator killed
// while it waits for a key, a host command that ends by itself.
TEST_F(CalculatorInShell, AChildThatEndsEndsTheShellWhileTheInputStaysOpen)
{
    std::string commands = drive + "/bin";
    ASSERT_EQ(std::system(("mkdir -p " + commands + " && printf '#!/bin/sh\\nsleep 0.2\\n' > " +
                           commands + "/brief && chmod +x " + commands + "/brief")
                              .c_str()),
              0);
    std::vector<std::string> environment = {"COMSPEC", "NUMORA_DRIVE_C=" + drive,
                                            "PATH=" + commands + ":/usr/bin:/bin"};
    {
        SCOPED_TRACE("calculator killed");
        HeldRun run({Bin("numshell"), "numora"}, environment);
        run.Type("R1=2\r");
        pid_t child = 0;
        for (int tries = 0; tries < 500 && child == 0; ++tries, usleep(10000))
            child = run.Child();
        ASSERT_GT(child, 0);
        usleep(300000);
        kill(child, SIGKILL);
        EXPECT_EQ(run.EndedWithin(5), 0);
    }
    {
        SCOPED_TRACE("host command ended");
        HeldRun run({Bin("numshell"), "brief"}, environment);
        EXPECT_EQ(run.EndedWithin(5), 0);
    }
}

// The input ends while the calculator in the window waits for a key: by the
// time the shell has ended, the calculator has ended too and its state is on
// disk, so a script can read it straight after.
TEST_F(CalculatorInShell, AtTheEndOfInputTheShellEndsAfterItsCalculatorHasSaved)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::system(("rm -f '" + drive + "'/*").c_str());
        HeldRun run({Bin("numshell"), "numora"},
                    {"COMSPEC", "NUMORA_DRIVE_C=" + drive, "PATH=/usr/bin:/bin"});
        run.Type("R1=2\r");
        pid_t child = 0;
        for (int tries = 0; tries < 500 && child == 0; ++tries, usleep(10000))
            child = run.Child();
        ASSERT_GT(child, 0);
        close(run.input);
        run.input = -1;
        ASSERT_EQ(run.EndedWithin(10), 0);
        EXPECT_TRUE(kill(child, 0) != 0 && errno == ESRCH) << "the calculator still runs";
        struct stat state {};
        ASSERT_EQ(stat((drive + "/NUMORA.DAT").c_str(), &state), 0);
        EXPECT_EQ(state.st_size, 113);
    }
}

TEST_F(CalculatorInShell, MoreThanEightLinesScrollInsideTheWindow)
{
    std::string window = WindowAfter("1+1\r2+2\r3+3\r4+4\r5+5\r6+6\rEXIT\r");
    EXPECT_NE(window.find("R0 =  12.0000"), std::string::npos) << window;
    EXPECT_EQ(window.find("R0 =  2.0000"), std::string::npos) << window; // scrolled away
}

} // namespace
