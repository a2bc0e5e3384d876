// tshost ports: the COMn mappings of the registry, and whether each mapped
// device can be opened; `tshost ports COM3=/dev/ttyUSB0` maps one (an
// empty device removes the mapping).
#include "host/Commands.h"

#include "platform/ports/PortNames.h"
#include "platform/registry/Registry.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Prints one port line, adding " (default)" when the registry holds no mapping for it and ": "
// plus the problem text when PortNames::ProblemOpening returns one. For example, a mapped COM3
// whose device opens prints "COM3 = DEVICE".
void PrintPort(int number, const std::string& device, bool mapped)
{
    // The device is probed at each print, so the line tells whether it can be opened now, not when
    // it was mapped.
    std::string problem = PortNames::ProblemOpening(device);
    std::printf("COM%d = %s%s%s%s\n", number, device.c_str(), mapped ? "" : " (default)",
                problem.empty() ? "" : ": ", problem.c_str());
}

// "COM3" -> 3; 0 for anything else.
int PortNumber(const std::string& name)
{
    // The prefix is matched without regard to case, so "com3" is port 3; at least one character
    // must follow it, so "COM" alone gives 0.
    if (name.size() < 4 || strncasecmp(name.c_str(), "COM", 3) != 0)
        return 0;
    int number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        // Checking the bound before each multiply stops a long digit string from overflowing: once
        // the number passes kHighestPort, the next digit returns 0.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || number > PortNames::kHighestPort)
            return 0;
        number = number * 10 + (name[i] - '0');
    }
    // This catches a number that went past kHighestPort only on its last digit; "COM0" also gives
    // 0, which callers treat as not a port.
    return number <= PortNames::kHighestPort ? number : 0;
}

} // namespace

int RunPortsCommand(int argc, char** argv)
{
    if (argc == 1) {
        auto mapped = PortNames::Mapped();
        if (mapped.empty())
            std::printf("No ports are mapped; COMn is /dev/ttyS<n-1>.\n");
        for (const auto& mapping : mapped)
            PrintPort(mapping.number, mapping.device, true);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        size_t equals = argument.find('=');
        // With no '=' the substring is the whole argument, so "COM3" and "COM3=..." both parse
        // their name here.
        int number = PortNumber(argument.substr(0, equals));
        if (!number) {
            const cli::ProgramUsage& usage = CommandUsage("ports");
            // Standard options such as help reach this point only after failing as a port name, so
            // they are checked before the argument is refused.
            if (auto status = usage.Standard(argument))
                return *status;
            return usage.Fail("'" + argument + "' is not COMn or COMn=DEVICE (n from 1 to " +
                              std::to_string(PortNames::kHighestPort) + ")");
        }
        if (equals == std::string::npos) {
            // The lookup only decides whether "(default)" is shown; the printed device always
            // comes from DevicePath.
            auto device = Registry::GetString(PortNames::kPortsKey, "COM" + std::to_string(number));
            PrintPort(number, PortNames::DevicePath(number), device.has_value());
            continue;
        }
        std::string device = argument.substr(equals + 1);
        std::string name = "COM" + std::to_string(number);
        // "COM3=" gives an empty device, which deletes the value instead of storing an empty
        // string.
        HRESULT hr = Registry::Update([&](Registry::Edit& edit) {
            if (device.empty())
                edit.DeleteValue(PortNames::kPortsKey, name);
            else
                edit.SetString(PortNames::kPortsKey, name, device);
        });
        // Arguments before a failing one have already been written; processing stops here with
        // status 1.
        if (hr < 0) {
            std::fprintf(stderr, "tshost: cannot write the registry %s (error 0x%08X)\n",
                         Registry::UserFilePath().c_str(), static_cast<unsigned>(hr));
            return 1;
        }
        if (device.empty())
            std::printf("%s is no longer mapped\n", name.c_str());
        else
            PrintPort(number, device, true);
    }
    return 0;
}
