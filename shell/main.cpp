// numshell [word]: runs the command interpreter with "/C word" in a framed
// 40 x 8 window.
#include "dosio/dosio.h"
#include "shell/shell.h"

namespace {

// Checks the options, starts the program and hands over to the window shell. The command is not
// passed on from argv: RunShell takes it from dosio::CommandTail and uses the first word alone.
constexpr numora::dosio::ProgramTexts Texts{
    .name = "numshell",
    .usage = "Usage: numshell [COMMAND]\n"
             "Frames a 40 x 8 window in the middle of an 80 x 25 screen and runs COMMAND\n"
             "inside it, normally `numshell numora`. With no COMMAND, an interactive\n"
             "shell runs in the window until `exit`. Only --help and --version as the\n"
             "first word are numshell's own; any other word is the command.\n"
             "\n"
             "  --help     show this text\n"
             "  --version  show the version\n"
             "\n"
             "Environment:\n"
             "  COMSPEC    the command interpreter that runs COMMAND; when unset, a\n"
             "             built-in stand-in runs it from beside numshell or from PATH\n",
    .version = "numshell 1.00\n",
};

} // namespace

int main(int argc, char** argv)
{
    numora::dosio::AnswerStandardOptions(Texts, numora::dosio::Arguments::CommandWord, argc, argv);
    numora::dosio::StartProgram("numshell", argc, argv);
    // Reads the screen size that SetWindow checks its bounds against, so it has to come before
    // RunShell draws the frame.
    numora::shell::InitShell();
    // Does not return; it ends the program itself through Terminate(0).
    numora::shell::RunShell();
}
