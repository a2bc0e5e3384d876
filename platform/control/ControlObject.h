// The embeddable-control side of the platform, written once for every control.
//
//   class CTestControl : public ControlObject<CTestControl, _DTestControl> {
//   public:
//       static const CoClassDescription& CoClass();   // its default source is the event interface
//       static constexpr DWORD kPropertyVersion = 0x00010000;
//       static constexpr LONG kWidthPixels = 35, kHeightPixels = 35;
//       static constexpr DWORD kMiscStatus = OLEMISC_INVISIBLEATRUNTIME;
//       void DoPropExchange(PropertyExchange& px);      // the persisted properties
//       // optional: OnResetState, OnMessage, OnTearDown, OnAmbientChanged, PropertyPages
//   };
//
// ControlObject adds to DispatchObject:
//   - thread affinity: the control belongs to the thread that created it;
//     Invoke and the control interfaces answer RPC_E_WRONG_THREAD on any
//     other thread and touch nothing;
//   - events: IConnectionPointContainer with one EventSource for the event
//     interface, IProvideClassInfo2 naming it; FireEvent;
//   - the site: IOleObject/IOleControl, the ambient UserMode (no site: run
//     mode), the host's dialog service for the about box;
//   - persistence: IPersistPropertyBag over DoPropExchange, refusing a bag
//     with a value of the wrong type before anything changes; the standard
//     properties _Version, _ExtentX, _ExtentY and _StockProps come first;
//   - property pages: ISpecifyPropertyPages from PropertyPages();
//   - its message window (EnsureWindow), whose messages go to OnMessage with
//     the control held for the call;
//   - teardown: the last Release drops the sinks, destroys the window
//     (OnMessage sees WM_DESTROY; no window is made from then on), calls
//     OnTearDown (stop the control's threads there) and drops the site, all
//     before Release returns.
// A Derived that defines FinalConstruct must call ControlObject's.
#pragma once

#include "platform/com/Activation.h"
#include "platform/com/ComObject.h"
#include "platform/com/ControlInterfaces.h"
#include "platform/com/ErrorInfo.h"
#include "platform/control/Ambient.h"
#include "platform/control/ConnectionPoints.h"
#include "platform/control/MessageQueue.h"
#include "platform/control/PropertyExchange.h"
#include "platform/values/CodePage.h"

#include <atomic>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

// A thread of a control's own that keeps its module loaded while it runs.
class ModuleThread {
public:
    ModuleThread() = default;
    template <typename Function>
    explicit ModuleThread(Function&& function)
    {
        ThisModule().Lock();
        thread_ = std::thread(std::forward<Function>(function));
    }
    ModuleThread(ModuleThread&& other) noexcept : thread_(std::move(other.thread_)) {}
    ModuleThread& operator=(ModuleThread&& other) noexcept
    {
        Join();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~ModuleThread() { Join(); }
    bool Running() const { return thread_.joinable(); }
    void Join()
    {
        if (!thread_.joinable())
            return;
        thread_.join();
        ThisModule().Unlock();
    }

private:
    std::thread thread_;
};

template <typename Derived, typename Interface>
class ControlObject
    : public DispatchObject<Derived, Interface, IConnectionPointContainer, IProvideClassInfo2, IOleObject, IOleControl,
                            IPersistPropertyBag, ISpecifyPropertyPages> {
    using Base = DispatchObject<Derived, Interface, IConnectionPointContainer, IProvideClassInfo2, IOleObject,
                                IOleControl, IPersistPropertyBag, ISpecifyPropertyPages>;

public:
    using Base::AddRef;
    using Base::QueryInterface;
    using Base::Release;

    // -- defaults a control may replace
    void OnResetState() {}
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    void OnTearDown() {}
    void OnAmbientChanged(DISPID) {}
    static std::span<const CLSID> PropertyPages() { return {}; }

    HRESULT FinalConstruct()
    {
        ResetState();
        return S_OK;
    }

    // Called by DispatchObject when the last reference goes. The sinks go
    // first: nothing the teardown does (closing a port ends an upload, say)
    // may hand a sink an object that is being destroyed.
    void FinalRelease()
    {
        tearDownThread_.store(GetCurrentThreadId());
        events_.UnadviseAll();
        if (HWND window = std::exchange(window_, nullptr))
            DestroyWindow(window);
        Self().OnTearDown();
        site_.Reset();
    }

    bool QueryMore(REFIID riid, void** object)
    {
        if (riid == IProvideClassInfo::iid)
            *object = static_cast<IProvideClassInfo*>(static_cast<IProvideClassInfo2*>(this));
        else if (riid == IPersist::iid)
            *object = static_cast<IPersist*>(static_cast<IPersistPropertyBag*>(this));
        else
            return false;
        return true;
    }

    // -- IDispatch: calls belong to the control's thread; the control is
    // held for the call, so a sink that drops it inside an event is safe.
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override
    {
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        ComPtr<IConnectionPointContainer> hold(this);
        return Base::Invoke(id, riid, lcid, flags, params, result, exception, argumentError);
    }

    // -- IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        IConnectionPoint* one = &events_;
        return CreateConnectionPointEnumerator(&one, 1, points);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        if (riid != events_.EventIid())
            return CONNECT_E_NOCONNECTION;
        events_.AddRef();
        *point = &events_;
        return S_OK;
    }

