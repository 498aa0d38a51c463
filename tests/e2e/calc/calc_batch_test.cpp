// Batch mode of the real executables (-e, -b, --plain, -n): results on
// standard output, failures on standard error with a caret, exit statuses,
// the state file shared with sessions, Ctrl-C, a long batch; and --help,
// --version and usage errors of all six programs.
#include "exact_reader.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cctype>

namespace numora::testing {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Runs the calculator executables with batch options, each test in folders of its own, and checks
// standard output, standard error, the exit status and the state file. Batch and Lines turn a
// test's lines into arguments for a run that is awaited, while Process is used directly where a
// test must send a signal or measure memory. Successive runs on one DriveFolder share its state
// file, which is how a test sees what an earlier run saved; a new folder starts without one. Tests
// that loop over Builds skip a program that cannot start on the host.
struct Build {
    const char* program;
    const char* file;
};
// Tests that need just one program take Builds[0] and spell out "numora:" in the expected
// messages, so that entry has to stay first.
constexpr Build Builds[] = {
    {"numora", "NUMORA.DAT"}, {"numora87", "NUMORA87.DAT"}, {"numora48", "NUMORA48.DAT"}};

// The input becomes standard input, which -b reads when it is given no file or "-"; runs with -e
// leave it empty.
RunResult Batch(const Build& build, const DriveFolder& drive, Args arguments,
                std::string_view input = {})
{
    RunOptions options;
    options.arguments = std::move(arguments);
    return RunProgram(build.program, drive, input, options);
}

// -e LINE for each line.
Args Lines(std::initializer_list<std::string> lines)
{
    Args arguments;
    for (const std::string& line : lines) {
        arguments.emplace_back("-e");
        arguments.push_back(line);
    }
    return arguments;
}

// -?digits(.digits)?(E-?digits)?: what awk and python read as a number.
bool IsPlainForm(std::string_view text)
{
    // Both lambdas eat what they match from the front of text, so the order of the calls below is
    // the grammar itself.
    auto digits = [&text] {
        std::size_t n = 0;
        while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n])) != 0)
            ++n;
        text.remove_prefix(n);
        return n > 0;
    };
    auto skip = [&text](char c) {
        bool found = !text.empty() && text[0] == c;
        if (found)
            text.remove_prefix(1);
        return found;
    };
    skip('-');
    // A point must have digits on both sides: "1." and ".5" both fail.
    if (!digits() || (skip('.') && !digits()))
        return false;
    // The exponent takes a minus but no plus, so "1E-7" passes and the display's "1.1111E+0251"
    // does not.
    if (skip('E')) {
        skip('-');
        if (!digits())
            return false;
    }
    // Whatever is left over makes the text fail: "1,257.7893" stops at the comma.
    return text.empty();
}

TEST(CalcBatch, ResultsCommandsAndDataPointsAsTheDisplayShowsThem)
{
    // The empty line, STAT, FIX 2 and RADIAN print nothing, so thirteen lines give nine rows.
    // After STAT, "3,4" and "5" are data points and print their running count; avgX is then
    // (3+5)/2 = 4. R3 was stored under four decimals and is shown again with two.
    const Args lines = Lines({"2+2", "fv(100,0.05,10)", "  r 3 = -2*3  ", "MODE", "", "STAT", "3,4",
                              "5", "R2=avgX", "FIX 2", "R3", "RADIAN", "mode"});
    const std::string expected = "4.0000\n1,257.7893\n-6.0000\ndegree   fix 4\n"
                                 "Σ+ =  1.0000\nΣ+ =  2.0000\n4.0000\n-6.00\nradian   fix 2\n";
    for (const Build& build : Builds) {
        SCOPED_TRACE(build.program);
        if (!StartsOnThisHost(build.program))
            continue;
        DriveFolder drive;
        RunResult run = Batch(build, drive, lines);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, expected);
        EXPECT_EQ(run.errors, "");
    }
}

