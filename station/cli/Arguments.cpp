/*
 * Parses a command's arguments into valued options, flags and a help switch, and reads a password
 * from standard input or the terminal. The constructor does all the checking in one pass and
 * throws UsageError for unknown names, missing values and repeats. The accessors then only read
 * the stored values_ and flags_: Value and Required return the first value, All returns every
 * value, and Number returns a range-checked integer.
 */
#include "station/cli/Arguments.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace station {

Arguments::Arguments(int argc, char** argv, const std::set<std::string>& valued, const std::set<std::string>& flags,
                     const std::set<std::string>& repeatable)
{
    // The loop starts at 1 to skip the program name. "--help" or "-h" anywhere sets help_ without
    // ending the scan, so a bad argument later on still throws.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only arguments that begin with "--" are split, and they are split at the first '=':
        // "--journal=a=b.db" gives the name "--journal" and the value "a=b.db". "-j=x" stays
        // whole.
        if (size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        // A flag written with "=value" is not taken as a flag. It falls through to the valued
        // check and throws as an unknown option unless it is also listed in valued.
        if (flags.count(name) && !value) {
            if (!flags_.insert(name).second)
                throw UsageError(name + " given twice");
            continue;
        }
        if (!valued.count(name))
            throw UsageError(arg.rfind("-", 0) == 0 ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'");
        if (!value) {
            if (i + 1 >= argc)
                throw UsageError(name + " needs a value");
            // The next entry is taken as the value even when it starts with "-": "--journal
            // --help" stores "--help" as the journal.
            value = argv[++i];
        }
        std::vector<std::string>& list = values_[name];
        // operator[] has just created an empty list on the first use, so this check only fires on
        // a second occurrence.
        if (!list.empty() && !repeatable.count(name))
            throw UsageError(name + " given twice");
        list.push_back(*value);
    }
}

std::optional<std::string> Arguments::Value(const std::string& name) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return it->second.front();
}

std::string Arguments::Required(const std::string& name) const
{
    std::optional<std::string> value = Value(name);
    // An empty value, as in "--journal=", counts as not given.
    if (!value || value->empty())
        throw UsageError(name + " is needed");
    return *value;
}

std::vector<std::string> Arguments::All(const std::string& name) const
{
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<int> Arguments::Number(const std::string& name, int low, int high) const
{
    std::optional<std::string> text = Value(name);
    if (!text)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    // The empty check is needed because strtol on "" leaves end at the terminator. "12x" fails on
    // *end, and "99999999999" fails on ERANGE or on the bounds.
    if (text->empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        throw UsageError(name + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + *text + "'");
    return static_cast<int>(value);
}

std::string ReadPassword(const std::string& prompt)
{
    std::string password;
    if (!::isatty(STDIN_FILENO)) {
        std::getline(std::cin, password);
        // Drops the CR that CRLF input leaves on the end of the line.
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return password;
    }
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    termios saved{};
    bool restore = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the Enter key, so the output that follows starts on a new line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    std::getline(std::cin, password);
    // The old settings are restored only when they could be read.
    if (restore)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return password;
}

} // namespace station