    // -- IProvideClassInfo2
    HRESULT GetClassInfo(ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        return this->GetTypeInfo(0, LOCALE_USER_DEFAULT, info);
    }
    HRESULT GetGUID(DWORD kind, GUID* guid) override
    {
        if (!guid)
            return E_POINTER;
        *guid = GUID_NULL;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
            return E_INVALIDARG;
        *guid = events_.EventIid();
        return S_OK;
    }

    // -- IOleObject: the site and what a container asks of an invisible control
    HRESULT SetClientSite(IOleClientSite* site) override
    {
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        site_ = ComPtr<IOleClientSite>(site);
        Self().OnAmbientChanged(DISPID_UNKNOWN);
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** site) override { return site_.CopyTo(site); }
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT Close(DWORD) override { return OnOwnerThread() ? S_OK : RPC_E_WRONG_THREAD; }
    HRESULT SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT DoVerb(LONG, MSG*, IOleClientSite*, LONG, void*, const RECT*) override
    {
        return OnOwnerThread() ? S_OK : RPC_E_WRONG_THREAD;
    }
    HRESULT EnumVerbs(IEnumOLEVERB**) override { return OLEOBJ_E_NOVERBS; }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
    HRESULT GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT SetExtent(DWORD, SIZEL* size) override
    {
        if (!size)
            return E_POINTER;
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        extent_ = *size;
        return S_OK;
    }
    HRESULT GetExtent(DWORD, SIZEL* size) override
    {
        if (!size)
            return E_POINTER;
        *size = extent_;
        return S_OK;
    }
    HRESULT Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD, DWORD* status) override
    {
        if (!status)
            return E_POINTER;
        *status = Derived::kMiscStatus;
        return S_OK;
    }
    HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // -- IOleControl
    HRESULT GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    HRESULT OnMnemonic(MSG*) override { return E_NOTIMPL; }
    HRESULT OnAmbientPropertyChange(DISPID id) override
    {
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        Self().OnAmbientChanged(id);
        return S_OK;
    }
    HRESULT FreezeEvents(BOOL freeze) override
    {
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        events_.Freeze(freeze != FALSE);
        return S_OK;
    }

    // -- IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = Derived::CoClass().clsid;
        return S_OK;
    }
    HRESULT InitNew() override
    {
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        ResetState();
        return S_OK;
    }
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override
    {
        if (!bag)
            return E_POINTER;
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        // Everything is read and checked first, so a refused bag changes nothing.
        PropertyExchange check(PropertyExchange::Mode::Check, bag, log);
        ExchangeAll(check);
        if (FAILED(check.Result()))
            return Refuse(IPersistPropertyBag::iid, check.Message(), check.Result());
        PropertyExchange load(PropertyExchange::Mode::Load, bag, log);
        ExchangeAll(load);
        if (FAILED(load.Result()))
            return Refuse(IPersistPropertyBag::iid, load.Message(), load.Result());
        modified_ = false;
        return S_OK;
    }
    HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL) override
    {
        if (!bag)
            return E_POINTER;
        if (!OnOwnerThread())
            return RPC_E_WRONG_THREAD;
        PropertyExchange save(PropertyExchange::Mode::Save, bag);
        ExchangeAll(save);
        if (FAILED(save.Result()))
            return Refuse(IPersistPropertyBag::iid, save.Message(), save.Result());
        if (clearDirty)
            modified_ = false;
        return S_OK;
    }

    // -- ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) override
    {
        if (!pages)
            return E_POINTER;
        std::span<const CLSID> list = Derived::PropertyPages();
        pages->cElems = 0;
        pages->pElems = nullptr;
        if (list.empty())
            return S_OK;
        auto* copy = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(static_cast<void*>(copy), list.data(), list.size() * sizeof(GUID));
        pages->cElems = static_cast<ULONG>(list.size());
        pages->pElems = copy;
        return S_OK;
    }

    // -- for the control itself
    bool OnOwnerThread() const { return GetCurrentThreadId() == ownerThread_; }
    DWORD OwnerThread() const { return ownerThread_; }
    bool UserMode() const { return AmbientUserMode(site_.Get()); }
    IOleClientSite* Site() const { return site_.Get(); }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    // The version of the last loaded property set (the control's own before).
    DWORD LoadedVersion() const { return loadedVersion_; }
    EventSource& Events() { return events_; }

    void FireEvent(DISPID id, VARIANT* arguments = nullptr, UINT count = 0) { events_.Fire(id, arguments, count); }
    HRESULT ShowAboutBox(LPCOLESTR caption, LPCOLESTR text) { return ShowHostMessage(site_.Get(), caption, text); }

    // The control's message window, made on first use; none is made once
    // the control tears down (a window would outlive it).
    HWND EnsureWindow(const char* title = "")
    {
        if (!window_ && !TearingDown())
            window_ = CreateMessageWindow(&ControlObject::WindowProcedure, this, title);
        return window_;
    }
    // The window as it is, never made here (null: none).
    HWND Window() const { return window_; }
    bool TearingDown() const { return tearDownThread_.load() != 0; }
    void DestroyControlWindow()
    {
        if (HWND window = std::exchange(window_, nullptr))
            DestroyWindow(window);
    }

