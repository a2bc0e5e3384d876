// DispCallFunc on its own, and the generated headers' vtable order checked
// against the generated tables.
#include "DispatchTestCaller.h"
#include "DispatchTestObjects.h"

#include "platform/typeinfo/TypeInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Every argument type DispCallFunc passes, more than fit in registers, with
// a VARIANT by value in the middle.
struct ICallTarget : IUnknown {
    // Declaration order fixes the slots the tests pass: Mixed is kFirstOwnSlot, NoResult the next,
    // InRegisters the one after.
    virtual HRESULT Mixed(SHORT i2, LONG i4, INT i, ULONG ui4, VARIANT_BOOL b, FLOAT r4, DOUBLE r8, BSTR s,
                          IDispatch* d, IUnknown* u, VARIANT v, LONG* out, LONGLONG i8, DOUBLE r8b, FLOAT r4b,
                          SHORT last) = 0;
    virtual void NoResult(LONG value) = 0;
    // Few enough arguments for registers only, integers and reals interleaved.
    virtual SHORT InRegisters(signed char i1, DOUBLE r8, VARIANT_BOOL b, FLOAT r4, BSTR s, DOUBLE r8b, LONG* out) = 0;
};

// Each call is recorded as text in `seen`, so one string comparison checks every argument's
// position and value.
class CallTarget final : public ICallTarget {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are fixed because the test creates the object on the stack and never frees it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT Mixed(SHORT i2, LONG i4, INT i, ULONG ui4, VARIANT_BOOL b, FLOAT r4, DOUBLE r8, BSTR s, IDispatch* d,
                  IUnknown* u, VARIANT v, LONG* out, LONGLONG i8, DOUBLE r8b, FLOAT r4b, SHORT last) override
    {
        // The pointers are compared by identity with the marker addresses. The string is checked
        // by its length and the VARIANT by vt and lVal. std::to_string prints reals with six
        // decimals, hence "0.500000".
        seen = std::to_string(i2) + "|" + std::to_string(i4) + "|" + std::to_string(i) + "|" + std::to_string(ui4) +
               "|" + std::to_string(b) + "|" + std::to_string(r4) + "|" + std::to_string(r8) + "|" +
               std::to_string(SysStringLen(s)) + "|" + (d == dispatch ? "d" : "?") + "|" + (u == unknown ? "u" : "?") +
               "|" + std::to_string(v.vt) + ":" + std::to_string(v.lVal) + "|" + std::to_string(i8) + "|" +
               std::to_string(r8b) + "|" + std::to_string(r4b) + "|" + std::to_string(last);
        *out = 99;
        // A failure code is returned so the test can tell it arrives in result.scode while
        // DispCallFunc itself still returns S_OK.
        return MakeHResult(0x80041234);
    }
    void NoResult(LONG value) override { noResult = value; }
    SHORT InRegisters(signed char i1, DOUBLE r8, VARIANT_BOOL b, FLOAT r4, BSTR s, DOUBLE r8b, LONG* out) override
    {
        seen = std::to_string(i1) + "|" + std::to_string(r8) + "|" + std::to_string(b) + "|" + std::to_string(r4) +
               "|" + std::to_string(SysStringLen(s)) + "|" + std::to_string(r8b);
        *out = -7;
        // A narrow SHORT result, checked as result.iVal.
        return -3;
    }

    std::string seen;
    LONG noResult = 0;
    // Marker addresses are only compared, never dereferenced.
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(0x1000);
    IUnknown* unknown = reinterpret_cast<IUnknown*>(0x2000);
};

constexpr UINT kFirstOwnSlot = 3; // after the three IUnknown slots

