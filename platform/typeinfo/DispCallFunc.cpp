// Calls a vtable slot with arguments described by variant types, through
// libffi, so late binding needs no hand-written call per signature.
#include "platform/typeinfo/PreparedCall.h"
#include "platform/typeinfo/TypeInfo.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

// A VARIANT passed by value: 8 bytes of tag and reserved words, then the
// 16-byte value union. libffi only needs the size and alignment to pass it
// the way the C++ compiler does (in memory, being larger than 16 bytes).
ffi_type* VariantFfiType()
{
    static ffi_type* elements[] = {&ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16,
                                   &ffi_type_uint64, &ffi_type_uint64, nullptr};
    static ffi_type type = [] {
        ffi_type t{};
        t.type = FFI_TYPE_STRUCT;
        t.elements = elements;
        size_t offsets[6];
        // Lays the structure out once, so concurrent calls only read it.
        ffi_get_struct_offsets(FFI_DEFAULT_ABI, &t, offsets);
        return t;
    }();
    static_assert(sizeof(VARIANT) == 24 && alignof(VARIANT) == 8);
    return &type;
}

// The libffi type of an argument or result of type vt, or null when the
// type cannot be passed.
ffi_type* FfiTypeOf(VARTYPE vt)
{
    if (vt & VT_BYREF)
        return &ffi_type_pointer;
    switch (vt) {
    case VT_I1:
        return &ffi_type_sint8;
    case VT_UI1:
        return &ffi_type_uint8;
    case VT_I2:
    case VT_BOOL:
        return &ffi_type_sint16;
    case VT_UI2:
        return &ffi_type_uint16;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_HRESULT:
        return &ffi_type_sint32;
    case VT_UI4:
    case VT_UINT:
        return &ffi_type_uint32;
    case VT_I8:
    case VT_CY:
        return &ffi_type_sint64;
    case VT_UI8:
        return &ffi_type_uint64;
    case VT_R4:
        return &ffi_type_float;
    case VT_R8:
    case VT_DATE:
        return &ffi_type_double;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_PTR:
        return &ffi_type_pointer;
    case VT_VARIANT:
        return VariantFfiType();
    default:
        return nullptr;
    }
}

// Where libffi reads an argument of type vt held in `v`: the value union for
// plain values (every member starts at its first byte), the whole variant
// for VT_VARIANT.
void* ArgumentAddress(VARTYPE vt, VARIANTARG* v)
{
    if (vt == VT_VARIANT)
        return v;
    return &v->llVal;
}

constexpr size_t kInlineArguments = 16;

#if defined(__x86_64__) && !defined(_WIN32)
constexpr bool kRegisterPath = true;
#else
constexpr bool kRegisterPath = false;
#endif
constexpr unsigned kIntegerRegisters = 6; // rdi, rsi, rdx, rcx, r8, r9
constexpr unsigned kVectorRegisters = 8;  // xmm0..xmm7

bool IsVectorType(VARTYPE vt) { return !(vt & VT_BYREF) && (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE); }

// Where an integral or pointer argument goes, and how it is widened to the
// register as the caller must leave it: sign- or zero-extended from its own
// width (worked out once, so a call only shifts).
PreparedCall::RegisterSlot IntegerSlot(uint8_t index, VARTYPE vt)
{
    unsigned bits = 64;
    bool isSigned = false;
    if (!(vt & VT_BYREF)) {
        switch (vt) {
        case VT_I1: bits = 8; isSigned = true; break;
        case VT_UI1: bits = 8; break;
        case VT_I2:
        case VT_BOOL: bits = 16; isSigned = true; break;
        case VT_UI2: bits = 16; break;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
        case VT_HRESULT: bits = 32; isSigned = true; break;
        case VT_UI4:
        case VT_UINT: bits = 32; break;
        default: break; // 64-bit integers, BSTR, interfaces, pointers
        }
    }
    return {index, false, static_cast<uint8_t>(64 - bits), isSigned};
}

