// Batch mode: host lines through the same command and evaluation path as a
// session, results on standard output, failures on standard error. No keys
// are read and no screen is drawn.
#include "calc/engine/engine.h"
#include "calc/main/main.h"
#include "calc/numeric/numeric.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

namespace numora::main {

namespace {

constexpr std::uint16_t StandardInput = 0;
constexpr std::uint16_t StandardOutput = 1;
constexpr std::uint16_t StandardError = 2;
constexpr std::uint8_t BreakVector = 0x1B;
constexpr std::string_view SigmaUtf8 = "\xCE\xA3"; // the Σ of the echo, E4h in the code page
// A host line longer than this is too long whatever its blanks.
constexpr std::size_t HostLineLimit = 1 << 16;

// Results wait here and leave in large writes: before the input is read
// again, before a message on standard error, and at the end (fixed storage:
// the exit path may run from a signal handler).
std::array<char, 1 << 16> Output;
std::size_t OutputSize = 0;

std::string_view ProgramName;
bool Plain = false;
bool AnyLineFailed = false;
// The line being run, kept from line to line so that it is not cleared for
// each: only its first `length` characters are read.
ShortText HostLine;
std::atomic<std::uint8_t> Interrupted = 0;
dosio::ExitProcedure NextExitProc = nullptr;
dosio::InterruptHandler PreviousBreak = nullptr;

void Flush()
{
    dosio::WriteStandardText(StandardOutput, {Output.data(), OutputSize});
    OutputSize = 0;
}

void Emit(std::string_view text)
{
    if (text.size() > Output.size() - OutputSize)
        Flush();
    if (text.size() > Output.size()) {
        dosio::WriteStandardText(StandardOutput, text);
        return;
    }
    std::copy(text.begin(), text.end(), Output.begin() + static_cast<std::ptrdiff_t>(OutputSize));
    OutputSize += text.size();
}

void EmitError(std::string_view text)
{
    Flush();
    dosio::WriteStandardText(StandardError, text);
}

// The engine's one message of its own (a program end during an evaluation),
// its CR LF a host line end.
void EngineMessage(std::string_view text)
{
    Flush();
    for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos;) {
        dosio::WriteStandardText(StandardError, text.substr(0, cr));
        text.remove_prefix(cr + 1);
    }
    dosio::WriteStandardText(StandardError, text);
}

// Runs first in the exit chain: the waiting results leave, and a run that
// ends with 0 (EXIT, the end of the lines) says whether a line failed.
void BatchExit()
{
    Flush();
    if (dosio::ExitCode() == 0 && AnyLineFailed)
        dosio::ExitCode() = BatchLineFailed;
    dosio::SetExitProc(NextExitProc);
}

// INT 1Bh: the session's break, and the batch ends after the current line.
void BatchBreak(dosio::Regs& regs)
{
    Interrupted.store(1);
    PreviousBreak(regs);
}

[[noreturn]] void UsageError(std::string_view message)
{
    const std::string name(ProgramName);
    EmitError(name + ": " + std::string(message) + "; see '" + name + " --help'\n");
    dosio::Terminate(BatchUsageError);
}

// The message, the line and a caret under `offset`, as a compiler shows them.
void ReportFailure(std::size_t number, std::string_view message, std::string_view line,
                   std::size_t offset)
{
    std::string text = std::string(ProgramName) + ": line " + std::to_string(number) + ": " +
                       std::string(message) + "\n    ";
    text += line;
    text += "\n    " + std::string(offset, ' ') + "^\n";
    EmitError(text);
    AnyLineFailed = true;
}

void ShowResult(const engine::Evaluation& evaluation)
{
    if (engine::StatMode != 0) {
        Emit(SigmaUtf8);
        Emit("+ = ");
    }
    const ShortText text =
        Plain ? numeric::PlainText(evaluation.result) : engine::FormatNumber(evaluation.result);
    std::string_view shown = text.View();
    while (engine::StatMode == 0 && !shown.empty() && shown[0] == ' ')
        shown.remove_prefix(1); // the display's sign position
    Emit(shown);
    Emit("\n");
}

// Whether each of the 8 bytes in `word` is one a key types as itself (20h..7Eh):
// a byte below 20h borrows and one at 7Fh or above carries into bit 7. The
// borrows and carries that cross into a higher byte come only after a byte
// that fails on its own, so a clear result is exact.
bool AllTyped(std::uint64_t word)
{
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    return (((word - 0x20 * Ones) | (word + 0x01 * Ones) | word) & (0x80 * Ones)) == 0;
}

// What the editor would hand the main loop: tabs as blanks, trimmed, only
// the characters a key types. False with the offset of the first byte no key
// types; a trimmed line over 255 characters gives the offset 255. Runs of 8
// plain characters are checked and copied a word at a time.
bool EditorLine(std::string_view raw, ShortText& line, std::size_t& bad_offset)
{
    auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    std::size_t first = 0;
    std::size_t last = raw.size();
    while (first < last && blank(raw[first]))
        ++first;
    while (last > first && blank(raw[last - 1]))
        --last;
    const std::string_view kept = raw.substr(first, last - first);
    const bool fits = kept.size() <= ShortText::Capacity;
    char* to = line.chars.data() + 1;
    std::size_t i = 0;
    for (; fits && i + 8 <= kept.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, kept.data() + i, 8);
        if (!AllTyped(word))
            break; // a tab or a byte no key types: taken one by one
        std::memcpy(to + i, &word, 8);
    }
    if (fits && i < kept.size() && i + 8 > kept.size() && kept.size() >= 8) {
        std::uint64_t word = 0; // the last 8, overlapping the ones just taken
        std::memcpy(&word, kept.data() + kept.size() - 8, 8);
        if (AllTyped(word)) {
            std::memcpy(to + kept.size() - 8, &word, 8);
            i = kept.size();
        }
    }
    for (; i < kept.size(); ++i) {
        const char ch = kept[i];
        auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && byte != '\t') || byte >= 0x7F) {
            bad_offset = i;
            return false;
        }
        if (fits)
            to[i] = ch == '\t' ? ' ' : ch;
    }
    if (!fits) {
        bad_offset = ShortText::Capacity;
        return false;
    }
    line.length = static_cast<std::uint8_t>(kept.size());
    return true;
}

