// Events through connection points, written once for every control.
//
// An EventSource is the connection point of one event interface of one
// object: it lives inside the object (its reference count is the object's),
// keeps the advised sinks and fires events as late-bound calls on each.
// Advise, Unadvise and Fire belong to the object's thread; from another
// thread they answer RPC_E_WRONG_THREAD and change nothing.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/ControlInterfaces.h"

#include <mutex>
#include <vector>

class EventSource final : public IConnectionPoint {
public:
    // `owner` is the object's controlling unknown, `container` its
    // IConnectionPointContainer; both outlive the source (they own it).
    EventSource(IUnknown* owner, IConnectionPointContainer* container, const IID& eventIid, DWORD ownerThread);
    ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // The sink must answer IDispatch or the event interface itself.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    // Calls member `id` of every sink with `arguments` in declared order (a
    // by-reference argument is a VT_BYREF variant pointing at the caller's
    // storage, so each sink sees what the one before it wrote). A sink may
    // unadvise itself or others, or release itself, during its call: a sink
    // unadvised meanwhile is skipped, and each is kept alive for its call.
    // Nothing is fired while events are frozen. Results of sinks are ignored.
    void Fire(DISPID id, VARIANT* arguments = nullptr, UINT count = 0);
    // FreezeEvents: nested; events fired while frozen are dropped.
    void Freeze(bool freeze);
    // Drops every sink (the object's teardown).
    void UnadviseAll();
    size_t SinkCount() const;
    const IID& EventIid() const { return eventIid_; }

private:
    struct Sink {
        DWORD cookie;
        ComPtr<IDispatch> dispatch;
    };
    bool OnOwnerThread() const;
    ComPtr<IDispatch> SinkFor(DWORD cookie) const;

    IUnknown* owner_;
    IConnectionPointContainer* container_;
    const IID eventIid_;
    const DWORD ownerThread_;
    mutable std::mutex mutex_;
    std::vector<Sink> sinks_;
    DWORD nextCookie_ = 1;
    int frozen_ = 0;
};

// An enumerator over a fixed list of connection points (the container's
// EnumConnectionPoints).
HRESULT CreateConnectionPointEnumerator(IConnectionPoint* const* points, ULONG count, IEnumConnectionPoints** out);
