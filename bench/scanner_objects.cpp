// The scanner objects as hosts use them, created through the registry: each
// path measured through the C++ interface and through late-bound Invoke with
// BSTR conversion, side by side.
#include "bench/RatioReport.h"
#include "platform/com/Activation.h"
#include "platform/values/CodePage.h"
#include "platform/com/ComPtr.h"
#include "platform/typeinfo/AutomationClient.h"
#include "sheetfile/SheetFile.h"
#include "typelib/TsScannerLib.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Unlike the core benchmarks' reader, an unreadable file is not reported here: it gives empty
// text, and so no sheets.
std::string Example(const std::string& name)
{
    std::ifstream in(std::string(TS_SOURCE_DIR) + "/examples/forms/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sheets of the sample file with exactly `lines` sheet lines, as BSTRs.
std::vector<BStr> Sheets(const std::string& name, size_t lines)
{
    std::vector<BStr> sheets;
    for (const auto& record : scan::ReadSheetText(Example(name))) {
        std::string data = record.data;
        if (!data.empty() && data.front() == '\n')
            data.erase(0, 1);
        if (record.error.empty() && data.size() == lines * 2 && data.find('\0') == std::string::npos)
            sheets.emplace_back(AnsiToWide(record.data));
    }
    return sheets;
}

template <typename Interface>
ComPtr<Interface> Create(const char16_t* progId)
{
    // The ProgID is resolved to a CLSID and then created for Interface::iid; a failure in either
    // step throws, for example when the module is not registered in the registry that main sets
    // up.
    CLSID clsid{};
    ComPtr<Interface> object;
    if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, Interface::iid, object.OutVoid())))
        throw std::runtime_error("cannot create the object; is the module registered?");
    return object;
}

DISPID IdOf(IDispatch* object, const char16_t* name)
{
    // The result of GetId is not checked, so an unknown name leaves DISPID_UNKNOWN for the later
    // Invoke.
    DISPID id = DISPID_UNKNOWN;
    automation::GetId(object, name, id);
    return id;
}

// Arguments in reading order.
HRESULT Invoke(IDispatch* object, DISPID id, const std::vector<Variant>& arguments, Variant& result)
{
    // Both DISPATCH_METHOD and DISPATCH_PROPERTYGET are passed, so the same helper serves the
    // Value property read and the method calls.
    return automation::Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, nullptr, &result,
                              nullptr);
}

