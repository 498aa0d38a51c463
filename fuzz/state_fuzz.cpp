// Fuzz target: any bytes as the state file. Loading must keep every setting
// in its range and take the registers only from a record of exactly the
// right size; the record written back must load to the same state.
#include "calc/engine/format.h"
#include "calc/main/main.h"
#include "calc/numeric/numeric.h"
#include "dosio/scripted.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace numora;

constexpr std::size_t RecordSize = CalcTraits::StateRecordSize;

std::string StateFileOnHost()
{
    return dosio::scripted::DriveC() + "/NUMORA.DAT";
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string ReadBack()
{
    std::ifstream in(StateFileOnHost(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool started = false;
    if (!started) {
        dosio::scripted::Setup setup;
        setup.name = "numora";
        dosio::scripted::Start(setup);
        started = true;
    }
    {
        std::ofstream out(StateFileOnHost(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    numeric::InitNumeric();
    engine::DisplayFormat = engine::DefaultFormat;
    engine::DisplayDigits = 4;
    main::InstallHooks();
    Check(numeric::TrigMode <= numeric::LastAngleUnit);
    Check(engine::DisplayFormat <= engine::LastFormat);
    Check(engine::DisplayDigits <= engine::MaxDigits);
    constexpr std::size_t number_size = sizeof(CalcNumber{}.bytes);
    for (std::size_t r = 0; r < 10; ++r) {
        const std::uint8_t* image = numeric::RegisterBank[r].bytes.data();
        if (size == RecordSize)
            Check(std::memcmp(image, data + r * number_size, number_size) == 0);
        else
            Check(std::all_of(image, image + number_size, [](std::uint8_t b) { return b == 0; }));
    }
    main::SaveState();
    std::string saved = ReadBack();
    Check(saved.size() == RecordSize);
    if (size == RecordSize)
        Check(std::memcmp(saved.data(), data, RecordSize - 3) == 0);
    // What was written loads to the same record.
    main::LoadState();
    main::SaveState();
    Check(ReadBack() == saved);
    return 0;
}
