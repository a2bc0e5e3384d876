// Events of the test control through its connection point, as a host sees them.
#include "ControlTestSupport.h"

#include "platform/typeinfo/TypeInfo.h"

#include <stdexcept>
#include <thread>

namespace {

using EventsTest = ControlFixture;

// Returns the cookie, or 0 when Advise fails.
DWORD Advise(IConnectionPoint* point, RecordingSink* sink)
{
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(sink), &cookie), S_OK);
    return cookie;
}

TEST_F(EventsTest, ConnectionPointIsFoundEnumeratedAndNamedByClassInfo)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPointContainer> container = control.As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> point;
    // Asking for an interface the control does not source fails, and the out pointer is left null.
    EXPECT_EQ(container->FindConnectionPoint(IDispatch::iid, point.Out()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(point);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
    IConnectionPoint* found[2] = {};
    ULONG fetched = 0;
    // Asking for two points and getting S_FALSE with one fetched shows the control has exactly one
    // connection point.
    EXPECT_EQ(points->Next(2, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    IID iid{};
    EXPECT_EQ(found[0]->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID__DTestControlEvents);
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(found[0]->GetConnectionPointContainer(back.Out()), S_OK);
    EXPECT_EQ(back.Get(), container.Get());
    // Next handed out a reference, and it is released by hand.
    found[0]->Release();

    // A host finds the event interface and its members from the type information.
    ComPtr<IProvideClassInfo2> classInfo = control.As<IProvideClassInfo2>();
    ASSERT_TRUE(classInfo);
    GUID source{};
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__DTestControlEvents);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(classInfo->GetClassInfo(info.Out()), S_OK);
    ComPtr<ITypeLib> library;
    ASSERT_EQ(info->GetContainingTypeLib(library.Out(), nullptr), S_OK);
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(source, events.Out()), S_OK);
    const InterfaceDescription* d = events->Description();
    // Four event members, with Adjust third under id 3 and taking a by-reference short, which is
    // the event the addTen handler below reacts to.
    ASSERT_EQ(d->funcCount, 4);
    EXPECT_STREQ(d->funcs[2].name, "Adjust");
    EXPECT_EQ(d->funcs[2].id, 3);
    EXPECT_EQ(d->funcs[2].params[0].vt, VT_BYREF | VT_I2);
}

TEST_F(EventsTest, AdviseUnadviseAndEnumerateSinks)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    auto first = RecordingSink::Create();
    auto second = RecordingSink::Create();
    DWORD a = Advise(point.Get(), first.Get());
    DWORD b = Advise(point.Get(), second.Get());
    // Each Advise gets its own cookie, and enumeration lists the connections in the order they
    // were made.
    EXPECT_NE(a, b);

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.Out()), S_OK);
    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, a);
    EXPECT_EQ(data[1].dwCookie, b);
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();

    EXPECT_EQ(point->Unadvise(a), S_OK);
    // A cookie already unadvised and one never given out both fail the same way, and neither
    // disturbs the remaining connection.
    EXPECT_EQ(point->Unadvise(a), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(CallByName(control.Get(), u"RaisePing", DISPATCH_METHOD), S_OK);
    EXPECT_TRUE(first->calls.empty());
    EXPECT_EQ(second->calls.size(), 1u);

    auto deaf = RecordingSink::Create();
    deaf->answersDispatch = false;
    DWORD cookie = 7;
    // The sink refuses IDispatch, so Advise fails and zeroes the cookie, which started at 7.
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(deaf.Get()), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
}