TEST(DispCallFunc, PassesEveryArgumentTypeAndReturnsTheResult)
{
    CallTarget target;
    BStr text(u"four");
    LONG out = 0;
    std::vector<Variant> values(16);
    values[0].iVal = -2;
    values[1].lVal = -4000000;
    values[2].intVal = 123;
    // Printing 4294967280 shows the value stays unsigned and is not sign-extended.
    values[3].ulVal = 0xFFFFFFF0u;
    values[4].boolVal = VARIANT_TRUE;
    values[5].fltVal = 0.5f;
    values[6].dblVal = -1.25;
    values[7].bstrVal = text.Get();
    values[8].pdispVal = target.dispatch;
    values[9].punkVal = target.unknown;
    // Only this argument needs vt, because VT_VARIANT passes the whole VARIANT, while the others
    // are read from their union member alone.
    values[10].vt = VT_I4; // the VARIANT itself is the argument
    values[10].lVal = 77;
    values[11].plVal = &out;
    values[12].llVal = -5000000000LL;
    values[13].dblVal = 3.5;
    values[14].fltVal = -0.25f;
    values[15].iVal = 32767;
    const VARTYPE types[16] = {VT_I2,      VT_I4,      VT_INT,     VT_UI4,           VT_BOOL, VT_R4, VT_R8, VT_BSTR,
                               VT_DISPATCH, VT_UNKNOWN, VT_VARIANT, VT_BYREF | VT_I4, VT_I8,   VT_R8, VT_R4, VT_I2};
    VARIANTARG* pointers[16];
    for (int i = 0; i < 16; ++i)
        pointers[i] = &values[i];

    Variant result;
    // DispCallFunc reports its own success; the member's failure code comes back inside `result`.
    ASSERT_EQ(S_OK, DispCallFunc(static_cast<ICallTarget*>(&target), kFirstOwnSlot, VT_HRESULT, 16, types, pointers,
                                 result.Out()));
    EXPECT_EQ(VT_HRESULT, result.vt);
    EXPECT_EQ(MakeHResult(0x80041234), result.scode);
    EXPECT_EQ("-2|-4000000|123|4294967280|-1|0.500000|-1.250000|4|d|u|3:77|-5000000000|3.500000|-0.250000|32767",
              target.seen);
    EXPECT_EQ(99, out);
    values[7].bstrVal = nullptr; // owned by `text`
    // Pointers the Variants do not own are cleared, and the VARIANT's vt reset, before the vector
    // is destroyed.
    values[8].pdispVal = nullptr;
    values[9].punkVal = nullptr;
    values[10].vt = VT_EMPTY;

    Variant argument = Variant::FromLong(31);
    VARIANTARG* one[] = {&argument};
    const VARTYPE oneType[] = {VT_I4};
    // The next slot is NoResult; the VT_EMPTY return type fits its void result.
    ASSERT_EQ(S_OK, DispCallFunc(static_cast<ICallTarget*>(&target), kFirstOwnSlot + 1, VT_EMPTY, 1, oneType, one,
                                 result.Out()));
    EXPECT_EQ(31, target.noResult);
    EXPECT_EQ(VT_EMPTY, result.vt);

    // A signature that travels in registers alone, returning a narrow value.
    LONG small = 0;
    std::vector<Variant> few(7);
    few[0].cVal = -100;
    few[1].dblVal = 2.25;
    few[2].boolVal = VARIANT_FALSE;
    few[3].fltVal = -8.5f;
    few[4].bstrVal = text.Get();
    few[5].dblVal = 1e-3;
    few[6].plVal = &small;
    const VARTYPE fewTypes[7] = {VT_I1, VT_R8, VT_BOOL, VT_R4, VT_BSTR, VT_R8, VT_BYREF | VT_I4};
    VARIANTARG* fewPointers[7];
    for (int i = 0; i < 7; ++i)
        fewPointers[i] = &few[i];
    // InRegisters, two slots past the first own slot; the VT_I2 return places -3 in iVal.
    ASSERT_EQ(S_OK, DispCallFunc(static_cast<ICallTarget*>(&target), kFirstOwnSlot + 2, VT_I2, 7, fewTypes,
                                 fewPointers, result.Out()));
    EXPECT_EQ(VT_I2, result.vt);
    EXPECT_EQ(-3, result.iVal);
    // VARIANT_FALSE prints as 0, and 1e-3 as 0.001000.
    EXPECT_EQ("-100|2.250000|0|-8.500000|4|0.001000", target.seen);
    EXPECT_EQ(-7, small);
    few[4].bstrVal = nullptr;
}

