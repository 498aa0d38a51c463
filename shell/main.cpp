// numshell [word]: runs the command interpreter with "/C word" in a framed
// 40 x 8 window.
#include "dosio/dosio.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    numora::dosio::StartProgram("numshell", argc, argv);
    numora::shell::InitShell();
    numora::shell::RunShell();
}
