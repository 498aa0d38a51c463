// The child back end: a program started by DOS exec runs as its own host
// process on its parent's machine, its console, video and keyboard services
// travelling over a channel inherited from the parent.
#pragma once

#include "dosio/machine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace numora::dosio {

// Called by StartProgram first: attaches the child back end when this
// process was started by Exec with a channel, and answers whether it did.
// Also gives the host environment the platform's COMSPEC when it has none,
// before StartProgram takes the environment block from it.
bool TryAttachChild();

// True when this process runs on its parent's machine.
bool AttachedToParent();
// Runs one service of an attached process as its own programs see it: on the
// parent's machine, console output through this process's INT 29h hook when
// it has one. (A parent that is itself a child serves its children so.)
void RunAsRouted(Service service, Regs& regs);

// ---------------------------------------------------------------------------
// The channel (internal to dosio). On POSIX NUMORA_CHANNEL holds the
// descriptor of an inherited control socket (SOCK_SEQPACKET); an attaching
// process sends the parent one end of a new stream socket over it
// (SCM_RIGHTS, one data byte) and exchanges fixed-size messages on the other
// end. On Windows it names the parent's named pipe, which the attaching
// process opens. Either way the new connection tells the parent that a
// program speaking the channel runs, and the program uses it once the
// parent's first message there (ChannelHello) has come: without it within
// ChannelHelloMilliseconds the channel was no parent's, and the program runs
// as if it had none. The answer to KeyAvailable also carries DX = 1 when no
// key is there and the parent's input has ended.
// ---------------------------------------------------------------------------

inline constexpr const char* ChannelVariable = "NUMORA_CHANNEL";

// The service code of the parent's first message on a new connection.
inline constexpr std::uint8_t ChannelHello = 0xFF;
inline constexpr int ChannelHelloMilliseconds = 2000;

// One request or answer on the channel: a service of machine.h with its
// registers; `sequence` pairs an answer with its request.
struct ChannelMessage {
    std::uint8_t service = 0;
    std::uint8_t sequence = 0;
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};
static_assert(sizeof(ChannelMessage) == 10);

#ifndef _WIN32
// One message of the control socket: a data byte and room for one descriptor.
// Not copyable: `message` points into it.
struct HandOver {
    char tag = 'c';
    iovec data{&tag, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    HandOver()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = room;
        message.msg_controllen = sizeof room;
    }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
};
#endif

// True for the services whose caller waits for an answer.
bool ServiceReplies(std::uint8_t service);
// Makes `message` the answer carrying the registers `regs`.
inline void SetAnswer(ChannelMessage& message, const Regs& regs)
{
    message.ax = regs.ax;
    message.bx = regs.bx;
    message.cx = regs.cx;
    message.dx = regs.dx;
}

// Parent side: runs host program `file` with `args` (args[0] the program
// name) and the DOS environment block on a pseudo-terminal with a channel.
// A program built on dosio (the child, or one that a host command starts)
// attaches to this machine over the channel; a host command's output is
// written through the console and it gets this keyboard's keys while no
// attached program takes them. Returns false when the process could not be
// started, else its exit code in `code` (128 + signal when killed).
bool RunHostProgram(const std::string& file, const std::vector<std::string>& args,
                    std::uint8_t& code);

// The host file of a program name: a name with a '/' is taken as it is,
// otherwise it is looked for beside the running executable, then on PATH.
// "" when no executable regular file is found.
std::string FindHostProgram(const std::string& name);

// Words of a command text split at blanks and control characters; no quoting,
// no expansion.
std::vector<std::string> SplitWords(std::string_view text);

} // namespace numora::dosio
