// The numora48 executable: its banner line and coprocessor start-up.
#include "calc/main/main.h"

namespace {

constexpr numora::main::BuildVariant Build{
    .program_name = "numora48",
    .version_field = "          version 1.00          ",
    .coprocessor_startup = false,
    .coprocessor_required = false,
    .numbers = "48-bit software reals",
};

} // namespace

int main(int argc, char** argv)
{
    numora::main::RunCalculator(Build, argc, argv);
}
