// numora in a real terminal under tmux: editing keys, recall, the error flow,
// EXIT; afterwards the calculator's rows stay in the terminal's scrollback
// and the terminal's modes are what they were before. Stopped and continued,
// ended by a signal, or resized, it gives the terminal back or follows it.
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <fcntl.h>

namespace numora::testing {
namespace {

using namespace std::chrono_literals;

class Tmux {
public:
    // A server of its own for each: one that was just killed may still hold
    // its socket when the next test of the process starts.
    explicit Tmux(const DriveFolder& drive)
        : socket_("numora-calc-" + std::to_string(getpid()) + "-" + std::to_string(++Count))
    {
        Command("new-session -d -s calc -x 80 -y 25 'env -i PATH=/usr/bin:/bin TERM=xterm-256color "
                "LANG=C.UTF-8 "
                "NUMORA_DRIVE_C=" +
                drive.Path().string() + " HOME=" + drive.Path().string() + " sh'");
        // Let Shift+Return through to programs that ask for modifyOtherKeys.
        Command("set -s extended-keys on");
        // Keys typed before the shell's prompt would be echoed ahead of it,
        // and the prompt would then land in front of the first output.
        for (auto end = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < end &&
             Capture().find_first_not_of(" \n") == std::string::npos;
             std::this_thread::sleep_for(10ms)) {
        }
    }
    ~Tmux() { Command("kill-server"); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // tmux send-keys: `keys` are tmux key names and quoted strings.
    void Keys(const std::string& keys) { Command("send-keys -t calc " + keys); }

    // A pane or window value (`#{pane_tty}`, `#{cursor_y}` ...).
    std::string Value(const std::string& format)
    {
        std::string value = Output("display -p -t calc '" + format + "'");
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    void Resize(int columns, int rows)
    {
        Command("resize-window -t calc -x " + std::to_string(columns) + " -y " +
                std::to_string(rows));
    }

    // Every byte the pane's programs write from now on is appended to `file`.
    void Record(const fs::path& file)
    {
        Command("pipe-pane -t calc 'cat >> " + file.string() + "'");
    }

    // Pastes the text of `file` as the terminal does, in bracketed paste
    // when the program asked for it.
    void Paste(const fs::path& file)
    {
        Command("load-buffer -b paste " + file.string());
        Command("paste-buffer -p -b paste -t calc");
    }

    // The pane with `history` lines of scrollback, trailing blanks removed.
    std::string Capture(int history = 0)
    {
        return Output("capture-pane -p -t calc -S " + std::to_string(-history));
    }

    // Waits until the pane shows `text`; false after five seconds.
    bool WaitFor(std::string_view text, int history = 0)
    {
        for (auto end = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            if (Capture(history).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    std::string Output(const std::string& args)
    {
        std::string result;
        FILE* pipe = popen(("tmux -L " + socket_ + " " + args + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr)
            return result;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.append(buffer, n);
        pclose(pipe);
        return result;
    }
    void Command(const std::string& args) { Output(args); }

    static inline int Count = 0;
    std::string socket_;
};

TEST(CalcTmux, EditsEvaluatesAndLeavesTheTerminalAsItWas)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    std::string dir = drive.Path().string();
    tmux.Keys("'stty -g > " + dir + "/before; " +
              test_programs::ProgramCommand(ProgramFile("numora").string()) +
              "; echo exit=$?; stty -g > " + dir + "/after' Enter");
    ASSERT_TRUE(tmux.WaitFor("version 1.00 EMU87")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("\n>")) << tmux.Capture();

    tmux.Keys("2+2 Enter");
    ASSERT_TRUE(tmux.WaitFor("R0 =  4.0000")) << tmux.Capture();

    // 1+3, Home 2 -> 21+3, End 0 -> 21+30, Left Left Backspace -> 2130 on
    // the 3, Insert - -> 21-0, Delete -> 21-, 1 (overwrite appends) -> 21-1.
    tmux.Keys("1+3 Home 2 End 0 Left Left BSpace IC - DC 1 Enter");
    ASSERT_TRUE(tmux.WaitFor("21-1\nR0 =  20.0000")) << tmux.Capture();
    tmux.Keys("Up Enter");
    ASSERT_TRUE(tmux.WaitFor("21-1\nR0 =  20.0000\n\n21-1\nR0 =  20.0000")) << tmux.Capture();

    tmux.Keys("1/0 Enter");
    ASSERT_TRUE(tmux.WaitFor("1/0\ndivision by zero")) << tmux.Capture();
    tmux.Keys("x");
    ASSERT_TRUE(tmux.WaitFor("division by zero\n\n1/0")) << tmux.Capture();
    tmux.Keys("End BSpace BSpace BSpace");

    // Shift+Return as modifyOtherKeys reports it, and Alt+Return (ESC CR),
    // which every terminal sends.
    tmux.Keys("STAT Enter 5 Enter 5 S-Enter 7 M-Enter");
    ASSERT_TRUE(tmux.WaitFor("5\nΣ+ =  1.0000\n\n5\nΣ- =  0.0000\n\n7\nΣ- = -1.0000"))
        << tmux.Capture();
    tmux.Keys("STAT Enter EXIT Enter");
    ASSERT_TRUE(tmux.WaitFor("exit=0")) << tmux.Capture();

    // Everything the calculator wrote is still there above the shell prompt.
    std::string all = tmux.Capture(200);
    for (std::string_view row : {"Numora", "2+2\nR0 =  4.0000", "division by zero", "EXIT\n"})
        EXPECT_NE(all.find(row), std::string::npos) << row << "\n" << all;
    tmux.Keys("'cmp " + dir + "/before " + dir + "/after && echo modes-restored' Enter");
    EXPECT_TRUE(tmux.WaitFor("\nmodes-restored")) << tmux.Capture();
}

TEST(CalcTmux, ABatchInATerminalWritesPlainLinesAndLeavesTheModesAlone)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    std::string dir = drive.Path().string();
    tmux.Keys("'stty -g > " + dir + "/before; " +
              test_programs::ProgramCommand(ProgramFile("numora").string()) +
              " -e 2+2 -e 1/0; echo exit=$?; stty -g > " + dir + "/after; cmp " + dir + "/before " +
              dir + "/after && echo modes-kept' Enter");
    EXPECT_TRUE(tmux.WaitFor("\n4.0000\nnumora: -e 2: division by zero\n    1/0\n     ^\n"
                             "exit=1\nmodes-kept"))
        << tmux.Capture();
}

// A save that fails is told below the calculator's last row, once the
// terminal is the shell's again, not into the calculator's screen.
TEST(CalcTmux, AFailedSaveIsToldAfterTheTerminalIsGivenBack)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Bytes record(113, 0);
    record.back() = 4; // fix 4
    drive.Write("NUMORA.DAT", record);
    fs::permissions(drive.File("NUMORA.DAT"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Tmux tmux(drive);
    tmux.Keys("'" + test_programs::ProgramCommand(ProgramFile("numora").string()) +
              "; echo exit=$?' Enter");
    ASSERT_TRUE(tmux.WaitFor("\n>")) << tmux.Capture();
    tmux.Keys("R1=5 Enter EXIT Enter");
    EXPECT_TRUE(tmux.WaitFor("R1 =  5.0000\n\nEXIT\nnumora: state not saved: "
                             "C:\\NUMORA.DAT: Access denied\nexit=0"))
        << tmux.Capture();
}

// The terminal's modes as `stty -g` prints them, read from outside.
std::string PaneModes(Tmux& tmux)
{
    std::string modes;
    FILE* pipe = popen(("stty -g < " + tmux.Value("#{pane_tty}") + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return modes;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        modes.append(buffer, n);
    pclose(pipe);
    return modes;
}

// Waits until the pane's modes are `modes`; false after five seconds.
bool WaitForModes(Tmux& tmux, const std::string& modes)
{
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        if (PaneModes(tmux) == modes)
            return true;
    }
    return false;
}

// Waits until the file holds a number: the pid a shell wrote before it ran
// the calculator in its place.
pid_t ReadPid(const fs::path& file)
{
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0)
            return pid;
    }
    return 0;
}

// Starts numora in the pane (its pid in the file "pid") and waits for its
// prompt; the terminal's modes before it started are in "before".
pid_t StartCalculator(Tmux& tmux, const DriveFolder& drive)
{
    std::string dir = drive.Path().string();
    tmux.Keys("'stty -g > " + dir + "/before; sh -c \"echo \\$\\$ > " + dir + "/pid; exec " +
              test_programs::ProgramCommand(ProgramFile("numora").string()) + "\"' Enter");
    pid_t pid = ReadPid(drive.Path() / "pid");
    EXPECT_TRUE(tmux.WaitFor("\n>")) << tmux.Capture();
    return pid;
}

// Waits until process `pid` has ended (its shell has reaped it).
bool WaitGone(pid_t pid)
{
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        if (kill(pid, 0) != 0)
            return true;
    }
    return false;
}

std::string FileText(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CalcTmux, StoppedAndContinuedItTakesTheTerminalAgain)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    pid_t pid = StartCalculator(tmux, drive);
    ASSERT_GT(pid, 0);
    tmux.Keys("1+1 Enter");
    ASSERT_TRUE(tmux.WaitFor("R0 =  2.0000")) << tmux.Capture();
    std::string raw = PaneModes(tmux);
    std::string cooked = FileText(drive.Path() / "before");
    EXPECT_NE(raw, cooked);

    kill(pid, SIGTSTP);
    ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Capture();
    EXPECT_TRUE(WaitForModes(tmux, cooked)); // the shell has its own modes back
    tmux.Keys("fg Enter");
    EXPECT_TRUE(WaitForModes(tmux, raw));
    // Keystroke by keystroke again: 23, Left, + gives 2+3.
    tmux.Keys("23 Left + Enter");
    ASSERT_TRUE(tmux.WaitFor("2+3\nR0 =  5.0000")) << tmux.Capture();
    // Ctrl-Z stops it too, and fg brings it back once more.
    tmux.Keys("C-z");
    ASSERT_TRUE(tmux.WaitFor("Stopped", 0)) << tmux.Capture();
    tmux.Keys("fg Enter");
    EXPECT_TRUE(WaitForModes(tmux, raw));
    tmux.Keys("EXIT Enter");
    ASSERT_TRUE(WaitGone(pid));
    tmux.Keys("'echo exit=$?' Enter");
    ASSERT_TRUE(tmux.WaitFor("exit=0")) << tmux.Capture();
    EXPECT_EQ(PaneModes(tmux), cooked);
}

TEST(CalcTmux, AnEndingSignalRestoresTheTerminalAndSavesTheState)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    pid_t pid = StartCalculator(tmux, drive);
    ASSERT_GT(pid, 0);
    tmux.Keys("R1=1 Enter");
    ASSERT_TRUE(tmux.WaitFor("R1 =  1.0000")) << tmux.Capture();
    kill(pid, SIGUSR1);
    ASSERT_TRUE(WaitGone(pid));
    tmux.Keys("'echo exit=$?' Enter");
    ASSERT_TRUE(tmux.WaitFor("exit=" + std::to_string(128 + SIGUSR1))) << tmux.Capture();
    EXPECT_EQ(PaneModes(tmux), FileText(drive.Path() / "before"));
    Bytes saved = drive.Read("NUMORA.DAT");
    ASSERT_EQ(saved.size(), 113u);
    EXPECT_EQ(saved[17], 0x80); // R1 = 1
    EXPECT_EQ(saved[18], 0xFF);
}

// Shrunk while its lines fill the screen and enlarged again (the terminal
// scrolls its lines and pulls them back), the calculator writes where the
// terminal's cursor is: the results follow on the rows below, the prompt on
// the last one.
TEST(CalcTmux, AfterAResizeOutputGoesWhereTheTerminalsCursorIs)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    pid_t pid = StartCalculator(tmux, drive);
    ASSERT_GT(pid, 0);
    for (int i = 1; i <= 6; ++i) {
        std::string n = std::to_string(i);
        tmux.Keys(n + "+" + n + " Enter");
        ASSERT_TRUE(tmux.WaitFor("R0 =  " + std::to_string(2 * i) + ".0000")) << tmux.Capture();
    }
    tmux.Resize(80, 12);
    std::this_thread::sleep_for(500ms);
    tmux.Keys("2+2 Enter");
    ASSERT_TRUE(tmux.WaitFor("12.0000\n\n2+2\nR0 =  4.0000\n\n>")) << tmux.Capture();
    tmux.Resize(80, 25);
    std::this_thread::sleep_for(500ms);
    tmux.Keys("3+3 Enter");
    ASSERT_TRUE(tmux.WaitFor("6+6\nR0 =  12.0000\n\n2+2\nR0 =  4.0000\n\n3+3\nR0 =  6.0000\n\n>"))
        << tmux.Capture();
    std::string screen = tmux.Capture();
    int prompt_row = 0;
    for (std::size_t at = 0;
         (at = screen.find('\n', at)) != std::string::npos && screen.compare(at + 1, 1, ">") != 0;
         ++at)
        ++prompt_row;
    EXPECT_EQ(tmux.Value("#{cursor_y}"), std::to_string(prompt_row + 1)) << screen;
    tmux.Keys("EXIT Enter");
    ASSERT_TRUE(WaitGone(pid));
    tmux.Keys("'echo exit=$?' Enter");
    EXPECT_TRUE(tmux.WaitFor("exit=0")) << tmux.Capture();
}

// A resize after every key (the terminal switching between 70 and 90
// columns while a line is typed) may redraw the screen, but the line that is
// run is the one typed: every character of it once, in order.
TEST(CalcTmux, AResizeAfterEveryKeyLeavesTheTypedLineAsItWas)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    std::string line = "R9=1";
    for (int i = 1; i < 28; ++i)
        line += "+1";
    DriveFolder drive;
    Tmux tmux(drive);
    for (const char* program : {"numora", "numora48"}) {
        SCOPED_TRACE(program);
        for (int run = 1; run <= 30; ++run) {
            SCOPED_TRACE(run);
            tmux.Resize(80, 25);
            tmux.Keys("'clear; " + test_programs::ProgramCommand(ProgramFile(program).string()) +
                      "; echo ended' Enter");
            ASSERT_TRUE(tmux.WaitFor("\n>")) << tmux.Capture();
            for (std::size_t i = 0; i < line.size(); ++i) {
                tmux.Keys("-l '" + line.substr(i, 1) + "'");
                tmux.Resize(i % 2 == 0 ? 70 : 90, 25);
            }
            tmux.Keys("Enter");
            ASSERT_TRUE(tmux.WaitFor("R9 = ")) << tmux.Capture();
            std::string screen = tmux.Capture();
            EXPECT_NE(screen.find(line + "\nR9 =  28.0000\n"), std::string::npos) << screen;
            tmux.Keys("EXIT Enter");
            ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Capture();
        }
    }
}

// The 256th character typed into a line rings the terminal's bell once and
// changes nothing else: the line run is the 255 characters before it.
TEST(CalcTmux, TheKeyAFullLineRefusesRingsTheBellOnce)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    pid_t pid = StartCalculator(tmux, drive);
    ASSERT_GT(pid, 0);
    tmux.Record(drive.Path() / "output");
    std::string line = "1";
    for (int i = 1; i < 128; ++i)
        line += "+1";
    tmux.Keys("-l '" + line + "'");
    tmux.Keys("-l +");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("R0 =  128.0000")) << tmux.Capture();
    tmux.Keys("EXIT Enter");
    ASSERT_TRUE(WaitGone(pid));
    std::string output = FileText(drive.Path() / "output");
    EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 1) << output;
}