// A real in a vector register: a double as itself, a float in the low
// 32 bits (where the callee reads it).
double VectorRegister(VARTYPE vt, const VARIANT& v)
{
    if (vt != VT_R4)
        return v.dblVal;
    uint64_t bits = 0;
    std::memcpy(&bits, &v.fltVal, sizeof v.fltVal);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

using RegisterFunction = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, double, double,
                                      double, double, double, double, double, double);
// The same call when no argument is a real: the vector registers are left alone.
using IntegerRegisterFunction = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);

} // namespace

HRESULT PreparedCall::Prepare(VARTYPE returnType, UINT argumentCount, const VARTYPE* argumentTypes)
{
    ready_ = false;
    if (argumentCount && !argumentTypes)
        return E_INVALIDARG;
    if (argumentCount > 0xFFFF)
        return E_INVALIDARG;
    ffi_type* returnFfi = (returnType == VT_EMPTY || returnType == VT_VOID) ? &ffi_type_void : FfiTypeOf(returnType);
    if (!returnFfi || returnType == VT_VARIANT)
        return DISP_E_BADVARTYPE; // a returned structure is not part of the contract

    // The this pointer, then the arguments.
    const size_t total = size_t(argumentCount) + 1;
    types_ = std::make_unique<ffi_type*[]>(total);
    argumentTypes_ = std::make_unique<VARTYPE[]>(total);
    types_[0] = &ffi_type_pointer;
    for (UINT i = 0; i < argumentCount; ++i) {
        ffi_type* t = FfiTypeOf(argumentTypes[i]);
        if (!t)
            return DISP_E_BADVARTYPE;
        types_[i + 1] = t;
        argumentTypes_[i] = argumentTypes[i];
    }
    if (ffi_prep_cif(&cif_, FFI_DEFAULT_ABI, static_cast<unsigned>(total), returnFfi, types_.get()) != FFI_OK)
        return DISP_E_BADVARTYPE;

    registers_.reset();
    bool registersOnly = kRegisterPath && returnFfi != &ffi_type_float && returnFfi != &ffi_type_double;
    unsigned integers = 1; // the this pointer
    unsigned vectors = 0;
    auto slots = std::make_unique<RegisterSlot[]>(total);
    for (UINT i = 0; i < argumentCount && registersOnly; ++i) {
        const VARTYPE vt = argumentTypes[i];
        if (vt == VT_VARIANT)
            registersOnly = false; // passed in memory
        else if (IsVectorType(vt))
            slots[i] = {static_cast<uint8_t>(vectors++), true};
        else
            slots[i] = IntegerSlot(static_cast<uint8_t>(integers++), vt);
        registersOnly = registersOnly && integers <= kIntegerRegisters && vectors <= kVectorRegisters;
    }
    if (registersOnly)
        registers_ = std::move(slots);
    usesVectorRegisters_ = vectors > 0;
    argumentCount_ = argumentCount;
    returnType_ = returnType;
    ready_ = true;
    return S_OK;
}

