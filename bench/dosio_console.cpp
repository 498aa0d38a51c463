// Console throughput of the stream back end: characters per second through
// DOS direct console output, INT 29h and the BIOS teletype, with and without
// rows scrolling into the transcript (which goes to /dev/null here), a
// character a call and a text a call.
#include "dosio/dosio.h"
#include "dosio/machine.h"

#include <benchmark/benchmark.h>

#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace dosio = numora::dosio;

namespace {

// Standard output to /dev/null while the loop runs, so the transcript costs
// its writes but shows nothing.
struct QuietStdout {
    int saved = dup(STDOUT_FILENO);
    QuietStdout()
    {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    ~QuietStdout()
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
};

void Run(benchmark::State& state, const std::string& text, bool whole_text)
{
    QuietStdout quiet;
    dosio::AttachStreams();
    for (auto _ : state) {
        if (whole_text) {
            dosio::ConsoleOutputText(text);
        } else {
            for (char c : text)
                dosio::ConsoleOutput(static_cast<std::uint8_t>(c));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Lines of 78 characters and CR LF: every line scrolls one row off the top.
void StreamConsoleLines(benchmark::State& state, bool whole_text)
{
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += std::string(78, static_cast<char>('a' + i)) + "\r\n";
    Run(state, text, whole_text);
}
BENCHMARK_CAPTURE(StreamConsoleLines, by_character, false);
BENCHMARK_CAPTURE(StreamConsoleLines, as_text, true);

// Characters and CR only: the teletype without scrolling.
void StreamConsoleNoScroll(benchmark::State& state, bool whole_text)
{
    Run(state, std::string(70, 'x') + "\r", whole_text);
}
BENCHMARK_CAPTURE(StreamConsoleNoScroll, by_character, false);
BENCHMARK_CAPTURE(StreamConsoleNoScroll, as_text, true);

} // namespace
