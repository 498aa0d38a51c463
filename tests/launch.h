// Test helper (POSIX): starting a program, or a function in a forked copy of
// the test, with its standard descriptors, environment and limits set up,
// then waiting for it. Everything the child needs is built before the fork:
// the child of a process that runs threads must not allocate (another thread
// may hold the allocator's lock), so between fork and exec it only makes
// system calls on what is already there.
#pragma once

#include "host_programs.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace numora::test_programs {

// How the child is set up. A descriptor of -1 and an empty file name leave
// that standard descriptor as the test's own.
struct Launch {
    // The program and its arguments. Through the emulator of a cross build
    // unless `direct` (a host program such as /bin/sh).
    std::vector<std::string> command;
    bool direct = false;
    // Changes to the test's environment: "NAME=value" sets, a bare "NAME"
    // removes. With `own_environment` these entries, as they stand, are the
    // whole environment.
    std::vector<std::string> environment;
    bool own_environment = false;
    // Standard input, output and error: a descriptor of the test's, or a file
    // (output opened for writing, created or emptied). A terminal (the slave
    // side of a pseudo-terminal) becomes all three, in a session of its own.
    int input = -1;
    int output = -1;
    int errors = -1;
    std::string input_file;
    std::string output_file;
    std::string terminal;
    // Descriptors closed in the child once the three are in place: the
    // test's ends of its pipes, or 0, 1 and 2 themselves.
    std::vector<int> closed;
    bool limit_file_size = false; // RLIMIT_FSIZE 0, as `ulimit -f 0`
    bool as_nobody = false;       // uid and gid 65534 (the test runs as root)
    std::string working_directory;
};

// A launch with everything the child reads already built.
struct PreparedLaunch {
    const Launch* launch = nullptr;
    std::vector<std::string> words;
    std::vector<char*> argv;
    std::vector<std::string> environment_text;
    std::vector<char*> envp;
};

inline bool NamesVariable(const char* entry, std::string_view name)
{
    return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

inline void PrepareLaunch(PreparedLaunch& prepared, const Launch& launch)
{
    prepared.launch = &launch;
    if (!launch.command.empty()) {
        prepared.words = launch.direct ? launch.command
                                       : ProgramArgs(launch.command[0], {launch.command.begin() + 1,
                                                                         launch.command.end()});
    }
    for (std::string& word : prepared.words)
        prepared.argv.push_back(word.data());
    prepared.argv.push_back(nullptr);
    if (!launch.own_environment) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            bool changed = false;
            for (const std::string& change : launch.environment)
                changed = changed || NamesVariable(*entry, change.substr(0, change.find('=')));
            if (!changed)
                prepared.environment_text.emplace_back(*entry);
        }
    }
    for (const std::string& entry : launch.environment)
        if (launch.own_environment || entry.find('=') != std::string::npos)
            prepared.environment_text.push_back(entry);
    for (std::string& entry : prepared.environment_text)
        prepared.envp.push_back(entry.data());
    prepared.envp.push_back(nullptr);
}

// In the child: makes `fd` (or the file, opened with `flags`) descriptor
// `target`; false when the file does not open.
inline bool PlaceDescriptor(int fd, const std::string& file, int flags, int target)
{
    if (!file.empty()) {
        int opened = open(file.c_str(), flags, 0644);
        if (opened < 0 || dup2(opened, target) != target)
            return false;
        if (opened != target)
            close(opened);
        return true;
    }
    if (fd < 0)
        return true;
    if (fd == target)
        return fcntl(fd, F_SETFD, 0) == 0; // kept across exec
    return dup2(fd, target) == target;
}

// In the child: sets it up as `prepared` says; false when that fails.
inline bool SetUpChild(const PreparedLaunch& prepared)
{
    const Launch& launch = *prepared.launch;
    // A test that ignores SIGPIPE (so that a program that ended early does
    // not end the test) still starts its programs with the default.
    std::signal(SIGPIPE, SIG_DFL);
    if (!launch.terminal.empty()) {
        setsid();
        int fd = open(launch.terminal.c_str(), O_RDWR);
        if (fd < 0)
            return false;
        for (int target : {0, 1, 2})
            dup2(fd, target);
        if (fd > 2)
            close(fd);
    }
    if (!PlaceDescriptor(launch.input, launch.input_file, O_RDONLY, 0) ||
        !PlaceDescriptor(launch.output, launch.output_file, O_WRONLY | O_CREAT | O_TRUNC, 1) ||
        !PlaceDescriptor(launch.errors, "", 0, 2))
        return false;
    for (int fd : {launch.input, launch.output, launch.errors})
        if (fd > 2)
            close(fd);
    for (int fd : launch.closed)
        close(fd);
    if (launch.limit_file_size) {
        rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
        return false;
    return launch.working_directory.empty() || chdir(launch.working_directory.c_str()) == 0;
}

// Starts the program; its pid, -1 when there is no child. A child that cannot
// be set up ends with 126, one whose program does not start with 127. With a
// `body` the child runs that instead of the command and ends with 0 when it
// returns; the body must not allocate when the test runs threads.
inline pid_t Start(const Launch& launch, const std::function<void()>& body = {})
{
    PreparedLaunch prepared;
    PrepareLaunch(prepared, launch);
    pid_t pid = fork();
    if (pid == 0) {
        if (!SetUpChild(prepared))
            _exit(126);
        if (body) {
            body();
            _exit(0);
        }
        execve(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
        _exit(127);
    }
    return pid;
}

// The exit code of a wait status, or 128 + the signal that ended it.
inline int ExitCode(int status)
{
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Waits up to `limit` for `pid` to end; its exit code (ExitCode), or -1 when
// it did not end in time (then it is killed). `usage`, when given, receives
// what it used.
inline int WaitFor(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage ignored{};
    while (wait4(pid, &status, WNOHANG, usage != nullptr ? usage : &ignored) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ExitCode(status);
}

// Waits for `pid` to end, however long it takes; its exit code (ExitCode).
inline int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitCode(status);
}

// Kills `pid` unless it has ended, and reaps it; its exit code (ExitCode).
inline int Stop(pid_t pid)
{
    kill(pid, SIGKILL); // no effect when it has ended
    return WaitFor(pid);
}

// Everything read from `fd` until its end.
inline std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// What is read from `fd` until its end, or until nothing has come for
// `silence` in all.
inline std::string ReadAll(int fd, std::chrono::milliseconds silence)
{
    std::string text;
    char buffer[4096];
    for (std::chrono::milliseconds waited{0}; waited < silence;) {
        pollfd watch{fd, POLLIN, 0};
        if (poll(&watch, 1, 100) == 0) {
            waited += std::chrono::milliseconds(100);
            continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace numora::test_programs
