// Test helper: queues keys written as text, with named keys in angle brackets
// ("ab<L>X<RET>"), and reads screen rows without their trailing blanks.
#pragma once

#include "dosio/scripted.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace numora::testing {

// <L> <R> <H> <E> <U> <DN> Left Right Home End Up Down, <I> Insert, <D>
// Delete, <B> Backspace, <ESC>, <RET> Return, <SRET> Shift+Return, <F1>.
inline void QueueScript(std::string_view script)
{
    constexpr std::pair<std::string_view, std::uint16_t> Named[] = {
        {"L", 0x4B00},   {"R", 0x4D00},  {"H", 0x4700},   {"E", 0x4F00}, {"U", 0x4800},
        {"DN", 0x5000},  {"I", 0x5200},  {"D", 0x5300},   {"B", 0x0E08}, {"ESC", 0x011B},
        {"RET", 0x1C0D}, {"F1", 0x3B00}, {"SRET", 0x1C0D}};
    for (std::size_t i = 0; i < script.size(); ++i) {
        std::size_t close = script.find('>', i);
        if (script[i] != '<' || close == std::string_view::npos) {
            dosio::scripted::QueueKey(static_cast<std::uint8_t>(script[i]));
            continue;
        }
        std::string_view name = script.substr(i + 1, close - i - 1);
        bool known = false;
        for (auto [key_name, code] : Named) {
            if (key_name == name) {
                dosio::scripted::QueueKey(code, name == "SRET" ? dosio::LeftShiftBit : 0);
                known = true;
            }
        }
        if (!known)
            ADD_FAILURE() << "unknown key <" << name << "> in the script";
        i = close;
    }
}

using dosio::scripted::TrimmedRow;

} // namespace numora::testing
