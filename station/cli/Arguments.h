// The command line of a tsstation command: options "--name VALUE" (or
// "--name=VALUE"), flags "--name", and nothing else. A problem throws
// UsageError, which the command turns into exit status 2.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace station {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // `valued`: options that take a value (repeatable ones in `repeatable`); `flags`: the others.
    Arguments(int argc, char** argv, const std::set<std::string>& valued, const std::set<std::string>& flags,
              const std::set<std::string>& repeatable = {});

    bool Has(const std::string& name) const { return values_.count(name) || flags_.count(name); }
    std::optional<std::string> Value(const std::string& name) const;
    std::string Required(const std::string& name) const;
    std::vector<std::string> All(const std::string& name) const;
    bool Flag(const std::string& name) const { return flags_.count(name) > 0; }
    bool Help() const { return help_; }
    // A whole number within [low, high], or UsageError naming the option.
    std::optional<int> Number(const std::string& name, int low, int high) const;

private:
    std::map<std::string, std::vector<std::string>> values_;
    std::set<std::string> flags_;
    bool help_ = false;
};

// The password: read from standard input when it is not a terminal,
// otherwise asked for on the terminal without echo.
std::string ReadPassword(const std::string& prompt);

} // namespace station