TEST_F(EventsTest, EventsCarryArgumentsInDeclaredOrderAndByReferenceResultsReachTheControl)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    auto first = RecordingSink::Create();
    auto second = RecordingSink::Create();
    // Each handler adds to the by-reference value what it finds there.
    auto addTen = [](DISPID id, DISPPARAMS* params) {
        if (id == 3 && params->cArgs == 1 && params->rgvarg[0].vt == (VT_BYREF | VT_I2))
            *params->rgvarg[0].piVal = static_cast<SHORT>(*params->rgvarg[0].piVal + 10);
    };
    first->reaction = addTen;
    second->reaction = addTen;
    Advise(point.Get(), first.Get());
    Advise(point.Get(), second.Get());

    // RaiseProgress raises event 2; the sink reverses rgvarg back, so args[0] is the first
    // declared argument (3) and args[1] the second.
    EXPECT_EQ(CallByName(control.Get(), u"RaiseProgress", DISPATCH_METHOD,
                         {Variant::FromLong(3), Variant::FromString(u"three")}),
              S_OK);
    ASSERT_EQ(first->calls.size(), 1u);
    EXPECT_EQ(first->calls[0].id, 2);
    ASSERT_EQ(first->calls[0].args.size(), 2u);
    EXPECT_EQ(AsLong(first->calls[0].args[0]), 3);
    EXPECT_EQ(AsText(first->calls[0].args[1]), u"three");

    Variant result;
    // Starting from 1, the first sink writes 11 and the second, reading that, writes 21, which the
    // control returns. Invoke records arguments after the reaction runs, so the second sink's
    // record holds 21.
    ASSERT_EQ(CallByName(control.Get(), u"RaiseAdjust", DISPATCH_METHOD, {Variant::FromLong(1)}, &result), S_OK);
    EXPECT_EQ(AsLong(result), 21);
    EXPECT_EQ(AsLong(second->calls.back().args[0]), 21) << "the second sink saw what the first wrote";
}

