// Runs script text through the interpreter in this process.
#pragma once

#include "host/script/Script.h"
#include "platform/values/CodePage.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
// memory fails the run instead of passing: an allocation the limit refuses
// ends the child with kMemoryTaken (its new-handler runs before any
// std::bad_alloc could be turned into the script's "Out of memory").
inline constexpr int kMemoryTaken = 99;

inline ScriptRun RunScriptUnderMemoryLimit(const std::string& utf8Source, size_t headroom = size_t{256} << 20)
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
        ScriptRun run = RunScriptText(utf8Source);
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