TEST(DispCallFunc, RefusesWhatItCannotPass)
{
    CallTarget target;
    Variant argument;
    VARIANTARG* one[] = {&argument};
    const VARTYPE decimal[] = {VT_DECIMAL};
    const VARTYPE plain[] = {VT_I4};
    Variant result;
    void* instance = static_cast<ICallTarget*>(&target);
    // A null instance, null types, and a null result with a non-empty return type are each refused
    // with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, DispCallFunc(nullptr, kFirstOwnSlot + 1, VT_EMPTY, 1, plain, one, result.Out()));
    EXPECT_EQ(E_INVALIDARG, DispCallFunc(instance, kFirstOwnSlot + 1, VT_EMPTY, 1, nullptr, one, result.Out()));
    EXPECT_EQ(E_INVALIDARG, DispCallFunc(instance, kFirstOwnSlot + 1, VT_HRESULT, 1, plain, one, nullptr));
    // VT_DECIMAL cannot be passed as an argument, and VT_VARIANT is refused as a return type.
    EXPECT_EQ(DISP_E_BADVARTYPE, DispCallFunc(instance, kFirstOwnSlot + 1, VT_EMPTY, 1, decimal, one, result.Out()));
    EXPECT_EQ(DISP_E_BADVARTYPE, DispCallFunc(instance, kFirstOwnSlot + 1, VT_VARIANT, 1, plain, one, result.Out()));
    // noResult is still 0, which shows none of the refused calls reached the member.
    EXPECT_EQ(0, target.noResult);
}

// The C++ member a description's function names: Add, get_Cell, put_Cell, ...
std::string CppName(const FuncDescription& f)
{
    // These names match what the objects record in lastCalled, so the test can compare them with
    // it.
    switch (f.invokeKind) {
    case INVOKE_PROPERTYGET: return std::string("get_") + f.name;
    case INVOKE_PROPERTYPUT: return std::string("put_") + f.name;
    case INVOKE_PROPERTYPUTREF: return std::string("putref_") + f.name;
    default: return f.name;
    }
}

// Maps each invoke kind to its Invoke flag, with plain methods as the default.
WORD FlagsFor(const FuncDescription& f)
{
    switch (f.invokeKind) {
    case INVOKE_PROPERTYGET: return DISPATCH_PROPERTYGET;
    case INVOKE_PROPERTYPUT: return DISPATCH_PROPERTYPUT;
    case INVOKE_PROPERTYPUTREF: return DISPATCH_PROPERTYPUTREF;
    default: return DISPATCH_METHOD;
    }
}

// Calls every function of `description` on `object`, once through its
// vtable slot and once through Invoke, with empty arguments; the object's
// record of the member that ran must name the function both times.
void CheckEveryMember(IDispatch* object, const InterfaceDescription& description, const std::string& lastCalled,
                      const std::function<void()>& reset)
{
    DispatchCaller caller(object);
    for (UINT i = 0; i < description.funcCount; ++i) {
        const FuncDescription& f = description.funcs[i];
        SCOPED_TRACE(description.name + std::string("::") + CppName(f));

        // The slot: zeroed storage for every parameter, typed afterwards so
        // that what the member handed out is released.
        std::vector<Variant> storage(f.paramCount);
        std::vector<VARIANT> views(f.paramCount);
        std::vector<VARIANTARG*> pointers(f.paramCount);
        std::vector<VARTYPE> types(f.paramCount);
        for (UINT k = 0; k < f.paramCount; ++k) {
            types[k] = f.params[k].vt;
            if (types[k] & VT_BYREF) {
                VariantInit(&views[k]);
                // A VARIANT reference points at the whole Variant, and every other reference
                // points at llVal, the 8-byte union member, so any scalar or pointer out-value
                // fits.
                views[k].byref = (types[k] & VT_TYPEMASK) == VT_VARIANT ? static_cast<void*>(&storage[k])
                                                                         : static_cast<void*>(&storage[k].llVal);
                pointers[k] = &views[k];
            } else {
                pointers[k] = &storage[k];
            }
        }
        // Clearing the record first means a name left over from an earlier call cannot pass the
        // check.
        reset();
        Variant result;
        // The slot index comes from the generated table, and every argument is zero.
        ASSERT_EQ(S_OK, DispCallFunc(object, f.vtableIndex, VT_HRESULT, f.paramCount, types.data(), pointers.data(),
                                     result.Out()));
        EXPECT_EQ(CppName(f), lastCalled);
        for (UINT k = 0; k < f.paramCount; ++k)
            if ((types[k] & VT_BYREF) && (types[k] & VT_TYPEMASK) != VT_VARIANT)
                storage[k].vt = types[k] & VT_TYPEMASK;

        // Invoke, choosing the same function by id and flags.
        reset();
        // Property puts must name their value argument DISPID_PROPERTYPUT.
        const bool put = f.invokeKind == INVOKE_PROPERTYPUT || f.invokeKind == INVOKE_PROPERTYPUTREF;
        UINT given = 0;
        // Return-value parameters are not passed to Invoke; their value comes back as the result.
        for (UINT k = 0; k < f.paramCount; ++k)
            given += (f.params[k].flags & PARAMFLAG_FRETVAL) ? 0 : 1;
        std::vector<VARIANT> args(given);
        for (VARIANT& a : args)
            VariantInit(&a);
        std::vector<DISPID> named;
        if (put)
            named.push_back(DISPID_PROPERTYPUT);
        // Raw takes the id and flags directly, so Invoke picks the same function the table
        // describes.
        InvokeOutcome r = caller.Raw(f.id, FlagsFor(f), args, named);
        EXPECT_EQ(S_OK, r.hr);
        EXPECT_EQ(CppName(f), lastCalled);
    }
}

