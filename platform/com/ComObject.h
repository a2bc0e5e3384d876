// The reference-counting core every automation class is built on.
//
//   class CTsScannerData : public DispatchObject<CTsScannerData, ITsScannerData> {
//   public:
//       static const CoClassDescription& CoClass();
//       HRESULT get_Value(...) override;  // the interface's own members
//   };
//
// DispatchObject supplies IUnknown (atomic count, aggregation), IDispatch
// through the interface's type information, ISupportErrorInfo for the own
// interface, the aggregated free-threaded marshaler, the object's recursive
// lock and the module's object count. Further interfaces are listed after
// the first and answered by QueryInterface as well.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Interfaces.h"
#include "platform/com/Module.h"
#include "platform/typeinfo/TypeInfo.h"
#include "platform/typeinfo/TypeInfoCache.h"

#include <atomic>
#include <mutex>
#include <new>

// Creates the stand-in of the platform's free-threaded marshaler, aggregated
// by `outer`: it answers IMarshal and delegates everything else to `outer`.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);

// CachedTypeInfo(library, iid): shared, cached type information for one
// interface of a module's library (a cache per module, see TypeInfoCache.h).

template <typename Derived, typename Interface, typename... Extra>
class DispatchObject : public Interface, public ISupportErrorInfo, public Extra... {
public:
    using PrimaryInterface = Interface;

    // The class factory's creation function.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer && riid != IUnknown::iid)
            return CLASS_E_NOAGGREGATION;
        Derived* created = nullptr;
        try {
            created = new (std::nothrow) Derived();
        } catch (...) {
            // The class's constructor failed after ours had counted the object.
            ThisModule().ObjectDestroyed();
            return E_FAIL;
        }
        if (!created)
            return E_OUTOFMEMORY;
        DispatchObject& self = *created;
        self.controlling_ = outer ? outer : &self.inner_;
        self.inner_.AddRef();
        HRESULT hr = created->FinalConstruct();
        if (SUCCEEDED(hr))
            hr = self.inner_.QueryInterface(riid, object);
        self.inner_.Release();
        return hr;
    }

    // IUnknown of every interface goes to the controlling unknown.
    HRESULT QueryInterface(REFIID riid, void** object) override { return controlling_->QueryInterface(riid, object); }
    ULONG AddRef() override { return controlling_->AddRef(); }
    ULONG Release() override { return controlling_->Release(); }

    // IDispatch, driven by the interface's type information.
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        ITypeInfo* ti = TypeInfo();
        if (!ti)
            return TYPE_E_ELEMENTNOTFOUND;
        ti->AddRef();
        *info = ti;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        ITypeInfo* ti = TypeInfo();
        return ti ? ti->GetIDsOfNames(names, count, ids) : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argumentError) override
    {
        ITypeInfo* ti = TypeInfo();
        if (!ti)
            return TYPE_E_ELEMENTNOTFOUND;
        return ti->Invoke(static_cast<Interface*>(this), id, flags, params, result, exception, argumentError);
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return riid == Interface::iid ? S_OK : S_FALSE;
    }

    // The object's own recursive lock, held by every member for its whole call.
    std::recursive_mutex& ObjectLock() const { return lock_; }

    // The implementation object behind an interface pointer of this class,
    // or null when the pointer belongs to some other implementation.
    static Derived* FromInterface(Interface* pointer)
    {
        if (!pointer)
            return nullptr;
        void* ours = nullptr;
        if (FAILED(pointer->QueryInterface(ImplementationTag(), &ours)) || !ours)
            return nullptr;
        auto* found = static_cast<Interface*>(ours);
        found->Release();
        return static_cast<Derived*>(static_cast<DispatchObject*>(found));
    }

