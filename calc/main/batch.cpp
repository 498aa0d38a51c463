// Batch mode: host lines through the same command and evaluation path as a
// session, results on standard output, failures on standard error. No keys
// are read and no screen is drawn.
#include "base/byte_lanes.h"
#include "calc/engine/engine.h"
#include "calc/main/main.h"
#include "calc/numeric/numeric.h"

#include <algorithm>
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
// again, before a message on standard error, after a line in a later timer
// tick than the last write (about 55 ms: a reader sees slow results as they
// come, and one that went away is noticed), and at the end (fixed storage:
// the exit path may run from a signal handler).
std::array<char, 1 << 16> Output;
std::size_t OutputSize = 0;
std::uint32_t LastFlushTick = 0;
// Where the running line's results begin in Output.
std::size_t LineOutputStart = 0;

// What the state file keeps, as it stood before the line that is running: a
// run that ends in the middle of a line (a signal) saves this, so that it
// never saves a result its output does not show.
struct KeptState {
    std::array<CalcNumber, 10> registers;
    CalcNumber seed;
    numeric::AngleUnit trig;
    engine::NumberFormat format;
    std::uint8_t digits;
};
KeptState BeforeLine{};
volatile std::sig_atomic_t LineRunning = 0;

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
    LineOutputStart = 0;
    LastFlushTick = dosio::TimerTicks();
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

// Runs first in the exit chain: a line cut short gives back what it changed
// and drops its result, the other waiting results leave, and a run that ends
// with 0 (EXIT, the end of the lines) says whether a line failed.
void BatchExit()
{
    if (LineRunning != 0) {
        numeric::RegisterBank = BeforeLine.registers;
        numeric::RandomSeed = BeforeLine.seed;
        numeric::TrigMode = BeforeLine.trig;
        engine::DisplayFormat = BeforeLine.format;
        engine::DisplayDigits = BeforeLine.digits;
        OutputSize = std::min(OutputSize, LineOutputStart); // nor shows its result
    }
    Flush();
    if (dosio::ExitCode() == 0 && AnyLineFailed)
        dosio::ExitCode() = BatchLineFailed;
    dosio::SetExitProc(NextExitProc);
}

// INT 1Bh: the session's break, and the batch ends after the current line,
// or at once in a wait (a read, a FIFO's open), which the signal cuts short.
// Before the state is loaded there is no session break to pass it on to.
void BatchBreak(dosio::Regs& regs)
{
    Interrupted.store(1);
    if (PreviousBreak != nullptr)
        PreviousBreak(regs);
}

[[noreturn]] void UsageError(std::string_view message)
{
    const std::string name(ProgramName);
    EmitError(name + ": " + std::string(message) + "; see '" + name + " --help'\n");
    dosio::Terminate(BatchUsageError);
}

// Where a line came from: the n-th -e LINE, or line n of the -b input (its
// FILE as given, "-" for standard input).
struct Source {
    std::string_view file; // empty for the -e lines
    std::size_t number = 0;
};

// "-e 2" or "FILE:4", as compilers and sed name a place.
std::string LocationText(const Source& source)
{
    if (source.file.empty())
        return "-e " + std::to_string(source.number);
    return std::string(source.file) + ":" + std::to_string(source.number);
}

// The message, the line and a caret under `offset`, as a compiler shows them.
void ReportFailure(const Source& source, std::string_view message, std::string_view line,
                   std::size_t offset)
{
    std::string text = std::string(ProgramName) + ": " + LocationText(source) + ": " +
                       std::string(message) + "\n    ";
    text += line;
    text += "\n    " + std::string(offset, ' ') + "^\n";
    EmitError(text);
    AnyLineFailed = true;
}

