// The TsScannerLib module: its class table and entry points. Besides its own
// type library it registers TsFormDescriptionLib, the library of the
// description interface its form objects also answer.
#include "platform/com/Module.h"
#include "platform/typeinfo/TypeInfo.h"
#include "scanner/CTsScannerData.h"
#include "scanner/CTsScannerForm.h"
#include "scanner/CTsScannerForm25S.h"
#include "typelib/TsFormDescription.h"
#include "typelib/TsScannerLib.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

// The creatable classes with their factories; class lookup, unloading and registration all reach
// it through DescribeTsScannerLib.
const ClassEntry scannerClasses[] = {
    {&TsScannerData_CoClass, &CTsScannerData::CreateInstance},
    {&TsScannerForm25S_CoClass, &CTsScannerForm25S::CreateInstance},
    {&TsScannerForm_CoClass, &CTsScannerForm::CreateInstance},
};

const ModuleDescription& DescribeTsScannerLib()
{
    // A function-local static, built on the first call and shared by every entry point.
    static const ModuleDescription description{&TsScannerLib_TypeLib, scannerClasses, std::size(scannerClasses),
                                               &ThisModule()};
    return description;
}

// This module's file, found from one of its own tables.
std::string ThisModuleFile()
{
    // dladdr finds the loaded file that holds TsFormDescriptionLib_TypeLib, and realpath makes its
    // name absolute; any failure gives an empty string.
    Dl_info info{};
    char resolved[PATH_MAX];
    if (!dladdr(static_cast<const void*>(&TsFormDescriptionLib_TypeLib), &info) || !info.dli_fname ||
        !realpath(info.dli_fname, resolved))
        return {};
    return resolved;
}

} // namespace

TS_DEFINE_MODULE_STATE()

TS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    return ModuleGetClassObject(DescribeTsScannerLib(), clsid, riid, object);
}

TS_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(DescribeTsScannerLib()); }

TS_EXPORT HRESULT DllRegisterServer()
{
    // The module's own classes and library are registered first; if that fails, the description
    // library is not registered.
    HRESULT hr = ModuleRegisterServer(DescribeTsScannerLib());
    if (FAILED(hr))
        return hr;
    const std::string file = ThisModuleFile();
    // Registering the description library needs this module's path, so without one the call
    // reports SELFREG_E_TYPELIB.
    if (file.empty())
        return SELFREG_E_TYPELIB;
    return RegisterTypeLibDescription(&TsFormDescriptionLib_TypeLib, file.c_str());
}

TS_EXPORT HRESULT DllUnregisterServer()
{
    HRESULT hr = ModuleUnregisterServer(DescribeTsScannerLib());
    // Unregistered even when the module step failed; the module's error, when there is one, is
    // returned instead of this one.
    HRESULT description = UnRegisterTypeLibDescription(&TsFormDescriptionLib_TypeLib);
    return FAILED(hr) ? hr : description;
}

// Returns only TsScannerLib's description; TsFormDescriptionLib is not returned here.
TS_EXPORT const TypeLibDescription* TsGetTypeLibDescription() { return DescribeTsScannerLib().typeLib; }