protected:
    // The object counts for its module from here until its last Release has
    // finished tearing it down (see InnerUnknown::Release).
    DispatchObject() { ThisModule().ObjectCreated(); }
    // Virtual so the last Release deletes the whole object; being declared
    // after the interfaces' members it does not disturb their vtable slots.
    virtual ~DispatchObject()
    {
        if (IUnknown* marshaler = marshaler_.load(std::memory_order_acquire))
            marshaler->Release();
    }

    // Called once after construction; a failure destroys the new object.
    HRESULT FinalConstruct() { return S_OK; }
    // Called when the last reference goes, before the object is deleted,
    // while every member is still whole (a control tears down here).
    void FinalRelease() {}
    // Further interfaces a derived class answers (bases of its extra
    // interfaces); the reference is counted by the caller of this hook.
    bool QueryMore(REFIID, void**) { return false; }

    // Holds the object from its own code (a window procedure, an event that
    // may release it) for the life of the Pin, however that scope is left.
    // An object already on its way out is not held: the Pin is then empty.
    class Pin {
    public:
        explicit Pin(DispatchObject& object) : object_(object.TryPin() ? &object : nullptr) {}
        ~Pin()
        {
            if (object_)
                object_->inner_.Release();
        }
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
        explicit operator bool() const { return object_ != nullptr; }

    private:
        DispatchObject* object_;
    };

    // The interfaces this object answers, for the inner unknown.
    HRESULT InternalQueryInterface(REFIID riid, void** object)
    {
        if (riid == IUnknown::iid)
            *object = &inner_;
        else if (riid == IDispatch::iid || riid == Interface::iid)
            *object = static_cast<Interface*>(this);
        else if (riid == ISupportErrorInfo::iid)
            *object = static_cast<ISupportErrorInfo*>(this);
        else if (riid == ImplementationTag())
            *object = static_cast<Interface*>(this);
        else if (riid == IMarshal::iid)
            return QueryMarshaler(riid, object);
        else if (!QueryExtra<Extra...>(riid, object) && !static_cast<Derived*>(this)->QueryMore(riid, object))
            return E_NOINTERFACE;
        // Aggregation rule: only the inner unknown counts on this object;
        // every other interface counts on the controlling (outer) one.
        if (riid == IUnknown::iid)
            inner_.AddRef();
        else
            controlling_->AddRef();
        return S_OK;
    }

private:
    // A reference of the object's own, unless it is already on its way out.
    bool TryPin()
    {
        ULONG count = references_.load();
        while (count != 0 && count < kDestroying)
            if (references_.compare_exchange_weak(count, count + 1))
                return true;
        return false;
    }

    // A private identifier that only this class answers: the coclass id
    // doubles as the "is this our implementation" probe.
    static const IID& ImplementationTag() { return Derived::CoClass().clsid; }

    template <typename... Rest>
    bool QueryExtra(REFIID riid, void** object)
    {
        (void)riid;
        (void)object;
        return ((riid == Rest::iid ? (*object = static_cast<Rest*>(this), true) : false) || ...);
    }

    // The aggregated marshaler is made on the first request for IMarshal:
    // most objects (every node of an XML document, say) are never asked for
    // it. Two threads asking at once may both make one; the loser gives its
    // own back.
    HRESULT QueryMarshaler(REFIID riid, void** object)
    {
        IUnknown* marshaler = marshaler_.load(std::memory_order_acquire);
        if (!marshaler) {
            IUnknown* created = nullptr;
            HRESULT hr = CoCreateFreeThreadedMarshaler(controlling_, &created);
            if (FAILED(hr))
                return hr;
            if (marshaler_.compare_exchange_strong(marshaler, created, std::memory_order_acq_rel))
                marshaler = created;
            else
                created->Release();
        }
        return marshaler->QueryInterface(riid, object);
    }

    // Looked up once per class; the cache keeps it for the module's lifetime.
    static ITypeInfo* TypeInfo()
    {
        static std::atomic<ITypeInfo*> known{nullptr};
        ITypeInfo* info = known.load(std::memory_order_acquire);
        if (!info) {
            info = CachedTypeInfo(InterfaceLibrary<Interface>::Get(), Interface::iid);
            known.store(info, std::memory_order_release);
        }
        return info;
    }

    // The non-delegating unknown: the object's identity and its own count.
    struct InnerUnknown final : IUnknown {
        explicit InnerUnknown(DispatchObject* owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** object) override
        {
            if (!object)
                return E_POINTER;
            *object = nullptr;
            return owner_->InternalQueryInterface(riid, object);
        }
        ULONG AddRef() override { return ++owner_->references_; }
        ULONG Release() override
        {
            ULONG left = --owner_->references_;
            if (left == 0) {
                // Held steady while it goes: code that takes and drops a
                // reference during FinalRelease (an event handler, say) must
                // not bring the count back to 0 and destroy the object twice.
                owner_->references_.store(kDestroying);
                static_cast<Derived*>(owner_)->FinalRelease();
                delete static_cast<Derived*>(owner_);
                // Only now, with destructors, members and memory gone, may
                // the module be found idle: this release is no longer
                // running the module's code but to return.
                ThisModule().ObjectDestroyed();
            }
            return left;
        }
        DispatchObject* owner_;
    };

    // The count of an object in its final release: far above any real
    // count, so that references taken and dropped meanwhile never reach 0.
    static constexpr ULONG kDestroying = 0x40000000;

    InnerUnknown inner_{this};
    IUnknown* controlling_ = &inner_;
    std::atomic<ULONG> references_{0};
    std::atomic<IUnknown*> marshaler_{nullptr}; // owned: one reference, released with the object
    mutable std::recursive_mutex lock_;
};
