// The frame of every automation member: the body runs guarded, and each kind
// of failure becomes a result code with error information naming the
// object's class and the member's interface.
//
//   HRESULT CTsScannerData::get_LineCount(LONG* value)
//   {
//       return AutomationMember(this, [&] { *OutParam(value) = grid_.LineCount(); });
//   }
#pragma once

#include "common/ErrorReporting.h"
#include "common/Exceptions.h"
#include "platform/com/GuardedCall.h"

#include <exception>
#include <mutex>
#include <string>
#include <utility>

// The failure mapping of the automation classes, in this order:
// ComException, any standard exception (DISP_E_EXCEPTION with its message;
// exhausted memory too), PlatformError (its own code, with the description
// it carries or the system text), anything else (E_FAIL with the system
// text). Error information names the class and the member's interface.
struct AutomationFailure {
    REFCLSID clsid;
    REFIID iid;
    HRESULT operator()() const noexcept;
};

// Runs `body` in the frame (platform/com/GuardedCall.h) with that mapping;
// S_OK when it returns.
template <typename Body>
HRESULT GuardedMember(REFCLSID clsid, REFIID iid, Body&& body)
{
    return GuardedCall(AutomationFailure{clsid, iid}, [&] { std::forward<Body>(body)(); });
}

// GuardedMember under the object's own recursive lock, with the class and
// interface of the object (a DispatchObject).
template <typename Object, typename Body>
HRESULT AutomationMember(Object* self, Body&& body)
{
    std::lock_guard<std::recursive_mutex> lock(self->ObjectLock());
    return GuardedMember(Object::CoClass().clsid, Object::PrimaryInterface::iid, std::forward<Body>(body));
}

// An out parameter that must not be null (E_POINTER otherwise).
template <typename T>
T* OutParam(T* pointer)
{
    if (!pointer)
        throw PlatformError(E_POINTER);
    return pointer;
}