TEST(DispatchVtable, EveryGeneratedMemberSitsInTheSlotItsTableNames)
{
    ComPtr<ITestDispatch> object = MakeTestObject<CTestDispatch>();
    CTestDispatch& impl = Implementation<CTestDispatch>(object.Get());
    // The lambda captures the implementation so that each call's record can be cleared before it.
    CheckEveryMember(object.Get(), ITestDispatch_Interface, impl.lastCalled, [&] { impl.lastCalled.clear(); });

    ComPtr<ITestPeer> peer = MakeTestObject<CTestPeer>();
    CTestPeer& peerImpl = Implementation<CTestPeer>(peer.Get());
    CheckEveryMember(peer.Get(), ITestPeer_Interface, peerImpl.lastCalled, [&] { peerImpl.lastCalled.clear(); });

    ComPtr<_DTestEvents> sink = MakeTestObject<CTestEvents>();
    CTestEvents& sinkImpl = Implementation<CTestEvents>(sink.Get());
    CheckEveryMember(sink.Get(), _DTestEvents_Interface, sinkImpl.lastCalled, [&] { sinkImpl.lastCalled.clear(); });
}

TEST(DispatchVtable, CppCallAndLateBoundCallRunTheSameMember)
{
    ComPtr<ITestDispatch> object = MakeTestObject<CTestDispatch>();
    CTestDispatch& impl = Implementation<CTestDispatch>(object.Get());
    DispatchCaller caller(object.Get());

    // The value is set through the C++ member and read back by name at the same cell, so
    // VARIANT_TRUE shows both paths reach the same storage.
    ASSERT_EQ(S_OK, object->put_Cell(3, 4, VARIANT_TRUE));
    EXPECT_EQ("put_Cell", impl.lastCalled);
    InvokeOutcome r = caller.Get(u"Cell", {Variant::FromLong(3), Variant::FromLong(4)});
    EXPECT_EQ("get_Cell", impl.lastCalled);
    EXPECT_EQ(VARIANT_TRUE, r.result.boolVal);

    // The reverse direction: set by name at a new cell, then read through the C++ member.
    ASSERT_EQ(S_OK, caller.Put(u"Cell", {Variant::FromLong(5), Variant::FromLong(6)}, Variant::FromBool(true)).hr);
    EXPECT_EQ("put_Cell", impl.lastCalled);
    VARIANT_BOOL value = VARIANT_FALSE;
    ASSERT_EQ(S_OK, object->get_Cell(5, 6, &value));
    EXPECT_EQ(VARIANT_TRUE, value);
}

} // namespace
