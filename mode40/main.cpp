// num40: 40-column text, yellow on blue. Takes no parameters, always exits 0.
#include "dosio/dosio.h"
#include "mode40/mode40.h"

int main(int argc, char** argv)
{
    numora::dosio::StartProgram("num40", argc, argv);
    numora::mode40::SetFortyColumns();
    numora::dosio::Terminate(0);
}
