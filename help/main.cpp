// numhelp: shows the built-in manual full screen until Escape.
#include "dosio/dosio.h"
#include "help/help.h"

namespace {

constexpr numora::dosio::ProgramTexts Texts{
    .name = "numhelp",
    .usage = "Usage: numhelp\n"
             "Shows the calculator's manual full screen. Up, Down, PgUp, PgDn, Home and\n"
             "End scroll, Shift+Tab switches the text to bright white, Escape leaves.\n"
             "The same manual is the man page numora(1).\n"
             "\n"
             "  --help     show this text\n"
             "  --version  show the version\n",
    .version = "numhelp 1.00\n",
};

} // namespace

int main(int argc, char** argv)
{
    // Options are answered ahead of StartProgram, with Arguments::None because the usage text
    // lists options but no operands.
    numora::dosio::AnswerStandardOptions(Texts, numora::dosio::Arguments::None, argc, argv);
    numora::dosio::StartProgram("numhelp", argc, argv);
    const int code = numora::help::RunPager(numora::help::HelpText);
    // RunPager has already set the video mode found at start again, so Terminate comes last,
    // handing over its exit code of 0 as a byte.
    numora::dosio::Terminate(static_cast<std::uint8_t>(code));
}
