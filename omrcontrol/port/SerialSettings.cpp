/*
 * Turns a settings text such as "9600,e,7,1" into a SerialSettings value and writes such a value
 * into a termios structure. Parse splits on commas, trims each part, and checks the speed against
 * BaudConstant and the other parts against the allowed parity, data and stop counts; empty or
 * absent later parts keep the struct's defaults. ApplyTo relies on those ranges.
 */
#include "omrcontrol/port/SerialSettings.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Only an all-digit text consumed to its end passes: "9600x", "96 00" and an empty part all give
// nullopt.
std::optional<unsigned> Number(std::string_view text)
{
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

speed_t BaudConstant(unsigned baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

std::optional<SerialSettings> SerialSettings::Parse(std::string_view text)
{
    std::vector<std::string_view> parts;
    // Each pass takes the text up to the next comma, so "9600,,7" gives three parts with an empty
    // middle one, and a trailing comma gives an empty last part.
    for (;;) {
        size_t comma = text.find(',');
        parts.push_back(Trim(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (parts.size() > 4)
        return std::nullopt;

    SerialSettings settings;
    auto baud = Number(parts[0]);
    if (!baud || BaudConstant(*baud) == B0)
        return std::nullopt;
    settings.baud = *baud;
    if (parts.size() > 1 && !parts[1].empty()) {
        if (parts[1].size() != 1)
            return std::nullopt;
        char parity = static_cast<char>(std::tolower(static_cast<unsigned char>(parts[1][0])));
        if (parity != 'n' && parity != 'e' && parity != 'o')
            return std::nullopt;
        settings.parity = parity;
    }
    if (parts.size() > 2 && !parts[2].empty()) {
        auto bits = Number(parts[2]);
        if (!bits || *bits < 5 || *bits > 8)
            return std::nullopt;
        settings.dataBits = static_cast<int>(*bits);
    }
    if (parts.size() > 3 && !parts[3].empty()) {
        auto bits = Number(parts[3]);
        if (!bits || (*bits != 1 && *bits != 2))
            return std::nullopt;
        settings.stopBits = static_cast<int>(*bits);
    }
    return settings;
}

bool SerialSettings::ApplyTo(termios& attributes) const
{
    speed_t speed = BaudConstant(baud);
    if (speed == B0)
        return false;
    // Raw mode first; the size, parity, stop and flow bits are then cleared before being set, so
    // neither cfmakeraw's choices nor older settings survive.
    cfmakeraw(&attributes);
    cfsetispeed(&attributes, speed);
    cfsetospeed(&attributes, speed);
    attributes.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    attributes.c_cflag |= CREAD | CLOCAL;
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // dataBits must be 5 to 8, as Parse ensures; 7 picks index 2, CS7.
    attributes.c_cflag |= kSizes[dataBits - 5];
    if (parity != 'n')
        attributes.c_cflag |= PARENB | (parity == 'o' ? PARODD : 0);
    if (stopBits == 2)
        attributes.c_cflag |= CSTOPB;
    attributes.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both zero a read returns at once with whatever bytes are waiting, possibly none.
    attributes.c_cc[VMIN] = 0;
    attributes.c_cc[VTIME] = 0;
    return true;
}
