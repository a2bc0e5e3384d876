/*
 * Writes and removes the registry entries of a type library, and loads a registered library back
 * from its module. AddEntries and RemoveEntries only record edits on a Registry::Edit.
 * RegisterTypeLibDescription and UnRegisterTypeLibDescription run them inside Registry::Update.
 * LoadRegTypeLib reads the same layout back: it picks a version key, then a module path by locale,
 * opens that module, asks its exported function for the description and builds the library from
 * it. The library it hands out is a LoadedTypeLib that holds the module handle. Each type
 * information taken from it is a LoadedTypeInfo that holds that library, so the module stays
 * loaded while any of them lives.
 */
#include "platform/typeinfo/TypeLibRegistration.h"

#include "platform/com/CountedObject.h"

#include "platform/com/ActivationLoader.h"
#include "platform/typeinfo/TypeInfo.h"

#include <atomic>
#include <charconv>
#include <new>

using activation_detail::ModuleHandle;

namespace typelib_registration {

namespace {

// Lowercase hexadecimal with no prefix or padding; for example, 10 gives "a". Sixteen bytes hold
// the digits of any value up to 64 bits.
std::string Hex(unsigned value)
{
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    return std::string(buffer, end);
}

std::string InterfaceKey(REFIID iid) { return "HKEY_CLASSES_ROOT\\Interface\\" + GuidToString(iid); }

// Directory part of a slash-separated path: "/opt/x.so" gives "/opt", "/x.so" gives "/", and
// "x.so", which has no slash, gives ".".
std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string LibraryKey(REFGUID libid) { return "HKEY_CLASSES_ROOT\\TypeLib\\" + GuidToString(libid); }

// VersionName(1, 10) gives "1.a". FindVersionKey's exact lookup depends on this spelling.
std::string VersionName(WORD major, WORD minor) { return Hex(major) + "." + Hex(minor); }

void AddEntries(Registry::Edit& edit, const TypeLibDescription& library, const std::string& modulePath)
{
    std::string version = VersionName(library.majorVersion, library.minorVersion);
    std::string key = LibraryKey(library.libid) + "\\" + version;
    edit.SetString(key, "", library.helpString ? library.helpString : "");
    // The path is stored under locale 0, which is the last locale FindModulePath tries, so a
    // lookup for any locale reaches it.
    edit.SetString(key + "\\0\\win32", "", modulePath);
    edit.SetString(key + "\\FLAGS", "", "0");
    edit.SetString(key + "\\HELPDIR", "", Folder(modulePath));
    std::string libid = GuidToString(library.libid);
    for (uint16_t i = 0; i < library.interfaceCount; ++i) {
        const InterfaceDescription* itf = library.interfaces[i];
        // Null slots in the interface table are skipped, here and in RemoveEntries.
        if (!itf)
            continue;
        std::string ikey = InterfaceKey(itf->iid);
        edit.SetString(ikey, "", itf->name ? itf->name : "");
        // The interface records which library describes it and at which version, so it can be
        // traced back to this registration.
        edit.SetString(ikey + "\\TypeLib", "", libid);
        edit.SetString(ikey + "\\TypeLib", "Version", version);
    }
}

void RemoveEntries(Registry::Edit& edit, const TypeLibDescription& library)
{
    std::string key = LibraryKey(library.libid);
    edit.DeleteTree(key + "\\" + VersionName(library.majorVersion, library.minorVersion));
    edit.DeleteKeyIfEmpty(key); // other versions of the library stay registered
    // Interface keys are deleted whole, whichever version of the library wrote them.
    for (uint16_t i = 0; i < library.interfaceCount; ++i)
        if (const InterfaceDescription* itf = library.interfaces[i])
            edit.DeleteTree(InterfaceKey(itf->iid));
}

} // namespace typelib_registration

namespace {

using typelib_registration::LibraryKey;
using typelib_registration::VersionName;

// The library that LoadRegTypeLib hands out: the tables live in a module
// loaded for it, so the library and every type information taken from it
// keep that module loaded until the last of them is released.
class LoadedTypeLib final : public CountedObject<ITypeLib> {
public:
    LoadedTypeLib(ModuleHandle module, ComPtr<ITypeLib> inner) : module_(std::move(module)), inner_(std::move(inner))
    {
    }

