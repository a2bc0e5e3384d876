/*
 * Implements one connection point. EventSource keeps a cookie-keyed list of IDispatch sinks under
 * a mutex, and Fire calls each sink's Invoke with the arguments reversed into DISPPARAMS order.
 * Advise, Unadvise and Fire act only on the owner thread, and Freeze holds back firing while its
 * count is above zero. SnapshotEnumerator serves both the connection and the connection point
 * enumerators from a copied list, holding a reference on each item for its whole life.
 */
#include "platform/control/ConnectionPoints.h"

#include "platform/com/CountedObject.h"
#include "platform/control/MessageQueue.h"

#include <algorithm>
#include <new>

namespace {

// Hands out copies of a snapshot taken when it was made; every item handed
// out carries a reference of its own.
template <typename Interface, typename Item>
class SnapshotEnumerator final : public CountedObject<Interface> {
public:
    // Takes its own reference on every copied item, so the enumerator stays valid after the source
    // drops a sink; the destructor gives the references back.
    explicit SnapshotEnumerator(std::vector<Item> items) : items_(std::move(items))
    {
        for (Item& item : items_)
            Hold(item);
    }

    HRESULT Next(ULONG count, Item* out, ULONG* fetched) override
    {
        // A request for more than one item needs a place to report how many came back.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        while (given < count && position_ < items_.size()) {
            out[given] = items_[position_++];
            Hold(out[given++]);
        }
        if (fetched)
            *fetched = given;
        // For example, with 3 items and position 1, Next(5) hands out 2 items, sets fetched to 2
        // and returns S_FALSE.
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        size_t left = items_.size() - position_;
        // Skipping past the end stops at the end: with 2 items left, Skip(3) moves to the end and
        // returns S_FALSE.
        position_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** copy) override
    {
        if (!copy)
            return E_POINTER;
        // The clone copies the items, taking new references through its constructor, and starts at
        // the same position; after that it moves on its own.
        auto* clone = new (std::nothrow) SnapshotEnumerator(items_);
        if (!clone)
            return E_OUTOFMEMORY;
        clone->position_ = position_;
        *copy = clone;
        return S_OK;
    }

private:
    ~SnapshotEnumerator() override
    {
        for (Item& item : items_)
            Drop(item);
    }
    static void Hold(CONNECTDATA& item) { item.pUnk->AddRef(); }
    static void Drop(CONNECTDATA& item) { item.pUnk->Release(); }
    static void Hold(IConnectionPoint* item) { item->AddRef(); }
    static void Drop(IConnectionPoint* item) { item->Release(); }

    std::vector<Item> items_;
    size_t position_ = 0;
};

} // namespace

EventSource::EventSource(IUnknown* owner, IConnectionPointContainer* container, const IID& eventIid,
                         DWORD ownerThread)
    : owner_(owner), container_(container), eventIid_(eventIid), ownerThread_(ownerThread)
{
}

EventSource::~EventSource() = default;

// Compares against the thread id fixed at construction; Fire on another thread returns silently,
// while Advise and Unadvise return RPC_E_WRONG_THREAD.
bool EventSource::OnOwnerThread() const { return GetCurrentThreadId() == ownerThread_; }

HRESULT EventSource::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid && riid != IConnectionPoint::iid)
        return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT EventSource::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = eventIid_;
    return S_OK;
}

HRESULT EventSource::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    container_->AddRef();
    *container = container_;
    return S_OK;
}

HRESULT EventSource::Advise(IUnknown* sink, DWORD* cookie)
{
    // The cookie is zeroed before any other check, so every failure leaves 0, which Advise never
    // hands out as a cookie.
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    ComPtr<IDispatch> dispatch;
    // A sink may answer the event interface or only IDispatch; either way it is stored and called
    // as IDispatch.
    if (FAILED(sink->QueryInterface(eventIid_, dispatch.OutVoid())) || !dispatch)
        if (FAILED(sink->QueryInterface(IDispatch::iid, dispatch.OutVoid())) || !dispatch)
            return CONNECT_E_CANNOTCONNECT;
    std::lock_guard guard(mutex_);
    // Cookies come from a 32-bit counter; once it wraps to zero, Advise accepts no further
    // connection.
    if (nextCookie_ == 0)
        return CONNECT_E_ADVISELIMIT;
    *cookie = nextCookie_++;
    sinks_.push_back(Sink{*cookie, std::move(dispatch)});
    return S_OK;
}

