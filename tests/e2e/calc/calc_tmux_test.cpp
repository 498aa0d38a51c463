// numora in a real terminal under tmux: editing keys, recall, the error flow,
// EXIT; afterwards the calculator's rows stay in the terminal's scrollback
// and the terminal's modes are what they were before.
#include "process.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace numora::testing {
namespace {

using namespace std::chrono_literals;

class Tmux {
public:
    explicit Tmux(const DriveFolder& drive) : socket_("numora-calc-" + std::to_string(getpid()))
    {
        Command("new-session -d -s calc -x 80 -y 25 'env -i PATH=/usr/bin:/bin TERM=xterm-256color "
                "NUMORA_DRIVE_C=" +
                drive.Path().string() + " HOME=" + drive.Path().string() + " sh'");
        // Let Shift+Return through to programs that ask for modifyOtherKeys.
        Command("set -s extended-keys on");
    }
    ~Tmux() { Command("kill-server"); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // tmux send-keys: `keys` are tmux key names and quoted strings.
    void Keys(const std::string& keys) { Command("send-keys -t calc " + keys); }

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

} // namespace
} // namespace numora::testing
