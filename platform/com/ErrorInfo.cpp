// The error object and the per-thread error record. The error object belongs
// to the platform itself, not to any module, so it keeps its own count.
#include "platform/com/ErrorInfo.h"

#include "platform/values/Bstr.h"

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {
// Implements both error interfaces on one object with one count that starts at 1 for the creator.
// CreateErrorInfo hands out that reference as ICreateErrorInfo. The fields filled through the
// setters are read back through the getters of the same object.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown answers with the IErrorInfo base, so the object's identity pointer is the same
        // whichever interface the caller asked through.
        if (riid == IUnknown::iid || riid == IErrorInfo::iid)
            *object = static_cast<IErrorInfo*>(this);
        else if (riid == ICreateErrorInfo::iid)
            *object = static_cast<ICreateErrorInfo*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        // The acq_rel decrement makes writes by other holders visible before the last holder
        // deletes the object.
        ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    // IErrorInfo. Texts never set come back as null strings.
    HRESULT GetGUID(GUID* guid) override
    {
        if (!guid)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* text) override { return Get(source_, text); }
    HRESULT GetDescription(BSTR* text) override { return Get(description_, text); }
    HRESULT GetHelpFile(BSTR* text) override { return Get(helpFile_, text); }
    HRESULT GetHelpContext(DWORD* context) override
    {
        if (!context)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *context = helpContext_;
        return S_OK;
    }

    // ICreateErrorInfo. A null text clears the field.
    HRESULT SetGUID(REFGUID guid) override
    {
        std::lock_guard lock(mutex_);
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return Set(source_, text); }
    HRESULT SetDescription(LPOLESTR text) override { return Set(description_, text); }
    HRESULT SetHelpFile(LPOLESTR text) override { return Set(helpFile_, text); }
    HRESULT SetHelpContext(DWORD context) override
    {
        std::lock_guard lock(mutex_);
        helpContext_ = context;
        return S_OK;
    }

private:
    ~ErrorObject() = default;

    using Text = std::optional<std::u16string>;

    HRESULT Get(const Text& field, BSTR* out)
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        // *out is already null, so an unset field (nullopt) returns S_OK with a null string. A
        // text that was set but is empty gets a zero-length string instead.
        std::lock_guard lock(mutex_);
        if (!field)
            return S_OK;
        *out = SysAllocStringLen(field->data(), static_cast<UINT>(field->size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Set(Text& field, LPOLESTR text)
    {
        // The string is copied before the lock is taken. If that allocation fails, the old field
        // stays untouched and the caller gets E_OUTOFMEMORY.
        try {
            Text value;
            if (text)
                value.emplace(text);
            std::lock_guard lock(mutex_);
            field = std::move(value);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    std::atomic<ULONG> references_{1};
    std::mutex mutex_; // the object may be filled on one thread and read on another
    GUID guid_ = GUID_NULL;
    Text source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The calling thread's error record; released when the thread ends.
class ThreadErrorRecord {
public:
    ~ThreadErrorRecord() { Reset(nullptr); }
    // Installs `info` (already referenced) and releases the previous record.
    void Reset(IErrorInfo* info)
    {
        // Swap first: releasing the old record may run code that sets a new one.
        if (IErrorInfo* old = std::exchange(info_, info))
            old->Release();
    }
    IErrorInfo* Take() { return std::exchange(info_, nullptr); }

private:
    IErrorInfo* info_ = nullptr;
};

// Each thread has its own record, so GetErrorInfo only sees what SetErrorInfo stored on the same
// thread. The record's destructor releases anything still held when the thread ends.
thread_local ThreadErrorRecord threadRecord;
} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    // The new object's starting count of 1 becomes the caller's reference. When allocation fails,
    // *info is null.
    ErrorObject* object = new (std::nothrow) ErrorObject();
    *info = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info)
{
    if (reserved != 0)
        return E_INVALIDARG;
    // The record holds a reference of its own, and Reset releases the previous one. Setting the
    // object that is already installed therefore leaves its count unchanged: one AddRef, one
    // Release.
    if (info)
        info->AddRef();
    threadRecord.Reset(info);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // Take passes the record's reference to the caller and empties the record. A second call
    // returns S_FALSE until something new is set.
    if (reserved != 0)
        return E_INVALIDARG;
    *info = threadRecord.Take();
    return *info ? S_OK : S_FALSE;
}

HRESULT ReportErrorInfo(REFIID iid, LPCOLESTR source, LPCOLESTR description, HRESULT code) noexcept
{
    ICreateErrorInfo* create = nullptr;
    // If the error object cannot be created, only the code is returned and the thread's record
    // keeps what it had.
    if (FAILED(CreateErrorInfo(&create)) || !create)
        return code;
    create->SetGUID(iid);
    // A null source or description becomes an empty string, so GetSource and GetDescription return
    // an empty BSTR rather than null.
    create->SetSource(const_cast<LPOLESTR>(source ? source : u""));
    create->SetDescription(const_cast<LPOLESTR>(description ? description : u""));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info))) && info) {
        // SetErrorInfo takes its own reference. The query's reference is released next and the
        // creator's reference after it, which leaves the thread record holding the only one.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return code;
}
