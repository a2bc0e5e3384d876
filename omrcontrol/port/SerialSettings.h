// The settings text of a port ("9600,n,8,1"): speed, parity, data bits and
// stop bits, written the way a mode command takes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

struct SerialSettings {
    unsigned baud = 9600;
    char parity = 'n'; // n, e, o (m and s are refused: termios has no fixed parity bit)
    int dataBits = 8;  // 5 to 8
    int stopBits = 1;  // 1 or 2

    // Parses "speed[,parity[,data[,stop]]]" (blanks around the parts are
    // allowed, parity in either case). Nullopt names no value the port can
    // take: an unknown speed, parity, data or stop count, or extra parts.
    static std::optional<SerialSettings> Parse(std::string_view text);

    // Puts the port into raw mode with these settings; false when the speed
    // has no termios constant (Parse already refuses those).
    bool ApplyTo(termios& attributes) const;
};

// The termios constant of a speed, or B0 when there is none.
speed_t BaudConstant(unsigned baud);