std::size_t Occurrences(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1))
        ++count;
    return count;
}

// A pasted block whose 10th line fails: the message shows and the other 49
// lines run as pasted; then the failed line is offered for correction.
TEST(CalcTmux, APasteRunsEveryLinePastAFailedOneAndThenOffersIt)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    pid_t pid = StartCalculator(tmux, drive);
    ASSERT_GT(pid, 0);
    {
        std::ofstream paste(drive.Path() / "paste");
        for (int n = 1; n <= 50; ++n)
            paste << (n == 10 ? std::string("sqrt(10)") : std::to_string(n) + "*2") << "\n";
    }
    tmux.Paste(drive.Path() / "paste");
    ASSERT_TRUE(tmux.WaitFor("50*2\nR0 =  100.0000\n\nsqr T(10)")) << tmux.Capture();
    std::string all = tmux.Capture(300);
    EXPECT_EQ(Occurrences(all, "\nR0 = "), 49u) << all;
    EXPECT_EQ(Occurrences(all, "syntax error"), 1u) << all;
    EXPECT_NE(all.find("8*2\nR0 =  16.0000\n\n9*2\nR0 =  18.0000\n\nsqrt(10)\nsyntax error\n\n"
                       "11*2\nR0 =  22.0000\n"),
              std::string::npos)
        << all;
    // The offered line is edited as after any failure: the cursor is on its
    // error, and the line is the user's to correct.
    tmux.Keys("End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace");
    tmux.Keys("-l '2+2'");
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("\n2+2\nR0 =  4.0000")) << tmux.Capture();
    tmux.Keys("EXIT Enter");
    ASSERT_TRUE(WaitGone(pid));
    // Bracketed paste is off again: the shell gets a paste as plain text.
    {
        std::ofstream paste(drive.Path() / "paste", std::ios::trunc);
        paste << "echo pasted-$((6*7))\n";
    }
    tmux.Paste(drive.Path() / "paste");
    EXPECT_TRUE(tmux.WaitFor("\npasted-42")) << tmux.Capture();
}

