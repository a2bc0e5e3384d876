// Type library and type information objects over the constant tables that
// the type-library generator writes.
//
// Both objects point into a module's tables, so they keep that module
// loaded while a client holds them: objects made by the module's own type
// information cache hold a lock on its ModuleState for every reference a
// client holds (the cache's own reference holds none); a library made by
// CreateTypeLibFromDescription holds a dlopen reference on the module the
// tables live in.
#include "platform/com/ActivationLoader.h"
#include "platform/values/CodePage.h"
#include "platform/typeinfo/DispatchInvoke.h"
#include "platform/typeinfo/TypeInfoCache.h"

#include <atomic>
#include <new>

namespace {

using activation_detail::ModuleHandle;

// Reference count shared by the two objects. References handed to clients
// (AddRef/Release) lock `pin`; the objects' references to each other and
// the cache's owner reference (InternalAddRef/InternalRelease) do not.
template <typename Interface, typename Derived>
class PinnedObject : public Interface {
public:
    // The pin may be null, as for a library made by CreateTypeLibFromDescription; AddRef and
    // Release then count references and lock nothing.
    explicit PinnedObject(ModuleState* pin) : pin_(pin) {}

    // Each client reference adds one module lock before the count rises, so a module lock is held
    // for as long as that reference is.
    ULONG AddRef() override
    {
        if (pin_)
            pin_->Lock();
        return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG Release() override
    {
        // Copied before Drop because Drop may delete this, after which pin_ can no longer be read.
        ModuleState* pin = pin_;
        ULONG left = Drop();
        // Unlocked last, so the module stays while the object is torn down.
        if (pin)
            pin->Unlock();
        return left;
    }
    // Internal references share the one count with client references, so they keep the object
    // alive, but they take no module lock.
    void InternalAddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void InternalRelease() { Drop(); }
    ModuleState* Pin() const { return pin_; }

protected:
    ~PinnedObject() = default;

private:
    // Deletes through Derived because the base destructor is protected and not virtual. acq_rel
    // makes the other threads' writes visible before the delete. Example: with a count of 1, the
    // last Drop leaves 0 and frees the object.
    ULONG Drop()
    {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

    // Starts at 0, so whoever creates the object must add its first reference, either with AddRef
    // or with InternalAddRef.
    std::atomic<ULONG> refs_{0};
    ModuleState* const pin_;
};

// Owns one internal reference.
template <typename T>
class InternalRef {
public:
    // Takes an internal reference for its own lifetime, so the target stays alive without locking
    // any module.
    explicit InternalRef(T* p) : p_(p) { p_->InternalAddRef(); }
    InternalRef(const InternalRef&) = delete;
    InternalRef& operator=(const InternalRef&) = delete;
    ~InternalRef() { p_->InternalRelease(); }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_;
};

// A null target means the caller does not want the text, and null text yields a null BSTR; both
// return S_OK. Otherwise the UTF-8 is converted to UTF-16 and copied.
HRESULT SetText(BSTR* target, const char* utf8)
{
    if (!target)
        return S_OK;
    *target = nullptr;
    if (!utf8)
        return S_OK;
    std::u16string wide = Utf8ToWide(utf8);
    *target = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *target ? S_OK : E_OUTOFMEMORY;
}

class TypeLibObject;

class TypeInfoObject final : public PinnedObject<ITypeInfo, TypeInfoObject> {
public:
    TypeInfoObject(TypeLibObject* library, UINT index);

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Only IUnknown and ITypeInfo are answered. The AddRef hands out a client reference and so
        // locks the pin.
        if (riid == IUnknown::iid || riid == ITypeInfo::iid) {
            AddRef();
            *object = static_cast<ITypeInfo*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        return GetIDsOfDescribedNames(*interface_, names, count, ids);
    }

    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override
    {
        // calls_ is null when preparation ran short of memory; InvokeDescribedMember then looks up
        // the member and lays out the call on every Invoke.
        return InvokeDescribedMember(instance, *interface_, id, flags, params, result, exception, argumentError,
                                     calls_.get());
    }

    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override
    {
        const char* found = nullptr;
        // DISPID_UNKNOWN asks for the interface's own name. Otherwise the first function in table
        // order with that id supplies the name, so functions that share an id answer with the
        // first one's name.
        if (id == DISPID_UNKNOWN) {
            found = interface_->name;
        } else {
            for (UINT i = 0; i < interface_->funcCount && !found; ++i)
                if (interface_->funcs[i].id == id)
                    found = interface_->funcs[i].name;
        }
        if (!found)
            return TYPE_E_ELEMENTNOTFOUND;
        // The outputs are cleared only once a name is found, so TYPE_E_ELEMENTNOTFOUND leaves them
        // untouched.
        if (docString)
            *docString = nullptr;
        if (helpFile)
            *helpFile = nullptr;
        if (helpContext)
            *helpContext = 0;
        return SetText(name, found);
    }

    HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override;

    const InterfaceDescription* Description() override { return interface_; }

private:
    friend class PinnedObject<ITypeInfo, TypeInfoObject>;
    ~TypeInfoObject() = default;

    InternalRef<TypeLibObject> library_;
    const UINT index_;
    const InterfaceDescription* const interface_;
    const std::unique_ptr<DescribedCalls> calls_;
};

class TypeLibObject final : public PinnedObject<ITypeLib, TypeLibObject> {
public:
    TypeLibObject(const TypeLibDescription* description, ModuleState* pin, ModuleHandle moduleHandle)
        : PinnedObject(pin), description_(description), moduleHandle_(std::move(moduleHandle))
    {
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IUnknown::iid || riid == ITypeLib::iid) {
            AddRef();
            *object = static_cast<ITypeLib*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    UINT GetTypeInfoCount() override { return description_->interfaceCount; }

    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        if (index >= description_->interfaceCount)
            return TYPE_E_ELEMENTNOTFOUND;
        // Every call builds a new TypeInfoObject, preparing its calls again; the new object shares
        // this library's pin and holds an internal reference to it.
        auto* created = new (std::nothrow) TypeInfoObject(this, index);
        if (!created)
            return E_OUTOFMEMORY;
        created->AddRef();
        *info = created;
        return S_OK;
    }

    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        // Interface ids are searched first. A coclass id then recurses with its default
        // interface's iid, which answers TYPE_E_ELEMENTNOTFOUND if that interface is not in this
        // library's list.
        for (UINT i = 0; i < description_->interfaceCount; ++i)
            if (description_->interfaces[i]->iid == guid)
                return GetTypeInfo(i, info);
        for (UINT i = 0; i < description_->coclassCount; ++i) {
            const CoClassDescription* coclass = description_->coclasses[i];
            if (coclass->clsid == guid && coclass->defaultInterface)
                return GetTypeInfoOfGuid(coclass->defaultInterface->iid, info);
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override
    {
        const char* foundName = nullptr;
        const char* foundDoc = nullptr;
        // -1 names the library itself together with its help string. An interface index gives only
        // a name, with no doc string. Example: with interfaceCount 2, index 2 is not found.
        if (index == -1) {
            foundName = description_->name;
            foundDoc = description_->helpString;
        } else if (index >= 0 && static_cast<UINT>(index) < description_->interfaceCount) {
            foundName = description_->interfaces[index]->name;
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (helpFile)
            *helpFile = nullptr;
        if (helpContext)
            *helpContext = 0;
        if (docString)
            *docString = nullptr;
        HRESULT hr = SetText(name, foundName);
        if (SUCCEEDED(hr))
            hr = SetText(docString, foundDoc);
        // If either text fails, the name is freed as well, so the caller receives neither.
        if (FAILED(hr) && name) {
            SysFreeString(*name);
            *name = nullptr;
        }
        return hr;
    }

    const TypeLibDescription* Description() override { return description_; }

private:
    friend class PinnedObject<ITypeLib, TypeLibObject>;
    ~TypeLibObject() = default;

    const TypeLibDescription* const description_;
    const ModuleHandle moduleHandle_; // keeps the tables' module loaded (may be empty)
};

// The pin is taken from the library, so the type information locks the same module. library_ keeps
// the library alive through an internal reference.
TypeInfoObject::TypeInfoObject(TypeLibObject* library, UINT index)
    : PinnedObject(library->Pin()), library_(library), index_(index),
      interface_(library->Description()->interfaces[index]), calls_(PrepareDescribedCalls(*interface_))
{
}

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** library, UINT* index)
{
    if (!library)
        return E_INVALIDARG;
    // The library goes out as a client reference and so locks the pin; library_ keeps its own
    // internal reference.
    library_->AddRef();
    *library = library_.Get();
    if (index)
        *index = index_;
    return S_OK;
}

// A count of zero allows a null array, and a nonzero count needs a non-null one. The entries
// themselves are not checked.
bool IsUsable(const TypeLibDescription* d)
{
    return d && (d->interfaceCount == 0 || d->interfaces) && (d->coclassCount == 0 || d->coclasses) &&
           (d->enumCount == 0 || d->enums);
}

} // namespace

HRESULT CreateTypeLibFromDescription(const TypeLibDescription* description, ITypeLib** library)
{
    if (!library)
        return E_INVALIDARG;
    *library = nullptr;
    if (!IsUsable(description))
        return E_INVALIDARG;
    // There is no pin here; the library keeps its tables' module loaded through the handle instead
    // of through a module lock.
    auto* created = new (std::nothrow) TypeLibObject(description, nullptr, ModuleHandle::Holding(description));
    if (!created)
        return E_OUTOFMEMORY;
    created->AddRef();
    *library = created;
    return S_OK;
}

HRESULT CreateModuleTypeInfo(const TypeLibDescription& library, REFIID iid, ModuleState* module, ITypeInfo** owner)
{
    if (!owner)
        return E_INVALIDARG;
    *owner = nullptr;
    if (!IsUsable(&library))
        return E_INVALIDARG;
    UINT index = 0;
    // Finds the first interface with this iid by a linear scan, so if ids repeat the first one
    // wins.
    while (index < library.interfaceCount && library.interfaces[index]->iid != iid)
        ++index;
    if (index == library.interfaceCount)
        return TYPE_E_ELEMENTNOTFOUND;
    // The module pin is used here, so later client references lock the module; the handle stays
    // empty.
    auto* lib = new (std::nothrow) TypeLibObject(&library, module, ModuleHandle());
    if (!lib)
        return E_OUTOFMEMORY;
    // keep holds the library across the TypeInfoObject construction. If that allocation fails,
    // keep's release takes the count from 1 to 0 and frees the library. On success the count goes
    // 0→1 (keep), 1→2 (library_) and back to 1 when keep ends.
    InternalRef<TypeLibObject> keep(lib);
    auto* info = new (std::nothrow) TypeInfoObject(lib, index);
    if (!info)
        return E_OUTOFMEMORY;
    // The owner reference is internal, so the cache's copy locks no module; the count goes from 0
    // to 1.
    info->InternalAddRef();
    *owner = info;
    return S_OK;
}

// Dropping the last internal reference deletes the type information, whose library_ then releases
// the library in turn.
void ReleaseModuleTypeInfo(ITypeInfo* owner)
{
    // Only ever given what CreateModuleTypeInfo handed out.
    if (owner)
        static_cast<TypeInfoObject*>(owner)->InternalRelease();
}
