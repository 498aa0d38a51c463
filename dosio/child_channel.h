// Internal to dosio: the child's end of the channel as the host carries it
// (POSIX: a stream socket handed to the parent over the inherited control
// socket; Windows: the parent's named pipe). Messages are ChannelMessage.
#pragma once

#include "dosio/child.h"

#include <cstdint>
#include <string>

namespace numora::dosio::channel {

// Opens this process's connection from the NUMORA_CHANNEL value; false when
// the value names no channel or the parent cannot be reached.
bool Connect(const std::string& value);
bool IsOpen();
bool Send(const ChannelMessage& message);
// Receives the answer numbered `sequence`; older answers (of a key wait that
// was given up) are dropped. A key wait gives up, with an answer of zeros,
// when termination is pending. False: the channel is gone.
bool Receive(std::uint8_t sequence, bool key_wait, ChannelMessage& answer);
void Close();
// What InstallHostSignals is given, so that a signal ends a key wait.
int WakeFd();

} // namespace numora::dosio::channel