// Inside numshell's window the calculator asks the shell, whose keys it
// reads, whether a paste is under way: a failed pasted line does not stop
// the paste there either.
TEST(CalcTmux, APasteIntoTheWindowShellGoesOnPastAFailedLine)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    if (!test_programs::EmulatorWords().empty())
        GTEST_SKIP() << test_programs::ChildOfEmulatedProgram;
    DriveFolder drive;
    Tmux tmux(drive);
    {
        std::ofstream paste(drive.Path() / "paste");
        paste << "1/0\n2+2\n3+3\n";
    }
    tmux.Keys("'PATH=" + ProgramFile("numshell").parent_path().string() +
              ":$PATH numshell numora; echo ended' Enter");
    ASSERT_TRUE(tmux.WaitFor("version 1.00")) << tmux.Capture();
    tmux.Paste(drive.Path() / "paste");
    ASSERT_TRUE(tmux.WaitFor("R0 =  6.0000")) << tmux.Capture();
    EXPECT_TRUE(tmux.WaitFor("R0 =  4.0000")) << tmux.Capture();
    tmux.Keys("End BSpace BSpace BSpace");
    tmux.Keys("EXIT Enter");
    EXPECT_TRUE(tmux.WaitFor("\nended")) << tmux.Capture();
}

// A paste start whose end never comes (a stray CSI 200~) does not keep the
// keys that follow for pasted ones: after a pause they are typed again, and
// a failed line waits for a key as usual.
TEST(CalcTmux, AStrayPasteStartIsOverAfterAPause)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    pid_t pid = StartCalculator(tmux, drive);
    ASSERT_GT(pid, 0);
    tmux.Keys("-H 1b 5b 32 30 30 7e");
    std::this_thread::sleep_for(1500ms);
    tmux.Keys("1/0 Enter");
    ASSERT_TRUE(tmux.WaitFor("division by zero")) << tmux.Capture();
    tmux.Keys("x");
    ASSERT_TRUE(tmux.WaitFor("division by zero\n\n1/0")) << tmux.Capture();
    tmux.Keys("End BSpace BSpace Enter");
    ASSERT_TRUE(tmux.WaitFor("\n1\nR0 =  1.0000")) << tmux.Capture();
    tmux.Keys("EXIT Enter");
    ASSERT_TRUE(WaitGone(pid));
}