// The stored registers are in the state file: each plain text must be
// read by a correctly rounding reader of the build's format (and strtold,
// where long double is the 80-bit format) as exactly those bytes.
TEST(CalcBatch, PlainResultsReadBackExactlyInACorrectlyRoundingReader)
{
    const std::vector<std::string> values = {
        "1/3",      "2^0.5",           "pi",      "-123.456", "1E30/7",
        "exp(-80)", "fv(100,0.05,10)", "0.1+0.2", "1/0.3"};
    for (const Build& build : Builds) {
        SCOPED_TRACE(build.program);
        if (!StartsOnThisHost(build.program))
            continue;
        const bool is48 = std::string_view(build.program) == "numora48";
        const std::size_t size = is48 ? 6 : 10;
        DriveFolder drive;
        Args computed = {"--plain"};
        for (std::size_t r = 1; r <= values.size(); ++r)
            computed.insert(computed.end(),
                            {"-e", "R" + std::to_string(r % 10) + "=" + values[r - 1]});
        RunResult run = Batch(build, drive, computed);
        ASSERT_EQ(run.exit_code, 0) << run.errors;
        const Bytes record = drive.Read(build.file);
        const std::vector<std::string> texts = Rows(run.output);
        ASSERT_EQ(texts.size(), values.size()) << run.output;
        for (std::size_t r = 1; r <= texts.size(); ++r) {
            const std::string& text = texts[r - 1];
            EXPECT_TRUE(IsPlainForm(text)) << text;
            const auto stored = record.begin() + static_cast<std::ptrdiff_t>((r % 10) * size);
            const Bytes expected(stored, stored + static_cast<std::ptrdiff_t>(size));
            Bytes read;
            if (is48) {
                if (auto n = exact_reader::Read48(text))
                    read.assign(n->bytes.begin(), n->bytes.end());
            } else if (auto n = exact_reader::Read80(text)) {
                read.assign(n->bytes.begin(), n->bytes.end());
                if (auto host = exact_reader::ReadWithStrtold(text)) {
                    EXPECT_EQ(Bytes(host->bytes.begin(), host->bytes.end()), expected) << text;
                }
            }
            EXPECT_EQ(read, expected) << text;
        }
    }
}

TEST(CalcBatch, AFailedLineGoesToStandardErrorWithACaretAndTheRestRun)
{
    // LF, CR LF and CR end lines; the last one has no end. EXIT stops early
    // and still saves; the status still says that a line failed.
    const std::string input = "2+2\r\n1/0\rsin\n\n  3 * 3  \n\t4\xC3\x97"
                              "4\nR1=7\nEXIT\nR1=8";
    for (const Build& build : Builds) {
        SCOPED_TRACE(build.program);
        if (!StartsOnThisHost(build.program))
            continue;
        DriveFolder drive;
        RunResult run = Batch(build, drive, {"-b"}, input);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.output, "4.0000\n9.0000\n7.0000\n");
        const std::string name = build.program;
        EXPECT_EQ(run.errors, name + ": -:2: division by zero\n    1/0\n     ^\n" + name +
                                  ": -:3: missing or invalid function argument\n"
                                  "    sin\n       ^\n" +
                                  name +
                                  ": -:6: character the line editor does not take\n"
                                  "    4\xC3\x97"
                                  "4\n     ^\n");
        RunResult seven = Batch(build, drive, {"-n", "-e", "R1"});
        EXPECT_EQ(seven.output, "7.0000\n");
    }
    // A file is read in chunks of 65,535 bytes: this one has a CR LF cut
    // between two of them, and line numbers must run on across it.
    DriveFolder drive;
    std::string lines = "11\r\n";
    for (int i = 0; i < 30000; ++i)
        lines += "1\r\n";
    lines += "1/0";
    drive.Write("lines.txt", Bytes(lines.begin(), lines.end()));
    RunResult file = Batch(Builds[0], drive, {"-n", "-b", drive.File("lines.txt").string()});
    EXPECT_EQ(Rows(file.output).size(), 30001u);
    EXPECT_EQ(file.errors, "numora: " + drive.File("lines.txt").string() +
                               ":30002: division by zero\n    1/0\n     ^\n");

    RunResult run =
        Batch(Builds[0], drive, Lines({std::string(256, '1'), "R1=" + std::string(252, '1')}));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "1.1111E+0251\n");
    EXPECT_TRUE(run.errors.starts_with("numora: -e 1: line longer than 255 characters\n"))
        << run.errors;
}

