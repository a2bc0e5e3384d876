// A late-bound indexed property read (IDispatch::Invoke through the generic
// type-information Invoke) against the same read through the C++ interface.
#include "DispatchTestObjects.h"
#include "bench/RatioReport.h"
#include "platform/typeinfo/AutomationClient.h"

#include <benchmark/benchmark.h>

namespace {

constexpr WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

struct Fixture {
    Fixture()
    {
        object = MakeTestObject<CTestDispatch>();
        object->put_Cell(1, 2, VARIANT_TRUE);
    }
    ComPtr<ITestDispatch> object;
};

void CellReadThroughCppInterface(benchmark::State& state)
{
    Fixture f;
    VARIANT_BOOL value = VARIANT_FALSE;
    for (auto _ : state) {
        f.object->get_Cell(1, 2, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(CellReadThroughCppInterface);

void CellReadLateBound(benchmark::State& state)
{
    Fixture f;
    DISPID id = DISPID_UNKNOWN;
    automation::GetId(f.object.Get(), u"Cell", id);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4; // column (arguments are in reverse order)
    args[0].lVal = 2;
    args[1].vt = VT_I4;
    args[1].lVal = 1;
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    for (auto _ : state) {
        f.object->Invoke(id, GUID_NULL, LOCALE_EN_US, kGet, &params, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.boolVal);
    }
}
BENCHMARK(CellReadLateBound);

// As a script host without an id cache does it, through the automation
// client: the name every time, and arguments that need converting (script
// numbers are often doubles).
void CellReadLateBoundByNameWithConversion(benchmark::State& state)
{
    Fixture f;
    ComPtr<IDispatch> object = f.object.As<IDispatch>();
    Variant row, column = Variant::FromDouble(2);
    row.vt = VT_I2;
    row.iVal = 1;
    const Variant args[] = {row, column};
    Variant result;
    for (auto _ : state) {
        automation::Get(object.Get(), u"cell", args, result);
        benchmark::DoNotOptimize(result.boolVal);
    }
}
BENCHMARK(CellReadLateBoundByNameWithConversion);

// A text property: the result is a new string each time, freed by the caller.
void TextReadLateBound(benchmark::State& state)
{
    Fixture f;
    DISPID id = DISPID_UNKNOWN;
    automation::GetId(f.object.Get(), u"Text", id);
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    VARIANT result;
    for (auto _ : state) {
        f.object->Invoke(id, GUID_NULL, LOCALE_EN_US, kGet, &params, &result, nullptr, nullptr);
        VariantClear(&result);
    }
}
BENCHMARK(TextReadLateBound);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Late binding costs at most five times the direct call.
    bench::RunWithRatios({{"CellReadLateBound", "CellReadThroughCppInterface", 5}});
    benchmark::Shutdown();
    return 0;
}