TEST_F(EventsTest, SinksMayUnadviseOrReleaseThemselvesInsideTheirEvent)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    // The baseline count of live sinks; after the test it must return to this value, which proves
    // all three sinks were destroyed.
    int aliveBefore = RecordingSink::alive;
    // The first unadvises itself and the third; the second holds the only
    // reference to itself and lets it go inside its event.
    RecordingSink* first = RecordingSink::Create().Detach();
    RecordingSink* second = RecordingSink::Create().Detach();
    RecordingSink* third = RecordingSink::Create().Detach();
    // The reactions capture the cookies by reference, so they read these values when the event
    // runs.
    DWORD cookies[3] = {Advise(point.Get(), first), Advise(point.Get(), second), Advise(point.Get(), third)};
    first->reaction = [&](DISPID, DISPPARAMS*) {
        EXPECT_EQ(point->Unadvise(cookies[0]), S_OK);
        EXPECT_EQ(point->Unadvise(cookies[2]), S_OK);
    };
    second->reaction = [&](DISPID, DISPPARAMS*) {
        EXPECT_EQ(point->Unadvise(cookies[1]), S_OK);
        second->Release();
    };
    // In the first ping, first runs and removes itself and third, second runs and removes and
    // releases itself, and third is never called.
    EXPECT_EQ(CallByName(control.Get(), u"RaisePing", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(first->calls.size(), 1u);
    EXPECT_TRUE(third->calls.empty()) << "unadvised by an earlier sink in the same event";
    // No sink is connected any more, so this ping reaches nobody.
    EXPECT_EQ(CallByName(control.Get(), u"RaisePing", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(first->calls.size(), 1u);
    first->Release();
    third->Release();
    EXPECT_EQ(RecordingSink::alive, aliveBefore);
}

TEST_F(EventsTest, ASinkMayDropTheLastReferenceToTheControlInsideAnEvent)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    auto sink = RecordingSink::Create();
    Advise(point.Get(), sink.Get());
    // Dropping the point and detaching the control leaves raw as the test's only reference to the
    // control.
    point.Reset();
    IDispatch* raw = control.Detach();
    // Releases that reference once, during the event, and nulls raw so that a later event does
    // nothing.
    sink->reaction = [&](DISPID, DISPPARAMS* params) {
        if (raw) {
            EXPECT_EQ(params->rgvarg[0].vt, VT_BYREF | VT_I2);
            std::exchange(raw, nullptr)->Release();
        }
    };
    // The control finishes its call (it writes the result after the event)
    // and goes when the call returns.
    DISPID id = 12;
    VARIANT argument;
    argument.vt = VT_I2;
    argument.iVal = 4;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    Variant result;
    // raw is nulled inside the event, so the call is made through a copy taken beforehand.
    IDispatch* callee = raw;
    EXPECT_EQ(callee->Invoke(id, GUID_NULL, LOCALE_EN_US, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(AsLong(result), 4);
    EXPECT_EQ(raw, nullptr);
    // The control was destroyed once its call returned, so nothing holds the module.
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(EventsTest, FrozenEventsAreDropped)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    auto sink = RecordingSink::Create();
    Advise(point.Get(), sink.Get());
    ComPtr<IOleControl> ole = control.As<IOleControl>();
    ASSERT_TRUE(ole);
    // Events raised while frozen are dropped, not queued: after thawing, only the ping that
    // follows arrives, which gives one call, not two.
    ole->FreezeEvents(TRUE);
    CallByName(control.Get(), u"RaisePing", DISPATCH_METHOD);
    EXPECT_TRUE(sink->calls.empty());
    ole->FreezeEvents(FALSE);
    CallByName(control.Get(), u"RaisePing", DISPATCH_METHOD);
    EXPECT_EQ(sink->calls.size(), 1u);
}

TEST_F(EventsTest, TimerAndWaitingMethodRaiseEventsOnTheControlsThread)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    auto sink = RecordingSink::Create();
    // A handler may call back into the control while it waits.
    std::vector<LONG> countsSeen;
    // Each event 2 reads Count back from the control while RunSteps is still waiting.
    sink->reaction = [&](DISPID id, DISPPARAMS*) {
        if (id == 2)
            countsSeen.push_back(AsLong(GetProperty(control.Get(), u"Count")));
    };
    Advise(point.Get(), sink.Get());

    Variant handled;
    ASSERT_EQ(CallByName(control.Get(), u"RunSteps", DISPATCH_METHOD, {Variant::FromLong(50), Variant::FromLong(60000)},
                         &handled),
              S_OK);
    // RunSteps reports 50 handled steps, and the events carry the step numbers 1 to 50 in order.
    EXPECT_EQ(AsLong(handled), 50);
    ASSERT_EQ(sink->calls.size(), 50u);
    for (size_t i = 0; i < sink->calls.size(); ++i)
        EXPECT_EQ(AsLong(sink->calls[i].args[0]), static_cast<LONG>(i + 1));
    EXPECT_EQ(countsSeen.size(), 50u);

    sink->calls.clear();
    ASSERT_EQ(CallByName(control.Get(), u"StartTimer", DISPATCH_METHOD, {Variant::FromLong(2)}), S_OK);
    // Pumps until three timer events (id 4) have arrived; the third carries 3.
    RunLocalLoop(nullptr, 0, 0, INFINITE, [&] { return sink->calls.size() >= 3; });
    EXPECT_EQ(sink->calls[0].id, 4);
    EXPECT_EQ(AsLong(sink->calls[2].args[0]), 3);
    ASSERT_EQ(CallByName(control.Get(), u"StopTimer", DISPATCH_METHOD), S_OK);
    size_t ticks = sink->calls.size();
    // Pumps for 15 ms with a condition that never holds; no tick may arrive after StopTimer.
    RunLocalLoop(nullptr, 0, 0, 15, [] { return false; });
    EXPECT_EQ(sink->calls.size(), ticks);
}

// Another thread's calls are refused and change nothing.
TEST_F(EventsTest, CallsFromAnotherThreadAreRefusedAndTouchNothing)
{
    ComPtr<IDispatch> control = CreateControl();
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    ComPtr<IPersistPropertyBag> persist = control.As<IPersistPropertyBag>();
    ComPtr<IOleObject> object = control.As<IOleObject>();
    auto sink = RecordingSink::Create();
    // Each interface checks the calling thread before doing anything; Advise also zeroes the
    // cookie, which started at 99.
    std::thread([&] {
        EXPECT_EQ(PutProperty(control.Get(), u"Count", Variant::FromLong(7)), RPC_E_WRONG_THREAD);
        EXPECT_EQ(CallByName(control.Get(), u"RaisePing", DISPATCH_METHOD), RPC_E_WRONG_THREAD);
        DWORD cookie = 99;
        EXPECT_EQ(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie), RPC_E_WRONG_THREAD);
        EXPECT_EQ(cookie, 0u);
        EXPECT_EQ(persist->InitNew(), RPC_E_WRONG_THREAD);
        EXPECT_EQ(object->SetClientSite(nullptr), RPC_E_WRONG_THREAD);
    }).join();
    // Count is still 1, so the refused put of 7 changed nothing.
    EXPECT_EQ(AsLong(GetProperty(control.Get(), u"Count")), 1);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.Out()), S_OK);
    CONNECTDATA data{};
    // Next returns S_FALSE at once, so the refused Advise left no connection behind.
    EXPECT_EQ(connections->Next(1, &data, nullptr), S_FALSE);
}

