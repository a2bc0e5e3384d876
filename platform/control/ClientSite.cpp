/*
 * Implements the container's client site with its own atomic reference count. It answers the three
 * ambient properties from fields fixed at creation, of which only UserMode can change, and it
 * passes SID_DialogService requests to the dialog service it was given. A control finds an ambient
 * value by name through GetIDsOfNames and reads it through Invoke. CreateDialogService wraps a
 * plain function as such a service.
 */
#include "platform/control/ClientSite.h"
#include "platform/control/NameCompare.h"

#include "platform/com/CountedObject.h"
#include "platform/values/Variant.h"

#include <new>

namespace {

struct AmbientName {
    std::u16string_view name;
    DISPID id;
};
// Only the first name of a GetIDsOfNames call is looked up in this table; the other names are
// parameter names, and no ambient property takes any.
constexpr AmbientName kAmbientNames[] = {
    {u"UserMode", DISPID_AMBIENT_USERMODE},
    {u"DisplayName", DISPID_AMBIENT_DISPLAYNAME},
    {u"LocaleID", DISPID_AMBIENT_LOCALEID},
};

class FunctionDialogService final : public CountedObject<IDialogService> {
public:
    explicit FunctionDialogService(std::function<void(std::u16string_view, std::u16string_view)> show)
        : show_(std::move(show))
    {
    }
    HRESULT ShowMessage(LPCOLESTR caption, LPCOLESTR text) override
    {
        // Catches whatever the callback throws, so no exception leaves the interface method; the
        // caller sees E_FAIL instead.
        try {
            show_(caption ? caption : u"", text ? text : u"");
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    std::function<void(std::u16string_view, std::u16string_view)> show_;
};

} // namespace

ClientSite::ClientSite(bool userMode, std::u16string displayName, IDialogService* dialogs)
    : userMode_(userMode), displayName_(std::move(displayName)), dialogs_(dialogs)
{
}

ComPtr<ClientSite> ClientSite::Create(bool userMode, std::u16string displayName, IDialogService* dialogs)
{
    // references_ starts at 1, so Attach adopts the new object without another AddRef; a failed
    // allocation gives an empty pointer.
    return ComPtr<ClientSite>::Attach(new (std::nothrow) ClientSite(userMode, std::move(displayName), dialogs));
}

void ClientSite::SetUserMode(bool userMode, IUnknown* control)
{
    // The value is stored before the notice, so a control that rereads UserMode from
    // OnAmbientPropertyChange sees the new value.
    userMode_.store(userMode);
    ComPtr<IOleControl> notify;
    if (control && SUCCEEDED(control->QueryInterface(IOleControl::iid, notify.OutVoid())) && notify)
        notify->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
}

HRESULT ClientSite::Place(IUnknown* control)
{
    if (!control)
        return E_POINTER;
    ComPtr<IOleObject> object;
    HRESULT hr = control->QueryInterface(IOleObject::iid, object.OutVoid());
    if (FAILED(hr))
        return hr;
    return object->SetClientSite(this);
}

HRESULT ClientSite::Remove(IUnknown* control)
{
    if (!control)
        return E_POINTER;
    ComPtr<IOleObject> object;
    HRESULT hr = control->QueryInterface(IOleObject::iid, object.OutVoid());
    if (FAILED(hr))
        return hr;
    return object->SetClientSite(nullptr);
}

HRESULT ClientSite::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // A query for IUnknown gets the IOleClientSite base, so every IUnknown query on this object
    // returns the same pointer.
    if (riid == IUnknown::iid || riid == IOleClientSite::iid)
        *object = static_cast<IOleClientSite*>(this);
    else if (riid == IDispatch::iid)
        *object = static_cast<IDispatch*>(this);
    else if (riid == IServiceProvider::iid)
        *object = static_cast<IServiceProvider*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ClientSite::AddRef() { return ++references_; }

ULONG ClientSite::Release()
{
    ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ClientSite::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ClientSite::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids || count == 0)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // For example, names {"UserMode", "x"} give ids {DISPID_AMBIENT_USERMODE, DISPID_UNKNOWN}
        // and DISP_E_UNKNOWNNAME, and the known id is still filled in.
        if (i == 0 && names[0])
            for (const AmbientName& a : kAmbientNames)
                if (SameNameNoCase(a.name, names[0]))
                    ids[0] = a.id;
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT ClientSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                           UINT*)
{
    // Any call with the property-get bit passes, including one that also sets DISPATCH_METHOD;
    // puts and plain method calls are refused.
    if (!(flags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs != 0)
        return DISP_E_BADPARAMCOUNT;
    Variant value;
    switch (id) {
    case DISPID_AMBIENT_USERMODE:
        value = Variant::FromBool(UserMode());
        break;
    case DISPID_AMBIENT_DISPLAYNAME:
        value = Variant::FromString(displayName_);
        break;
    case DISPID_AMBIENT_LOCALEID:
        value = Variant::FromLong(static_cast<LONG>(LOCALE_EN_US));
        break;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    // A caller that passes no result still gets S_OK.
    if (result)
        *result = value.Detach();
    return S_OK;
}

HRESULT ClientSite::QueryService(REFGUID service, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Any other service, or a site made without a dialog service, gets E_NOINTERFACE.
    if (service != SID_DialogService || !dialogs_)
        return E_NOINTERFACE;
    return dialogs_->QueryInterface(riid, object);
}

ComPtr<IDialogService> CreateDialogService(std::function<void(std::u16string_view, std::u16string_view)> show)
{
    return ComPtr<IDialogService>::Attach(new (std::nothrow) FunctionDialogService(std::move(show)));
}