// With standard output a pipe or a file and a terminal on standard input the
// session is drawn on the terminal as usual, each result at once, and
// standard output gets the plain log of every line run and its outcome.
TEST(CalcTmux, WithStandardOutputRedirectedTheSessionLogsItsLines)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    for (const char* redirect : {" > ", " | tee "}) {
        SCOPED_TRACE(redirect);
        DriveFolder drive;
        Tmux tmux(drive);
        fs::path log = drive.Path() / "log";
        tmux.Keys("'" + test_programs::ProgramCommand(ProgramFile("numora").string()) + redirect +
                  log.string() + "; echo ended' Enter");
        ASSERT_TRUE(tmux.WaitFor("\n>")) << tmux.Capture();
        tmux.Keys("2+2 Enter");
        ASSERT_TRUE(tmux.WaitFor("R0 =  4.0000")) << tmux.Capture();
        // The log has the line and its result as soon as the next key is
        // awaited.
        for (auto end = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < end && FileText(log).size() < 19;
             std::this_thread::sleep_for(10ms)) {
        }
        EXPECT_EQ(FileText(log), "> 2+2\nR0 =  4.0000\n");
        tmux.Keys("1/0 Enter");
        ASSERT_TRUE(tmux.WaitFor("division by zero")) << tmux.Capture();
        tmux.Keys("x");
        tmux.Keys("Escape");
        tmux.Keys("'fix 2' Enter");
        tmux.Keys("'3*3' Enter");
        ASSERT_TRUE(tmux.WaitFor("R0 =  9.00")) << tmux.Capture();
        // tee's copy of the log on the terminal is erased again: the screen
        // is the session's.
        bool clean = false;
        for (auto end = std::chrono::steady_clock::now() + 5s;
             !clean && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms))
            clean = tmux.Capture().find("> 3*3") == std::string::npos;
        EXPECT_TRUE(clean) << tmux.Capture();
        EXPECT_TRUE(tmux.WaitFor("\n3*3\nR0 =  9.00\n\n>")) << tmux.Capture();
        tmux.Keys("EXIT Enter");
        ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Capture();
        EXPECT_EQ(FileText(log), "> 2+2\nR0 =  4.0000\n> 1/0\ndivision by zero\n> fix 2\n"
                                 "> 3*3\nR0 =  9.00\n> EXIT\n");
    }
}