void Rate(benchmark::State& state)
{
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ValueDirect(benchmark::State& state)
{
    auto grid = Create<ITsScannerData>(u"TsScannerLib.TsScannerData");
    BStr sheet(u"@AB@");
    // The grid is initialised once, outside the loop, so each iteration times only the get_Value
    // call.
    grid->InitFromScannerData(sheet.Get(), 12);
    VARIANT_BOOL mark = 0;
    for (auto _ : state) {
        grid->get_Value(1, 2, &mark);
        benchmark::DoNotOptimize(mark);
    }
    Rate(state);
}
BENCHMARK(ValueDirect);

void ValueLateBound(benchmark::State& state)
{
    auto grid = Create<IDispatch>(u"TsScannerLib.TsScannerData");
    // Initialisation goes through the typed interface; only the Value read is timed late-bound, to
    // match ValueDirect.
    auto typed = grid.As<ITsScannerData>();
    BStr sheet(u"@AB@");
    typed->InitFromScannerData(sheet.Get(), 12);
    const DISPID id = IdOf(grid.Get(), u"Value");
    std::vector<Variant> arguments{Variant::FromLong(1), Variant::FromLong(2)};
    Variant result;
    // One call is checked before timing, because the timed loop ignores the HRESULT; a failure or
    // a non-boolean result skips the benchmark.
    if (FAILED(Invoke(grid.Get(), id, arguments, result)) || result.vt != VT_BOOL) {
        state.SkipWithError("the late-bound read fails");
        return;
    }
    for (auto _ : state) {
        Invoke(grid.Get(), id, arguments, result);
        benchmark::DoNotOptimize(result.boolVal);
    }
    Rate(state);
}
BENCHMARK(ValueLateBound);

void Form50Direct(benchmark::State& state)
{
    auto form = Create<ITsScannerForm>(u"Tsscannerlib.TsScannerForm");
    BStr definition(AnsiToWide(Example("exam50.form")));
    form->InitFromFormDefinition(definition.Get());
    const auto sheets = Sheets("sheets50.txt", 49);
    size_t i = 0;
    for (auto _ : state) {
        // The result is declared inside the loop, so its construction and destruction fall inside
        // every timed call.
        BStr result;
        form->ProcessScannerData(sheets[i++ % sheets.size()].Get(), 12, result.Out());
        benchmark::DoNotOptimize(result.Get());
    }
    Rate(state);
}
BENCHMARK(Form50Direct);

void Form50LateBound(benchmark::State& state)
{
    auto form = Create<IDispatch>(u"Tsscannerlib.TsScannerForm");
    BStr definition(AnsiToWide(Example("exam50.form")));
    form.As<ITsScannerForm>()->InitFromFormDefinition(definition.Get());
    const DISPID id = IdOf(form.Get(), u"ProcessScannerData");
    // The sheets are wrapped as string Variants before timing; assigning one into slot 0 at each
    // iteration stays inside the measure.
    std::vector<Variant> sheets;
    for (const BStr& sheet : Sheets("sheets50.txt", 49))
        sheets.push_back(Variant::FromString(sheet.View()));
    // Slot 0 takes the sheet and slot 1 holds the constant second argument, which is set only
    // once.
    std::vector<Variant> arguments(2);
    arguments[1] = Variant::FromLong(12);
    Variant result;
    size_t i = 0;
    for (auto _ : state) {
        arguments[0] = sheets[i++ % sheets.size()];
        Invoke(form.Get(), id, arguments, result);
        benchmark::DoNotOptimize(result.bstrVal);
    }
    Rate(state);
}
BENCHMARK(Form50LateBound);

void Fixed25Direct(benchmark::State& state)
{
    auto form = Create<ITsScannerForm25S>(u"TsScannerLib.TsScannerForm25S");
    const auto sheets = Sheets("sheets25.txt", 45);
    size_t i = 0;
    for (auto _ : state)
        form->InitFromScannerData(sheets[i++ % sheets.size()].Get());
    Rate(state);
}
BENCHMARK(Fixed25Direct);

void Fixed25LateBound(benchmark::State& state)
{
    auto form = Create<IDispatch>(u"TsScannerLib.TsScannerForm25S");
    const DISPID id = IdOf(form.Get(), u"InitFromScannerData");
    std::vector<Variant> sheets;
    for (const BStr& sheet : Sheets("sheets25.txt", 45))
        sheets.push_back(Variant::FromString(sheet.View()));
    // One argument slot, refilled with the next sheet each round; the returned Variant is not
    // examined.
    std::vector<Variant> arguments(1);
    Variant result;
    size_t i = 0;
    for (auto _ : state) {
        arguments[0] = sheets[i++ % sheets.size()];
        Invoke(form.Get(), id, arguments, result);
    }
    Rate(state);
}
BENCHMARK(Fixed25LateBound);

} // namespace

int main(int argc, char** argv)
{
    // A registry of the benchmark's own, holding just this module.
    std::string registry = "/tmp/ts-bench-registry-" + std::to_string(getpid()) + ".reg";
    setenv("TESSALY_REGISTRY", registry.c_str(), 1);
    // If the module cannot be registered, the program exits with status 1 before any benchmark
    // runs.
    if (FAILED(RegisterServerModule(TS_SCANNER_MODULE, false)))
        return 1;
    // Benchmark flags are parsed only after registration, so the registry is in place for every
    // benchmark the flags select.
    benchmark::Initialize(&argc, argv);
    // Late binding costs at most five times the direct call.
    bench::RunWithRatios({{"ValueLateBound", "ValueDirect", 5}});
    benchmark::Shutdown();
    // Both the registry file and its .lock companion are removed once all benchmarks have
    // finished.
    std::remove(registry.c_str());
    std::remove((registry + ".lock").c_str());
    return 0;
}
