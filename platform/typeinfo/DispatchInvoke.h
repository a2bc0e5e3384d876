// Late binding over an interface's constant tables: name look-up and the one
// generic Invoke behind every ITypeInfo (and so every DispatchObject).
#pragma once

#include "platform/com/Interfaces.h"
#include "platform/typeinfo/PreparedCall.h"
#include "platform/typeinfo/TypeDescription.h"

#include <memory>
#include <vector>

// names[0] is a member, names[1..] its parameters, compared without regard to
// case (ASCII and Latin-1 letters). Unknown names get DISPID_UNKNOWN and the
// call answers DISP_E_UNKNOWNNAME.
HRESULT GetIDsOfDescribedNames(const InterfaceDescription& description, LPOLESTR* names, UINT count, MEMBERID* ids);

// The parameter counts of one function that every call checks.
struct FunctionShape {
    UINT formal = 0;   // parameters the caller passes (all but [out, retval])
    UINT required = 0; // leading positional parameters that are not optional
    bool hasRetval = false;
    bool isPut = false; // the last formal parameter is the value put
    // Every formal parameter is a value of a plain type (no reference,
    // interface, VARIANT or error code): an argument of exactly that type is
    // passed as it stands, with nothing to convert, own or write back.
    bool plainValues = false;
};
FunctionShape ShapeOf(const FuncDescription& function);

// What late binding works out once per interface: the functions of each
// member id, and the prepared vtable call of every function.
class DescribedCalls {
public:
    struct Member;
    explicit DescribedCalls(const InterfaceDescription& description);
    ~DescribedCalls();
    DescribedCalls(const DescribedCalls&) = delete;
    DescribedCalls& operator=(const DescribedCalls&) = delete;

    const Member* Find(MEMBERID id) const;
    const FunctionShape& ShapeOf(const FuncDescription& function) const;
    // Null when the function cannot be called late-bound as prepared.
    const PreparedCall* CallOf(const FuncDescription& function) const;

private:
    const InterfaceDescription* description_;
    static constexpr int64_t kMaxDenseIds = 1024;
    std::vector<Member> members_; // sorted by id
    std::vector<int32_t> dense_;  // members_ index by id - denseBase_, -1 for none; ids beyond it: search
    MEMBERID denseBase_ = 0;
    // Side by side, so one look-up finds both; in the order of description.funcs.
    struct PreparedFunction {
        FunctionShape shape;
        PreparedCall call;
    };
    std::unique_ptr<PreparedFunction[]> functions_;
};

// Null when memory is short (the calls are then worked out as they are made).
std::unique_ptr<DescribedCalls> PrepareDescribedCalls(const InterfaceDescription& description) noexcept;

// Calls member `id` of `instance` (a pointer to the interface described):
// picks the function for id and flags, checks, coerces and completes the
// arguments, calls the vtable slot and turns [out, retval] into *result.
// `prepared` (from PrepareDescribedCalls for this description, or null)
// saves looking up the member and laying out the call.
HRESULT InvokeDescribedMember(void* instance, const InterfaceDescription& description, MEMBERID id, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argumentError,
                              const DescribedCalls* prepared = nullptr);
