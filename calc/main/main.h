// Calculator main program: start-up in its fixed order, the read-offer-echo
// loop, the state file with its exit procedure, and the break-key handlers.
#pragma once

#include "base/short_text.h"
#include "dosio/dosio.h"

#include <cstdint>
#include <string_view>

namespace numora::main {

// --- Build variant -----------------------------------------------------------

// What tells numora, numora87 and numora48 apart besides the number type;
// each executable's own source file defines one.
struct BuildVariant {
    std::string_view program_name;  // "numora": DOS path C:\NUMORA.EXE
    std::string_view version_field; // banner line 4 inside the box, 32 columns
    bool coprocessor_startup;       // run CoprocessorStartup (80-bit builds)
    bool coprocessor_required;      // numora87: refuse to start without an x87
};

// The 196-byte banner: CR, then five lines of the box, each ended by CR LF.
ShortText Banner(const BuildVariant& build);

// The whole program: StartProgram, then StartCalculator and MainBody.
[[noreturn]] void RunCalculator(const BuildVariant& build, int argc, char** argv);
// Start-up after the run-time start-up: coprocessor, numeric library,
// console, engine, InstallHooks; then the banner.
void StartCalculator(const BuildVariant& build);
// The endless loop: prompt, ReadLine, RunCommand or EvaluateLine, echo or
// message. Leaves only through the exit path.
[[noreturn]] void MainBody();

// Coprocessor start-up of numora and numora87, before anything else runs:
// the "87=" environment entry or the probe (port F0h cleared first), the
// routing, and the NMI and IRQ 13 vectors when there is a coprocessor. With
// `required` (numora87) and no coprocessor it writes "Numeric co-processor
// required" CR LF through DOS 06h and ends the program with exit code 255.
void CoprocessorStartup(bool required);

// --- State file and exit hook ----------------------------------------------

// "c:\system\calcdata.dat" when the ROM at F000:FFE6h holds "(C) DIP",
// otherwise the program's own DOS path with its extension replaced by ".DAT".
ShortText StatePath();
// Reads the record into the registers, seed and settings when the file holds
// exactly one record; a setting out of its range takes its default.
void LoadState();
// Exit procedure: writes the record (through a temporary file renamed over
// the state file, so a failed write keeps the previous one), restores INT 1Bh
// and re-installs the previous exit procedure. Silent on every failure.
void SaveState();
// Writes the record as SaveState does, but only when it differs from the one
// the state file holds (as read or last written): the idle procedure, run
// where a host may end the program without its exit path (a browser page).
void SaveChangedState();
// Start-up step: a fault outside an evaluation to dosio::RunTimeError,
// LoadState, SaveState into the exit chain, SaveChangedState as the idle
// procedure, INT 1Bh to BreakHandler, INT 23h to a bare return.
void InstallHooks();

// --- Break key -----------------------------------------------------------------

// INT 1Bh: empties the BIOS keyboard buffer and stores 1 in BreakFlag; the
// previous handler is not called.
void BreakHandler(dosio::Regs& regs);
// INT 23h: returns at once, so Ctrl-C never ends the program.
void CtrlCHandler(dosio::Regs& regs);

} // namespace numora::main
