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
    // Each number field loads as it is stored, or as 0 when it holds no
    // number of the build's format (and with a record of another size).
    constexpr std::size_t number_size = sizeof(CalcNumber{}.bytes);
    std::string expected(RecordSize - 3, '\0');
    for (std::size_t n = 0; size == RecordSize && n < 11; ++n) {
        CalcNumber stored;
        std::memcpy(stored.bytes.data(), data + n * number_size, number_size);
        if (IsNumber(stored))
            std::memcpy(expected.data() + n * number_size, stored.bytes.data(), number_size);
    }
    for (std::size_t r = 0; r < 10; ++r)
        Check(std::memcmp(numeric::RegisterBank[r].bytes.data(), expected.data() + r * number_size,
                          number_size) == 0);
    Check(std::memcmp(numeric::RandomSeed.bytes.data(), expected.data() + 10 * number_size,
                      number_size) == 0);
    main::SaveState();
    std::string saved = ReadBack();
    Check(saved.size() == RecordSize);
    Check(saved.compare(0, RecordSize - 3, expected) == 0);
    // What was written loads to the same record.
    main::LoadState();
    main::SaveState();
    Check(ReadBack() == saved);
    return 0;
}
