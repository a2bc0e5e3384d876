// TsTestControl.TestControl: a control built on ControlObject the way a real
// one is, for the platform's tests and tshost's.
#include "typelib/TsTestControl.h"

#include "platform/control/ControlObject.h"
#include "platform/control/PropertyPage.h"
#include "platform/values/Bstr.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

constexpr CLSID CLSID_TestControlPage = MakeGuid("{BB3037F5-1791-4B14-A93B-E4A178DEEEAD}");
// Registry description of the property page class; Describe lists it beside the control, so the
// module registers both.
const CoClassDescription kPageClass = {
    "TestControlPP", CLSID_TestControlPage, "TsTestControl.TestControlPP.1", "TsTestControl.TestControlPP",
    "Tessaly Test Control Property Page", nullptr, nullptr,
};

// Private window messages: one posted per step by RunSteps' worker, one posted per Ping by the
// posting thread, and one that makes OnMessage throw.
constexpr UINT kStepMessage = WM_USER + 1;
constexpr UINT kPostedMessage = WM_USER + 2;
constexpr UINT kFaultMessage = WM_USER + 3;
constexpr UINT_PTR kTimerId = 1;

// Event dispatch ids passed to FireEvent.
enum EventId : DISPID { kPing = 1, kProgress = 2, kAdjust = 3, kTick = 4 };

class CTestControl : public ControlObject<CTestControl, _DTestControl> {
public:
    static const CoClassDescription& CoClass() { return TestControl_CoClass; }
    // Saved as the _Version entry, 65536.
    static constexpr DWORD kPropertyVersion = 0x00010000;
    static constexpr LONG kWidthPixels = 35;
    static constexpr LONG kHeightPixels = 35;
    static constexpr DWORD kMiscStatus = OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST;
    // Exactly one page, the class that Describe registers.
    static std::span<const CLSID> PropertyPages() { return {&CLSID_TestControlPage, 1}; }

    // The order of these calls is the order in which Save writes properties and Load reads them.
    // Each default is the value Load gives a property missing from the bag.
    void DoPropExchange(PropertyExchange& px)
    {
        px.Value(u"Count", count_, SHORT(1));
        px.Text(u"Label", label_, u"Reader");
        px.Value(u"Mode", mode_, LONG(TC_Normal));
        px.Bool(u"Enabled", enabled_, VARIANT_TRUE);
        px.Value(u"Ratio", ratio_, 0.5);
    }
    // A new control starts slow; a stored set without Mode loads as normal.
    void OnResetState() { mode_ = TC_Slow; }

