// The Dextine control in this process, placed on a site in run mode and
// dropped while its port is open: its teardown leaves nothing behind (no
// window, no timer, nothing that keeps the module loaded) and hands the
// dying control to no sink.
#include "omrcontrol/port/CommPort.h"
#include "platform/ports/PortNames.h"
#include "omrcontrol/simulator/ReaderSimulator.h"
#include "platform/com/Activation.h"
#include "platform/control/ClientSite.h"
#include "platform/control/MessageQueue.h"
#include "platform/registry/Registry.h"
#include "tests/control/ControlProbes.h"
#include "tests/platform/DispatchTestCaller.h"
#include "tests/support/TestRegistry.h"
#include "typelib/Dextine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

class ControlTeardownTest : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override { ASSERT_TRUE(registry_.Register(TS_DEXTINE_MODULE)); }
    void TearDown() override
    {
        control_.Reset();
        site_.Reset();
        CoFreeUnusedLibraries();
        simulator_.reset();
    }

    // A Pellora reader on COM7 and a placed control with its port open.
    void OpenOn(SimulatorOptions options)
    {
        simulator_ = std::make_unique<ReaderSimulator>(options);
        ASSERT_GE(Registry::Update([&](Registry::Edit& edit) {
            edit.SetString(PortNames::kPortsKey, "COM" + std::to_string(kPort), simulator_->DevicePath());
        }), 0);
        ASSERT_EQ(CoCreateInstance(CLSID_Dextine, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, control_.OutVoid()),
                  S_OK);
        site_ = ClientSite::Create(true, u"Reader", nullptr);
        ASSERT_EQ(site_->Place(control_.Get()), S_OK);
        DispatchCaller reader(control_.Get());
        ASSERT_EQ(reader.Put(u"OMRType", {}, Variant::FromLong(1)).hr, S_OK);
        ASSERT_EQ(reader.Put(u"ComPort", {}, Variant::FromLong(kPort)).hr, S_OK);
        ASSERT_EQ(reader.Put(u"Open", {}, Variant::FromBool(true)).hr, S_OK);
        ASSERT_EQ(reader.Get(u"Open").result.boolVal, VARIANT_TRUE);
    }

    static HRESULT CanUnloadNow() { return LoadedModuleCanUnloadNow(TS_DEXTINE_MODULE); }

    tstest::TestRegistry registry_;
    std::unique_ptr<ReaderSimulator> simulator_;
    ComPtr<IDispatch> control_;
    ComPtr<ClientSite> site_;
};

TEST_F(ControlTeardownTest, DroppedWithItsPortOpenAndTheWatchdogRunningItLeavesNothingBehind)
{
    OpenOn({});
    ASSERT_EQ(DispatchCaller(control_.Get()).Call(u"SetTimeout", DISPATCH_METHOD, {Variant::FromLong(5)}).hr, S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    control_.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK) << "a window of the dead control, or the control itself, is left";
    EXPECT_EQ(GetQueueTimeout(), -1) << "a timer is left";
    CCommPort next({}, [] {});
    EXPECT_TRUE(next.OpenDevice(simulator_->DevicePath(), "9600", 100)) << "the port was not closed";
}

// The upload in progress ends with the port, but its Upload event reaches
// no sink: a sink that held the control inside it (as a script's handler
// does for its call) would bring a control with no references back, and
// its release would destroy it a second time.
TEST_F(ControlTeardownTest, ASinkThatHoldsTheControlInsideUploadCannotBringItBack)
{
    OpenOn({.ignoreUploadLine = 1});
    std::string file = (registry_.Folder() / "upload.txt").string();
    std::ofstream(file) << "\x1b" "LINE 1\n";
    ComPtr<IConnectionPointContainer> container = control_.As<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__DDextineEvents, point.Out()), S_OK);
    auto sink = RecordingSink::Create();
    IDispatch* raw = control_.Get();
    sink->reaction = [&](DISPID, DISPPARAMS*) {
        raw->AddRef();
        raw->Release();
    };
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie), S_OK);
    point.Reset();
    container.Reset();
    // Its one line goes out and waits for an acknowledgement that never comes.
    ASSERT_EQ(DispatchCaller(control_.Get())
                  .Call(u"UploadFile", DISPATCH_METHOD, {Variant::FromString(std::u16string(file.begin(), file.end()))})
                  .hr,
              S_OK);
    control_.Reset();
    EXPECT_TRUE(sink->calls.empty());
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

} // namespace
