// numhelp: shows the built-in manual full screen until Escape or q.
#include "dosio/dosio.h"
#include "help/help.h"

namespace {

// The key list is written by hand from the cases of ActOnKey in help/pager.cpp, so a key changed
// there must be changed here too.
constexpr numora::dosio::ProgramTexts Texts{
    .name = "numhelp",
    .usage = "Usage: numhelp\n"
             "Shows the calculator's manual full screen. Up, Down, PgUp, PgDn (or Space),\n"
             "Home and End scroll; Left and Right move the text sideways on a terminal\n"
             "narrower than it; / searches for a text (Return to search, n for the next\n"
             "hit); Shift+Tab switches the text to bright white; Escape, q or Ctrl-C\n"
             "leaves.\n"
             "The same manual is the man page numora(1).\n"
             "\n"
             "  --help     show this text\n"
             "  --version  show the version\n",
    .version = "numhelp 1.00\n",
};

} // namespace

// RunPager comes back only after a quit key, with the break vector and video mode put back, and
// its 0 becomes the exit status.
int main(int argc, char** argv)
{
    // Stays ahead of RunPager, which changes the video mode and hides the cursor.
    numora::dosio::AnswerStandardOptions(Texts, numora::dosio::Arguments::None, argc, argv);
    numora::dosio::StartProgram("numhelp", argc, argv);
    const int code = numora::help::RunPager(numora::help::HelpText);
    numora::dosio::Terminate(static_cast<std::uint8_t>(code));
}
