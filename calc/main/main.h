// Calculator main program: start-up in its fixed order, the read-offer-echo
// loop, the state file with its exit procedure, and the break-key handlers.
#pragma once

#include "base/short_text.h"
#include "dosio/dosio.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace numora::main {

// --- Build variant -----------------------------------------------------------

// What tells numora, numora87 and numora48 apart besides the number type;
// each executable's own source file defines one.
struct BuildVariant {
    std::string_view program_name;  // "numora": DOS path C:\NUMORA.EXE
    std::string_view version_field; // banner line 4 inside the box, 32 columns
    bool coprocessor_startup;       // run CoprocessorStartup (80-bit builds)
    bool coprocessor_required;      // numora87: refuse to start without an x87
    std::string_view numbers = {};  // "--version": "80-bit extended numbers"
};

// The 196-byte banner: CR, then five lines of the box, each ended by CR LF.
ShortText Banner(const BuildVariant& build);

// The whole program: with no arguments StartProgram, StartCalculator and
// MainBody; otherwise what the command line asks for (a batch, a usage text).
[[noreturn]] void RunCalculator(const BuildVariant& build, int argc, char** argv);
// Whether the state file is read at the start and written at the end: None
// starts from the default memories, seed and settings and keeps nothing.
enum class StateUse : std::uint8_t { LoadAndSave, LoadOnly, None };
// Start-up after the run-time start-up: coprocessor, numeric library,
// console, engine (its one message of its own to `output`), InstallHooks.
void StartModules(const BuildVariant& build, StateUse use, void (*output)(std::string_view));
// StartModules with the state saved at the end, then the banner.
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

// --- Command line ------------------------------------------------------------

enum class Request : std::uint8_t { Session, Batch, Help, Version, Usage };
struct CommandLine {
    Request request = Request::Session;
    std::vector<std::string_view> lines; // -e LINE, in order
    bool read_input = false;             // -b, --batch
    std::string_view input_file;         // its FILE; empty or "-": standard input
    bool plain = false;                  // --plain
    bool save = true;                    // false for -n, --no-save (and --fresh)
    bool fresh = false;                  // --fresh: the state file is not read either
    bool line_mode = false;              // --line-mode: a session in plain lines
    std::string error;                   // Request::Usage: what is wrong
};
// Reads the calculator's arguments; none is a session. --help and --version
// win over anything after them.
CommandLine ParseCommandLine(int argc, char** argv);
// The --help text and the --version line of the build ("numora 1.00 (...)");
// for numora, whether the x87 or its emulation computes (after the
// coprocessor start-up).
std::string UsageText(const BuildVariant& build);
std::string VersionLine(const BuildVariant& build);

// --- Batch mode ----------------------------------------------------------------

// Exit statuses of a batch beside 0: a line failed, the input cannot be
// read (or a usage error), Ctrl-C.
constexpr std::uint8_t BatchLineFailed = 1;
constexpr std::uint8_t BatchUsageError = 2;
constexpr std::uint8_t BatchInterrupted = 130;

// Runs the -e lines, then the input lines, through RunCommand and
// EvaluateLine as a session does, with no keys and no screen: results on
// standard output, each failure on standard error with the line and a caret
// under ErrorPosition, named by where the line came from ("-e 2", "FILE:4",
// "-:4" for standard input). State loaded at the start, saved at the end
// (unless -n; --fresh neither loads nor saves), EXIT included. Ends with 0, BatchLineFailed,
// BatchUsageError or BatchInterrupted (after the line that was running).
[[noreturn]] void RunBatch(const BuildVariant& build, const CommandLine& command, int argc,
                           char** argv);

// --- State file and exit hook ----------------------------------------------

// "c:\system\calcdata.dat" when the ROM at F000:FFE6h holds "(C) DIP",
// otherwise the program's own DOS path with its extension replaced by ".DAT".
ShortText StatePath();
// Reads the record into the registers, seed and settings when the file holds
// exactly one record; a setting out of its range takes its default, and a
// number field that holds no number of the build's format reads as 0.
void LoadState();
// Exit procedure: writes the record unless it holds nothing this run changed
// (what it loaded or last saved, or the defaults when it loaded none) and
// the file holds a whole record, whatever another run saved meanwhile;
// written through a temporary file of its own renamed over the
// state file, so a failed write keeps the previous one and concurrent saves
// never mix; restores INT 1Bh and re-installs the previous exit procedure.
// A save that fails says so on standard error after the screen is given
// back ("numora: state not saved: C:\NUMORA.DAT: Access denied"); with no
// folder for drive C: nothing is kept, silently.
void SaveState();
// The idle procedure, for a host that may end the program without its exit
// path (a browser page): writes the record as SaveState does (nothing when
// it is unchanged, or with LoadOnly), silent on a failure (SaveState tries
// again), and leaves the rest.
void SaveChangedState();
// The exit status SaveState gives a failed save when the run would end with
// 0 (the batch: BatchLineFailed); 0, as InstallHooks sets it, leaves it.
void SetFailedSaveStatus(std::uint8_t status);
// Start-up step: a fault outside an evaluation to dosio::RunTimeError,
// LoadState, SaveState into the exit chain, SaveChangedState as the idle
// procedure, INT 1Bh to BreakHandler, INT 23h to a bare return. With
// LoadOnly, SaveState writes nothing and only restores INT 1Bh; None skips
// LoadState as well.
void InstallHooks(StateUse use = StateUse::LoadAndSave);

// --- Break key -----------------------------------------------------------------

// INT 1Bh: empties the BIOS keyboard buffer and stores 1 in BreakFlag; the
// previous handler is not called.
void BreakHandler(dosio::Regs& regs);
// INT 23h: returns at once, so Ctrl-C never ends the program.
void CtrlCHandler(dosio::Regs& regs);

} // namespace numora::main
