// A script's event connections: an object's events (its connection point,
// found through IProvideClassInfo2) delivered to the script's procedures
// named prefix + event name, as WScript.ConnectObject and
// WScript.CreateObject(progId, prefix) ask.
//
// The sink never lets a failure of the script unwind into the object: a
// handler's run-time error or WScript.Quit ends the script only once the
// object's call has returned (the procedure caller reports E_ABORT then,
// and the sink answers the object S_OK). Events arrive only on the
// script's thread, while it waits (WScript.Sleep) or calls into the object.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/ControlInterfaces.h"
#include "platform/values/Variant.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Calls the script's procedure `name` with `args` in declared order (a
// by-reference argument is VT_BYREF, and the procedure's ByRef writes go
// through it). DISP_E_MEMBERNOTFOUND when the script has no such procedure
// (the event is ignored), E_ABORT when the script is ending.
using ProcedureCaller = std::function<HRESULT(std::u16string_view name, VARIANT* args, size_t count)>;

class EventConnections {
public:
    explicit EventConnections(ProcedureCaller caller);
    ~EventConnections();
    EventConnections(const EventConnections&) = delete;
    EventConnections& operator=(const EventConnections&) = delete;

    // Connects the object's default event interface to procedures named
    // `prefix` + event name. Fails (with a result a script reports) when the
    // object has no events: E_NOINTERFACE or its connection point's result.
    HRESULT Connect(IDispatch* object, std::u16string_view prefix);
    // Ends every connection to this object; S_FALSE when there was none, or
    // the failure of an Unadvise the object refused. Either way the
    // connection's sink delivers nothing more, even if the object keeps it.
    HRESULT Disconnect(IDispatch* object);
    void DisconnectAll();
    // Whether a handler asked the script to end (E_ABORT from the caller).
    bool Ending() const { return shared_->ending; }

    // What the sinks share with their connections. An object may keep a sink
    // beyond Unadvise and beyond these connections; the sink then finds
    // `alive` false and delivers nothing.
    struct Shared {
        ProcedureCaller caller;
        bool alive = true;
        bool ending = false;
    };

private:
    struct Connection {
        ComPtr<IUnknown> identity;
        ComPtr<IConnectionPoint> point;
        DWORD cookie;
        ComPtr<IDispatch> sink;
    };
    static HRESULT End(Connection& connection);

    std::shared_ptr<Shared> shared_;
    std::vector<Connection> connections_;
};

} // namespace host
