/*
 * Connects objects' default source interfaces to script procedures. Connect reads event names from
 * type information reached through IProvideClassInfo2, builds a ScriptEventSink mapping each
 * DISPID to prefix plus event name, advises it on the connection point, and records the connection
 * under the object's IUnknown identity. A sink's Invoke forwards arguments to the procedure caller
 * held in a Shared block that the sinks share with EventConnections. A sink an object keeps after
 * its connection is gone finds `alive` false or its own flag cleared, and delivers nothing.
 */
#include "host/events/EventConnections.h"

#include "platform/com/ControlInterfaces.h"
#include "platform/com/CountedObject.h"
#include "platform/typeinfo/TypeInfo.h"
#include "platform/values/CodePage.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace host {

// The late-bound sink of one connection: event ids become procedure names.
class ScriptEventSink final : public CountedObject<IDispatch> {
public:
    ScriptEventSink(std::shared_ptr<EventConnections::Shared> shared, std::unordered_map<DISPID, std::u16string> names)
        : shared_(std::move(shared)), names_(std::move(names))
    {
    }

    // Ends delivery through this sink, whether or not its object lets it go.
    void Disconnect() { connected_ = false; }

    // The sink offers no type information and no name look-up. Objects reach it only by DISPID
    // through Invoke.
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // The result is always initialised, and S_OK comes back in every case: an unknown DISPID,
        // a disconnected sink, an ending script, a failed argument copy or a thrown exception.
        if (result)
            VariantInit(result);
        auto name = names_.find(id);
        if (name == names_.end() || !connected_ || !shared_->alive || shared_->ending)
            return S_OK;
        // Both references keep the sink and the shared block alive even if the handler disconnects
        // it or destroys EventConnections during the call.
        ComPtr<IDispatch> keep(this); // the handler may disconnect us
        std::shared_ptr<EventConnections::Shared> shared = shared_;
        try {
            // Declared order; by-reference arguments stay references into the
            // object's storage (clearing one leaves its target alone), the
            // others are copies the procedure may change.
            UINT count = params ? params->cArgs : 0;
            std::vector<Variant> args(count);
            static_assert(sizeof(Variant) == sizeof(VARIANT), "the holders are passed as VARIANTs");
            for (UINT i = 0; i < count; ++i) {
                // rgvarg holds arguments last first; with three arguments, args[0] is rgvarg[2].
                // By-reference entries are copied bitwise through the cast, and the others are
                // deep-copied.
                const VARIANT& given = params->rgvarg[count - 1 - i];
                if (given.vt & VT_BYREF)
                    static_cast<VARIANT&>(args[i]) = given;
                else if (FAILED(VariantCopy(&args[i], &given)))
                    return S_OK; // a handler never sees half its arguments
            }
            HRESULT hr = shared->caller(name->second, args.data(), args.size());
            // E_ABORT sets `ending`, which makes later Invokes return at once and Ending() report
            // true. Other results, such as a missing procedure, are ignored.
            if (hr == E_ABORT)
                shared->ending = true;
        } catch (...) {
            // Nothing of the script's unwinds into the object.
        }
        return S_OK;
    }

private:
    // The private destructor stops outside code from deleting a sink directly or creating one on
    // the stack.
    ~ScriptEventSink() = default;
    std::shared_ptr<EventConnections::Shared> shared_;
    std::unordered_map<DISPID, std::u16string> names_;
    bool connected_ = true;
};