    // Handles the control's window messages. A timer tick raises Tick with the running count, each
    // posted step raises Progress with its step number and "step", and the posted message raises
    // Ping. WM_DESTROY stops the posting thread so nothing more is posted to the window; other
    // messages go to DefWindowProcA.
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_TIMER: {
            // The count is raised before firing, so the first Tick carries 1.
            Variant count = Variant::FromLong(++ticks_);
            FireEvent(kTick, &count, 1);
            return 0;
        }
        case kStepMessage: {
            ++stepsDone_;
            Variant args[] = {Variant::FromLong(static_cast<LONG>(wParam)), Variant::FromString(u"step")};
            FireEvent(kProgress, args, 2);
            return 0;
        }
        case kPostedMessage:
            FireEvent(kPing);
            return 0;
        case kFaultMessage:
            throw std::runtime_error("the test control's handler failed");
        case WM_DESTROY:
            StopPosting();
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    }
    // Its teardown raises an event and holds itself for a moment, as a
    // control that ends its work there does (a reader ending an upload raises
    // Upload): no sink may see the control then, and the count taken and
    // dropped must not destroy it a second time.
    void OnTearDown()
    {
        StopPosting();
        ComPtr<_DTestControl> self(this);
        FireEvent(kPing);
    }

    HRESULT get_Count(SHORT* value) override { return Get(value, count_); }
    HRESULT put_Count(SHORT value) override { return Put(count_, value); }
    HRESULT get_Label(BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        *value = SysAllocStringLen(label_.data(), static_cast<UINT>(label_.size()));
        return S_OK;
    }
    HRESULT put_Label(BSTR value) override
    {
        // A null BSTR is stored as an empty label.
        label_ = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
        SetModifiedFlag();
        return S_OK;
    }
    HRESULT get_Mode(TestModeEnum* value) override
    {
        if (!value)
            return E_POINTER;
        *value = static_cast<TestModeEnum>(mode_);
        return S_OK;
    }
    HRESULT put_Mode(TestModeEnum value) override { return Put(mode_, static_cast<LONG>(value)); }
    HRESULT get_Enabled(VARIANT_BOOL* value) override { return Get(value, enabled_); }
    // Any nonzero value is stored as VARIANT_TRUE.
    HRESULT put_Enabled(VARIANT_BOOL value) override { return Put(enabled_, value ? VARIANT_TRUE : VARIANT_FALSE); }
    HRESULT get_Ratio(DOUBLE* value) override { return Get(value, ratio_); }
    HRESULT put_Ratio(DOUBLE value) override { return Put(ratio_, value); }
    HRESULT get_Active(VARIANT_BOOL* value) override { return Get(value, active_); }
    // Like a port's Open: only in run mode; in design mode nothing changes.
    HRESULT put_Active(VARIANT_BOOL value) override
    {
        if (!UserMode())
            return S_OK;
        active_ = value ? VARIANT_TRUE : VARIANT_FALSE;
        SetModifiedFlag();
        return S_OK;
    }
    HRESULT get_Ticks(LONG* value) override { return Get(value, ticks_); }

    HRESULT RaisePing() override
    {
        FireEvent(kPing);
        return S_OK;
    }
    HRESULT RaiseProgress(LONG step, BSTR text) override
    {
        Variant args[] = {Variant::FromLong(step), Variant::FromString(text ? text : u"")};
        FireEvent(kProgress, args, 2);
        return S_OK;
    }
    // Each handler sees what the one before it left; the result is the last word.
    HRESULT RaiseAdjust(SHORT value, SHORT* result) override
    {
        if (!result)
            return E_POINTER;
        // Handlers get a reference to the local copy of value, and each may rewrite it. If one
        // handler doubles 3 to 6 and the next adds 1, the result is 7.
        VARIANT byReference;
        VariantInit(&byReference);
        byReference.vt = VT_BYREF | VT_I2;
        byReference.piVal = &value;
        FireEvent(kAdjust, &byReference, 1);
        *result = value;
        return S_OK;
    }
    // A zero or negative interval is refused. SetTimer with the same id on the same window
    // replaces an earlier timer, so calling again only changes the interval.
    HRESULT StartTimer(LONG milliseconds) override
    {
        if (milliseconds <= 0)
            return E_INVALIDARG;
        return SetTimer(EnsureWindow("TestControlTimer"), kTimerId, static_cast<UINT>(milliseconds), nullptr) ? S_OK
                                                                                                              : E_FAIL;
    }
    // Without a window no timer can be running, so there is nothing to kill.
    HRESULT StopTimer() override
    {
        if (Window())
            KillTimer(Window(), kTimerId);
        return S_OK;
    }
    // A worker posts `steps` notifications to the control's window, as a
    // port's watcher does; the control waits for them in a local loop that
    // handles only those, raising Progress for each.
    HRESULT RunSteps(LONG steps, LONG timeoutMs, LONG* handled) override
    {
        if (!handled)
            return E_POINTER;
        if (steps < 0 || timeoutMs < 0)
            return E_INVALIDARG;
        HWND window = EnsureWindow("TestControlSteps");
        // Counting from before makes handled report only this call's steps. When the wait times
        // out, handled can be less than steps.
        LONG before = stepsDone_;
        {
            ModuleThread worker([window, steps] {
                for (LONG i = 1; i <= steps; ++i)
                    PostMessageA(window, kStepMessage, static_cast<WPARAM>(i), 0);
            });
            RunLocalLoop(window, kStepMessage, kStepMessage, static_cast<DWORD>(timeoutMs),
                         [&] { return stepsDone_ - before >= steps; });
        }
        *handled = stepsDone_ - before;
        return S_OK;
    }
    // A thread of the control's own that posts Ping every interval until
    // the control goes.
    HRESULT StartPosting(LONG intervalMs) override
    {
        // A second start while the thread runs is refused. The flag is cleared before the thread
        // starts, because an earlier StopPosting left it set.
        if (intervalMs <= 0 || poster_.Running())
            return E_INVALIDARG;
        HWND window = EnsureWindow("TestControlPosting");
        stopPosting_ = false;
        poster_ = ModuleThread([this, window, intervalMs] {
            // The flag is checked once per interval, so StopPosting can wait up to one interval
            // for the join.
            while (!stopPosting_.load()) {
                PostMessageA(window, kPostedMessage, 0, 0);
                ::Sleep(static_cast<DWORD>(intervalMs));
            }
        });
        return S_OK;
    }
    // The next message of its window throws out of OnMessage.
    HRESULT PostFault() override
    {
        return PostMessageA(EnsureWindow("TestControlFault"), kFaultMessage, 0, 0) ? S_OK : E_FAIL;
    }
    HRESULT IsUserMode(VARIANT_BOOL* result) override { return Get(result, UserMode() ? VARIANT_TRUE : VARIANT_FALSE); }
    HRESULT AboutBox() override
    {
        ShowAboutBox(u"About TestControl", u"Tessaly Test Control\nVersion 1.0");
        return S_OK;
    }