// Lines are checked 8 bytes at a time: a tab (a blank) or a byte no key
// types in the first word, a later word or the last few bytes.
// A failed line is shown as a terminal may safely print it: control bytes in
// caret notation, bytes from 80h up as \xNN, tabs as blanks, the caret
// under the byte that failed.
TEST(CalcBatch, TabsAndUntypedBytesWhereverTheyStand)
{
    struct Case {
        std::string line;
        std::string output; // "" when the line fails
        std::string shown;  // the failed line as standard error shows it
        std::size_t caret;  // offset of the failing byte there
    };
    const Case cases[] = {
        {"1+\t2", "3.0000\n", "", 0},
        {"1234567+\t1", "1,234,568.0000\n", "", 0},
        {"12345678+1\t+1", "12,345,680.0000\n", "", 0},
        {"1+2+3+4+5+6+7+8+9\t", "45.0000\n", "", 0},
        {"1+2\x7F+3", "", "1+2^?+3", 3},
        {"1+2\x1F+3+4+5", "", "1+2^_+3+4+5", 3},
        {"11111111+2\x01", "", "11111111+2^A", 10},
        {"11111111+22222222\x80", "", "11111111+22222222\\x80", 17},
        {"\t 1+2+3+4+5\xFF", "", "1+2+3+4+5\\xFF", 9},
        {"1+\t2\x01+\x02", "", "1+ 2^A+^B", 4},
        // A terminal's title and a clear screen, shown and not sent.
        {"1/0\x1B]0;PWNED\a\x1B[2J", "", "1/0^[]0;PWNED^G^[[2J", 3},
        // UTF-8 characters stand as they are; a C1 control (CSI, U+009B) as
        // UTF-8 or as a byte, a cut sequence and a surrogate do not.
        {"2\xCE\xA3\xC2\x9B"
         "1m",
         "", "2\xCE\xA3\\xC2\\x9B1m", 1},
        {"2\x9B"
         "1m\xE2\x82",
         "", "2\\x9B1m\\xE2\\x82", 1},
        {"\xED\xA0\x80\xF0\x9F\x98\x80", "", "\\xED\\xA0\\x80\xF0\x9F\x98\x80", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DriveFolder drive;
        RunResult run = Batch(Builds[0], drive, {"-n", "-b"}, c.line + "\n");
        EXPECT_EQ(run.output, c.output);
        if (!c.output.empty())
            continue;
        EXPECT_EQ(run.errors, "numora: -:1: character the line editor does not take\n    " +
                                  c.shown + "\n    " + std::string(c.caret, ' ') + "^\n");
    }
}

// Each failure names where its line came from: the n-th -e, or FILE:n (the
// name as given, "-" for standard input), counted from 1 in each source.
TEST(CalcBatch, FailuresNameTheOptionOrTheFileAndLine)
{
    DriveFolder drive;
    const std::string lines = "1+1\n\n2*3\nsin\n";
    drive.Write("f2.txt", Bytes(lines.begin(), lines.end()));
    const std::string file = drive.File("f2.txt").string();
    struct Case {
        Args arguments;
        std::string input;
        std::vector<std::string> locations; // of each failure, in order
    };
    const Case cases[] = {
        {{"-e", "2+2", "-e", "sin"}, "", {"-e 2"}},
        {{"-e", "2+2", "-e", "sqr 2", "-b", file}, "", {file + ":4"}},
        {{"-e", "sin", "-b", file}, "", {"-e 1", file + ":4"}},
        {{"-e", "2+2", "-b"}, lines, {"-:4"}},
        {{"-e", "2+2", "-b", "-"}, lines, {"-:4"}},
        {{"--batch=" + file}, "", {file + ":4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locations.back());
        Args arguments = {"-n"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult run = Batch(Builds[0], drive, arguments, c.input);
        EXPECT_EQ(run.exit_code, 1);
        std::string expected;
        for (const std::string& location : c.locations)
            expected += "numora: " + location +
                        ": missing or invalid function argument\n    sin\n       ^\n";
        EXPECT_EQ(run.errors, expected);
    }
}

// A UTF-8 byte-order mark before the first line is skipped, in a file and
// on standard input, even when it arrives a byte at a time; anywhere else,
// and a mere beginning of one, it is a byte the editor does not take.
TEST(CalcBatch, AByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    const std::string mark = "\xEF\xBB\xBF";
    DriveFolder drive;
    const std::string text = mark + "2+2\r\n3*3\n";
    drive.Write("marked.txt", Bytes(text.begin(), text.end()));
    RunResult file = Batch(Builds[0], drive, {"-n", "-b", drive.File("marked.txt").string()});
    EXPECT_EQ(file.output, "4.0000\n9.0000\n");
    EXPECT_EQ(file.errors, "");

    RunOptions options;
    options.arguments = {"-n", "-b"};
    Process slow("numora", drive, options);
    for (char byte : mark + "5\n") {
        slow.Type(std::string(1, byte));
        std::this_thread::sleep_for(20ms);
    }
    slow.CloseInput();
    EXPECT_EQ(slow.Wait(5s), 0);
    EXPECT_EQ(slow.Output(), "5.0000\n");

    struct Case {
        std::string input;
        std::string output;
        std::string errors;
    };
    const Case cases[] = {
        {mark + "1\n", "1.0000\n", ""},
        {mark, "", ""},
        {"1\n" + mark + "2\n", "1.0000\n",
         "numora: -:2: character the line editor does not take\n    " + mark + "2\n    ^\n"},
        {"\xEF\xBB"
         "7\n",
         "", "numora: -:1: character the line editor does not take\n    \\xEF\\xBB7\n    ^\n"},
        {"\xEF", "", "numora: -:1: character the line editor does not take\n    \\xEF\n    ^\n"},
    };
    for (const Case& c : cases) {
        RunResult run = Batch(Builds[0], drive, {"-n", "-b"}, c.input);
        EXPECT_EQ(run.output, c.output) << c.input;
        EXPECT_EQ(run.errors, c.errors) << c.input;
    }
}

// --fresh starts from the defaults whatever the state file holds, and
// leaves it byte for byte.
TEST(CalcBatch, FreshIgnoresAndKeepsTheStateFile)
{
    for (const Build& build : Builds) {
        SCOPED_TRACE(build.program);
        if (!StartsOnThisHost(build.program))
            continue;
        DriveFolder drive;
        DriveFolder empty;
        const std::string first_random = Batch(build, empty, {"-n", "-e", "R#"}).output;
        ASSERT_EQ(Batch(build, drive, Lines({"R1=5", "R#", "RADIAN", "SCI 2"})).exit_code, 0);
        const Bytes before = drive.Read(build.file);
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(Batch(build, drive, {"-n", "-e", "sin 30"}).output.starts_with("-9.88E-"));
        for (const char* option : {"--fresh", "-f"}) {
            RunResult run = Batch(build, drive,
                                  {option, "-e", "sin 30", "-e", "R1", "-e", "MODE", "-e", "R2=3"});
            EXPECT_EQ(run.exit_code, 0);
            EXPECT_EQ(run.output, "0.5000\n0.0000\ndegree   fix 4\n3.0000\n");
            EXPECT_EQ(Batch(build, drive, {option, "-e", "R#"}).output, first_random);
            EXPECT_EQ(drive.Read(build.file), before);
        }
        Batch(build, empty, {"--fresh", "-e", "R1=6", "-e", "EXIT"});
        EXPECT_FALSE(fs::exists(empty.File(build.file)));
    }
}

// An argument that names a readable file is taken for a file of lines.
TEST(ProgramOptions, AStrayFileArgumentSuggestsTheBatchOption)
{
    DriveFolder drive;
    drive.Write("sums.txt", Bytes{'1', '\n'});
    RunOptions options;
    options.working_directory = drive.Path().string();
    options.arguments = {"sums.txt"};
    RunResult run = RunProgram("numora", drive, "", options);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, "numora: unexpected argument 'sums.txt' (to run its lines: -b "
                          "'sums.txt'); see 'numora --help'\n");
    options.arguments = {"missing.txt"};
    run = RunProgram("numora", drive, "", options);
    EXPECT_EQ(run.errors, "numora: unexpected argument 'missing.txt' (to evaluate it: -e "
                          "'missing.txt'); see 'numora --help'\n");
}

TEST(CalcBatch, NoSaveLeavesTheStateFileByteForByte)
{
    for (const Build& build : Builds) {
        SCOPED_TRACE(build.program);
        if (!StartsOnThisHost(build.program))
            continue;
        DriveFolder drive;
        ASSERT_EQ(Batch(build, drive, Lines({"R1=5", "SCI 3"})).exit_code, 0);
        const Bytes before = drive.Read(build.file);
        ASSERT_FALSE(before.empty());
        // Tries to change a register and the angle mode, then leaves by EXIT, which without -n
        // would save.
        RunResult run = Batch(build, drive, {"-n", "-e", "R1=6", "-e", "RADIAN", "-e", "EXIT"});
        // Three decimals with an exponent show that the saved SCI 3 was loaded, so -n stops the
        // writing but not the reading. Only a prefix is compared, which fits exponents of two
        // digits as well as the four that numora writes.
        EXPECT_TRUE(run.output.starts_with("6.000E+00")) << run.output;
        EXPECT_EQ(drive.Read(build.file), before);
        DriveFolder empty;
        Batch(build, empty, {"--no-save", "-e", "R1=6"});
        // With no state file to begin with, none may be created either.
        EXPECT_FALSE(fs::exists(empty.File(build.file)));
    }
}

TEST(CalcBatch, ARegisterStoredByABatchIsSeenByALaterSession)
{
    for (const Build& build : Builds) {
        SCOPED_TRACE(build.program);
        if (!StartsOnThisHost(build.program))
            continue;
        DriveFolder drive;
        ASSERT_EQ(Batch(build, drive, {"-e", "R1=5*5"}).exit_code, 0);
        // The session reads R1 from the batch's file and leaves 26 in R0, which the next batch
        // prints, so the state is carried over in both directions.
        RunResult session = RunProgram(build.program, drive, "R1+1\rEXIT\r");
        EXPECT_NE(session.output.find("\nR1+1\nR0 =  26.0000\n"), std::string::npos)
            << session.output;
        RunResult batch = Batch(build, drive, {"-b", "-"}, "R0\n");
        EXPECT_EQ(batch.output, "26.0000\n");
    }
}

TEST(CalcBatch, SigintDuringGcdEndsWith130AfterTheSave)
{
    for (const Build& build : Builds) {
        SCOPED_TRACE(build.program);
        if (!StartsOnThisHost(build.program))
            continue;
        DriveFolder drive;
        RunOptions options;
        options.arguments = Lines({"R1=7", "gcd(1,2147483647)", "R2=1"});
        Process process(build.program, drive, options);
        std::this_thread::sleep_for(300ms);
        process.Signal(SIGINT);
        EXPECT_EQ(process.Wait(5s), 130);
        EXPECT_EQ(process.Output(), "7.0000\n");
        std::string name = build.program;
        EXPECT_EQ(process.Errors(), name + ": -e 2: ** break **\n    gcd (1,2147483647)\n    ^\n");
        // R1 was saved; the line after the break never ran.
        EXPECT_EQ(Batch(build, drive, Lines({"R1", "R2"})).output, "7.0000\n0.0000\n");
    }
}

TEST(CalcBatch, ALongBatchNeedsNoMoreMemoryThanASession)
{
    std::string lines;
    // The operands vary from line to line. The last one, i = 199,999, leaves 691 by 977 and 19 by
    // 90, which gives the expression evaluated on its own below.
    for (int i = 0; i < 200000; ++i)
        lines += std::to_string(i % 977) + "*1.5+sin" + std::to_string(i % 90) + "\n";
    DriveFolder drive;
    RunOptions batch_options;
    batch_options.arguments = {"-b", "-n"};
    Process batch("numora", drive, batch_options);
    batch.Type(lines);
    batch.CloseInput();
    ASSERT_EQ(batch.Wait(60s), 0);
    const std::vector<std::string> results = Rows(batch.Output());
    ASSERT_EQ(results.size(), 200000u);
    // Together with the row count, this shows that the batch ran to its last line with the right
    // result.
    EXPECT_EQ(results.back() + "\n", Batch(Builds[0], drive, {"-n", "-e", "691*1.5+sin19"}).output);
    Process session("numora", drive);
    session.Type(lines);
    session.CloseInput();
    ASSERT_EQ(session.Wait(60s), 0);
    // The input is about 2.7 MB, so a batch that held all of it, or all its results, would go far
    // beyond the 256 KiB allowed over a session fed the same lines.
    EXPECT_LE(batch.PeakKib(), session.PeakKib() + 256);
}

TEST(ProgramOptions, HelpVersionAndUsageErrorsOfAllSixPrograms)
{
    struct OptionCase {
        const char* program;
        Args arguments;
        std::vector<std::string> environment;
        int status;
        std::string output_start; // of standard output
        std::string errors_start; // of standard error
    } cases[] = {
        {"numora", {"--help"}, {}, 0, "Usage: numora [-e LINE]", ""},
        {"numora48", {"-e", "1", "--help"}, {}, 0, "Usage: numora48 ", ""},
        {"numhelp", {"--help"}, {}, 0, "Usage: numhelp\n", ""},
        {"numshell", {"--help"}, {}, 0, "Usage: numshell [COMMAND]\n", ""},
        {"num40", {"--help"}, {}, 0, "Usage: num40\n", ""},
        {"numora",
         {"--version"},
         {"87=N"},
         0,
         "numora 1.00 (80-bit extended numbers, x87 emulation)\n",
         ""},
        {"numora",
         {"--version"},
         {"NUMORA_87=N"},
         0,
         "numora 1.00 (80-bit extended numbers, x87 emulation)\n",
         ""},
        {"numora87",
         {"--version"},
         {"87=N"},
         0,
         "numora87 1.00 (80-bit extended numbers, x87 required)\n",
         ""},
        {"numora48", {"--version"}, {}, 0, "numora48 1.00 (48-bit software reals)\n", ""},
        {"numhelp", {"--version"}, {}, 0, "numhelp 1.00\n", ""},
        {"numshell", {"--version"}, {}, 0, "numshell 1.00\n", ""},
        {"num40", {"--version"}, {}, 0, "num40 1.00\n", ""},
        {"numora", {"-x"}, {}, 2, "", "numora: unknown option '-x'; see 'numora --help'\n"},
        {"numora87",
         {"2+2"},
         {},
         2,
         "",
         "numora87: unexpected argument '2+2' (to evaluate it: -e '2+2'); see 'numora87 --help'\n"},
        {"numora", {"-e"}, {}, 2, "", "numora: option -e needs a LINE; see"},
        {"numora",
         {"--plain"},
         {},
         2,
         "",
         "numora: --plain, -n and --fresh go with -e LINE or -b [FILE]; see"},
        {"numora", {"-f"}, {}, 2, "", "numora: --plain, -n and --fresh go with"},
        {"numora", {"-b", "-", "-b"}, {}, 2, "", "numora: only one -b input; see"},
        {"numora48",
         {"-e", "1", "-b", "/nonexistent/lines"},
         {},
         2,
         "",
         "numora48: cannot read /nonexistent/lines: No such file or directory; see"},
        {"numora", {"--batch=/"}, {}, 2, "", "numora: cannot read /: Is a directory; see"},
        // The refusal reaches standard error; no state file is touched.
        {"numora87", {"-e", "2+2"}, {"87=N"}, 255, "", "Numeric co-processor required\n"},
        {"numhelp",
         {"page"},
         {},
         2,
         "",
         "numhelp: unexpected argument 'page'; see 'numhelp --help'\n"},
        {"num40", {"-h"}, {}, 2, "", "num40: unknown option '-h'; see 'num40 --help'\n"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + (c.arguments.empty() ? "" : c.arguments[0]));
        DriveFolder drive;
        RunOptions options;
        options.arguments = c.arguments;
        options.environment = c.environment;
        RunResult run = RunProgram(c.program, drive, "", options);
        EXPECT_EQ(run.exit_code, c.status);
        EXPECT_TRUE(run.output.starts_with(c.output_start)) << run.output;
        EXPECT_EQ(run.output.empty(), c.output_start.empty()) << run.output;
        EXPECT_TRUE(run.errors.starts_with(c.errors_start)) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), c.status == 0 ? 0 : 1);
        EXPECT_TRUE(fs::is_empty(drive.Path())) << "a state file was written";
    }
}

} // namespace
} // namespace numora::testing