// The last Release tears everything down before it returns: the window and
// its timer, the control's own thread, the sinks.
TEST_F(EventsTest, LastReleaseTearsDownWindowsTimersThreadsAndSinks)
{
    ComPtr<IDispatch> control = CreateControl();
    int aliveBefore = RecordingSink::alive;
    {
        // The sink leaves scope here, but the connection point keeps it alive until the control
        // goes.
        ComPtr<IConnectionPoint> point = EventPoint(control.Get());
        auto sink = RecordingSink::Create();
        Advise(point.Get(), sink.Get());
    }
    ASSERT_EQ(CallByName(control.Get(), u"StartTimer", DISPATCH_METHOD, {Variant::FromLong(1000)}), S_OK);
    ASSERT_EQ(CallByName(control.Get(), u"StartPosting", DISPATCH_METHOD, {Variant::FromLong(1)}), S_OK);
    // The live control, its timer and its posting keep the module loaded.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    control.Reset();
    EXPECT_EQ(RecordingSink::alive, aliveBefore) << "the sink was let go";
    EXPECT_EQ(CanUnloadNow(), S_OK) << "no window, timer or thread of the module is left";
    // -1 means no timer is pending on this thread's queue.
    EXPECT_EQ(GetQueueTimeout(), -1) << "the posts still queued went with the window, and the timer";
}

// The sinks go first when the control goes: the event its teardown raises
// reaches none, so no sink can take hold of a control that is being
// destroyed; and the reference the teardown takes and drops itself (see
// OnTearDown of the test control) does not destroy it a second time.
TEST_F(EventsTest, TeardownHandsNothingToSinksAndDestroysTheControlOnce)
{
    ComPtr<IDispatch> control = CreateControl();
    auto sink = RecordingSink::Create();
    IDispatch* raw = control.Get();
    // Tries to take and drop a reference to the dying control; the test passes only if no event
    // reaches the sink.
    sink->reaction = [&](DISPID, DISPPARAMS*) {
        raw->AddRef();
        raw->Release();
    };
    Advise(EventPoint(control.Get()).Get(), sink.Get());
    control.Reset();
    EXPECT_TRUE(sink->calls.empty());
    EXPECT_EQ(CanUnloadNow(), S_OK) << "the control is gone, and was counted out once";
}

// A message handler that throws: the exception reaches whoever pumps, and
// the window procedure's hold on the control goes with it, so the last
// Release still tears the control down.
TEST_F(EventsTest, AnExceptionFromAMessageHandlerDoesNotKeepTheControlAlive)
{
    ComPtr<IDispatch> control = CreateControl();
    // PostFault queues a message whose handler throws; the exception comes out of PumpMessages
    // here.
    ASSERT_EQ(CallByName(control.Get(), u"PostFault", DISPATCH_METHOD), S_OK);
    EXPECT_THROW(PumpMessages(), std::runtime_error);
    control.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// A control released for the last time on another thread tears down there.
TEST_F(EventsTest, LastReleaseOnAnotherThreadTearsDownSafely)
{
    ComPtr<IDispatch> control = CreateControl();
    ASSERT_EQ(CallByName(control.Get(), u"StartPosting", DISPATCH_METHOD, {Variant::FromLong(1)}), S_OK);
    ComPtr<IConnectionPoint> point = EventPoint(control.Get());
    auto sink = RecordingSink::Create();
    Advise(point.Get(), sink.Get());
    point.Reset();
    RunLocalLoop(nullptr, 0, 0, INFINITE, [&] { return sink->calls.size() >= 3; });
    // The lambda is mutable so that Reset can act on its own copy, and the last Release happens on
    // the new thread.
    std::thread([moved = std::move(control)]() mutable { moved.Reset(); }).join();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    size_t seen = sink->calls.size();
    // Posts still queued went with the control's window, so pumping here delivers nothing further
    // to the sink.
    PumpMessages();
    EXPECT_EQ(sink->calls.size(), seen);
}

} // namespace
