// Test helper: runs a real calculator executable from NUMORA_BIN through the
// stream back end (keys on standard input, transcript from standard output)
// with a fresh drive C: folder, and reads the files it leaves there.
#pragma once

#include "dosio/dosio.h"
#include "launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace numora::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline fs::path ProgramFile(std::string_view program)
{
    return test_programs::BuiltProgram(program);
}

// A fresh folder standing for drive C:, removed with the object.
class DriveFolder {
public:
    DriveFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "numora-e2e-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    ~DriveFolder()
    {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;

    const fs::path& Path() const { return path_; }

    // A file below the folder, each part matched case-insensitively when it
    // exists (the machine matches DOS names that way).
    fs::path File(std::string_view relative) const
    {
        fs::path result = path_;
        for (const fs::path& part : fs::path(relative)) {
            fs::path exact = result / part;
            if (fs::is_directory(result)) {
                for (const auto& entry : fs::directory_iterator(result)) {
                    std::string a = entry.path().filename().string();
                    std::string b = part.string();
                    if (a.size() == b.size() &&
                        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                            return std::toupper(static_cast<unsigned char>(x)) ==
                                   std::toupper(static_cast<unsigned char>(y));
                        }))
                        exact = entry.path();
                }
            }
            result = exact;
        }
        return result;
    }

    Bytes Read(std::string_view relative) const
    {
        std::ifstream in(File(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void Write(std::string_view relative, const Bytes& bytes) const
    {
        std::ofstream out(File(relative), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

private:
    fs::path path_;
};

// Whether `program` can run here as a test starts it: numora87 needs an x87,
// and a shell run through an emulator cannot start its calculator (the child
// is run without the emulator).
inline bool StartsOnThisHost(std::string_view program)
{
    if (program == "numora87")
        return dosio::HostHasX87();
    return program != "numshell" || !test_programs::Emulated();
}

// How long a started program is given to reach its prompt (and evaluate the
// keys typed so far) before a test signals it: far longer through an emulator.
inline std::chrono::milliseconds StartUpWait()
{
    return std::chrono::milliseconds(test_programs::Emulated() ? 2000 : 200);
}

struct RunOptions {
    std::vector<std::string> arguments;   // after the program's name
    std::vector<std::string> environment; // extra "NAME=value" entries
    bool limit_file_size = false;         // RLIMIT_FSIZE 0, as `ulimit -f 0`
    bool unprivileged = false;            // run as nobody when started as root
    bool no_drive = false;                // no NUMORA_DRIVE_C: the default rule
    std::size_t read_output_bytes = std::numeric_limits<std::size_t>::max(); // then close it
    std::string working_directory; // empty: the test's own
    std::string output_file;       // standard output goes to this file (opened for writing)
    std::vector<int> closed;       // of descriptors 0, 1 and 2: closed in the program
};

// A running program with a pipe on its standard input.
class Process {
public:
    Process(std::string_view program, const DriveFolder& drive, const RunOptions& options = {})
    {
        int input[2];
        int output[2];
        int errors[2];
        if (pipe(input) != 0)
            return;
        if (pipe(output) != 0)
            return;
        if (pipe(errors) != 0)
            return;
        std::string file = ProgramFile(program).string();
        bool drop_privileges = options.unprivileged && geteuid() == 0;
        if (drop_privileges) {
            // The build folder may be out of nobody's reach: run a copy.
            copy_ = drive.Path().string() + ".exe";
            std::error_code ignored;
            fs::copy_file(file, copy_, fs::copy_options::overwrite_existing, ignored);
            fs::permissions(copy_, fs::perms::all, fs::perm_options::add, ignored);
            file = copy_;
        }
        test_programs::Launch launch;
        launch.command = {file};
        launch.command.insert(launch.command.end(), options.arguments.begin(),
                              options.arguments.end());
        launch.own_environment = true;
        launch.environment = {"NUMORA_DRIVE_C=" + drive.Path().string(), "PATH=/usr/bin:/bin",
                              "TERM=dumb"};
        if (options.no_drive)
            launch.environment.erase(launch.environment.begin());
        launch.environment.insert(launch.environment.end(), options.environment.begin(),
                                  options.environment.end());
        launch.input = input[0];
        launch.output = output[1];
        launch.errors = errors[1];
        launch.output_file = options.output_file;
        launch.closed = {input[1], output[0], errors[0]};
        launch.closed.insert(launch.closed.end(), options.closed.begin(), options.closed.end());
        launch.limit_file_size = options.limit_file_size;
        launch.as_nobody = drop_privileges;
        launch.working_directory = options.working_directory;
        // A program that ended before its input was typed must not take the
        // test with it: the write fails instead (the program keeps the default).
        std::signal(SIGPIPE, SIG_IGN);
        pid_ = test_programs::Start(launch);
        close(input[0]);
        close(output[1]);
        close(errors[1]);
        input_ = input[1];
        // The transcript is read from a pipe, so a file size limit of the
        // program never touches it.
        reader_ = std::thread([this, fd = output[0], limit = options.read_output_bytes] {
            char buffer[4096];
            while (output_.size() < limit && !stop_reading_) {
                pollfd watch{fd, POLLIN, 0};
                if (poll(&watch, 1, 20) == 0)
                    continue;
                std::size_t want = std::min(sizeof(buffer), limit - output_.size());
                ssize_t n = read(fd, buffer, want);
                if (n <= 0)
                    break;
                output_.append(buffer, static_cast<std::size_t>(n));
            }
            close(fd);
        });
        error_reader_ = std::thread([this, fd = errors[0]] {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;)
                errors_.append(buffer, static_cast<std::size_t>(n));
            close(fd);
        });
    }
    ~Process()
    {
        CloseInput();
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        JoinReaders();
        std::error_code ignored;
        if (!copy_.empty())
            fs::remove(copy_, ignored);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void Type(std::string_view keys)
    {
        while (!keys.empty() && input_ >= 0) {
            ssize_t n = write(input_, keys.data(), keys.size());
            if (n <= 0)
                break;
            keys.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void CloseInput()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }
    void Signal(int sig) { kill(pid_, sig); }
    pid_t Pid() const { return pid_; }
    // Closes the reading end of standard output, as a reader that ends does.
    void CloseOutput() { stop_reading_ = true; }

    // Waits up to `limit` for the end; the exit code, 128 + signal, or -1
    // when it did not end in time (then it is killed).
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        rusage usage{};
        int code = test_programs::WaitFor(pid_, limit, &usage);
        waited_ = true;
        peak_kib_ = usage.ru_maxrss;
        JoinReaders();
        return code;
    }

    // The whole transcript; only after Wait.
    std::string Output()
    {
        JoinReaders();
        return output_;
    }
    // What it wrote on standard error; only after Wait.
    std::string Errors()
    {
        JoinReaders();
        return errors_;
    }
    // Its peak resident memory in KiB; only after Wait.
    long PeakKib() const { return peak_kib_; }

private:
    void JoinReaders()
    {
        for (std::thread* reader : {&reader_, &error_reader_})
            if (reader->joinable())
                reader->join();
    }

    pid_t pid_ = -1;
    int input_ = -1;
    bool waited_ = false;
    std::string output_;
    std::atomic<bool> stop_reading_{false};
    std::string errors_;
    long peak_kib_ = 0;
    std::thread reader_;
    std::thread error_reader_;
    std::string copy_; // the executable copied for an unprivileged run
};

struct RunResult {
    int exit_code;
    std::string output;
    std::string errors = {};
};

// Runs `program` on `keys` to the end of its input.
inline RunResult RunProgram(std::string_view program, const DriveFolder& drive,
                            std::string_view keys, const RunOptions& options = {})
{
    Process process(program, drive, options);
    process.Type(keys);
    process.CloseInput();
    int code = process.Wait();
    return {code, process.Output(), process.Errors()};
}

// The transcript as rows.
inline std::vector<std::string> Rows(const std::string& output)
{
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(output.substr(start, end - start));
    if (start < output.size())
        rows.push_back(output.substr(start));
    return rows;
}

// The five banner rows as the transcript shows them (UTF-8).
inline std::vector<std::string> BannerRows(std::string_view version_row)
{
    std::string rule;
    for (int i = 0; i < 32; ++i)
        rule += "─";
    return {"   ┌" + rule + "┐", "   │             Numora             │",
            "   │        ───══════════───        │", std::string(version_row), "   └" + rule + "┘"};
}

// Banner rows followed by `rest`.
inline std::vector<std::string> AfterBanner(std::string_view version_row,
                                            std::vector<std::string> rest)
{
    std::vector<std::string> rows = BannerRows(version_row);
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

constexpr std::string_view Numora80Row = "   │       version 1.00 EMU87       │";

} // namespace numora::testing