// Plain text as a teletype prints it: BS steps back over the line so that
// what follows is printed over it, CR goes to the line's start, LF ends it.
std::string AsPrinted(std::string_view output)
{
    std::string printed;
    std::string line;
    std::size_t col = 0;
    for (char ch : output) {
        if (ch == '\b') {
            col = col > 0 ? col - 1 : 0;
        } else if (ch == '\r') {
            col = 0;
        } else if (ch == '\n') {
            printed += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
            line.clear();
            col = 0;
        } else {
            if (col < line.size())
                line[col] = ch;
            else
                line += ch;
            ++col;
        }
    }
    return printed + line;
}

// A dumb terminal, no TERM, or line mode asked for on any terminal: the
// session is plain lines of text, no escape byte at all (so no query of the
// cursor either), and a failed line comes back as text to edit with
// Backspace.
TEST(CalcTmux, OnADumbTerminalTheSessionIsPlainLines)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    struct LineCase {
        const char* before; // before the program in the command
        const char* after;  // its arguments
    } cases[] = {
        {"env TERM=dumb ", ""},          {"env -u TERM ", ""}, {"env TERM=vt52 ", ""},
        {"env NUMORA_LINE_MODE=1 ", ""}, {"", " --line-mode"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + c.after);
        DriveFolder drive;
        Tmux tmux(drive);
        tmux.Record(drive.Path() / "output");
        tmux.Keys("'" + std::string(c.before) +
                  test_programs::ProgramCommand(ProgramFile("numora").string()) + c.after +
                  "; echo ended' Enter");
        ASSERT_TRUE(tmux.WaitFor("\n>")) << tmux.Capture();
        tmux.Keys("2+2 Enter");
        ASSERT_TRUE(tmux.WaitFor("R0 =  4.0000")) << tmux.Capture();
        tmux.Keys("1/0 Enter");
        ASSERT_TRUE(tmux.WaitFor("division by zero")) << tmux.Capture();
        tmux.Keys("x");
        ASSERT_TRUE(tmux.WaitFor("division by zero\n\n> 1/0")) << tmux.Capture();
        tmux.Keys("BSpace BSpace");
        tmux.Keys("'+5' Enter");
        ASSERT_TRUE(tmux.WaitFor("R0 =  6.0000")) << tmux.Capture();
        tmux.Keys("EXIT Enter");
        ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Capture();
        std::string output = FileText(drive.Path() / "output");
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
        for (char ch : output)
            EXPECT_TRUE(ch == '\r' || ch == '\n' || ch == '\b' ||
                        static_cast<unsigned char>(ch) >= 0x20)
                << static_cast<int>(ch);
        EXPECT_NE(AsPrinted(output).find("\n> 2+2\nR0 =  4.0000\n\n> 1/0\ndivision by zero\n\n"
                                         "> 1+5\nR0 =  6.0000\n\n> EXIT\n"),
                  std::string::npos)
            << output;
    }
}

