// CCommCtrl: the reader control, an invisible embeddable control that a
// host drives through its dispatch interface (_DDextine, or _DCComm in the
// Osprel build) and that raises its events. The work behind its members is
// the ReaderLink's; this class holds the properties, their persistence and
// the property page.
#include "omrcontrol/ControlIdentity.h"
#include "omrcontrol/ReaderLink.h"
#include "platform/com/GuardedCall.h"
#include "platform/com/MemberConventions.h"
#include "platform/control/ControlObject.h"
#include "platform/control/PropertyPage.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"

namespace {

// Both codes reach the host through Refuse: CTL_E_OUTOFMEMORY from the guarded frame when memory
// runs out, and CTL_E_ILLEGALFUNCTIONCALL from UploadFile when the link turns an upload down.
constexpr HRESULT CTL_E_OUTOFMEMORY = MakeHResult(0x800A0007);
constexpr HRESULT CTL_E_ILLEGALFUNCTIONCALL = MakeHResult(0x800A0005);

using ControlInterface = ControlIdentity::Interface;
// The page class is registered in Describe's class table, and PropertyPages names its CLSID, so
// the host can open the "General" page that DescribePage builds.
constexpr CLSID CLSID_CCommPP = ControlIdentity::kPageClsid;
const CoClassDescription kPageClass = {
    "CCommPP", CLSID_CCommPP, ControlIdentity::kPageProgId, nullptr, ControlIdentity::kPageName, nullptr, nullptr,
};

// The DISPIDs passed to FireEvent. Each one belongs to one ReaderHost callback below, so a value
// here must match the event's DISPID in the type library.
enum EventId : DISPID { kDataReady = 1, kEndOfBatch = 2, kUpload = 3, kTimeout = 4, kQSTSReady = 5, kScanError = 6 };

// ReaderHost is a private base, so only the link this control owns can call the window and event
// callbacks. The control and its link share the one properties_ object: a property put here is
// what the link reads on its next open or command.
class CCommCtrl : public ControlObject<CCommCtrl, ControlInterface>, private ReaderHost {
public:
    static const CoClassDescription& CoClass() { return ControlIdentity::CoClass(); }
    static constexpr DWORD kPropertyVersion = 0x00010000;
    static constexpr LONG kWidthPixels = 35;
    static constexpr LONG kHeightPixels = 35;
    static constexpr DWORD kMiscStatus = 0x20591; // as registered ([control] in the definition)
    // The control has a single property page.
    static std::span<const CLSID> PropertyPages() { return {&CLSID_CCommPP, 1}; }

