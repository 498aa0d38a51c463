// The numora executable: its banner line and coprocessor start-up.
#include "calc/main/main.h"

namespace {

constexpr numora::main::BuildVariant Build{
    .program_name = "numora",
    .version_field = "       version 1.00 EMU87       ",
    .coprocessor_startup = true,
    .coprocessor_required = false,
    .numbers = "80-bit extended numbers",
};

} // namespace

int main(int argc, char** argv)
{
    numora::main::RunCalculator(Build, argc, argv);
}
