/*
 * Checks COM aggregation as the activation layer provides it: a hand-written outer IUnknown
 * aggregates an inner test counter, whose reference counts and identity queries must reach the
 * outer object, and a free-threaded marshaler is in turn aggregated inside the counter. Outer
 * records references and queries so a test can see what reaches it, and Identity compares objects
 * by their IUnknown pointer. The fixture registers the test module in a registry of the test's own
 * before each activation test. Further cases cover refusal of aggregation for interfaces other
 * than IUnknown, concurrent first requests for IMarshal, and CoCreateFreeThreadedMarshaler with
 * and without an outer object.
 */
#include "tests/support/TestRegistry.h"
#include "TestCounter.h"

#include "platform/com/Activation.h"
#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using tstest::TestRegistry;

namespace {

// An outer object that aggregates one inner object and counts what reaches it.
class Outer final : public IUnknown {
public:
    // Answers IUnknown itself and hands every other interface to the inner object's nondelegating
    // unknown. With no inner object it clears the out pointer and fails with E_NOINTERFACE. Every
    // call with a non-null out pointer bumps queries, which lets a test see that a delegating
    // QueryInterface really reached this object.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        ++queries;
        if (riid == IUnknown::iid) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (!inner) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return inner->QueryInterface(riid, object);
    }
    // The counts never free anything because the object lives on the test's stack. references
    // starts at 1 for that ownership, so a return to 1 means every reference handed out has come
    // back.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    ULONG references = 1;
    int queries = 0;
    IUnknown* inner = nullptr; // owned by the test
};

// Returns the IUnknown pointer for comparison only: the reference the query adds is released at
// once, so counts are unchanged. A failed query leaves nullptr.
template <typename T>
IUnknown* Identity(T* pointer)
{
    IUnknown* identity = nullptr;
    pointer->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity));
    if (identity)
        identity->Release();
    return identity;
}

class AggregationTest : public ::testing::Test {
protected:
    // Registers the test module so CLSID_TestCounter can be activated; a failure here aborts the
    // test before its body runs.
    void SetUp() override { ASSERT_TRUE(reg.Register(TS_TEST_MODULE)); }
    TestRegistry reg;
};

TEST_F(AggregationTest, TheOuterObjectGetsTheInnerUnknown)
{
    Outer outer;
    ComPtr<IUnknown> inner;
    // Passing &outer asks for an aggregated object, which is allowed only for IUnknown; inner
    // receives the counter's own nondelegating unknown.
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, IUnknown::iid, inner.OutVoid()), S_OK);
    outer.inner = inner.Get();
    EXPECT_EQ(outer.references, 1u) << "creating the inner object does not count on the outer one";

    ComPtr<ITestCounter> counter;
    // An interface obtained through the inner unknown puts its reference on the outer object,
    // taking the count from 1 to 2, and reports the outer object as its identity.
    ASSERT_EQ(inner->QueryInterface(ITestCounter::iid, counter.OutVoid()), S_OK);
    EXPECT_EQ(outer.references, 2u) << "references to the inner interfaces count on the outer object";
    EXPECT_EQ(Identity(counter.Get()), &outer);
    LONG total = 0;
    EXPECT_EQ(counter->Add(4, &total), S_OK);
    EXPECT_EQ(total, 4);

    // IMarshal comes from the aggregated free-threaded marshaler, with the same identity.
    ComPtr<IMarshal> marshal;
    ASSERT_EQ(counter->QueryInterface(IMarshal::iid, marshal.OutVoid()), S_OK);
    EXPECT_EQ(Identity(marshal.Get()), &outer);
    // The marshaler's interface adds a third reference to the outer object, just as the counter's
    // did.
    EXPECT_EQ(outer.references, 3u);

    marshal.Reset();
    counter.Reset();
    EXPECT_EQ(outer.references, 1u);
    // Outer stops delegating before the inner object is destroyed, so no later query can reach it.
    outer.inner = nullptr;
    inner.Reset(); // destroys the inner object; the sanitizer run checks nothing leaks
}