// A full-screen program on a dumb terminal prints each screen it shows as
// plain lines: the pager's first page, then the next one after PgDn.
TEST(CalcTmux, OnADumbTerminalThePagerPrintsItsScreensAsLines)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    tmux.Record(drive.Path() / "output");
    tmux.Keys("'env TERM=dumb " + test_programs::ProgramCommand(ProgramFile("numhelp").string()) +
              "; echo ended' Enter");
    ASSERT_TRUE(tmux.WaitFor("Overview", 100)) << tmux.Capture();
    tmux.Keys("PgDn");
    ASSERT_TRUE(tmux.WaitFor("ten memories", 200)) << tmux.Capture(200);
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Capture();
    std::string output = FileText(drive.Path() / "output");
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    std::string printed = AsPrinted(output);
    std::size_t first = printed.find("Overview");
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_NE(printed.find("ten memories", first), std::string::npos) << printed;
}

// A typescript that script(1) writes of a session on a dumb terminal reads
// as the lines of the session.
TEST(CalcTmux, ATypescriptOfADumbTerminalSessionReadsAsLines)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0 ||
        std::system("script -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux or script is not installed";
    DriveFolder drive;
    Tmux tmux(drive);
    fs::path typescript = drive.Path() / "typescript";
    {
        std::ofstream run(drive.Path() / "run.sh");
        run << "TERM=dumb script -q -c '"
            << test_programs::ProgramCommand(ProgramFile("numora").string()) << "' "
            << typescript.string() << "\necho ended\n";
    }
    tmux.Keys("'sh " + (drive.Path() / "run.sh").string() + "' Enter");
    ASSERT_TRUE(tmux.WaitFor("\n>")) << tmux.Capture();
    tmux.Keys("'1+2' Enter");
    ASSERT_TRUE(tmux.WaitFor("R0 =  3.0000")) << tmux.Capture();
    tmux.Keys("'R1=7' Enter");
    ASSERT_TRUE(tmux.WaitFor("R1 =  7.0000")) << tmux.Capture();
    tmux.Keys("EXIT Enter");
    ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Capture();
    std::string text = FileText(typescript);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(AsPrinted(text).find("\n> 1+2\nR0 =  3.0000\n\n> R1=7\nR1 =  7.0000\n\n> EXIT\n"),
              std::string::npos)
        << text;
}