namespace {

// The object's default event interface, with the names of its events.
HRESULT EventInterface(IDispatch* object, IID& iid, const InterfaceDescription*& description,
                       ComPtr<ITypeInfo>& holder)
{
    // The path runs from IProvideClassInfo2 to the default source dispatch IID, then the class's
    // type info, its type library, and the type info of that IID. A missing IProvideClassInfo2
    // becomes E_NOINTERFACE; other steps return their own result. `holder` goes back to the caller
    // with the type info the description came from.
    ComPtr<IProvideClassInfo2> classInfo;
    HRESULT hr = object->QueryInterface(IProvideClassInfo2::iid, classInfo.OutVoid());
    if (FAILED(hr))
        return E_NOINTERFACE;
    hr = classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iid);
    if (FAILED(hr))
        return hr;
    ComPtr<ITypeInfo> info;
    hr = classInfo->GetClassInfo(info.Out());
    if (FAILED(hr))
        return hr;
    ComPtr<ITypeLib> library;
    hr = info->GetContainingTypeLib(library.Out(), nullptr);
    if (FAILED(hr))
        return hr;
    hr = library->GetTypeInfoOfGuid(iid, holder.Out());
    if (FAILED(hr))
        return hr;
    description = holder->Description();
    return description ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

ComPtr<IUnknown> Identity(IDispatch* object)
{
    ComPtr<IUnknown> identity;
    // Comparing IUnknown pointers makes different interface pointers of one object match. If
    // QueryInterface fails, the identity is null.
    object->QueryInterface(IUnknown::iid, identity.OutVoid());
    return identity;
}

} // namespace

EventConnections::EventConnections(ProcedureCaller caller) : shared_(std::make_shared<Shared>())
{
    shared_->caller = std::move(caller);
}

EventConnections::~EventConnections()
{
    // Marking the block not alive makes sinks that objects still hold deliver nothing after this
    // object is gone.
    DisconnectAll();
    shared_->alive = false;
}

HRESULT EventConnections::End(Connection& connection)
{
    // The sink stops before Unadvise, so it stops even when the object refuses to let it go.
    static_cast<ScriptEventSink*>(connection.sink.Get())->Disconnect();
    return connection.point->Unadvise(connection.cookie);
}

HRESULT EventConnections::Connect(IDispatch* object, std::u16string_view prefix)
{
    if (!object)
        return E_POINTER;
    IID iid{};
    const InterfaceDescription* description = nullptr;
    ComPtr<ITypeInfo> holder;
    HRESULT hr = EventInterface(object, iid, description, holder);
    if (FAILED(hr))
        return hr;
    ComPtr<IConnectionPointContainer> container;
    hr = object->QueryInterface(IConnectionPointContainer::iid, container.OutVoid());
    if (FAILED(hr))
        return E_NOINTERFACE;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(iid, point.Out());
    if (FAILED(hr))
        return hr;

    std::unordered_map<DISPID, std::u16string> names;
    // Builds one name per event of the interface, for example prefix "Btn_" and event "Click" give
    // "Btn_Click". emplace keeps the first name for a repeated DISPID.
    for (uint16_t i = 0; i < description->funcCount; ++i)
        names.emplace(description->funcs[i].id, std::u16string(prefix) + Utf8ToWide(description->funcs[i].name));
    // The nothrow allocation lets out-of-memory come back as E_OUTOFMEMORY instead of an
    // exception.
    ComPtr<ScriptEventSink> sink = ComPtr<ScriptEventSink>::Attach(new (std::nothrow) ScriptEventSink(shared_, std::move(names)));
    if (!sink)
        return E_OUTOFMEMORY;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie);
    // On failure the sink is released when `sink` leaves scope, and nothing is recorded.
    if (FAILED(hr))
        return hr;
    // Connecting the same object twice records two connections, each delivering its events;
    // Disconnect ends both.
    connections_.push_back(Connection{Identity(object), std::move(point), cookie, ComPtr<IDispatch>(sink.Get())});
    return S_OK;
}

HRESULT EventConnections::Disconnect(IDispatch* object)
{
    if (!object)
        return E_POINTER;
    ComPtr<IUnknown> identity = Identity(object);
    std::vector<Connection> ended;
    // Matching connections leave the list before any is ended.
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->identity.Get() == identity.Get()) {
            ended.push_back(std::move(*it));
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    // The first failure is kept, but every remaining connection is still ended.
    HRESULT outcome = ended.empty() ? S_FALSE : S_OK;
    for (Connection& c : ended) {
        HRESULT hr = End(c);
        if (FAILED(hr) && SUCCEEDED(outcome))
            outcome = hr;
    }
    return outcome;
}

void EventConnections::DisconnectAll()
{
    std::vector<Connection> ended;
    // The swap empties the list before ending begins, and End's results are ignored.
    ended.swap(connections_);
    for (Connection& c : ended)
        End(c); // a refusal leaves the sink with the object, delivering nothing
}

} // namespace host