void RunHostLine(std::size_t number, std::string_view raw)
{
    ShortText& line = HostLine;
    std::size_t bad = 0;
    if (raw.size() >= HostLineLimit || !EditorLine(raw, line, bad)) {
        std::string_view shown = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
        if (raw.size() >= HostLineLimit || bad == ShortText::Capacity)
            ReportFailure(number, "line longer than 255 characters", shown.substr(0, 255), 255);
        else
            ReportFailure(number, "character the line editor does not take", shown.substr(0, 255),
                          bad);
        return;
    }
    if (line.Empty())
        return;
    const engine::CommandOutcome command = engine::RunCommand(line);
    if (command.carried_out) {
        if (!command.shown.empty()) { // MODE
            Emit(command.shown);
            Emit("\n");
        }
        return;
    }
    // Every data line adds its point, as a plain Return does.
    const engine::Evaluation evaluation = engine::EvaluateLine(line, engine::PointWeight::Add);
    if (evaluation.error_code != 0) {
        const ShortText message = engine::ErrorMessage(evaluation.error_code);
        ReportFailure(number, message.View(), engine::ReformattedLine.View(),
                      engine::ErrorPosition);
    } else {
        ShowResult(evaluation);
    }
}

void EndIfInterrupted()
{
    if (Interrupted.load() != 0)
        dosio::Terminate(BatchInterrupted);
}

// Lines from DOS handle 0: LF, CR LF and CR end a line, a last line without
// an end counts. A line that runs on into the next chunk is gathered in
// `carried`, up to HostLineLimit bytes; the others are taken where they lie.
void RunInputLines(std::size_t& number)
{
    std::array<char, 1 << 16> chunk{};
    std::string carried;
    bool pending = false; // bytes of an unfinished line in `carried`
    bool after_cr = false;
    auto take = [&number](std::string_view line) {
        RunHostLine(++number, line);
        EndIfInterrupted();
    };
    auto carry = [&carried](std::string_view piece) {
        carried.append(piece.substr(0, HostLineLimit - std::min(carried.size(), HostLineLimit)));
    };
    for (;;) {
        Flush(); // a reader at the other end of a pipe sees each answer in time
        std::uint16_t got = 0;
        auto bytes = std::span(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
        if (dosio::ReadHandle(StandardInput, bytes, got)) {
            EndIfInterrupted();
            UsageError("cannot read the input");
        }
        if (got == 0)
            break;
        std::size_t i = after_cr && chunk[0] == '\n' ? 1 : 0;
        after_cr = false;
        while (i < got) {
            const char* from = chunk.data() + i;
            const void* lf = std::memchr(from, '\n', got - i);
            std::size_t end = lf == nullptr ? got : static_cast<const char*>(lf) - chunk.data();
            if (const void* cr = std::memchr(from, '\r', end - i); cr != nullptr)
                end = static_cast<const char*>(cr) - chunk.data();
            std::string_view piece(chunk.data() + i, end - i);
            if (end == got) {
                carry(piece);
                pending = true;
                break;
            }
            if (pending) {
                carry(piece);
                take(carried);
                carried.clear();
                pending = false;
            } else {
                take(piece);
            }
            after_cr = chunk[end] == '\r';
            i = end + 1;
            if (after_cr && i < got && chunk[i] == '\n') {
                after_cr = false;
                ++i;
            }
        }
    }
    if (pending)
        take(carried);
}

} // namespace

void RunBatch(const BuildVariant& build, const CommandLine& command, int argc, char** argv)
{
    dosio::StartProgram(build.program_name, argc, argv, dosio::HostMode::Plain);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN); // as in a session: a short write, not the end
#endif
    ProgramName = build.program_name;
    Plain = command.plain;
    std::string reason;
    if (!command.input_file.empty() && command.input_file != "-" &&
        !dosio::RedirectStandardInput(std::string(command.input_file).c_str(), reason))
        UsageError("cannot read " + std::string(command.input_file) + ": " + reason);
    StartModules(build, command.save ? StateUse::LoadAndSave : StateUse::LoadOnly, EngineMessage);
    SetFailedSaveStatus(BatchLineFailed);
    NextExitProc = dosio::GetExitProc();
    dosio::SetExitProc(BatchExit);
    PreviousBreak = dosio::GetVector(BreakVector);
    dosio::SetVector(BreakVector, BatchBreak);

    std::size_t number = 0;
    for (std::string_view line : command.lines) {
        RunHostLine(++number, line);
        EndIfInterrupted();
    }
    if (command.read_input)
        RunInputLines(number);
    dosio::Terminate(0);
}

} // namespace numora::main