HRESULT EventSource::Unadvise(DWORD cookie)
{
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    ComPtr<IDispatch> released; // released after the lock: the sink's Release may call back
    {
        std::lock_guard guard(mutex_);
        auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
        if (it == sinks_.end())
            return CONNECT_E_NOCONNECTION;
        released = std::move(it->dispatch);
        sinks_.erase(it);
    }
    return S_OK;
}

HRESULT EventSource::EnumConnections(IEnumConnections** connections)
{
    if (!connections)
        return E_POINTER;
    *connections = nullptr;
    std::vector<CONNECTDATA> items;
    {
        std::lock_guard guard(mutex_);
        for (const Sink& s : sinks_)
            items.push_back(CONNECTDATA{s.dispatch.Get(), s.cookie});
    }
    // The enumerator's constructor takes a reference on each sink in the snapshot.
    auto* enumerator = new (std::nothrow) SnapshotEnumerator<IEnumConnections, CONNECTDATA>(std::move(items));
    if (!enumerator)
        return E_OUTOFMEMORY;
    *connections = enumerator;
    return S_OK;
}

ComPtr<IDispatch> EventSource::SinkFor(DWORD cookie) const
{
    std::lock_guard guard(mutex_);
    for (const Sink& s : sinks_)
        if (s.cookie == cookie)
            return s.dispatch;
    return nullptr;
}

void EventSource::Fire(DISPID id, VARIANT* arguments, UINT count)
{
    if (!OnOwnerThread())
        return;
    // Only cookies are gathered, and the lock is released before any sink runs, so a sink may call
    // Advise, Unadvise or Freeze from inside its handler.
    std::vector<DWORD> cookies;
    {
        std::lock_guard guard(mutex_);
        if (frozen_ > 0)
            return;
        for (const Sink& s : sinks_)
            cookies.push_back(s.cookie);
    }
    // DISPPARAMS holds the arguments last first. The copies are shallow: the
    // caller owns the values, sinks write through the by-reference ones.
    std::vector<VARIANT> reversed(arguments ? arguments : nullptr, arguments ? arguments + count : nullptr);
    // For example, arguments {a, b, c} are passed as rgvarg {c, b, a}.
    std::reverse(reversed.begin(), reversed.end());
    for (DWORD cookie : cookies) {
        ComPtr<IDispatch> sink = SinkFor(cookie); // skips a sink unadvised by an earlier one
        if (!sink)
            continue;
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, count, 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argumentError = 0;
        // The return value of Invoke is ignored, and the loop goes on to the next sink either way.
        sink->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception,
                     &argumentError);
        // Frees whatever the sink left in the result and in the exception strings before the next
        // sink is called.
        VariantClear(&result);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
}

void EventSource::Freeze(bool freeze)
{
    std::lock_guard guard(mutex_);
    // Freezes nest: after two Freeze(true) calls, Fire delivers again only after two Freeze(false)
    // calls, and an extra unfreeze is ignored.
    if (freeze)
        ++frozen_;
    else if (frozen_ > 0)
        --frozen_;
}

void EventSource::UnadviseAll()
{
    std::vector<Sink> dropped;
    {
        std::lock_guard guard(mutex_);
        // The sinks are moved out under the lock and released only when dropped goes out of scope
        // after it.
        dropped.swap(sinks_);
    }
}

size_t EventSource::SinkCount() const
{
    std::lock_guard guard(mutex_);
    return sinks_.size();
}

HRESULT CreateConnectionPointEnumerator(IConnectionPoint* const* points, ULONG count, IEnumConnectionPoints** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The points are copied, and each keeps a reference for as long as the enumerator lives.
    std::vector<IConnectionPoint*> items(points, points + count);
    auto* enumerator = new (std::nothrow) SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*>(std::move(items));
    if (!enumerator)
        return E_OUTOFMEMORY;
    *out = enumerator;
    return S_OK;
}