// The length of the UTF-8 sequence at the start of `text` when it is valid
// (shortest form, no surrogate) and encodes a character from U+00A0 up, a
// character that a terminal shows; otherwise 0 (a C1 control, a stray byte).
std::size_t ShownCharacterLength(std::string_view text)
{
    auto byte = [&text](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80; // the range of the second byte
    unsigned high = 0xBF;
    if (lead == 0xC2)
        low = 0xA0; // U+0080..U+009F are the C1 controls
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (lead == 0xE0)
        low = 0xA0;
    if (lead == 0xED)
        high = 0x9F;
    if (lead == 0xF0)
        low = 0x90;
    if (lead == 0xF4)
        high = 0x8F;
    if (length == 0 || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// A host line as a terminal may safely show it: a control byte in caret
// notation (ESC as ^[, DEL as ^?), a C1 control or a byte that is no UTF-8
// character as \xNN, a tab as a blank; `offset` moves with the byte it
// stood under.
std::string VisibleLine(std::string_view raw, std::size_t& offset)
{
    constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t moved = shown.size() + offset; // an offset past the end stays past it
    for (std::size_t i = 0; i < raw.size();) {
        if (i == offset)
            moved = shown.size();
        const auto byte = static_cast<unsigned char>(raw[i]);
        std::size_t length = 1;
        if (byte == '\t') {
            shown += ' ';
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += '^';
            shown += static_cast<char>(byte ^ 0x40);
        } else if (byte < 0x80) {
            shown += raw[i];
        } else if (length = std::max<std::size_t>(ShownCharacterLength(raw.substr(i)), 1);
                   length > 1) {
            shown += raw.substr(i, length);
        } else {
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0xF];
        }
        i += length;
    }
    if (offset >= raw.size())
        moved = shown.size() + (offset - raw.size());
    offset = moved;
    return shown;
}

// The result line, written in one piece so that a run ended meanwhile shows
// all of it or none.
void ShowResult(const engine::Evaluation& evaluation)
{
    const ShortText text =
        Plain ? numeric::PlainText(evaluation.result) : engine::FormatNumber(evaluation.result);
    std::string_view shown = text.View();
    while (engine::StatMode == 0 && !shown.empty() && shown[0] == ' ')
        shown.remove_prefix(1); // the display's sign position
    constexpr std::string_view Added = "+ = ";
    std::array<char, SigmaUtf8.size() + Added.size() + ShortText::Capacity + 1> line{};
    std::size_t length = 0;
    auto put = [&line, &length](std::string_view part) {
        std::copy(part.begin(), part.end(), line.begin() + static_cast<std::ptrdiff_t>(length));
        length += part.size();
    };
    if (engine::StatMode != 0) {
        put(SigmaUtf8);
        put(Added);
    }
    put(shown);
    put("\n");
    Emit({line.data(), length});
}

// Whether each of the 8 bytes in `word` is one a key types as itself (20h..7Eh).
bool AllTyped(std::uint64_t word)
{
    return lanes::LanesOutside(word, 0x20, 0x7E) == 0;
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

void RunHostLine(const Source& source, std::string_view raw)
{
    ShortText& line = HostLine;
    std::size_t bad = 0;
    if (raw.size() >= HostLineLimit || !EditorLine(raw, line, bad)) {
        std::string_view trimmed =
            raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size())).substr(0, 255);
        const bool too_long = raw.size() >= HostLineLimit || bad == ShortText::Capacity;
        std::size_t offset = too_long ? 255 : bad;
        const std::string shown = VisibleLine(trimmed, offset);
        ReportFailure(source,
                      too_long ? "line longer than 255 characters"
                               : "character the line editor does not take",
                      shown, offset);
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
    if (evaluation.error_code == numeric::BreakFault && dosio::StandardOutputFailed())
        return; // stopped because its results could not be shown
    if (evaluation.error_code != 0) {
        const ShortText message = engine::ErrorMessage(evaluation.error_code);
        ReportFailure(source, message.View(), engine::ReformattedLine.View(),
                      engine::ErrorPosition);
    } else {
        ShowResult(evaluation);
    }
}

// Polled in long functions: a reader of the results that went away stops
// the running line at once, as a Ctrl-C does, and the batch then ends with
// the write error.
void WatchResultsReader()
{
    if (dosio::StandardOutputReaderGone())
        numeric::BreakFlag.store(1, std::memory_order_relaxed);
}

// Ends the batch after a Ctrl-C, or once its results could not be written
// (dosio then says why and makes the status 1). Messages that could not be
// written leave the status 1 too, but the other lines still run.
void EndIfStopped()
{
    if (Interrupted.load() != 0)
        dosio::Terminate(BatchInterrupted);
    if (dosio::StandardOutputFailed())
        dosio::Terminate(0);
}

// One host line between the checks for a stop, with what the state file
// keeps noted first.
void RunLine(const Source& source, std::string_view raw)
{
    EndIfStopped();
    BeforeLine = {numeric::RegisterBank, numeric::RandomSeed, numeric::TrigMode,
                  engine::DisplayFormat, engine::DisplayDigits};
    LineOutputStart = OutputSize;
    LineRunning = 1;
    RunHostLine(source, raw);
    LineRunning = 0;
    if (dosio::TimerTicks() != LastFlushTick)
        Flush();
    EndIfStopped();
}

// Lines from DOS handle 0: LF, CR LF and CR end a line, a last line without
// an end counts, and a UTF-8 byte-order mark before the first line is
// skipped (editors write one). A line that runs on into the next chunk is
// gathered in `carried`, up to HostLineLimit bytes; the others are taken
// where they lie. `file` names the input in messages.
void RunInputLines(std::string_view file)
{
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    std::array<char, 1 << 16> chunk{};
    std::string carried;
    bool pending = false; // bytes of an unfinished line in `carried`
    bool after_cr = false;
    std::size_t mark = 0; // bytes of the mark seen so far
    bool at_start = true; // the mark may still come
    Source source{file, 0};
    auto take = [&source](std::string_view line) {
        ++source.number;
        RunLine(source, line);
    };
    auto carry = [&carried](std::string_view piece) {
        carried.append(piece.substr(0, HostLineLimit - std::min(carried.size(), HostLineLimit)));
    };
    // Bytes that began like the mark but were not one belong to the line.
    auto keep_partial_mark = [&] {
        if (mark > 0 && mark < ByteOrderMark.size()) {
            carry(ByteOrderMark.substr(0, mark));
            pending = true;
        }
        at_start = false;
    };
    for (;;) {
        Flush(); // a reader at the other end of a pipe sees each answer in time
        EndIfStopped();
        std::uint16_t got = 0;
        auto bytes = std::span(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
        if (dosio::ReadHandle(StandardInput, bytes, got)) {
            EndIfStopped();
            UsageError("cannot read the input");
        }
        if (got == 0)
            break;
        std::size_t i = after_cr && chunk[0] == '\n' ? 1 : 0;
        after_cr = false;
        if (at_start) {
            while (i < got && mark < ByteOrderMark.size() && chunk[i] == ByteOrderMark[mark]) {
                ++mark;
                ++i;
            }
            if (mark == ByteOrderMark.size() || i < got)
                keep_partial_mark();
        }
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
    if (at_start)
        keep_partial_mark();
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
    LastFlushTick = dosio::TimerTicks();
    // A Ctrl-C while the input is opened (a FIFO waits for its writer) ends
    // the batch with its status before anything has run.
    PreviousBreak = nullptr;
    dosio::SetVector(BreakVector, BatchBreak);
    std::string reason;
    if (!command.input_file.empty() && command.input_file != "-" &&
        !dosio::RedirectStandardInput(std::string(command.input_file).c_str(), reason)) {
        EndIfStopped();
        UsageError("cannot read " + std::string(command.input_file) + ": " + reason);
    }
    const StateUse use = command.fresh  ? StateUse::None
                         : command.save ? StateUse::LoadAndSave
                                        : StateUse::LoadOnly;
    StartModules(build, use, EngineMessage);
    numeric::HostPoll = WatchResultsReader;
    SetFailedSaveStatus(BatchLineFailed);
    NextExitProc = dosio::GetExitProc();
    dosio::SetExitProc(BatchExit);
    PreviousBreak = dosio::GetVector(BreakVector);
    dosio::SetVector(BreakVector, BatchBreak);

    Source source;
    for (std::string_view line : command.lines) {
        ++source.number;
        RunLine(source, line);
    }
    if (command.read_input)
        RunInputLines(command.input_file.empty() ? "-" : command.input_file);
    dosio::Terminate(0);
}

} // namespace numora::main