HRESULT PreparedCall::Call(void* instance, UINT vtableIndex, VARIANTARG** argumentValues, VARIANT* result) const
{
    if (!ready_ || !instance || (argumentCount_ && !argumentValues))
        return E_INVALIDARG;
    if (returnType_ != VT_EMPTY && returnType_ != VT_VOID && !result)
        return E_INVALIDARG;

    void** vtable = *static_cast<void***>(instance);
    void* function = vtable[vtableIndex];
    if (registers_)
        return CallInRegisters(function, instance, argumentValues, result);

    const size_t total = size_t(argumentCount_) + 1;
    std::array<void*, kInlineArguments> localValues;
    std::unique_ptr<void*[]> heapValues;
    void** values = localValues.data();
    if (total > kInlineArguments) {
        heapValues = std::make_unique<void*[]>(total);
        values = heapValues.get();
    }
    values[0] = &instance;
    for (UINT i = 0; i < argumentCount_; ++i) {
        if (!argumentValues[i])
            return E_INVALIDARG;
        values[i + 1] = ArgumentAddress(argumentTypes_[i], argumentValues[i]);
    }

    // libffi widens small integral results to a whole register (ffi_arg).
    alignas(16) unsigned char returned[16] = {};
    ffi_call(const_cast<ffi_cif*>(&cif_), reinterpret_cast<void (*)()>(function), returned, values);

    const ffi_type* returnFfi = cif_.rtype;
    if (returnFfi == &ffi_type_void) {
        if (result)
            VariantInit(result);
        return S_OK;
    }
    VariantInit(result);
    result->vt = returnType_;
    switch (returnFfi->type) {
    case FFI_TYPE_SINT8:
    case FFI_TYPE_UINT8:
    case FFI_TYPE_SINT16:
    case FFI_TYPE_UINT16:
    case FFI_TYPE_SINT32:
    case FFI_TYPE_UINT32: {
        ffi_arg wide;
        std::memcpy(&wide, returned, sizeof wide);
        const auto narrow = static_cast<uint32_t>(wide);
        if (returnFfi->size == 1)
            result->bVal = static_cast<BYTE>(narrow);
        else if (returnFfi->size == 2)
            result->uiVal = static_cast<USHORT>(narrow);
        else
            result->ulVal = narrow;
        break;
    }
    default:
        std::memcpy(&result->llVal, returned, returnFfi->size);
        break;
    }
    return S_OK;
}

HRESULT PreparedCall::CallInRegisters(void* function, void* instance, VARIANTARG** argumentValues,
                                      VARIANT* result) const
{
    uint64_t integers[kIntegerRegisters] = {reinterpret_cast<uintptr_t>(instance)};
    uint64_t returned = 0;
    if (!usesVectorRegisters_) {
        for (UINT i = 0; i < argumentCount_; ++i) {
            const VARIANT* v = argumentValues[i];
            if (!v)
                return E_INVALIDARG;
            integers[registers_[i].index] = registers_[i].Widen(*v);
        }
        returned = reinterpret_cast<IntegerRegisterFunction>(function)(integers[0], integers[1], integers[2],
                                                                       integers[3], integers[4], integers[5]);
    } else {
        double vectors[kVectorRegisters] = {};
        for (UINT i = 0; i < argumentCount_; ++i) {
            const VARIANT* v = argumentValues[i];
            if (!v)
                return E_INVALIDARG;
            const RegisterSlot slot = registers_[i];
            if (slot.vector)
                vectors[slot.index] = VectorRegister(argumentTypes_[i], *v);
            else
                integers[slot.index] = slot.Widen(*v);
        }
        returned = reinterpret_cast<RegisterFunction>(function)(integers[0], integers[1], integers[2], integers[3],
                                                                integers[4], integers[5], vectors[0], vectors[1],
                                                                vectors[2], vectors[3], vectors[4], vectors[5],
                                                                vectors[6], vectors[7]);
    }

    if (cif_.rtype == &ffi_type_void) {
        if (result)
            VariantInit(result);
        return S_OK;
    }
    VariantInit(result);
    result->vt = returnType_;
    // Only the result's own width is defined; the rest of the register is not.
    switch (cif_.rtype->size) {
    case 1: result->bVal = static_cast<BYTE>(returned); break;
    case 2: result->uiVal = static_cast<USHORT>(returned); break;
    case 4: result->ulVal = static_cast<ULONG>(returned); break;
    default: result->ullVal = returned; break;
    }
    return S_OK;
}

HRESULT DispCallFunc(void* instance, UINT vtableIndex, VARTYPE returnType, UINT argumentCount,
                     const VARTYPE* argumentTypes, VARIANTARG** argumentValues, VARIANT* result)
{
    if (!instance || (argumentCount && (!argumentTypes || !argumentValues)))
        return E_INVALIDARG;
    if (returnType != VT_EMPTY && returnType != VT_VOID && !result)
        return E_INVALIDARG;
    PreparedCall call;
    HRESULT hr = call.Prepare(returnType, argumentCount, argumentTypes);
    if (FAILED(hr))
        return hr;
    return call.Call(instance, vtableIndex, argumentValues, result);
}
