// The container's side of a placed control: a client site that reports the
// ambient properties (UserMode, DisplayName, LocaleID) through its IDispatch
// and offers the host's dialog service through IServiceProvider.
//
//   ComPtr<ClientSite> site = ClientSite::Create(true, u"Reader", dialogs.Get());
//   site->Place(control.Get());      // IOleObject::SetClientSite
//   ...
//   site->SetUserMode(false, control.Get()); // tells the control too
//   ClientSite::Remove(control.Get());
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/ControlInterfaces.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class ClientSite final : public IOleClientSite, public IDispatch, public IServiceProvider {
public:
    static ComPtr<ClientSite> Create(bool userMode, std::u16string displayName, IDialogService* dialogs);

    bool UserMode() const { return userMode_.load(); }
    // Changes UserMode and, when `control` is given, tells it
    // (IOleControl::OnAmbientPropertyChange).
    void SetUserMode(bool userMode, IUnknown* control = nullptr);

    // IOleObject::SetClientSite(this) on the control.
    HRESULT Place(IUnknown* control);
    // IOleObject::SetClientSite(null) on the control.
    static HRESULT Remove(IUnknown* control);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SaveObject() override { return S_OK; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override;

    HRESULT QueryService(REFGUID service, REFIID riid, void** object) override;

private:
    ClientSite(bool userMode, std::u16string displayName, IDialogService* dialogs);
    ~ClientSite() = default;

    std::atomic<ULONG> references_{1};
    std::atomic<bool> userMode_;
    const std::u16string displayName_;
    ComPtr<IDialogService> dialogs_;
};

// A dialog service that hands each message to `show` (a terminal host
// prints it; a test records it).
ComPtr<IDialogService> CreateDialogService(std::function<void(std::u16string_view caption, std::u16string_view text)> show);
