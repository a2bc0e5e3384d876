/*
 * Reads ambient properties through the client site's IDispatch with a no-argument property get,
 * and reaches the host's dialog service through IServiceProvider; a failure anywhere along either
 * path becomes a quiet default rather than an error.
 */
#include "platform/control/Ambient.h"

#include "platform/com/ComPtr.h"
#include "platform/values/Variant.h"

bool ReadAmbientProperty(IOleClientSite* site, DISPID id, VARIANT* value)
{
    if (!site || !value)
        return false;
    ComPtr<IDispatch> ambient;
    if (FAILED(site->QueryInterface(IDispatch::iid, ambient.OutVoid())) || !ambient)
        return false;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Clears whatever the caller's variant held, so Invoke writes into an empty value.
    VariantClear(value);
    return SUCCEEDED(ambient->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr,
                                     nullptr));
}

bool AmbientUserMode(IOleClientSite* site)
{
    Variant value;
    if (!ReadAmbientProperty(site, DISPID_AMBIENT_USERMODE, &value))
        return true;
    Variant flag;
    // Coerces the value to VT_BOOL, so a host that reports UserMode as a number still works; a
    // failed read or coercion counts as run mode.
    if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL)))
        return true;
    return flag.boolVal != VARIANT_FALSE;
}

HRESULT ShowHostMessage(IOleClientSite* site, LPCOLESTR caption, LPCOLESTR text)
{
    if (!site)
        return S_FALSE;
    ComPtr<IServiceProvider> services;
    if (FAILED(site->QueryInterface(IServiceProvider::iid, services.OutVoid())) || !services)
        return S_FALSE;
    ComPtr<IDialogService> dialogs;
    if (FAILED(services->QueryService(SID_DialogService, IDialogService::iid, dialogs.OutVoid())) || !dialogs)
        return S_FALSE;
    return dialogs->ShowMessage(caption ? caption : u"", text ? text : u"");
}