// Reads what the program writes on the terminal until `text` has come
// (true) or five seconds pass, the program ends or writes nothing more.
bool ReadUntil(int master, std::string& output, std::string_view text)
{
    for (auto end = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < end;) {
        if (output.find(text) != std::string::npos)
            return true;
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

// A terminal that never answers the cursor query (a typescript being
// written with no terminal behind it, a serial line): after the one query
// the session is plain lines.
TEST(CalcTerminal, ATerminalThatDoesNotAnswerTheCursorQueryGetsPlainLines)
{
    DriveFolder drive;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    test_programs::Launch launch;
    launch.command = {"/bin/sh", "-c",
                      "exec " + test_programs::ProgramCommand(ProgramFile("numora").string())};
    launch.direct = true;
    launch.own_environment = true;
    launch.environment = {"PATH=/usr/bin:/bin", "TERM=xterm-256color",
                          "NUMORA_DRIVE_C=" + drive.Path().string()};
    launch.terminal = ptsname(master);
    pid_t pid = test_programs::Start(launch);
    ASSERT_GE(pid, 0);
    std::string output;
    EXPECT_TRUE(ReadUntil(master, output, "\r\n> ")) << output;
    ASSERT_TRUE(write(master, "2+2\r", 4) == 4);
    EXPECT_TRUE(ReadUntil(master, output, "R0 =  4.0000\r\n")) << output;
    ASSERT_TRUE(write(master, "EXIT\r", 5) == 5);
    ReadUntil(master, output, "never");
    int code = test_programs::WaitFor(pid);
    close(master);
    EXPECT_EQ(code, 0);
    // The query is the only escape sequence written.
    ASSERT_EQ(output.substr(0, 4), "\x1b[6n") << output;
    EXPECT_EQ(output.find('\x1b', 1), std::string::npos) << output;
    EXPECT_NE(AsPrinted(output).find("\n> 2+2\nR0 =  4.0000\n\n> EXIT\n"), std::string::npos)
        << output;
}

} // namespace
} // namespace numora::testing