protected:
    ControlObject()
        : events_(static_cast<IConnectionPointContainer*>(this), static_cast<IConnectionPointContainer*>(this),
                  EventIid(), GetCurrentThreadId())
    {
    }

    // Installs error information with the class's identifiers and returns `code`.
    HRESULT Refuse(REFIID iid, const std::u16string& message, HRESULT code) const
    {
        const char* progId = Derived::CoClass().progId;
        std::u16string source = Utf8ToWide(progId ? progId : "");
        return ReportErrorInfo(iid, source.c_str(), message.c_str(), code);
    }

private:
    Derived& Self() { return *static_cast<Derived*>(this); }

    static const IID& EventIid()
    {
        const InterfaceDescription* source = Derived::CoClass().defaultSource;
        return source ? source->iid : GUID_NULL;
    }

    static SIZEL InitialExtent()
    {
        // Pixels at 96 per inch, kept in hundredths of a millimetre.
        return SIZEL{Derived::kWidthPixels * 2540 / 96, Derived::kHeightPixels * 2540 / 96};
    }

    void ExchangeAll(PropertyExchange& px)
    {
        DWORD version = Derived::kPropertyVersion;
        SIZEL initial = InitialExtent();
        LONG stockProperties = 0;
        px.Value(u"_Version", version, static_cast<DWORD>(Derived::kPropertyVersion));
        px.Value(u"_ExtentX", extent_.cx, initial.cx);
        px.Value(u"_ExtentY", extent_.cy, initial.cy);
        px.Value(u"_StockProps", stockProperties, LONG(0));
        if (px.GetMode() == PropertyExchange::Mode::Load)
            loadedVersion_ = version;
        Self().DoPropExchange(px);
    }

    void ResetState()
    {
        PropertyExchange reset(PropertyExchange::Mode::Reset, nullptr);
        ExchangeAll(reset);
        loadedVersion_ = Derived::kPropertyVersion;
        Self().OnResetState();
        modified_ = false;
    }

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        LRESULT result = Self().OnMessage(window, message, wParam, lParam);
        if (message == WM_NCDESTROY && window_ == window)
            window_ = nullptr;
        return result;
    }

    // Messages reach the control held (also when OnMessage throws); while
    // it tears down, only the tearing-down thread's own WM_DESTROY gets through.
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<ControlObject*>(GetWindowContext(window));
        if (!self)
            return DefWindowProcA(window, message, wParam, lParam);
        if (typename Base::Pin pin(*self); pin)
            return self->HandleMessage(window, message, wParam, lParam);
        if (self->tearDownThread_.load() == GetCurrentThreadId())
            return self->HandleMessage(window, message, wParam, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    const DWORD ownerThread_ = GetCurrentThreadId();
    std::atomic<DWORD> tearDownThread_{0};
    EventSource events_;
    ComPtr<IOleClientSite> site_;
    HWND window_ = nullptr;
    SIZEL extent_ = InitialExtent();
    DWORD loadedVersion_ = Derived::kPropertyVersion;
    bool modified_ = false;
};
