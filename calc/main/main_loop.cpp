// Main loop: the start-up sequence, the banner, and the endless pass of
// prompt, edit, command or evaluation, and echo or message.
#include "calc/console/console.h"
#include "calc/engine/engine.h"
#include "calc/main/main.h"
#include "calc/numeric/numeric.h"

#include <array>
#include <csignal>

namespace numora::main {

namespace {

constexpr char Sigma = '\xE4';
// Columns between the two borders. With three blanks, two borders and CR LF a line is 39 bytes, so
// five lines and the leading CR make the 196 bytes of the banner.
constexpr std::size_t BoxWidth = 32;

void AppendRepeated(ShortText& text, char ch, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        text.Append(ch);
}

// Neither pads nor cuts `inside`: a text that is not BoxWidth columns wide, build.version_field
// included, moves the right border out of line.
void AppendBoxLine(ShortText& text, char left, std::string_view inside, char right)
{
    text.Append("   ");
    text.Append(left);
    text.Append(inside);
    text.Append(right);
    text.Append("\r\n");
}

void AppendRuleLine(ShortText& text, char left, char right)
{
    ShortText rule;
    AppendRepeated(rule, '\xC4', BoxWidth);
    AppendBoxLine(text, left, rule.View(), right);
}

// The one output path of the calculator: the console.
void Show(std::string_view text)
{
    console::WriteText(text);
}

// "Σ+ = " / "Σ- = " in statistics mode, otherwise "Rn = ": five characters
// in a small array, as it is written once a line.
std::array<char, 5> EchoPrefix(std::uint8_t register_index)
{
    // Statistics mode ignores the register index. Otherwise the index becomes one digit, so it
    // must stay within 0 to 9: 3 gives "R3 = ".
    if (engine::StatMode != 0)
        return {Sigma, console::PlainReturn ? '+' : '-', ' ', '=', ' '};
    return {'R', static_cast<char>('0' + register_index), ' ', '=', ' '};
}

// The session log on a standard output that is not the terminal: the line
// run after its prompt, then its result, message or the text it shows.
void LogRun(char prompt, const ShortText& line)
{
    ShortText text;
    text.Append(prompt);
    text.Append(' ');
    text.Append(line.View());
    dosio::LogLine(text.View());
}

void LogResult(const std::array<char, 5>& prefix, const ShortText& value)
{
    ShortText text;
    text.Append({prefix.data(), prefix.size()});
    text.Append(value.View());
    dosio::LogLine(text.View());
}

} // namespace

ShortText Banner(const BuildVariant& build)
{
    ShortText banner;
    banner.Append('\r');
    AppendRuleLine(banner, '\xDA', '\xBF');
    AppendBoxLine(banner, '\xB3', "             Numora             ", '\xB3');
    AppendBoxLine(
        banner, '\xB3',
        "        \xC4\xC4\xC4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xC4\xC4\xC4        ", '\xB3');
    AppendBoxLine(banner, '\xB3', build.version_field, '\xB3');
    AppendRuleLine(banner, '\xC0', '\xD9');
    return banner;
}

void StartModules(const BuildVariant& build, StateUse use, void (*output)(std::string_view))
{
    // Runs first because it settles whether the x87 or the emulation does the 80-bit arithmetic
    // before the other modules start; a refusal ends the program here, before any exit hook is
    // installed.
    if (build.coprocessor_startup)
        CoprocessorStartup(build.coprocessor_required);
    numeric::InitNumeric();
    console::InitScreen();
    engine::InitEngine(output);
    // Comes last so that the registers, seed and settings read by LoadState are not overwritten by
    // the initialisers above.
    InstallHooks(use);
}

void StartCalculator(const BuildVariant& build)
{
    StartModules(build, StateUse::LoadAndSave, Show);
    Show(Banner(build).View());
}

void MainBody()
{
    ShortText edit_line;
    std::uint8_t error_code = 0;
    // A line that failed while pasted keys were pending: its message was
    // shown and the paste went on with fresh lines; the last such line is
    // offered for correction once the paste is over.
    ShortText failed_in_paste;
    std::uint8_t failed_position = 0;
    bool failed_pending = false;
    for (;;) {
        std::uint16_t start_index = 1;
        if (error_code != 0) {
            edit_line = engine::ReformattedLine;
            start_index = static_cast<std::uint16_t>(engine::ErrorPosition + 1);
            failed_pending = false; // the last failed line is this one
        } else if (failed_pending && !dosio::PasteUnderway()) {
            edit_line = failed_in_paste;
            start_index = static_cast<std::uint16_t>(failed_position + 1);
            failed_pending = false;
        } else {
            edit_line.Clear();
        }
        error_code = 0;
        // The prompt stands where the line begins and the first character
        // typed takes its place; on plain lines it is followed by a space.
        const char prompt[2] = {engine::StatMode != 0 ? Sigma : '>',
                                dosio::LineMode() ? ' ' : '\b'};
        Show({prompt, sizeof(prompt)});
        console::ReadLine(edit_line, start_index);
        if (!edit_line.Empty())
            LogRun(prompt[0], edit_line);
        engine::CommandOutcome command = engine::RunCommand(edit_line);
        if (command.carried_out) {
            if (!command.shown.empty()) {
                Show(command.shown);
                Show("\r\n");
                dosio::LogLine(command.shown);
            }
            if (command.ends_line)
                Show("\r\n");
            continue;
        }
        engine::PointWeight weight =
            console::PlainReturn ? engine::PointWeight::Add : engine::PointWeight::Delete;
        engine::Evaluation evaluation = engine::EvaluateLine(edit_line, weight);
        error_code = evaluation.error_code;
        if (error_code != 0) {
            Show(engine::ErrorMessage(error_code).View());
            dosio::LogLine(engine::ErrorMessage(error_code).View());
            if (dosio::PasteUnderway()) {
                failed_in_paste = engine::ReformattedLine;
                failed_position = engine::ErrorPosition;
                failed_pending = true;
                error_code = 0; // the paste goes on with a fresh line
            } else {
                console::ReadKey();
            }
        } else {
            const std::array<char, 5> prefix = EchoPrefix(evaluation.register_index);
            Show({prefix.data(), prefix.size()});
            Show(engine::FormatNumber(evaluation.result).View());
            LogResult(prefix, engine::FormatNumber(evaluation.result));
        }
        Show("\r\n\n");
    }
}

void RunCalculator(const BuildVariant& build, int argc, char** argv)
{
    CommandLine command = ParseCommandLine(argc, argv);
    if (command.request == Request::Batch)
        RunBatch(build, command, argc, argv);
    if (command.request != Request::Session) {
        dosio::StartProgram(build.program_name, argc, argv, dosio::HostMode::Plain);
        std::string text;
        if (command.request == Request::Help)
            text = UsageText(build);
        if (command.request == Request::Version) {
            if (build.coprocessor_startup && !build.coprocessor_required)
                CoprocessorStartup(false);
            text = VersionLine(build);
        }
        if (command.request == Request::Usage) {
            std::string name(build.program_name);
            dosio::WriteStandardText(2,
                                     name + ": " + command.error + "; see '" + name + " --help'\n");
            dosio::Terminate(BatchUsageError);
        }
        dosio::WriteStandardText(1, text);
        dosio::Terminate(0);
    }
    dosio::StartProgram(build.program_name, argc, argv,
                        command.line_mode ? dosio::HostMode::Lines : dosio::HostMode::Screen);
    // A file size limit must cut a write short, which SaveState notices and
    // survives, instead of killing the program before the state is safe.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    StartCalculator(build);
    MainBody();
}

} // namespace numora::main
