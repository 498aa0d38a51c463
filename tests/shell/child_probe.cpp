// A small program built on dosio for the exec tests: run as a child of a
// test, it reports what it sees of the parent's machine and ends with a
// known exit code.
//   child_probe            "args=N cols=C at R,C" then waits for a key, echoes
//                          "key=XXXX" and exits with 7
//   child_probe die        writes "dying" and is killed by SIGKILL
//   child_probe wait       waits for a key forever; exits with 3 if one comes
//   child_probe where      writes "at R,C" (the BIOS cursor it reads), exits 4
//   child_probe break      hooks INT 1Bh, reads a key, writes "break" once the
//                          hook has run (or "no break" after a second), exits 5
#include "dosio/dosio.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t Broke = 0;
void OnBreak(numora::dosio::Regs& /*regs*/)
{
    Broke = 1;
}

void Write(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p)
        numora::dosio::ConsoleOutput(static_cast<std::uint8_t>(*p));
}

} // namespace

int main(int argc, char** argv)
{
    namespace dosio = numora::dosio;
    dosio::StartProgram("probe", argc, argv);
    const char* mode = argc > 1 ? argv[1] : "";
    char line[80];
    if (std::strcmp(mode, "die") == 0) {
        Write("dying");
        dosio::GetCursorPos(0); // an answered call: the output has been served
#ifdef SIGKILL
        std::raise(SIGKILL);
#else
        std::_Exit(128 + 9); // no exit path, as a kill gives
#endif
    }
    if (std::strcmp(mode, "wait") == 0) {
        dosio::ReadKeyboard();
        dosio::Terminate(3);
    }
    if (std::strcmp(mode, "where") == 0) {
        dosio::CursorPos at = dosio::GetCursorPos(0);
        std::snprintf(line, sizeof line, "at %d,%d", dosio::CursorRow(at), dosio::CursorCol(at));
        Write(line);
        dosio::Terminate(4);
    }
    if (std::strcmp(mode, "break") == 0) {
        dosio::SetVector(0x1B, OnBreak);
        dosio::ReadKeyboard();
        for (int i = 0; i < 100 && Broke == 0; ++i) {
            dosio::GetCursorPos(0);
            usleep(10000);
        }
        Write(Broke != 0 ? "break" : "no break");
        dosio::Terminate(5);
    }
    dosio::CursorPos at = dosio::GetCursorPos(0);
    std::snprintf(line, sizeof line, "args=%d cols=%d at %d,%d\r\n", argc,
                  dosio::GetVideoMode().columns, dosio::CursorRow(at), dosio::CursorCol(at));
    Write(line);
    std::uint16_t key = dosio::ReadKeyboard();
    std::snprintf(line, sizeof line, "key=%04X", key);
    Write(line);
    dosio::Terminate(7);
}