    void DoPropExchange(PropertyExchange& px)
    {
        // The defaults come from a default-constructed ReaderProperties, so a saved set that lacks
        // a property loads the member initializer. For example, Protocol loads "9600,n,8,1" in the
        // Dextine build and "9600,n,8,2" in the legacy one.
        const ReaderProperties defaults;
        std::u16string protocol = AnsiToWide(properties_.protocol);
        px.Value(u"ComPort", properties_.comPort, defaults.comPort);
        px.Text(u"Protocol", protocol, AnsiToWide(defaults.protocol));
        px.Value(u"BufferSize", properties_.bufferSize, defaults.bufferSize);
        px.Value(u"EofChar", properties_.eofChar, defaults.eofChar);
        px.Value(u"EobChar", properties_.eobChar, defaults.eobChar);
        px.Value(u"ErrChar", properties_.errChar, defaults.errChar);
        px.Value(u"LeadinChar", properties_.leadinChar, defaults.leadinChar);
        if constexpr (!kLegacyControl)
            px.Value(u"OMRType", properties_.omrType, int32_t(kReaderPellora)); // a set without it: Pellora
        properties_.protocol = WideToAnsi(protocol);
    }
    // A new control does not know its reader yet.
    void OnResetState()
    {
        // Unknown is not the Pellora default that DoPropExchange uses. With omrType left Unknown,
        // the next OpenPort runs IdentifyReader.
        properties_.omrType = kReaderUnknown;
        link_.ResetState();
    }

    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // A message has no caller to tell of a failure: what ran out of
        // memory (a record) is dropped, as the members' own frame would
        // report it, and nothing escapes into the host's message loop.
        try {
            // The link's two messages are consumed here and never reach DefWindowProcA. WM_DESTROY
            // closes the port and then still falls through to default handling.
            switch (message) {
            case WM_COMM_NOTIFY:
            case WM_TIMER:
                link_.HandleMessage(message);
                return 0;
            case WM_DESTROY:
                // False because the window is already being destroyed: ClosePort(true) would ask
                // the host to destroy it a second time.
                link_.ClosePort(false);
                break;
            case WM_ERASEBKGND:
                // Returning 1 reports the background as erased, so nothing is drawn. Non-client
                // clicks return 0 and are not passed to DefWindowProcA.
                return 1;
            case WM_NCLBUTTONDOWN:
                return 0;
            default:
                break;
            }
        } catch (const RecordOutOfMemory&) {
            return 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Teardown closes the port but leaves the window to the control's own teardown.
    void OnTearDown() { link_.ClosePort(false); }

    // -- plain members: stored as given, bounded where they are used
    HRESULT get_ComPort(SHORT* value) override { return Get(value, properties_.comPort); }
    // Puts store any value and mark the control modified. For example, a ComPort of 0 is accepted
    // here and only fails when the port is opened.
    HRESULT put_ComPort(SHORT value) override { return Put(properties_.comPort, value); }
    HRESULT get_Protocol(BSTR* value) override { return GetText(value, properties_.protocol); }
    // The BSTR goes through member::Text before it is stored.
    HRESULT put_Protocol(BSTR value) override { return PutText(properties_.protocol, value); }
    HRESULT get_BufferSize(SHORT* value) override { return Get(value, properties_.bufferSize); }
    HRESULT put_BufferSize(SHORT value) override { return Put(properties_.bufferSize, value); }
    HRESULT get_EofChar(SHORT* value) override { return Get(value, properties_.eofChar); }
    HRESULT put_EofChar(SHORT value) override { return Put(properties_.eofChar, value); }
    HRESULT get_EobChar(SHORT* value) override { return Get(value, properties_.eobChar); }
    HRESULT put_EobChar(SHORT value) override { return Put(properties_.eobChar, value); }
    HRESULT get_ErrChar(SHORT* value) override { return Get(value, properties_.errChar); }
    HRESULT put_ErrChar(SHORT value) override { return Put(properties_.errChar, value); }
    HRESULT get_LeadinChar(SHORT* value) override { return Get(value, properties_.leadinChar); }
    HRESULT put_LeadinChar(SHORT value) override { return Put(properties_.leadinChar, value); }
#ifndef TS_OMR_LEGACY // reader types and the threshold are Dextine's only
    HRESULT get_OMRType(OMRTypeEnum* value) override
    {
        if (!value)
            return E_POINTER;
        *value = static_cast<OMRTypeEnum>(properties_.omrType);
        return S_OK;
    }
    // Changing the type takes effect at once: Tessaly() decides how the next command is framed and
    // sent.
    HRESULT put_OMRType(OMRTypeEnum value) override { return Put(properties_.omrType, static_cast<int32_t>(value)); }
    HRESULT get_Threshold(SHORT* value) override
    {
        if (!value)
            return E_POINTER;
        // GetThreshold gives -1 for a non-Tessaly reader, a missing port or an unreadable reply.
        // That -1 is returned to the host with S_OK.
        return Guarded(ControlInterface::iid, [&] { *value = link_.GetThreshold(); });
    }
    HRESULT put_Threshold(SHORT value) override
    {
        // For a non-Tessaly reader, or when the current threshold cannot be read, nothing is sent
        // and the call succeeds.
        return Guarded(ControlInterface::iid, [&] { link_.SetThreshold(value); });
    }
#endif

    // Open mirrors the link's open flag, not whether a port object exists; a port left behind by a
    // failed open still reads as closed.
    HRESULT get_Open(VARIANT_BOOL* value) override { return Get(value, link_.IsOpen() ? VARIANT_TRUE : VARIANT_FALSE); }
    HRESULT put_Open(VARIANT_BOOL value) override
    {
        // In design mode the value is not applied and the modified flag is not set.
        if (!UserMode())
            return S_OK; // design mode: the port is not opened
        return Guarded(ControlInterface::iid, [&] {
            // OpenPort's result is dropped. A failed open leaves Open reading false, and the cause
            // shows through GetCommStatus.
            if (value)
                link_.OpenPort();
            else
                link_.ClosePort();
            SetModifiedFlag();
        });
    }
    // Input holds the last record read, a collected Tessaly reply or an emulated text, whichever
    // came last.
    HRESULT get_Input(BSTR* value) override { return GetText(value, link_.Input()); }
    HRESULT put_Input(BSTR value) override
    {
        // A null BSTR is treated as empty text. SysStringLen keeps any embedded NUL characters.
        link_.SetInput(WideToAnsi(value ? std::u16string_view(value, SysStringLen(value)) : std::u16string_view()));
        return S_OK;
    }
    HRESULT GetCommStatus(LONG* result) override
    {
        if (!result)
            return E_POINTER;
        *result = static_cast<LONG>(link_.GetCommStatus());
        return S_OK;
    }
    HRESULT SendASCII(SHORT value, VARIANT_BOOL* result) override
    {
        if (!result)
            return E_POINTER;
        *result = link_.SendASCII(value) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Flush() override
    {
        // With no port, Flush does nothing, and Input is kept.
        link_.Flush();
        return S_OK;
    }
    HRESULT SendQSTS() override
    {
        // The status arrives later through the QSTSReady event and Input, not as a return value.
        return Guarded(ControlInterface::iid, [&] { link_.SendQSTS(); });
    }
    HRESULT UploadFile(BSTR fileName) override
    {
        // started begins true so that a thrown failure returns the guarded HRESULT. The refusal
        // happens only when the link returned false without throwing.
        bool started = true;
        HRESULT hr = Guarded(ControlInterface::iid, [&] {
            started = link_.UploadFile(WideToAnsi(fileName ? std::u16string_view(fileName, SysStringLen(fileName))
                                                           : std::u16string_view()));
        });
        if (SUCCEEDED(hr) && !started)
            return Refuse(ControlInterface::iid, u"UploadFile is not currently supported for Tessaly OMRs",
                          CTL_E_ILLEGALFUNCTIONCALL);
        return hr;
    }
    HRESULT SetTimeout(SHORT seconds) override
    {
        // The link clamps the time-out to 0..60 seconds; 0 stops the watchdog.
        link_.SetTimeout(seconds);
        return S_OK;
    }
    HRESULT SendCommand(BSTR command, VARIANT_BOOL* result) override
    {
        if (!result)
            return E_POINTER;
        *result = VARIANT_FALSE;
        // The command is narrowed before the guarded call, and SendCommand receives it by
        // reference.
        std::string text = WideToAnsi(command ? std::u16string_view(command, SysStringLen(command)) : std::u16string_view());
        return Guarded(ControlInterface::iid, [&] { *result = link_.SendCommand(text) ? VARIANT_TRUE : VARIANT_FALSE; });
    }
    HRESULT AboutBox() override
    {
        ShowAboutBox(ControlIdentity::kAboutCaption, ControlIdentity::kAboutText);
        return S_OK;
    }

private:
    // -- ReaderHost
    HWND EnsureNotificationWindow() override { return EnsureWindow("GhostWin"); }
    // Unlike EnsureNotificationWindow, this returns the existing window or null and never makes
    // one.
    HWND NotificationWindow() const override { return Window(); }
    void DestroyNotificationWindow() override { DestroyControlWindow(); }
    void DataReady() override { FireEvent(kDataReady); }
    void EndOfBatch() override { FireEvent(kEndOfBatch); }
    void Upload(int16_t success) override
    {
        // The event receives its argument by reference to the local success. That pointer is valid
        // only while FireEvent runs.
        VARIANT byReference;
        VariantInit(&byReference);
        byReference.vt = VT_BYREF | VT_I2;
        byReference.piVal = &success;
        FireEvent(kUpload, &byReference, 1);
    }
    void Timeout() override { FireEvent(kTimeout); }
    void QSTSReady() override { FireEvent(kQSTSReady); }
    void ScanError() override { FireEvent(kScanError); }

    // The member conventions (platform/com/MemberConventions.h), in the
    // control's guarded frame: exhausted memory is CTL_E_OUTOFMEMORY.
    template <typename Work>
    HRESULT Guarded(REFIID iid, Work&& work)
    {
        // A bare "throw;" rethrows the exception being handled, so this classifier works only
        // inside a handler. Both kinds of memory exhaustion fall through to CTL_E_OUTOFMEMORY;
        // anything else becomes E_UNEXPECTED.
        auto failure = [this, &iid]() noexcept {
            try {
                throw;
            } catch (const RecordOutOfMemory&) {
            } catch (const std::bad_alloc&) {
            } catch (...) {
                return Refuse(iid, u"Unexpected failure", E_UNEXPECTED);
            }
            return Refuse(iid, u"Out of memory", CTL_E_OUTOFMEMORY);
        };
        return GuardedCall(failure, std::forward<Work>(work));
    }
    template <typename T>
    static HRESULT Get(T* out, T value) { return member::Get(out, value); }
    static HRESULT GetText(BSTR* out, const std::string& text) { return member::GetText(out, text); }
    // Plain members: no change notification, no check.
    template <typename T>
    HRESULT Put(T& field, T value)
    {
        // Every plain put marks the control modified, even when the value does not change.
        field = value;
        SetModifiedFlag();
        return S_OK;
    }
    HRESULT PutText(std::string& field, BSTR value) { return Put(field, member::Text(value)); }

    // properties_ must stay declared before link_: members are built in declaration order, and
    // link_ binds a reference to properties_ as it is constructed.
    ReaderProperties properties_;
    ReaderLink link_{properties_, *this};
};

// The choice index is the stored omrType: 0 Unknown, 1 Pellora, 2 Tessaly.
const char16_t* const kTypeNames[] = {u"Unknown", u"Pellora", u"Tessaly"};
// The last two numbers of each entry are the range the page allows, for example ComPort 1 to 9 and
// BufferSize 100 to 20000. OMR Type must stay last, because the legacy page keeps only the first
// seven fields.
const PageField kPageFields[] = {
    {u"BufferSize", u"BufferSize", PAGEFIELD_INTEGER, 100, 20000},
    {u"ComPort", u"ComPort", PAGEFIELD_INTEGER, 1, 9},
    {u"EobChar", u"EobChar", PAGEFIELD_INTEGER, 1, 255},
    {u"EofChar", u"EofChar", PAGEFIELD_INTEGER, 1, 255},
    {u"ErrChar", u"ErrChar", PAGEFIELD_INTEGER, 1, 255},
    {u"LeadinChar", u"LeadinChar", PAGEFIELD_INTEGER, 1, 255},
    {u"Protocol", u"Protocol", PAGEFIELD_TEXT, 0, 20},
    {u"OMR Type", u"OMRType", PAGEFIELD_CHOICE, 0, 0, kTypeNames, 3},
};
const PageDescription& DescribePage()
{
    // The legacy control has no reader type: its page ends before that field.
    static const PageDescription page{u"General", std::span(kPageFields).first(kLegacyControl ? 7 : 8)};
    return page;
}

const ModuleDescription& Describe()
{
    static const ClassEntry classes[] = {
        {&ControlIdentity::CoClass(), &CCommCtrl::CreateInstance},
        {&kPageClass, &PropertyPageClass<DescribePage>::CreateInstance},
    };
    static const ModuleDescription description{&ControlIdentity::TypeLib(), classes, 2, &ThisModule()};
    return description;
}

} // namespace

TS_DEFINE_MODULE(Describe)
