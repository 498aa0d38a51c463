// num40: 40-column text, yellow on blue. Takes no parameters, always exits 0.
#include "dosio/dosio.h"
#include "mode40/mode40.h"

namespace {

// Runs a one-shot program: main looks at the options, starts the program, changes the screen and
// ends.
constexpr numora::dosio::ProgramTexts Texts{
    .name = "num40",
    .usage = "Usage: num40\n"
             "Switches the screen to 40-column text in yellow on blue and leaves the\n"
             "terminal's colours so; `tput sgr0` puts them back.\n"
             "\n"
             "  --help     show this text\n"
             "  --version  show the version\n",
    .version = "num40 1.00\n",
};

} // namespace

int main(int argc, char** argv)
{
    numora::dosio::AnswerStandardOptions(Texts, numora::dosio::Arguments::None, argc, argv);
    numora::dosio::StartProgram("num40", argc, argv);
    // Comes after the option check and StartProgram, so the screen change is the last step before
    // the exit code is given.
    numora::mode40::SetFortyColumns();
    numora::dosio::Terminate(0);
}