private:
    template <typename T>
    static HRESULT Get(T* out, T value)
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }
    template <typename T>
    HRESULT Put(T& field, T value)
    {
        field = value;
        SetModifiedFlag();
        return S_OK;
    }
    // Sets the flag before joining, so once this returns the thread posts nothing more.
    void StopPosting()
    {
        stopPosting_ = true;
        poster_.Join();
    }

    SHORT count_ = 1;
    std::u16string label_;
    LONG mode_ = TC_Slow;
    VARIANT_BOOL enabled_ = VARIANT_TRUE;
    double ratio_ = 0.5;
    VARIANT_BOOL active_ = VARIANT_FALSE;
    LONG ticks_ = 0;
    LONG stepsDone_ = 0;
    std::atomic<bool> stopPosting_{false};
    ModuleThread poster_;
};

// Indexed by mode value, so 0 is Slow, 1 is Normal and 2 is Fast. The page shows Mode by these
// names and accepts them when parsing.
const char16_t* const kModeNames[] = {u"Slow", u"Normal", u"Fast"};
// The Count range 1 to 9, the 20-character Label limit and the three Mode choices are the limits
// whose messages the page reports when Apply refuses a field.
const PageField kPageFields[] = {
    {u"Count", u"Count", PAGEFIELD_INTEGER, 1, 9},
    {u"Label", u"Label", PAGEFIELD_TEXT, 0, 20},
    {u"Mode", u"Mode", PAGEFIELD_CHOICE, 0, 0, kModeNames, 3},
};
const PageDescription& DescribePage()
{
    static const PageDescription page{u"General", kPageFields};
    return page;
}

const ModuleDescription& Describe()
{
    static const ClassEntry classes[] = {
        {&TestControl_CoClass, &CTestControl::CreateInstance},
        {&kPageClass, &PropertyPageClass<DescribePage>::CreateInstance},
    };
    // The count 2 must match the number of entries in classes.
    static const ModuleDescription description{&TsTestControl_TypeLib, classes, 2, &ThisModule()};
    return description;
}

} // namespace

TS_DEFINE_MODULE(Describe)
