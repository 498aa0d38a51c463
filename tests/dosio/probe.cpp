// dosio_probe: a small program on dosio alone that exercises a back end. It
// echoes printable keys through the console and shows every other key as
// [XXXX] (the console's key code: character, or scan code * 256), with "+S"
// when the key carried Shift; Return starts a new line (shown as [000D+S]
// first when it carried Shift). F8 writes "FULL" in yellow on blue straight
// into video memory at the top left, F9 shows the screen's size as <CxR>. Ctrl-Break
// shows <break>. F2 scrolls the screen up one line, F3 hooks INT 29h with an
// upper-casing filter and F4 restores it, F5 puts the cursor at the top
// left, F6 writes "out" and a line feed to DOS handle 1, F7 writes
// "computing" and a line feed there and computes (spins without calling
// dosio) until a break, F10 ends the program; an exit procedure writes "bye".
#include "dosio/dosio.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace dosio = numora::dosio;

namespace {

dosio::ExitProcedure PreviousExit = nullptr;
dosio::InterruptHandler PreviousBreak = nullptr;
dosio::InterruptHandler PreviousConsole = nullptr;
volatile std::sig_atomic_t BreakSeen = 0;

void Write(const char* text)
{
    for (; *text != 0; ++text)
        dosio::ConsoleOutput(static_cast<std::uint8_t>(*text));
}

void BreakHook(dosio::Regs&)
{
    std::uint16_t code = 0;
    while (dosio::KeyAvailable(code))
        dosio::ReadKeyboard();
    BreakSeen = 1;
    Write("<break>");
}

void UpperCaseHook(dosio::Regs& regs)
{
    std::uint8_t ch = static_cast<std::uint8_t>(regs.ax & 0xFF);
    dosio::Regs out = regs;
    if (ch >= 'a' && ch <= 'z')
        out.ax = static_cast<std::uint16_t>(ch - 'a' + 'A');
    PreviousConsole(out);
}

void ProbeExit()
{
    Write("bye\r\n");
    dosio::SetVector(0x1B, PreviousBreak);
    dosio::SetExitProc(PreviousExit);
}

void WriteStandardOutput(std::string_view text)
{
    std::uint16_t ax = 0;
    dosio::WriteHandle(1, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, ax);
}

// The console's key: a character, or 0 then the scan code.
std::uint16_t ReadKey()
{
    std::uint8_t ch = dosio::ConsoleInput();
    if (ch != 0)
        return ch;
    return static_cast<std::uint16_t>(dosio::ConsoleInput() << 8);
}

void ShowCode(std::uint16_t key, bool shift)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "[%04X%s]", key, shift ? "+S" : "");
    Write(text.data());
}

void Handle(std::uint16_t key)
{
    bool shift = (dosio::GetKeyboardFlags() & (dosio::LeftShiftBit | dosio::RightShiftBit)) != 0;
    bool printable = key >= 0x20 && key <= 0xFF && key != 0x7F;
    if (printable && !shift) {
        dosio::ConsoleOutput(static_cast<std::uint8_t>(key));
        return;
    }
    switch (key) {
    case 0x3C00: { // F2
        dosio::ScrollUp(
            1, 0x07, dosio::MakeCursor(0, 0),
            dosio::MakeCursor(static_cast<std::uint8_t>(dosio::ScreenRows() - 1),
                              static_cast<std::uint8_t>(dosio::GetVideoMode().columns - 1)));
        return;
    }
    case 0x3D00: // F3
        if (dosio::GetVector(0x29) != UpperCaseHook) {
            PreviousConsole = dosio::GetVector(0x29);
            dosio::SetVector(0x29, UpperCaseHook);
        }
        return;
    case 0x3E00: // F4
        if (dosio::GetVector(0x29) == UpperCaseHook)
            dosio::SetVector(0x29, PreviousConsole);
        return;
    case 0x3F00: // F5
        dosio::SetCursorPos(dosio::GetVideoMode().page, 0);
        return;
    case 0x4000: // F6
        WriteStandardOutput("out\n");
        return;
    case 0x4100: // F7
        BreakSeen = 0;
        WriteStandardOutput("computing\n");
        while (BreakSeen == 0) {
        }
        return;
    case 0x4200: // F8
        for (std::uint16_t i = 0; i < 4; ++i)
            dosio::PokeVideo(dosio::ColourSegment, static_cast<std::uint16_t>(2 * i),
                             static_cast<std::uint16_t>(0x1E00 | "FULL"[i]));
        return;
    case 0x4300: { // F9
        std::array<char, 16> text{};
        std::snprintf(text.data(), text.size(), "<%ux%u>", dosio::GetVideoMode().columns,
                      dosio::ScreenRows());
        Write(text.data());
        return;
    }
    case 0x4400: // F10
        dosio::Terminate(0);
    default:
        break;
    }
    if (key == 0x0D) {
        if (shift)
            ShowCode(key, shift);
        Write("\r\n");
        return;
    }
    ShowCode(key, shift);
}

} // namespace

int main(int argc, char** argv)
{
    dosio::StartProgram("probe", argc, argv);
    PreviousExit = dosio::GetExitProc();
    dosio::SetExitProc(ProbeExit);
    PreviousBreak = dosio::GetVector(0x1B);
    dosio::SetVector(0x1B, BreakHook);
    Write("dosio probe\r\n");
    for (;;)
        Handle(ReadKey());
}
