// The persisted properties of a reader control that the link reads: the
// control owns them as plain members and the link bounds them where it uses
// them (a BufferSize below 1 acts as 1, a ComPort below 1 fails the open).
#pragma once

#include "omrcontrol/ReaderFamily.h"

#include <cstdint>
#include <string>

struct ReaderProperties {
    int16_t comPort = 1;
    std::string protocol = kLegacyControl ? "9600,n,8,2" : "9600,n,8,1";
    int16_t bufferSize = 1536;
    int16_t eofChar = 13;
    int16_t eobChar = 33;
    int16_t errChar = 7;
    int16_t leadinChar = 27;
    int32_t omrType = kReaderUnknown;

    size_t RecordLimit() const { return bufferSize < 1 ? 1 : static_cast<size_t>(bufferSize); }
    uint8_t Leadin() const { return static_cast<uint8_t>(leadinChar & 0xFF); }
    bool Tessaly() const { return !kLegacyControl && omrType == kReaderTessaly; }
};
