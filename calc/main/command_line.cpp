// The calculator's command line: a session with no arguments; -e, -b,
// --plain, -n and --fresh for a batch; --help and --version.
#include "calc/main/main.h"
#include "calc/numeric/numeric.h"

#include <filesystem>
#include <fstream>

namespace numora::main {

namespace {

// Only looks ahead; the caller advances `i` when this returns true. A lone "-" counts as a FILE,
// but anything else with a leading dash is left to be parsed as an option. So in "-b -n FILE" the
// -b gets no name here, and ParseCommandLine fills it in when it reaches FILE.
bool TakesFile(int i, int argc, char** argv)
{
    if (i + 1 >= argc)
        return false;
    std::string_view next = argv[i + 1];
    return next == "-" || !next.starts_with('-');
}

// Whether `name` is a regular file that opens for reading.
bool IsReadableFile(std::string_view name)
{
    // With the error_code overload a missing or unreachable path yields false instead of an
    // exception.
    std::error_code error;
    const std::filesystem::path path{std::string(name)};
    // Tested before the open, so a directory is refused and a named pipe cannot block the open.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

// Changes ASCII letters only, whatever the locale; UsageText uses it to turn "numora" into the
// NUMORA of the state file's DOS name.
std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Starts from a fresh CommandLine, so options parsed before the error are dropped.
CommandLine Usage(std::string error)
{
    CommandLine command;
    command.request = Request::Usage;
    command.error = std::move(error);
    return command;
}

} // namespace

// One pass from left to right that stops at the first error, so "--bogus --help" reports the
// unknown option. The lines and the input file are views into `argv`, which must outlive the
// result.
CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine command;
    bool batch_option = false; // --plain or -n seen
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            CommandLine answer;
            answer.request = arg == "--help" ? Request::Help : Request::Version;
            return answer;
        }
        if (arg == "-e") {
            if (i + 1 >= argc)
                return Usage("option -e needs a LINE");
            // Takes the next argument whatever it begins with: "-e -5" evaluates -5, and "-e
            // --help" is a line, not a request for help.
            command.lines.emplace_back(argv[++i]);
        } else if (arg == "-b" || arg == "--batch" || arg.starts_with("--batch=")) {
            if (command.read_input)
                return Usage("only one -b input");
            command.read_input = true;
            // The 8 is the length of "--batch=". This form accepts a name that begins with a dash;
            // an empty one leaves `input_file` empty, as a bare -b does.
            if (arg.starts_with("--batch="))
                command.input_file = arg.substr(8);
            else if (TakesFile(i, argc, argv))
                command.input_file = argv[++i];
        } else if (arg == "--plain") {
            command.plain = true;
            batch_option = true;
        } else if (arg == "-n" || arg == "--no-save") {
            command.save = false;
            batch_option = true;
        } else if (arg == "--line-mode") {
            // Leaves `batch_option` alone, because this option is valid for a session without -e
            // or -b.
            command.line_mode = true;
        } else if (arg == "-f" || arg == "--fresh") {
            command.fresh = true;
            // No option sets `save` back to true, so the order of -n and --fresh does not matter.
            command.save = false;
            // A lone "-" passes on to the branches below, where it can still name standard input
            // for an earlier -b.
            batch_option = true;
        } else if (arg.starts_with('-') && arg != "-") {
            return Usage("unknown option '" + std::string(arg) + "'");
        } else if (command.read_input && command.input_file.empty()) {
            // Must come before the readable-file test, which would reject the FILE that -b is
            // waiting for. Once the name is set, a further argument is an error.
            command.input_file = arg; // -b -n FILE
        } else if (IsReadableFile(arg)) {
            // The file test only picks the hint: an existing file suggests -b, while something
            // like 2+3 suggests -e.
            return Usage("unexpected argument '" + std::string(arg) + "' (to run its lines: -b '" +
                         std::string(arg) + "')");
        } else {
            return Usage("unexpected argument '" + std::string(arg) + "' (to evaluate it: -e '" +
                         std::string(arg) + "')");
        }
    }
    // Decided after the loop because options may come in any order: "--plain -e 2+2" is a batch,
    // --plain alone is an error, and no arguments leave the default, Session.
    if (!command.lines.empty() || command.read_input)
        command.request = Request::Batch;
    else if (batch_option)
        return Usage("--plain, -n and --fresh go with -e LINE or -b [FILE]");
    return command;
}

std::string UsageText(const BuildVariant& build)
{
    const std::string name(build.program_name);
    std::string text =
        "Usage: " + name + " [-e LINE]... [-b [FILE]] [--plain] [-n | --fresh] [--line-mode]\n";
    text += "Scientific, financial and statistical calculator with " + std::string(build.numbers) +
            ".\n"
            "With no arguments it runs a session: type a line and Return, EXIT ends.\n"
            "\n"
            "  -e LINE            evaluate LINE (may be repeated; runs before the -b input)\n"
            "  -b, --batch [FILE] evaluate each line of FILE (standard input when FILE\n"
            "                     is - or absent)\n"
            "      --plain        write results with all their digits, no grouping\n"
            "  -n, --no-save      leave the state file as it was\n"
            "  -f, --fresh        start from the default memories, seed and settings\n"
            "                     without reading the state file; saves nothing (-n)\n"
            "      --line-mode    a session in plain lines of text on any terminal\n"
            "                     (for screen readers and logging terminals)\n"
            "      --help         show this text\n"
            "      --version      show the version and the number build\n"
            "\n"
            "A batch writes each result on standard output and each failed line on\n"
            "standard error; it ends with 0 when every line succeeded, 1 when a line\n"
            "failed, 2 for a usage error or unreadable input, 130 after Ctrl-C.\n"
            "\n"
            "Environment:\n"
            "  NUMORA_DRIVE_C   host folder that is drive C:, where the state file\n"
            "                   C:\\" +
            UpperCase(name) +
            ".DAT is kept\n"
            "  XDG_DATA_HOME    without NUMORA_DRIVE_C, drive C: is $XDG_DATA_HOME/numora\n"
            "                   (else ~/.local/share/numora)\n"
            "  NUMORA_MACHINE   \"portfolio\": the palmtop, all builds share\n"
            "                   C:\\SYSTEM\\CALCDATA.DAT\n"
            "  NUMORA_LINE_MODE not empty: every session in plain lines (--line-mode)\n";
    // Tested first because a build may set both flags, and then only the refusal text applies. A
    // build with neither, such as numora48, gets no paragraph about 87.
    if (build.coprocessor_required)
        text += "  87, NUMORA_87    N: refuse to start, as without an x87 (87 wins;\n"
                "                   a shell sets only NUMORA_87, or env 87=N " +
                name + ")\n";
    else if (build.coprocessor_startup)
        text += "  87, NUMORA_87    N: the emulation even with an x87; Y: the x87 untested\n"
                "                   (87 wins; a shell sets only NUMORA_87, or env 87=N " +
                name + ")\n";
    text += "\nThe manual: numhelp, or man " + name + ".\n";
    return text;
}

std::string VersionLine(const BuildVariant& build)
{
    // Opens the parenthesis that the return closes, so each addition between them begins with a
    // comma: "numora 1.00 (80-bit extended numbers, x87)".
    std::string line = std::string(build.program_name) + " 1.00 (" + std::string(build.numbers);
    if (build.coprocessor_startup && build.coprocessor_required)
        line += ", x87 required";
    else if (build.coprocessor_startup)
        line += numeric::UseSoftware80 ? ", x87 emulation" : ", x87";
    return line + ")\n";
}

} // namespace numora::main