    UINT GetTypeInfoCount() override { return inner_->GetTypeInfoCount(); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override;
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override;
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override
    {
        return inner_->GetDocumentation(index, name, docString, helpContext, helpFile);
    }
    const TypeLibDescription* Description() override { return inner_->Description(); }

private:
    HRESULT Wrap(HRESULT hr, ComPtr<ITypeInfo> inner, ITypeInfo** info);

    ModuleHandle module_;     // released last:
    ComPtr<ITypeLib> inner_;  // members go in reverse order
};

class LoadedTypeInfo final : public CountedObject<ITypeInfo> {
public:
    LoadedTypeInfo(ComPtr<ITypeLib> owner, ComPtr<ITypeInfo> inner) : owner_(std::move(owner)), inner_(std::move(inner))
    {
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        return inner_->GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argumentError) override
    {
        return inner_->Invoke(instance, id, flags, params, result, exception, argumentError);
    }
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override
    {
        return inner_->GetDocumentation(id, name, docString, helpContext, helpFile);
    }
    HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override
    {
        ComPtr<ITypeLib> innerLibrary;
        // The inner information is asked only for the result and the index. The library given back
        // is the wrapper, so whoever receives it keeps the module loaded. When library is null,
        // the inner call also gets null.
        HRESULT hr = inner_->GetContainingTypeLib(library ? innerLibrary.Out() : nullptr, index);
        if (SUCCEEDED(hr) && library)
            owner_.CopyTo(library);
        return hr;
    }
    const InterfaceDescription* Description() override { return inner_->Description(); }

private:
    ComPtr<ITypeLib> owner_;
    ComPtr<ITypeInfo> inner_;
};

// A failure passes through unchanged, and a success with no object becomes E_UNEXPECTED. The new
// wrapper holds this library as its owner, which is what GetContainingTypeLib later hands back.
HRESULT LoadedTypeLib::Wrap(HRESULT hr, ComPtr<ITypeInfo> inner, ITypeInfo** info)
{
    if (FAILED(hr) || !inner)
        return FAILED(hr) ? hr : E_UNEXPECTED;
    auto* wrapped = new (std::nothrow) LoadedTypeInfo(ComPtr<ITypeLib>(this), std::move(inner));
    if (!wrapped)
        return E_OUTOFMEMORY;
    *info = wrapped;
    return S_OK;
}

HRESULT LoadedTypeLib::GetTypeInfo(UINT index, ITypeInfo** info)
{
    // The out pointer is cleared before the lookup, so every failure leaves it null.
    if (!info)
        return E_POINTER;
    *info = nullptr;
    ComPtr<ITypeInfo> inner;
    HRESULT hr = inner_->GetTypeInfo(index, inner.Out());
    return Wrap(hr, std::move(inner), info);
}

HRESULT LoadedTypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    ComPtr<ITypeInfo> inner;
    HRESULT hr = inner_->GetTypeInfoOfGuid(guid, inner.Out());
    return Wrap(hr, std::move(inner), info);
}

// "<major>.<minor>" parsed from a version key name.
bool ParseVersion(const std::string& name, unsigned& major, unsigned& minor)
{
    // The digits are hexadecimal in either case: "1.a" and "1.A" both give 1 and 10. "1.2.3" fails
    // because the minor part stops parsing at the second dot, and ".2" or "1." fail on the empty
    // side.
    size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return false;
    const char* end = name.data() + name.size();
    auto a = std::from_chars(name.data(), name.data() + dot, major, 16);
    auto b = std::from_chars(name.data() + dot + 1, end, minor, 16);
    return a.ec == std::errc() && a.ptr == name.data() + dot && b.ec == std::errc() && b.ptr == end;
}

// The registered version to use: the one asked for, or else the newest
// minor version of the same major version.
std::optional<std::string> FindVersionKey(REFGUID libid, WORD major, WORD minor)
{
    // Example: asking for 1.2 when 1.1, 1.5, 1.a and 2.0 are registered finds no key "1.2". The
    // scan skips 1.1 (its minor is lower) and 2.0 (another major), and keeps 1.a because 10 is
    // greater than 5.
    std::string base = LibraryKey(libid);
    std::string exact = VersionName(major, minor);
    // The exact name is tried first so an existing key needs no scan. A key spelled in uppercase
    // is found only by the scan.
    if (Registry::KeyExists(base + "\\" + exact))
        return base + "\\" + exact;
    std::optional<std::string> best;
    unsigned bestMinor = 0;
    for (const std::string& name : Registry::SubKeys(base)) {
        unsigned ma = 0, mi = 0;
        if (ParseVersion(name, ma, mi) && ma == major && mi >= minor && (!best || mi > bestMinor)) {
            best = base + "\\" + name;
            bestMinor = mi;
        }
    }
    return best;
}

std::optional<std::string> FindModulePath(const std::string& versionKey, LCID lcid)
{
    auto hex = [](unsigned v) {
        char buffer[16];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v, 16).ptr);
    };
    // Tries the full locale, then its low ten bits, then 0. For example, 0x409 looks under "409",
    // then "9", then "0". An empty path counts as absent.
    for (unsigned locale : {static_cast<unsigned>(lcid), static_cast<unsigned>(lcid & 0x3FF), 0u}) {
        if (auto path = Registry::GetString(versionKey + "\\" + hex(locale) + "\\win32"); path && !path->empty())
            return path;
    }
    return std::nullopt;
}

} // namespace

