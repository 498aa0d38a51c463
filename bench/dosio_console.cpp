// Console throughput of the stream back end: characters per second through
// DOS direct console output, INT 29h and the BIOS teletype, with and without
// rows scrolling into the transcript (which goes to /dev/null here).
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

void Run(benchmark::State& state, const std::string& text)
{
    QuietStdout quiet;
    dosio::AttachStreams();
    for (auto _ : state)
        for (char c : text)
            dosio::ConsoleOutput(static_cast<std::uint8_t>(c));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Lines of 78 characters and CR LF: every line scrolls one row off the top.
void StreamConsoleLines(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += std::string(78, static_cast<char>('a' + i)) + "\r\n";
    Run(state, text);
}
BENCHMARK(StreamConsoleLines);

// Characters and CR only: the teletype without scrolling.
void StreamConsoleNoScroll(benchmark::State& state)
{
    std::string text = std::string(70, 'x') + "\r";
    Run(state, text);
}
BENCHMARK(StreamConsoleNoScroll);

} // namespace
