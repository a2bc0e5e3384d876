#include "platform/typeinfo/DispatchInvoke.h"

#include "platform/values/CodePage.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/values/Messages.h"
#include "platform/values/TextCase.h"
#include "platform/typeinfo/TypeInfo.h"
#include "platform/values/VariantReference.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Names

// Next code point of a UTF-16 text.
char32_t NextUtf16(const OLECHAR*& p)
{
    char32_t c = *p++;
    if (c >= 0xD800 && c < 0xDC00 && *p >= 0xDC00 && *p < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
    return c;
}

// Table names are UTF-8; ASCII and Latin-1 letters match either case.
bool NameEquals(const char* tableName, const OLECHAR* name)
{
    if (!tableName || !name)
        return false;
    const std::string_view table(tableName);
    size_t at = 0;
    const OLECHAR* b = name;
    while (at < table.size() && *b) {
        const char32_t c = NextUtf8CodePoint(table, at);
        if (c == kIllFormedUtf8 || Latin1Lower(c) != Latin1Lower(NextUtf16(b)))
            return false;
    }
    return at == table.size() && *b == 0;
}

// ---------------------------------------------------------------------------
// Choosing the function

bool IsObjectValue(const VARIANT& v)
{
    VARIANT view;
    if (FAILED(DereferenceVariant(v, view)))
        return false;
    return view.vt == VT_DISPATCH || view.vt == VT_UNKNOWN;
}

// The functions of one member id, by kind (the first of each).
struct MemberFunctions {
    const FuncDescription* method = nullptr;
    const FuncDescription* get = nullptr;
    const FuncDescription* put = nullptr;
    const FuncDescription* putRef = nullptr;

    void Add(const FuncDescription& f)
    {
        switch (f.invokeKind) {
        case INVOKE_FUNC: method = method ? method : &f; break;
        case INVOKE_PROPERTYGET: get = get ? get : &f; break;
        case INVOKE_PROPERTYPUT: put = put ? put : &f; break;
        case INVOKE_PROPERTYPUTREF: putRef = putRef ? putRef : &f; break;
        default: break;
        }
    }
};

MemberFunctions FunctionsOf(const InterfaceDescription& d, MEMBERID id)
{
    MemberFunctions found;
    for (UINT i = 0; i < d.funcCount; ++i)
        if (d.funcs[i].id == id)
            found.Add(d.funcs[i]);
    return found;
}

HRESULT SelectFunction(const MemberFunctions& member, WORD flags, const DISPPARAMS& params,
                       const FuncDescription*& chosen)
{
    const FuncDescription* method = member.method;
    const FuncDescription* get = member.get;
    const FuncDescription* put = member.put;
    const FuncDescription* putRef = member.putRef;
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
        return E_INVALIDARG;
    if (!method && !get && !put && !putRef)
        return DISP_E_MEMBERNOTFOUND;

    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        const bool wantPut = flags & DISPATCH_PROPERTYPUT;
        const bool wantRef = flags & DISPATCH_PROPERTYPUTREF;
        if (!(wantPut && (put || putRef)) && !(wantRef && putRef))
            return DISP_E_MEMBERNOTFOUND;
        // The new value travels as the one named argument DISPID_PROPERTYPUT.
        if (params.cNamedArgs == 0)
            return DISP_E_PARAMNOTFOUND;
        if (params.cNamedArgs > 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
        const bool object = IsObjectValue(params.rgvarg[0]);
        if (wantRef && putRef && (object || !wantPut || !put))
            chosen = putRef;
        else if (wantPut && put)
            chosen = put;
        else if (wantPut && putRef && object)
            chosen = putRef; // only a reference put exists and the value is an object
        else
            return DISP_E_MEMBERNOTFOUND;
        return S_OK;
    }

    if ((flags & DISPATCH_METHOD) && method)
        chosen = method;
    else if ((flags & DISPATCH_PROPERTYGET) && get)
        chosen = get;
    else
        return DISP_E_MEMBERNOTFOUND;
    if (params.cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Arguments

bool IsMissing(const VARIANT& v)
{
    if (v.vt != VT_ERROR && v.vt != (VT_BYREF | VT_ERROR) && v.vt != (VT_BYREF | VT_VARIANT))
        return false; // the common case, without dereferencing
    VARIANT view;
    return SUCCEEDED(DereferenceVariant(v, view)) && view.vt == VT_ERROR && view.scode == DISP_E_PARAMNOTFOUND;
}

// The [defaultvalue] literal of the tables: digits for numbers, text in
// double quotes for strings. Held in its natural type (VT_I4, VT_R8, VT_BSTR).
HRESULT DefaultValue(const char* literal, VARIANT& out)
{
    VariantInit(&out);
    if (!literal)
        return E_UNEXPECTED;
    const size_t length = std::strlen(literal);
    if (length >= 2 && literal[0] == '"' && literal[length - 1] == '"') {
        std::u16string text = Utf8ToWide(std::string_view(literal + 1, length - 2));
        out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!out.bstrVal)
            return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        return S_OK;
    }
    const char* end = literal + length;
    long long integer = 0;
    auto [intEnd, intError] = std::from_chars(literal, end, integer);
    if (intError == std::errc() && intEnd == end && integer >= std::numeric_limits<LONG>::min() &&
        integer <= std::numeric_limits<LONG>::max()) {
        out.vt = VT_I4;
        out.lVal = static_cast<LONG>(integer);
        return S_OK;
    }
    double real = 0;
    auto [realEnd, realError] = std::from_chars(literal, end, real);
    if (realError == std::errc() && realEnd == end) {
        out.vt = VT_R8;
        out.dblVal = real;
        return S_OK;
    }
    return E_UNEXPECTED;
}

// Everything one parameter needs for the call; cleared afterwards.
struct Slot {
    Variant owned;                // converted values, defaults, interfaces, out storage
    VARIANT view{};               // a non-owning value (a reference, a dereferenced argument)
    VARIANT* writeBack = nullptr; // caller's variant that receives an in/out value after the call
};

constexpr size_t kInlineParams = 8;

// Storage for the call: inline for the usual few parameters, on the heap
// beyond. Only the slots the call uses are made (and cleared afterwards).
class CallFrame {
public:
    explicit CallFrame(size_t count) : count_(count)
    {
        if (count > kInlineParams) {
            heapSlots_.resize(count);
            heapTypes_.resize(count);
            heapValues_.resize(count);
            slots = heapSlots_.data();
            types = heapTypes_.data();
            values = heapValues_.data();
        } else {
            slots = std::launder(reinterpret_cast<Slot*>(localSlots_));
            std::uninitialized_default_construct_n(slots, count);
            types = localTypes_.data();
            values = localValues_.data();
        }
    }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
    ~CallFrame()
    {
        if (count_ <= kInlineParams)
            std::destroy_n(slots, count_);
    }
    Slot* slots;
    VARTYPE* types;
    VARIANTARG** values;

private:
    const size_t count_;
    alignas(Slot) unsigned char localSlots_[sizeof(Slot) * kInlineParams];
    std::array<VARTYPE, kInlineParams> localTypes_;
    std::array<VARIANTARG*, kInlineParams> localValues_;
    std::vector<Slot> heapSlots_;
    std::vector<VARTYPE> heapTypes_;
    std::vector<VARIANTARG*> heapValues_;
};

// Points the call at the value union of `v` (or at `v` itself for a VARIANT)
// as a reference.
void PassReference(VARIANT& view, VARTYPE base, VARIANT& v, VARTYPE& type, VARIANTARG*& value)
{
    view = VARIANT{};
    view.byref = base == VT_VARIANT ? static_cast<void*>(&v) : static_cast<void*>(&v.llVal);
    type = VT_BYREF | base;
    value = &view;
}

// Gives a missing optional parameter its value.
HRESULT FillMissing(const ParamDescription& p, Slot& slot, VARTYPE& type, VARIANTARG*& value)
{
    const VARTYPE base = p.vt & VT_TYPEMASK;
    if (p.flags & PARAMFLAG_FHASDEFAULT) {
        HRESULT hr = DefaultValue(p.defaultValue, slot.owned);
        if (SUCCEEDED(hr) && base != VT_VARIANT)
            hr = VariantChangeType(&slot.owned, &slot.owned, 0, base);
        if (FAILED(hr))
            return hr;
    } else if (base == VT_VARIANT) {
        slot.owned.vt = VT_ERROR;
        slot.owned.scode = DISP_E_PARAMNOTFOUND;
    } else {
        // An optional typed parameter without a default gets the type's empty value.
        VARIANT empty;
        VariantInit(&empty);
        HRESULT hr = base == VT_DISPATCH || base == VT_UNKNOWN ? S_OK : VariantChangeType(&slot.owned, &empty, 0, base);
        if (FAILED(hr))
            return hr;
        if (base == VT_DISPATCH || base == VT_UNKNOWN)
            slot.owned.punkVal = nullptr;
        slot.owned.vt = base;
    }
    if (p.vt & VT_BYREF) {
        PassReference(slot.view, base, slot.owned, type, value);
    } else {
        type = base;
        value = &slot.owned;
    }
    return S_OK;
}

// An interface parameter: Empty and Nothing give a null pointer, an object
// is asked for the declared interface.
HRESULT PrepareInterface(const ParamDescription& p, const VARIANT& source, Slot& slot, VARTYPE& type,
                         VARIANTARG*& value)
{
    VARIANT view;
    HRESULT hr = DereferenceVariant(source, view);
    if (FAILED(hr))
        return hr;
    type = p.vt;
    value = &slot.owned;
    slot.owned.punkVal = nullptr;
    if (view.vt == VT_EMPTY || ((view.vt == VT_DISPATCH || view.vt == VT_UNKNOWN) && !view.punkVal))
        return S_OK; // slot.owned stays Empty: its union holds a null pointer
    if (view.vt != VT_DISPATCH && view.vt != VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    const IID& wanted = p.iid ? *p.iid : (p.vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid);
    void* object = nullptr;
    if (FAILED(view.punkVal->QueryInterface(wanted, &object)) || !object)
        return DISP_E_TYPEMISMATCH;
    // Held as VT_UNKNOWN so clearing the slot releases it, whatever its interface.
    slot.owned.vt = VT_UNKNOWN;
    slot.owned.punkVal = static_cast<IUnknown*>(object);
    return S_OK;
}

// A reference parameter ([out] or [in, out]).
HRESULT PrepareReference(const ParamDescription& p, VARIANT& source, Slot& slot, VARTYPE& type, VARIANTARG*& value)
{
    const VARTYPE base = p.vt & VT_TYPEMASK;
    // The caller's own reference of the right type goes straight through.
    if (source.vt == p.vt && source.byref) {
        type = p.vt;
        value = &source;
        return S_OK;
    }
    VARIANT* target = source.vt == (VT_BYREF | VT_VARIANT) ? source.pvarVal : nullptr;
    if (target && target->vt == base) {
        PassReference(slot.view, base, *target, type, value);
        return S_OK;
    }
    // Otherwise a value of the parameter's type, written back afterwards into
    // a variant the caller passed by reference.
    HRESULT hr = S_OK;
    if (!(p.flags & PARAMFLAG_FIN) && (p.flags & PARAMFLAG_FOUT)) {
        // Pure out: the member writes without freeing, so the storage starts
        // as zero (a null string, a null interface), owning nothing.
        VariantInit(&slot.owned);
        if (base != VT_VARIANT)
            slot.owned.vt = base;
    } else if (base == VT_VARIANT) {
        hr = VariantCopyInd(&slot.owned, &source);
    } else {
        hr = VariantChangeType(&slot.owned, &source, 0, base);
    }
    if (FAILED(hr))
        return hr;
    slot.writeBack = target;
    PassReference(slot.view, base, slot.owned, type, value);
    return S_OK;
}

// A value parameter of a plain type: passed as given when it already has the
// type, otherwise converted.
HRESULT PrepareValue(const ParamDescription& p, VARIANT& source, Slot& slot, VARTYPE& type, VARIANTARG*& value)
{
    type = p.vt;
    if (source.vt == p.vt) {
        value = &source;
        return S_OK;
    }
    HRESULT hr = DereferenceVariant(source, slot.view);
    if (FAILED(hr))
        return hr;
    if (p.vt == VT_VARIANT || slot.view.vt == p.vt) {
        value = &slot.view;
        return S_OK;
    }
    hr = VariantChangeType(&slot.owned, &slot.view, 0, p.vt);
    if (FAILED(hr))
        return hr;
    value = &slot.owned;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Failures of the member

// Null when memory is short: the failure is then reported without a text.
BSTR SystemDescription(HRESULT code) noexcept
{
    try {
        std::u16string wide = AnsiToWide(SystemErrorDescription(code));
        return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HRESULT ReportMemberFailure(void* instance, const IID& iid, HRESULT code, EXCEPINFO* exception)
{
    if (!exception)
        return code;
    *exception = EXCEPINFO{};
    exception->scode = code;
    auto* object = static_cast<IUnknown*>(instance);
    ComPtr<ISupportErrorInfo> support;
    if (SUCCEEDED(object->QueryInterface(ISupportErrorInfo::iid, support.OutVoid())) && support &&
        support->InterfaceSupportsErrorInfo(iid) == S_OK) {
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.Out()) == S_OK && info) {
            info->GetSource(&exception->bstrSource);
            info->GetDescription(&exception->bstrDescription);
            info->GetHelpFile(&exception->bstrHelpFile);
            info->GetHelpContext(&exception->dwHelpContext);
        }
    }
    if (!exception->bstrDescription)
        exception->bstrDescription = SystemDescription(code);
    return DISP_E_EXCEPTION;
}

// The member wrote its [out, retval] value into the union of `returned`
// (the caller's result when there is one): gives it its type, or releases
// it when nobody takes it.
void DeliverResult(VARTYPE base, VARIANT& returned, bool keep)
{
    if (base != VT_VARIANT)
        returned.vt = base;
    if (!keep)
        VariantClear(&returned);
}

// What the member answered: a failure reported through EXCEPINFO (its
// [out, retval] value, handed out before failing, released), or its result
// delivered.
HRESULT Answer(HRESULT callResult, const VARIANT& outcome, void* instance, const InterfaceDescription& d,
               bool hasRetval, VARTYPE retvalBase, VARIANT& returned, bool keep, EXCEPINFO* exception)
{
    if (FAILED(callResult))
        return callResult;
    if (FAILED(outcome.scode)) {
        if (hasRetval)
            DeliverResult(retvalBase, returned, false);
        return ReportMemberFailure(instance, d.iid, outcome.scode, exception);
    }
    if (hasRetval)
        DeliverResult(retvalBase, returned, keep);
    return S_OK;
}

} // namespace

HRESULT GetIDsOfDescribedNames(const InterfaceDescription& d, LPOLESTR* names, UINT count, MEMBERID* ids)
{
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const FuncDescription* member = nullptr;
    for (UINT i = 0; i < d.funcCount && !member; ++i)
        if (NameEquals(d.funcs[i].name, names[0]))
            member = &d.funcs[i];
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    HRESULT hr = S_OK;
    for (UINT n = 1; n < count; ++n) {
        // Parameter names of any function of the member (get and put may differ).
        for (UINT i = 0; i < d.funcCount && ids[n] == DISPID_UNKNOWN; ++i) {
            const FuncDescription& f = d.funcs[i];
            if (f.id != member->id)
                continue;
            for (UINT k = 0; k < f.paramCount; ++k)
                if (NameEquals(f.params[k].name, names[n])) {
                    ids[n] = static_cast<MEMBERID>(k);
                    break;
                }
        }
        if (ids[n] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

FunctionShape ShapeOf(const FuncDescription& f)
{
    FunctionShape shape;
    const UINT paramCount = f.paramCount;
    shape.hasRetval = paramCount && (f.params[paramCount - 1].flags & PARAMFLAG_FRETVAL);
    shape.formal = paramCount - (shape.hasRetval ? 1 : 0);
    shape.isPut = f.invokeKind == INVOKE_PROPERTYPUT || f.invokeKind == INVOKE_PROPERTYPUTREF;
    const UINT positionalFormal = shape.isPut && shape.formal ? shape.formal - 1 : shape.formal;
    for (UINT k = 0; k < positionalFormal; ++k)
        if (!(f.params[k].flags & PARAMFLAG_FOPT))
            shape.required = k + 1;
    shape.plainValues = shape.formal + (shape.hasRetval ? 1 : 0) <= kInlineParams;
    for (UINT k = 0; k < shape.formal; ++k) {
        const VARTYPE vt = f.params[k].vt;
        if ((vt & VT_BYREF) || vt == VT_VARIANT || vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_ERROR)
            shape.plainValues = false;
    }
    return shape;
}

struct DescribedCalls::Member {
    MEMBERID id;
    MemberFunctions functions;
};

DescribedCalls::DescribedCalls(const InterfaceDescription& d)
    : description_(&d), functions_(std::make_unique<PreparedFunction[]>(d.funcCount))
{
    std::vector<VARTYPE> types;
    for (UINT i = 0; i < d.funcCount; ++i) {
        const FuncDescription& f = d.funcs[i];
        functions_[i].shape = ::ShapeOf(f);
        // Each parameter travels in its declared type: values converted to
        // it, references and [out, retval] as pointers.
        types.assign(f.paramCount, VT_EMPTY);
        for (UINT k = 0; k < f.paramCount; ++k)
            types[k] = f.params[k].vt;
        functions_[i].call.Prepare(VT_HRESULT, f.paramCount, types.data());

        auto at = std::lower_bound(members_.begin(), members_.end(), f.id,
                                   [](const Member& m, MEMBERID id) { return m.id < id; });
        if (at == members_.end() || at->id != f.id)
            at = members_.insert(at, Member{f.id, {}});
        at->functions.Add(f);
    }
    // Declared ids are small and close together: a table finds them without
    // a search. It starts at the lowest id not far below zero (DISPID_VALUE,
    // DISPID_NEWENUM), so that an id given out automatically to a member
    // without one (0x6002xxxx) only sends that member to the search.
    auto first = std::lower_bound(members_.begin(), members_.end(), -kMaxDenseIds,
                                  [](const Member& m, int64_t id) { return m.id < id; });
    if (first != members_.end() && first->id < kMaxDenseIds) {
        denseBase_ = first->id;
        auto last = first;
        for (auto at = first; at != members_.end() && at->id - int64_t(denseBase_) < kMaxDenseIds; ++at)
            last = at;
        dense_.assign(static_cast<size_t>(last->id - denseBase_) + 1, -1);
        for (auto at = first; at <= last; ++at)
            dense_[static_cast<size_t>(at->id - denseBase_)] = static_cast<int32_t>(at - members_.begin());
    }
}

DescribedCalls::~DescribedCalls() = default;

const DescribedCalls::Member* DescribedCalls::Find(MEMBERID id) const
{
    // Every member in the table's range is in the table.
    const int64_t offset = static_cast<int64_t>(id) - denseBase_;
    if (offset >= 0 && offset < static_cast<int64_t>(dense_.size())) {
        const int32_t index = dense_[static_cast<size_t>(offset)];
        return index < 0 ? nullptr : &members_[static_cast<size_t>(index)];
    }
    auto at = std::lower_bound(members_.begin(), members_.end(), id,
                               [](const Member& m, MEMBERID wanted) { return m.id < wanted; });
    return at != members_.end() && at->id == id ? &*at : nullptr;
}

const FunctionShape& DescribedCalls::ShapeOf(const FuncDescription& f) const
{
    return functions_[static_cast<size_t>(&f - description_->funcs)].shape;
}

const PreparedCall* DescribedCalls::CallOf(const FuncDescription& f) const
{
    const PreparedCall& call = functions_[static_cast<size_t>(&f - description_->funcs)].call;
    return call.Ready() ? &call : nullptr;
}

std::unique_ptr<DescribedCalls> PrepareDescribedCalls(const InterfaceDescription& d) noexcept
{
    try {
        return std::make_unique<DescribedCalls>(d);
    } catch (const std::bad_alloc&) {
        return nullptr; // every call is then worked out as it is made
    }
}

namespace {

// The usual call of a script or host, through the prepared tables: a method
// or property get with every argument given, each already of its declared
// plain type. The arguments go to the member as they stand, without a frame
// of converted copies. False (and nothing done) for any other call.
static bool InvokePlainMember(void* instance, const InterfaceDescription& d, const DescribedCalls& prepared,
                              MEMBERID id, WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception,
                              HRESULT& hr)
{
    if (params.cNamedArgs != 0 || (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
        return false;
    const DescribedCalls::Member* member = prepared.Find(id);
    if (!member)
        return false;
    const FuncDescription* f = (flags & DISPATCH_METHOD) && member->functions.method ? member->functions.method
                               : (flags & DISPATCH_PROPERTYGET)                      ? member->functions.get
                                                                                     : nullptr;
    if (!f)
        return false;
    const FunctionShape& shape = prepared.ShapeOf(*f);
    const PreparedCall* call = prepared.CallOf(*f);
    if (!shape.plainValues || params.cArgs != shape.formal || !call)
        return false;
    VARIANTARG* values[kInlineParams];
    for (UINT k = 0; k < shape.formal; ++k) {
        VARIANTARG* source = &params.rgvarg[params.cArgs - 1 - k];
        if (source->vt != f->params[k].vt)
            return false;
        values[k] = source;
    }
    VARIANT unwanted{};
    VARIANT& returned = result ? *result : unwanted;
    VARIANT retval;
    VARTYPE retvalBase = VT_EMPTY;
    if (shape.hasRetval) {
        retvalBase = f->params[shape.formal].vt & VT_TYPEMASK;
        VARTYPE type;
        PassReference(retval, retvalBase, returned, type, values[shape.formal]);
    }
    VARIANT outcome;
    hr = call->Call(instance, f->vtableIndex, values, &outcome);
    hr = Answer(hr, outcome, instance, d, shape.hasRetval, retvalBase, returned, result != nullptr, exception);
    return true;
}

HRESULT InvokeMember(void* instance, const InterfaceDescription& d, MEMBERID id, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError, const DescribedCalls* prepared)
{
    if (result)
        VariantInit(result);
    if (!instance || !params || (params->cArgs && !params->rgvarg) || params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    if (prepared) {
        HRESULT plain = E_NOTIMPL;
        if (InvokePlainMember(instance, d, *prepared, id, flags, *params, result, exception, plain))
            return plain;
    }

    const FuncDescription* f = nullptr;
    MemberFunctions scanned;
    const MemberFunctions* member = &scanned;
    if (prepared) {
        const DescribedCalls::Member* known = prepared->Find(id);
        member = known ? &known->functions : &scanned;
    } else {
        scanned = FunctionsOf(d, id);
    }
    HRESULT hr = SelectFunction(*member, flags, *params, f);
    if (FAILED(hr))
        return hr;

    const UINT paramCount = f->paramCount;
    const FunctionShape shape = prepared ? prepared->ShapeOf(*f) : ShapeOf(*f);
    const bool hasRetval = shape.hasRetval;
    const UINT formal = shape.formal;
    const bool isPut = shape.isPut;
    if (isPut && formal == 0)
        return DISP_E_BADPARAMCOUNT;
    const UINT positionalFormal = isPut ? formal - 1 : formal;
    const UINT positional = params->cArgs - params->cNamedArgs;
    if (positional > positionalFormal || positional < shape.required)
        return DISP_E_BADPARAMCOUNT;

    CallFrame frame(paramCount);
    for (UINT k = 0; k < formal; ++k) {
        const ParamDescription& p = f->params[k];
        Slot& slot = frame.slots[k];
        // Where the argument sits in rgvarg: the put value is the named
        // argument at 0, positional arguments follow in reverse order.
        UINT argIndex = 0;
        VARIANT* source = nullptr;
        if (isPut && k == formal - 1) {
            argIndex = 0;
            source = &params->rgvarg[0];
        } else if (k < positional) {
            argIndex = params->cArgs - 1 - k;
            source = &params->rgvarg[argIndex];
        }
        const VARTYPE base = p.vt & VT_TYPEMASK;
        if (!source || IsMissing(*source)) {
            if (!(p.flags & PARAMFLAG_FOPT)) {
                if (argumentError)
                    *argumentError = argIndex;
                return DISP_E_PARAMNOTOPTIONAL;
            }
            hr = FillMissing(p, slot, frame.types[k], frame.values[k]);
        } else if (p.vt & VT_BYREF) {
            hr = PrepareReference(p, *source, slot, frame.types[k], frame.values[k]);
        } else if (base == VT_DISPATCH || base == VT_UNKNOWN) {
            hr = PrepareInterface(p, *source, slot, frame.types[k], frame.values[k]);
        } else {
            hr = PrepareValue(p, *source, slot, frame.types[k], frame.values[k]);
        }
        if (FAILED(hr)) {
            if (argumentError && source)
                *argumentError = argIndex;
            return hr;
        }
    }

    VARTYPE retvalBase = VT_EMPTY;
    VARIANT unwanted;
    VariantInit(&unwanted);
    // Straight into the caller's result (emptied above), saving a copy.
    VARIANT& returned = result ? *result : unwanted;
    if (hasRetval) {
        retvalBase = f->params[formal].vt & VT_TYPEMASK;
        Slot& slot = frame.slots[formal];
        PassReference(slot.view, retvalBase, returned, frame.types[formal], frame.values[formal]);
    }

    VARIANT outcome;
    const PreparedCall* call = prepared ? prepared->CallOf(*f) : nullptr;
    if (call)
        hr = call->Call(instance, f->vtableIndex, frame.values, &outcome);
    else
        hr = DispCallFunc(instance, f->vtableIndex, VT_HRESULT, paramCount, frame.types, frame.values, &outcome);
    if (FAILED(hr) || FAILED(outcome.scode))
        return Answer(hr, outcome, instance, d, hasRetval, retvalBase, returned, false, exception);

    for (UINT k = 0; k < formal; ++k) {
        Slot& slot = frame.slots[k];
        if (slot.writeBack) {
            VariantClear(slot.writeBack);
            *slot.writeBack = slot.owned.Detach();
        }
    }
    if (hasRetval)
        DeliverResult(retvalBase, returned, result != nullptr);
    return S_OK;
}

} // namespace

HRESULT InvokeDescribedMember(void* instance, const InterfaceDescription& d, MEMBERID id, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argumentError,
                              const DescribedCalls* prepared)
{
    // Memory can run short while the call is laid out (arguments, defaults,
    // the frame), before the member runs: what was made for it goes with the
    // frame, and the caller learns why.
    try {
        return InvokeMember(instance, d, id, flags, params, result, exception, argumentError, prepared);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
