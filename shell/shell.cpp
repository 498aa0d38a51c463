// The window shell's run: hook INT 29h, draw the frame, run the command
// interpreter inside the 40 x 8 window, unhook and leave the picture in place.
#include "shell/shell.h"

#include <csignal>
#include <string>

namespace numora::shell {

dosio::InterruptHandler SavedInt29 = nullptr;

namespace {

constexpr std::uint8_t ConsoleVector = 0x29;
constexpr std::uint8_t FrameAttribute = 0x10;  // black on blue
constexpr std::uint8_t WindowAttribute = 0x1E; // yellow on blue
constexpr std::uint8_t UpperHalfBlock = 0xDF;
constexpr std::uint8_t LowerHalfBlock = 0xDC;
constexpr std::size_t MaxPathLength = 79;
constexpr std::size_t MaxTailLength = 126;
// The status of a run whose command could not be started, as shells give it.
constexpr std::uint8_t NotStartedStatus = 127;

void WriteBand(std::uint8_t row, std::uint8_t ch)
{
    GoToXY(20, row);
    for (int i = 0; i < 42; ++i)
        WriteChar(ch);
}

void DrawFrame()
{
    TextBackground(0);
    ClearWindow();
    Window.attribute = FrameAttribute;
    WriteBand(6, UpperHalfBlock);
    WriteBand(15, LowerHalfBlock);
    SetWindow(20, 7, 61, 14);
    ClearWindow();
    SetWindow(21, 7, 60, 14);
    Window.attribute = WindowAttribute;
    ClearWindow();
    // A host smaller than the screen (a terminal of 42 x 10 and up) shows the
    // frame with the screen around it, not the screen's top left.
    dosio::KeepInView(dosio::MakeCursor(5, 19), dosio::MakeCursor(14, 60));
}

// The command tail of the interpreter: "/C word", or empty for a bare one.
std::string InterpreterTail(std::string_view word)
{
    if (word.empty())
        return {};
    std::string tail = "/C ";
    tail += word;
    return tail;
}

// A path or tail too long for DOS's buffers is not cut to fit, since the cut
// text could name another program: the start fails as if nothing was found.
// False when the interpreter, or the stand-in's command, could not be
// started; the window shows only what the interpreter wrote.
bool RunInterpreter()
{
    std::string_view path = LookupComspec(dosio::Environment());
    std::string tail = InterpreterTail(FirstWord(dosio::CommandTail()));
    if (path.size() > MaxPathLength || tail.size() > MaxTailLength)
        return false;
    dosio::Fcb fcb1;
    dosio::Fcb fcb2;
    std::size_t used = dosio::ParseFileName(tail, fcb1);
    dosio::ParseFileName(std::string_view(tail).substr(used), fcb2);
    std::uint16_t ax = 0;
    return !dosio::Exec(path, tail, fcb1, fcb2, ax);
}

} // namespace

void InitShell()
{
    SavedInt29 = nullptr;
    InitScreenFacility();
}

void ShellOutputHook(dosio::Regs& regs)
{
#ifdef _WIN32
    // The console's break handler stops this thread and holds a break that
    // lands inside a service, so no mask is needed here.
    WriteChar(static_cast<std::uint8_t>(regs.ax & 0xFF));
#else
    sigset_t hold;
    sigset_t previous;
    sigemptyset(&hold);
    sigaddset(&hold, SIGINT);
    pthread_sigmask(SIG_BLOCK, &hold, &previous);
    WriteChar(static_cast<std::uint8_t>(regs.ax & 0xFF));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
}

std::string_view FirstWord(std::string_view tail)
{
    std::size_t start = 0;
    while (start < tail.size() && static_cast<unsigned char>(tail[start]) <= 0x20)
        ++start;
    std::size_t end = start;
    while (end < tail.size() && static_cast<unsigned char>(tail[end]) > 0x20)
        ++end;
    return tail.substr(start, end - start);
}

std::string_view LookupComspec(std::span<const std::string> environment)
{
    constexpr std::string_view Key = "COMSPEC=";
    for (const std::string& entry : environment) {
        if (entry.starts_with(Key))
            return std::string_view(entry).substr(Key.size());
    }
    return {};
}

void RunShell()
{
    SavedInt29 = dosio::GetVector(ConsoleVector);
    dosio::SetVector(ConsoleVector, ShellOutputHook);
    DrawFrame();
    dosio::SwapVectors();
    const bool started = RunInterpreter();
    dosio::SwapVectors();
    dosio::SetVector(ConsoleVector, SavedInt29);
    SetWindow(1, 1, 80, 25);
    GoToXY(1, 21);
    // The exit code of a child that started is not passed on.
    dosio::Terminate(started ? 0 : NotStartedStatus);
}

} // namespace numora::shell