HRESULT RegisterTypeLibDescription(const TypeLibDescription* description, const char* modulePath)
{
    // A null description or a null or empty module path is rejected before any registry change.
    if (!description || !modulePath || !*modulePath)
        return E_INVALIDARG;
    std::string path(modulePath);
    return Registry::Update([&](Registry::Edit& edit) { typelib_registration::AddEntries(edit, *description, path); });
}

HRESULT UnRegisterTypeLibDescription(const TypeLibDescription* description)
{
    if (!description)
        return E_INVALIDARG;
    return Registry::Update([&](Registry::Edit& edit) { typelib_registration::RemoveEntries(edit, *description); });
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library)
{
    if (!library)
        return E_POINTER;
    *library = nullptr;
    auto versionKey = FindVersionKey(libid, major, minor);
    if (!versionKey)
        return TYPE_E_LIBNOTREGISTERED;
    auto registered = FindModulePath(*versionKey, lcid);
    if (!registered)
        return TYPE_E_LIBNOTREGISTERED;
    // Any failure after a version and a path are found, other than a mismatch, is reported as
    // TYPE_E_CANTLOADLIBRARY.
    auto realPath = activation_detail::ResolveRegisteredModulePath(*registered);
    if (!realPath)
        return TYPE_E_CANTLOADLIBRARY;
    ModuleHandle module = ModuleHandle::Open(*realPath);
    auto describe = reinterpret_cast<GetTypeLibDescriptionFunction>(module.Symbol(kTypeLibExport));
    if (!describe)
        return TYPE_E_CANTLOADLIBRARY;
    const TypeLibDescription* description = describe();
    // Only the libid and the major version are compared, so a module describing a newer minor
    // version is accepted, as FindVersionKey's fallback can select one.
    if (!description || description->libid != libid || description->majorVersion != major) {
        activation_detail::SetModuleLoadError(*realPath + ": holds another type library than the one registered");
        return TYPE_E_CANTLOADLIBRARY;
    }
    ComPtr<ITypeLib> inner;
    HRESULT hr = CreateTypeLibFromDescription(description, inner.Out());
    if (FAILED(hr))
        return hr;
    if (!inner)
        return E_UNEXPECTED;
    // The wrapper takes both the module handle and the inner library, so the module stays loaded
    // for as long as the library or any type information from it lives.
    auto* loaded = new (std::nothrow) LoadedTypeLib(std::move(module), std::move(inner));
    if (!loaded)
        return E_OUTOFMEMORY;
    *library = loaded;
    return S_OK;
}
