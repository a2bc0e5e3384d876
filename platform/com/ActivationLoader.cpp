/*
 * Turns module paths into resolved file paths and wraps dlopen handles, noting in a per-thread
 * string why the latest path check, load or symbol lookup failed. Registered paths pass through
 * ResolveRegisteredModulePath, then ModuleHandle::Open and Symbol; LastModuleLoadError reads the
 * note for the calling thread.
 */
#include "platform/com/ActivationLoader.h"

#include <climits>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>

namespace activation_detail {

namespace {
thread_local std::string lastLoadError;
}

std::optional<std::string> ResolveModulePath(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    char resolved[PATH_MAX];
    // realpath follows every link and fails for a missing file; stat then rejects directories and
    // other non-regular files.
    if (!realpath(path.c_str(), resolved))
        return std::nullopt;
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::string(resolved);
}

std::optional<std::string> ResolveRegisteredModulePath(const std::string& path)
{
    if (path.empty() || path[0] != '/') {
        lastLoadError = path + ": a registered module path must be absolute";
        return std::nullopt;
    }
    auto resolved = ResolveModulePath(path);
    if (!resolved)
        lastLoadError = path + ": no such module file";
    return resolved;
}

void SetModuleLoadError(std::string text) { lastLoadError = std::move(text); }

ModuleHandle ModuleHandle::Open(const std::string& realPath)
{
    ModuleHandle module;
    module.handle_ = dlopen(realPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle_) {
        // A successful load clears the note, so an earlier failure is not reported afterwards.
        lastLoadError.clear();
    } else {
        const char* why = dlerror();
        lastLoadError = why ? why : realPath + ": cannot be loaded";
    }
    return module;
}

ModuleHandle ModuleHandle::Holding(const void* address)
{
    ModuleHandle module;
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname && *info.dli_fname)
        module.handle_ = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    return module;
}

ModuleHandle::~ModuleHandle()
{
    if (handle_)
        dlclose(handle_);
}

void* ModuleHandle::Symbol(const char* name) const
{
    if (!handle_)
        return nullptr;
    // Clears any stale dlerror state before the lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        lastLoadError = std::string("the module does not export ") + name;
    return address;
}

} // namespace activation_detail

std::string LastModuleLoadError() { return activation_detail::lastLoadError; }
