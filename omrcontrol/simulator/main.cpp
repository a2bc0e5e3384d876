// tsreadersim: a reader of either family on a pseudo-terminal.
//
//   tsreadersim [--tessaly] [--baud N] [--sheets FILE] [--generate N]
//               [--error-after N] [--unplug-after N] [--noise-every N]
//               [--refuse-upload-line N] [--ignore-upload-line N] [--silent]
//               [--link PATH] [--com N] [--log FILE]
//
// It prints "READY <device>" once the line is up, then serves until its
// standard input ends. Lines on standard input steer it: "unplug",
// "replug", "log" (prints the traffic so far), "quit".
// --com N maps COMn to the device in the registry, so that a control with
// ComPort N talks to the simulator.
#include "omrcontrol/simulator/ReaderSimulator.h"
#include "platform/cli/CommandLine.h"
#include "platform/ports/PortNames.h"
#include "platform/registry/Registry.h"
#include "sheetfile/SheetFile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

namespace {

// A sheet file in the format of `tshost scan` (sheetfile/SheetFile.h), so
// that a batch reads the same through the reader as from the file. A line
// whose escapes are bad holds no sheet a reader could send: it is left out,
// with a warning naming it.
std::vector<std::string> ReadSheets(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "tsreadersim: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> sheets;
    for (scan::SheetRecord& record : scan::ReadSheetText(text.str())) {
        if (!record.error.empty()) {
            std::fprintf(stderr, "tsreadersim: %s line %zu: %s; not sent\n", path.c_str(), record.lineNumber,
                         record.error.c_str());
            continue;
        }
        sheets.push_back(std::move(record.data));
    }
    return sheets;
}

const cli::ProgramUsage kUsage(
    "tsreadersim",
    "usage: tsreadersim [--tessaly | --pellora] [--baud N] [--sheets FILE] [--generate N] [--error-after N]\n"
    "                   [--unplug-after N] [--noise-every N] [--refuse-upload-line N]\n"
    "                   [--ignore-upload-line N] [--silent] [--link PATH] [--com N] [--log FILE]\n"
    "                   [--interval MS] [--sent-times FILE]\n"
    "       tsreadersim --help | -h | --version\n"
    "A reader of the Pellora family (or --tessaly) on a pseudo-terminal; prints READY DEVICE,\n"
    "then serves until standard input ends. Lines on standard input: unplug, replug, log, quit.\n"
    "  --baud N             pace the sheets at N baud (unpaced without it)\n"
    "  --sheets FILE        the batch: one scanner data text per line (examples/README.md)\n"
    "  --generate N         the batch: N numbered sheets (without --sheets; 3 by default)\n"
    "  --error-after N      an error notice after N sheets\n"
    "  --unplug-after N     hang up in the middle of sheet N+1 of the first batch (then: replug)\n"
    "  --noise-every N      a junk record before every N-th sheet\n"
    "  --refuse-upload-line N, --ignore-upload-line N   answer upload line N with an error, or not at all\n"
    "  --silent             answer nothing\n"
    "  --link PATH          a symbolic link to the terminal, kept across replugs\n"
    "  --com N              map COMn to the terminal in the registry\n"
    "  --log FILE           write the traffic there at the end\n"
    "  --interval MS        pause MS milliseconds between the sheets of a batch\n"
    "  --sent-times FILE    a line \"N MICROSECONDS\" as sheet N's record has left (time since the epoch)\n");

} // namespace

int main(int argc, char** argv)
{
    SimulatorOptions options;
    int com = 0;
    std::string logPath, sentTimesPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                std::exit(kUsage.Fail(arg + " needs a value"));
            return argv[++i];
        };
        auto number = [&]() { return std::atoi(value().c_str()); };
        if (auto status = kUsage.Standard(arg)) return *status;
        else if (arg == "--tessaly") options.tessaly = true;
        else if (arg == "--pellora") options.tessaly = false;
        else if (arg == "--baud") options.baud = static_cast<unsigned>(number());
        else if (arg == "--sheets") options.sheets = ReadSheets(value());
        else if (arg == "--generate") options.generated = number();
        else if (arg == "--error-after") options.errorAfter = number();
        else if (arg == "--unplug-after") options.unplugAfter = number();
        else if (arg == "--noise-every") options.noiseEvery = number();
        else if (arg == "--refuse-upload-line") options.refuseUploadLine = number();
        else if (arg == "--ignore-upload-line") options.ignoreUploadLine = number();
        else if (arg == "--silent") options.silent = true;
        else if (arg == "--link") options.link = value();
        else if (arg == "--com") com = number();
        else if (arg == "--log") logPath = value();
        else if (arg == "--interval") options.intervalMs = number();
        else if (arg == "--sent-times") sentTimesPath = value();
        else if (arg.rfind("-", 0) == 0) return kUsage.Fail("unknown option '" + arg + "'");
        else return kUsage.Fail("unexpected argument '" + arg + "'");
    }
    // Each sheet's time as it leaves, for a benchmark to set against when it is seen.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> sentTimes(nullptr, std::fclose);
    if (!sentTimesPath.empty()) {
        sentTimes.reset(std::fopen(sentTimesPath.c_str(), "w"));
        if (!sentTimes) {
            std::fprintf(stderr, "tsreadersim: cannot write %s\n", sentTimesPath.c_str());
            return 1;
        }
        options.sheetSent = [file = sentTimes.get()](size_t sheet) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::fprintf(file, "%zu %lld\n", sheet,
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
            std::fflush(file);
        };
    }
    std::unique_ptr<ReaderSimulator> made;
    try {
        made = std::make_unique<ReaderSimulator>(options);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    ReaderSimulator& simulator = *made;
    if (com > 0) {
        std::string device = simulator.DevicePath();
        HRESULT hr = Registry::Update([&](Registry::Edit& edit) {
            edit.SetString(PortNames::kPortsKey, "COM" + std::to_string(com), device);
        });
        if (hr < 0) {
            std::fprintf(stderr, "tsreadersim: cannot map COM%d in the registry\n", com);
            return 1;
        }
    }
    std::printf("READY %s\n", simulator.DevicePath().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "unplug") simulator.Unplug();
        else if (line == "replug") simulator.Replug();
        else if (line == "log") std::fputs(simulator.Log().c_str(), stdout);
        else if (line == "quit") break;
        std::printf("OK %s\n", line.c_str());
        std::fflush(stdout);
    }
    simulator.Stop();
    if (!logPath.empty()) {
        std::ofstream log(logPath);
        log << simulator.Log();
    }
    return 0;
}
