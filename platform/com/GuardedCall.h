// The frame of every automation member, written once: the body runs inside
// one guarded region, and a failure of any kind becomes a result code (and
// error information) through the component's own failure mapping.
//
// A mapping is a callable `HRESULT () noexcept` that the frame calls from
// inside its catch-all handler. It rethrows the failure in flight (`throw;`)
// and catches the kinds it knows in its own order, so each component keeps
// the codes and texts it fixes:
//
//   struct DomFailure {
//       REFIID iid;
//       HRESULT operator()() const noexcept
//       {
//           try { throw; }
//           catch (const std::bad_alloc&) { return Report(E_OUTOFMEMORY, iid, "..."); }
//           catch (...) { return Report(E_FAIL, iid, "..."); }
//       }
//   };
//   return GuardedCall(DomFailure{iid}, [&] { ... return S_OK; });
#pragma once

#include "platform/com/Types.h"

#include <type_traits>
#include <utility>

// Runs `body`; its HRESULT is the result (S_OK for a body returning nothing),
// unless it throws: then mapFailure() gives the result.
template <typename Mapping, typename Body>
HRESULT GuardedCall(Mapping&& mapFailure, Body&& body) noexcept
{
    static_assert(noexcept(mapFailure()), "a failure mapping must not throw");
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    } catch (...) {
        return mapFailure();
    }
}