TEST_F(AggregationTest, AnAggregatedObjectGivesOnlyItsInnerUnknown)
{
    Outer outer;
    void* object = reinterpret_cast<void*>(0x1);
    // Asking for anything but IUnknown with an outer object fails. The out pointer starts non-null
    // to show that the failure clears it.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, ITestCounter::iid, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               factory.OutVoid()),
              S_OK);
    object = reinterpret_cast<void*>(0x1);
    // The class factory keeps the same rule, and the unchanged outer count shows that no reference
    // was left behind.
    EXPECT_EQ(factory->CreateInstance(&outer, IDispatch::iid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(outer.references, 1u);
}

// The marshaler is made on the first request for IMarshal: threads asking
// at once all get the one that stays, and the object counts every reference.
TEST_F(AggregationTest, ThreadsAskingForIMarshalAtOnceShareOneMarshaler)
{
    ComPtr<ITestCounter> counter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid,
                               counter.OutVoid()),
              S_OK);
    constexpr int kThreads = 8;
    std::vector<ComPtr<IMarshal>> marshals(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { counter->QueryInterface(IMarshal::iid, marshals[t].OutVoid()); });
    for (std::thread& thread : threads)
        thread.join();
    for (const ComPtr<IMarshal>& marshal : marshals) {
        ASSERT_TRUE(marshal);
        EXPECT_EQ(marshal.Get(), marshals.front().Get());
    }
    marshals.clear();
    // With every marshaler released, AddRef returns 2: the test's own reference plus this one.
    EXPECT_EQ(counter.Get()->AddRef(), 2u) << "the marshalers' references went back to the object";
    counter.Get()->Release();
}

TEST_F(AggregationTest, AStandaloneObjectAnswersIMarshal)
{
    ComPtr<ITestCounter> counter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid,
                               counter.OutVoid()),
              S_OK);
    ComPtr<IMarshal> marshal;
    ASSERT_EQ(counter->QueryInterface(IMarshal::iid, marshal.OutVoid()), S_OK);
    // Without aggregation the marshaler delegates to the counter, so both share one identity and
    // the counter can be reached back through the marshaler.
    EXPECT_EQ(Identity(marshal.Get()), Identity(counter.Get()));
    ComPtr<ITestCounter> back;
    EXPECT_EQ(marshal->QueryInterface(ITestCounter::iid, back.OutVoid()), S_OK);
    EXPECT_EQ(back.Get(), counter.Get());
}

TEST(FreeThreadedMarshalerTest, FollowsTheAggregationRules)
{
    Outer outer;
    IUnknown* inner = nullptr;
    // Creating the marshaler adds no reference to the outer object.
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(&outer, &inner), S_OK);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer.references, 1u);

    // The inner unknown is the marshaler's own identity...
    IUnknown* self = nullptr;
    ASSERT_EQ(inner->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&self)), S_OK);
    // Queried for IUnknown, the inner unknown returns itself rather than delegating.
    EXPECT_EQ(self, inner);
    self->Release();

    // ...while IMarshal counts on and asks the outer object.
    IMarshal* marshal = nullptr;
    ASSERT_EQ(inner->QueryInterface(IMarshal::iid, reinterpret_cast<void**>(&marshal)), S_OK);
    EXPECT_EQ(outer.references, 2u);
    EXPECT_EQ(Identity(marshal), &outer);
    int queriesBefore = outer.queries;
    void* other = nullptr;
    // The marshaler's QueryInterface goes to the outer object, seen as a rise in queries. Because
    // outer.inner is null there, IDispatch is refused.
    EXPECT_EQ(marshal->QueryInterface(IDispatch::iid, &other), E_NOINTERFACE);
    EXPECT_GT(outer.queries, queriesBefore);
    marshal->Release();
    EXPECT_EQ(outer.references, 1u);

    EXPECT_EQ(inner->QueryInterface(IDispatch::iid, &other), E_NOINTERFACE);
    // The return value of 0 shows this was the marshaler's last reference, so this release
    // destroys it.
    EXPECT_EQ(inner->Release(), 0u);
    // A null out pointer is rejected.
    EXPECT_EQ(CoCreateFreeThreadedMarshaler(&outer, nullptr), E_INVALIDARG);
}

TEST(FreeThreadedMarshalerTest, WithoutAnOuterObjectItIsItsOwnIdentity)
{
    IUnknown* inner = nullptr;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(nullptr, &inner), S_OK);
    IMarshal* marshal = nullptr;
    ASSERT_EQ(inner->QueryInterface(IMarshal::iid, reinterpret_cast<void**>(&marshal)), S_OK);
    // With no outer object, the marshaler's interfaces report the inner unknown as their identity.
    EXPECT_EQ(Identity(marshal), inner);
    marshal->Release();
    EXPECT_EQ(inner->Release(), 0u);
}

} // namespace
