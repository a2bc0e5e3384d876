// Runs script text through the interpreter in this process.
#pragma once

#include "host/script/Parser.h"
#include "host/script/Script.h"
#include "platform/values/CodePage.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

struct ScriptRun {
    int status;
    std::string out;
    std::string err;
};

inline ScriptRun RunScriptText(const std::string& utf8Source)
{
    std::ostringstream out, err;
    int status = script::RunScript(Utf8ToWide(utf8Source), {"test.vbs", "/tmp/test.vbs", {}}, out, err);
    return {status, out.str(), err.str()};
}

// The output of `WScript.Echo <expression>`, without its line break.
inline std::string Show(const std::string& expression)
{
    ScriptRun run = RunScriptText("WScript.Echo " + expression + "\n");
    if (run.status != 0)
        return "<" + run.err + ">";
    return run.out.substr(0, run.out.size() - 1);
}

// Runs the script in a child process whose address space may grow by only
// `headroom` bytes, so that a limit the interpreter checks after taking the
// memory fails the run instead of passing. The child ends with kMemoryTaken
// when an allocation is refused (its new-handler runs before any
// std::bad_alloc could be turned into the script's "Out of memory"), or when
// its resident memory grew by more than three quarters of the headroom (a
// text's own allocation fails without a new-handler).
inline constexpr int kMemoryTaken = 99;

// A sanitizer's allocator keeps freed memory in quarantine and maps shadow
// memory, so resident size says nothing about what the script held there;
// only the address-space limit and the new-handler judge then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentSizeTellsWhatWasTaken = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kResidentSizeTellsWhatWasTaken = false;
#else
inline constexpr bool kResidentSizeTellsWhatWasTaken = true;
#endif
#else
inline constexpr bool kResidentSizeTellsWhatWasTaken = true;
#endif

// A "Name:  N kB" line of /proc/self/status, in bytes.
inline size_t ProcessStatusBytes(const char* name)
{
    size_t kilobytes = 0;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[256];
        size_t length = strlen(name);
        while (fgets(line, sizeof line, status))
            if (strncmp(line, name, length) == 0 && line[length] == ':')
                kilobytes = strtoull(line + length + 1, nullptr, 10);
        fclose(status);
    }
    return kilobytes * 1024;
}

inline ScriptRun RunScriptUnderMemoryLimit(const std::string& utf8Source, size_t headroom = size_t{256} << 20,
                                           const script::ScriptLimits& limits = {})
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {-1, "", "pipe failed"};
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            if (fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            fclose(statm);
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + headroom;
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(kMemoryTaken + 1);
        std::set_new_handler([] { _exit(kMemoryTaken); });
        if (FILE* clear = fopen("/proc/self/clear_refs", "w")) { // the peak from here on
            fputs("5", clear);
            fclose(clear);
        }
        size_t residentBefore = ProcessStatusBytes("VmRSS");
        std::ostringstream out, err;
        script::Interpreter interpreter(out, err, {"test.vbs", "/tmp/test.vbs", {}}, limits);
        int status = 1;
        try {
            status = interpreter.Run(script::Parse(Utf8ToWide(utf8Source)));
        } catch (const std::exception& e) {
            err << e.what();
        }
        ScriptRun run{status, out.str(), err.str()};
        if (kResidentSizeTellsWhatWasTaken && ProcessStatusBytes("VmHWM") > residentBefore + headroom / 4 * 3)
            _exit(kMemoryTaken);
        std::string report = run.out + "\n--\n" + run.err;
        ssize_t written = write(pipeEnds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? run.status : kMemoryTaken + 2);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int wait = 0;
    waitpid(child, &wait, 0);
    int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    size_t split = report.find("\n--\n");
    if (split == std::string::npos)
        return {status, "", report};
    return {status, report.substr(0, split), report.substr(split + 4)};
}
