// The script's event sinks against an object that keeps them: one that
// refuses Unadvise and raises events afterwards, even after the script's
// connections are gone.
#include "host/events/EventConnections.h"
#include "platform/com/Activation.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

// Tests host::EventConnections against KeepingSource, a hand-made connectable object that holds on
// to whatever sink Advise gives it, fails every Unadvise and can raise Progress whenever a test
// asks. SetUp creates the real test control only so that KeepingSource can pass IProvideClassInfo2
// through to it. Each test connects with the prefix "R_", raises events through RaiseProgress and
// checks what reached the handler. The cases are a refused Disconnect, a destroyed connections
// object and a handler that throws. TearDown drops the kept sink before the source itself goes.
constexpr DISPID kProgress = 2; // the test control's Progress(Step, Text)

// Stands in for a control: its class information is the real test control's
// (so that the connections find the event names), its connection point is
// its own, keeps the sink it is given and refuses to let it go.
class KeepingSource final : public IDispatch, public IConnectionPointContainer, public IConnectionPoint {
public:
    explicit KeepingSource(ComPtr<IUnknown> control) : control_(std::move(control)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The IProvideClassInfo2 branch returns the control's own interface, AddRef'd by the
        // control, so it returns early and skips this object's AddRef below.
        if (riid == IUnknown::iid || riid == IDispatch::iid)
            *object = static_cast<IDispatch*>(this);
        else if (riid == IConnectionPointContainer::iid)
            *object = static_cast<IConnectionPointContainer*>(this);
        else if (riid == IConnectionPoint::iid)
            *object = static_cast<IConnectionPoint*>(this);
        else if (riid == IProvideClassInfo2::iid)
            return control_->QueryInterface(riid, object);
        else
            return E_NOINTERFACE;
        // One object serves IUnknown, IDispatch, IConnectionPointContainer and IConnectionPoint,
        // so a single counter covers every interface handed out.
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the owner on the stack, and Release never deletes; References()
    // lets a test see that every borrowed reference came back.
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; } // lives on the test's stack
    ULONG References() const { return references_; }

    // No type information of its own; the connections get class information only through the
    // forwarded IProvideClassInfo2.
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // Any IID gets this same object as the connection point, AddRef'd because the caller owns the
    // returned pointer.
    HRESULT FindConnectionPoint(REFIID, IConnectionPoint** point) override
    {
        *point = this;
        AddRef();
        return S_OK;
    }

    HRESULT GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        // The sink's IDispatch is stored in sink_, which RaiseProgress calls through; the cookie
        // is always 1 and Unadvise ignores it.
        if (FAILED(sink->QueryInterface(IDispatch::iid, sink_.OutVoid())))
            return E_NOINTERFACE;
        *cookie = 1;
        return S_OK;
    }
    // Unadvise always fails and sink_ is kept, so the object can still call a sink that the script
    // has let go.
    HRESULT Unadvise(DWORD) override { return E_FAIL; }
    HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // Raises Progress(step, object) to the sink it keeps.
    HRESULT RaiseProgress(LONG step, IDispatch* argument)
    {
        Variant args[2];
        args[0] = Variant::FromDispatch(argument); // reverse order, as DISPPARAMS has them
        args[1] = Variant::FromLong(step);
        // DISPPARAMS fields in order: argument array, no named-argument ids, two arguments, zero
        // named ones.
        DISPPARAMS params{args, nullptr, 2, 0};
        // No result is asked for; the sink's HRESULT is returned as-is, so the tests see what the
        // sink answers to the object.
        return sink_->Invoke(kProgress, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    // TearDown calls this so the sink's last reference is released while the connections' code
    // still runs, before source_ is destroyed.
    void DropSink() { sink_.Reset(); }

private:
    ComPtr<IUnknown> control_;
    ComPtr<IDispatch> sink_;
    ULONG references_ = 1;
};

class EventConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registry_.Register(TS_TEST_CONTROL_MODULE));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(u"TsTestControl.TestControl", &clsid), S_OK);
        ComPtr<IUnknown> control;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, control.OutVoid()), S_OK);
        // Lives in an optional on the fixture because Release never frees it; emplace builds it
        // only once the control exists.
        source_.emplace(std::move(control));
    }
    void TearDown() override
    {
        if (source_)
            source_->DropSink();
        source_.reset();
    }

    tstest::TestRegistry registry_;
    std::optional<KeepingSource> source_;
    int calls_ = 0;
};

TEST_F(EventConnectionsTest, AnObjectThatRefusesUnadviseGetsTheRefusalAndDeliversNothingMore)
{
    // The name joins the prefix "R_" with the event name that the class information gives for
    // dispatch id 2.
    host::EventConnections connections([this](std::u16string_view name, VARIANT*, size_t) {
        EXPECT_EQ(name, u"R_Progress");
        ++calls_;
        return S_OK;
    });
    ASSERT_EQ(connections.Connect(&*source_, u"R_"), S_OK);
    EXPECT_EQ(source_->RaiseProgress(1, nullptr), S_OK);
    EXPECT_EQ(calls_, 1);
    // Disconnect passes Unadvise's E_FAIL back, yet the next raise shows that the sink left behind
    // stops delivering.
    EXPECT_EQ(connections.Disconnect(&*source_), E_FAIL);
    EXPECT_EQ(source_->RaiseProgress(2, nullptr), S_OK);
    EXPECT_EQ(calls_, 1) << "a refused disconnection still ends delivery";
}

TEST_F(EventConnectionsTest, ASinkKeptBeyondItsConnectionsDeliversNothing)
{
    {
        host::EventConnections connections([this](std::u16string_view, VARIANT*, size_t) {
            ++calls_;
            return S_OK;
        });
        // Leaving this scope destroys the connections while sink_ still holds their sink.
        ASSERT_EQ(connections.Connect(&*source_, u"R_"), S_OK);
    } // the object still holds the sink
    EXPECT_EQ(source_->RaiseProgress(1, nullptr), S_OK);
    EXPECT_EQ(calls_, 0);
}

TEST_F(EventConnectionsTest, CopiedArgumentsAreReleasedWhenTheHandlerThrows)
{
    // The handler sees the arguments in declared order, the reverse of DISPPARAMS: args[0] is the
    // step, args[1] the object.
    host::EventConnections connections([](std::u16string_view, VARIANT* args, size_t count) -> HRESULT {
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(args[1].vt, VT_DISPATCH);
        throw std::runtime_error("handler failed");
    });
    ASSERT_EQ(connections.Connect(&*source_, u"R_"), S_OK);
    // A second KeepingSource with no control serves as the object argument; its count of 1 shows
    // whether copies were released.
    KeepingSource argument{ComPtr<IUnknown>()};
    EXPECT_EQ(source_->RaiseProgress(1, &argument), S_OK) << "nothing of the handler reaches the object";
    EXPECT_EQ(argument.References(), 1u) << "the sink's copy of the argument was released";
    // Disconnects while both the connections and the argument object still exist.
    connections.DisconnectAll();
}

} // namespace
