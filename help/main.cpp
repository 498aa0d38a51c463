// numhelp: shows the built-in manual full screen until Escape.
#include "dosio/dosio.h"
#include "help/help.h"

int main(int argc, char** argv)
{
    numora::dosio::StartProgram("numhelp", argc, argv);
    const int code = numora::help::RunPager(numora::help::HelpText);
    numora::dosio::Terminate(static_cast<std::uint8_t>(code));
}
