// A vtable call whose argument layout is worked out once: the libffi call
// description of one signature, kept and reused for every call of it, so
// late binding pays for the layout once per member, not once per Invoke.
//
// On x86-64 (System V) a signature whose arguments all travel in registers
// (at most six integers and pointers, this included, and eight reals, no
// VARIANT by value) and whose result is an integer or nothing is called
// directly through one register-only function type: integer arguments go
// into the integer registers in order, reals into the vector registers in
// order, exactly where the ABI has the callee look for them. Every other
// signature goes through libffi. Internal to the platform.
#pragma once

#include "platform/values/Variant.h"

#include <ffi.h>

#include <cstdint>
#include <cstring>
#include <memory>

class PreparedCall {
public:
    PreparedCall() = default;
    PreparedCall(const PreparedCall&) = delete;
    PreparedCall& operator=(const PreparedCall&) = delete;

    // Lays out a call returning `returnType` with `argumentCount` arguments
    // of the given types (after the this pointer). E_INVALIDARG or
    // DISP_E_BADVARTYPE when such a call cannot be made; the object is then
    // not ready.
    HRESULT Prepare(VARTYPE returnType, UINT argumentCount, const VARTYPE* argumentTypes);
    bool Ready() const { return ready_; }

    // Calls slot `vtableIndex` of `instance` with the values (addressed as
    // DispCallFunc takes them, in the prepared types). Thread-safe: a
    // prepared call is only read.
    HRESULT Call(void* instance, UINT vtableIndex, VARIANTARG** argumentValues, VARIANT* result) const;

    // Where one argument travels on the register path.
    struct RegisterSlot {
        uint8_t index;  // integer or vector register number
        bool vector;
        uint8_t shift = 0; // 64 less the integer's width
        bool isSigned = false;

        // An integer or pointer as its register holds it: the value's own
        // bytes (the low end of the union), sign- or zero-extended.
        uint64_t Widen(const VARIANT& v) const
        {
            uint64_t raw;
            std::memcpy(&raw, &v.llVal, sizeof raw);
            raw <<= shift;
            return isSigned ? static_cast<uint64_t>(static_cast<int64_t>(raw) >> shift) : raw >> shift;
        }
    };

private:
    HRESULT CallInRegisters(void* function, void* instance, VARIANTARG** argumentValues, VARIANT* result) const;

    // What every call reads first, together.
    bool ready_ = false;
    VARTYPE returnType_ = VT_EMPTY;
    UINT argumentCount_ = 0;
    std::unique_ptr<RegisterSlot[]> registers_; // null unless the register path applies
    bool usesVectorRegisters_ = false;          // a real among the arguments
    std::unique_ptr<VARTYPE[]> argumentTypes_;
    ffi_cif cif_{};
    std::unique_ptr<ffi_type*[]> types_;
};
