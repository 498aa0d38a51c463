// The stream back end's key reads against its key decoder: random byte
// streams typed through the machine, where key reads take the bytes that are
// keys of their own straight from the back end, give the keys (and the
// Shift, Ctrl and Alt bits of the flag byte after each) that feeding the same
// bytes to the decoder gives.
#include "dosio/keys.h"
#include "dosio/machine.h"
#include "launch.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace numora::dosio {
namespace {

struct Observed {
    std::uint16_t code = 0;
    std::uint8_t flags = 0;
    bool operator==(const Observed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Observed& seen)
{
    return out << std::hex << seen.code << "/" << int(seen.flags) << std::dec;
}

// Which read takes the next key: INT 16h (the whole code) or the console's
// input (the character, or 0 and then the scan code of an extended key).
bool ConsoleReads(std::mt19937& pick)
{
    return (pick() & 1U) != 0;
}

// What the reads picked from `seed` give for `bytes`, by the decoder alone.
std::vector<Observed> Decoded(const std::string& bytes, std::uint32_t seed)
{
    KeyDecoder decoder;
    std::vector<HostKey> keys;
    for (char byte : bytes) {
        std::array<HostKey, 2> out;
        int n = FeedKeyByte(decoder, static_cast<std::uint8_t>(byte), out);
        keys.insert(keys.end(), out.begin(), out.begin() + n);
    }
    if (HostKey last; FlushKeyDecoder(decoder, last) == 1)
        keys.push_back(last);
    std::mt19937 pick(seed);
    std::vector<Observed> seen;
    for (const HostKey& key : keys) {
        std::uint16_t code = key.code;
        if (ConsoleReads(pick))
            code = (code & 0xFF) != 0 ? code & 0xFF : code & 0xFF00;
        seen.push_back({code, static_cast<std::uint8_t>(key.flags & 0x0F)});
    }
    return seen;
}

// The child's side: the machine on the stream back end, reading keys from
// its standard input until that ends (which ends the process), each read's
// result written to `report`.
[[noreturn]] void ReadKeys(int report, std::uint32_t seed)
{
    AttachStreams();
    std::mt19937 pick(seed);
    for (;;) {
        Observed seen;
        if (ConsoleReads(pick)) {
            std::uint8_t ch = ConsoleInput();
            seen.code = ch != 0 ? ch : static_cast<std::uint16_t>(ConsoleInput() << 8);
        } else {
            seen.code = ReadKeyboard();
        }
        seen.flags = static_cast<std::uint8_t>(GetKeyboardFlags() & 0x0F);
        std::array<std::uint8_t, 3> record = {static_cast<std::uint8_t>(seen.code & 0xFF),
                                              static_cast<std::uint8_t>(seen.code >> 8),
                                              seen.flags};
        if (write(report, record.data(), record.size()) != 3)
            _exit(2);
    }
}

struct MachineRun {
    std::vector<Observed> seen;
    int status = -1;
};

// What the machine's reads give for `bytes`, written into its input in
// pieces of random sizes, some after a pause, so that reads end anywhere
// (between a CR and its LF, inside a sequence).
MachineRun Typed(const std::string& bytes, std::uint32_t seed)
{
    int input[2];
    int report[2];
    if (pipe(input) != 0 || pipe(report) != 0)
        return {};
    test_programs::Launch launch;
    launch.input = input[0];
    launch.output_file = "/dev/null";
    launch.closed = {input[1], report[0]};
    pid_t pid = test_programs::Start(launch, [&] { ReadKeys(report[1], seed); });
    close(input[0]);
    close(report[1]);
    std::thread writer([&bytes, fd = input[1], seed] {
        std::mt19937 sizes(seed ^ 0x5EEDU);
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t n = std::min<std::size_t>(1 + sizes() % 600, bytes.size() - at);
            ssize_t written = write(fd, bytes.data() + at, n);
            if (written <= 0)
                break;
            at += static_cast<std::size_t>(written);
            if (sizes() % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        close(fd);
    });
    MachineRun run;
    std::string records;
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = read(report[0], buffer.data(), buffer.size())) > 0;)
        records.append(buffer.data(), static_cast<std::size_t>(n));
    close(report[0]);
    writer.join();
    run.status = test_programs::WaitFor(pid);
    for (std::size_t i = 0; i + 3 <= records.size(); i += 3)
        run.seen.push_back(
            {static_cast<std::uint16_t>(static_cast<std::uint8_t>(records[i]) |
                                        static_cast<std::uint8_t>(records[i + 1]) << 8),
             static_cast<std::uint8_t>(records[i + 2])});
    return run;
}

// Random input: mostly text, with every line end, Shift+Return and then a
// plain Return, DEL and Backspace, Ctrl-C, sequences whole and cut off, a
// lone ESC before text, high bytes and other control bytes.
std::string RandomInput(std::mt19937& rng, std::size_t tokens)
{
    static const std::array<std::string, 16> Pieces = {"\r",
                                                       "\n",
                                                       "\r\n",
                                                       "\n\r",
                                                       "\x1b[13;2u\r",
                                                       "\x1b[13;2u",
                                                       "\x7f",
                                                       "\x08",
                                                       "\x03",
                                                       "\x1b[A",
                                                       "\x1bOP",
                                                       "\x1b[1;5C",
                                                       "\x1b[3~x",
                                                       "\x1b"
                                                       "a",
                                                       "\x1b[1;",
                                                       "\t"};
    std::string bytes;
    for (std::size_t i = 0; i < tokens; ++i) {
        unsigned kind = rng() % 10;
        if (kind < 5)
            bytes += static_cast<char>(0x20 + rng() % 0x5F);
        else if (kind < 8)
            bytes += Pieces[rng() % Pieces.size()];
        else if (kind == 8)
            bytes += static_cast<char>(0x80 + rng() % 0x80);
        else
            bytes += static_cast<char>(rng() % 0x20);
    }
    return bytes;
}

TEST(TypedKeys, KeyReadsGiveWhatTheDecoderGives)
{
    std::mt19937 rng(20270101U);
    for (int round = 0; round < 40; ++round) {
        // One long stream, so that reads also cross the back end's chunks.
        std::string bytes = RandomInput(rng, round == 0 ? 120000 : 1 + rng() % 3000);
        std::uint32_t seed = rng();
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << bytes.size() << " bytes");
        MachineRun run = Typed(bytes, seed);
        EXPECT_EQ(run.status, 0);
        std::vector<Observed> want = Decoded(bytes, seed);
        ASSERT_EQ(run.seen.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(run.seen[i], want[i]) << "key " << i;
    }
}

} // namespace
} // namespace numora::dosio
