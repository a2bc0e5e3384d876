/*
 * Drives the Dextine reader control. The constructor places the control in a client site,
 * initialises new properties, connects a ReaderSink to the control's default event interface and
 * sets the port. Open must succeed before Scan. Scan sends READ, arms the timeout and pumps
 * messages until an event or an interrupt sets ended_. OnEvent and LostReader share ended_, end_
 * and reason_, and once ended_ is set neither of them changes the outcome. The destructor closes
 * the reader, unadvises and removes the control from its site.
 */
#include "station/engine/ReaderSession.h"

#include "platform/com/ControlInterfaces.h"
#include "platform/com/CountedObject.h"
#include "platform/control/ClientSite.h"
#include "platform/control/MessageQueue.h"
#include "platform/values/CodePage.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace station {

namespace {

// The events of _DDextineEvents, by dispatch id.
constexpr DISPID kDataReady = 1;
constexpr DISPID kEndOfBatch = 2;
constexpr DISPID kTimeout = 4;
constexpr DISPID kScanError = 6;

std::string Hex(int32_t value)
{
    char text[16];
    // There is no padding: 255 becomes "0xFF".
    std::snprintf(text, sizeof text, "0x%X", static_cast<uint32_t>(value));
    return text;
}

} // namespace

// Hands each event to the session; a failure of ours never unwinds into the control.
class ReaderSink final : public CountedObject<IDispatch> {
public:
    explicit ReaderSink(ReaderSession& session) : session_(session) {}
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        // Reports no type information, and GetIDsOfNames is not implemented, so the control must
        // call Invoke by dispatch id.
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // The result is cleared, and S_OK is returned even when handling throws, so no C++
        // exception crosses into the control. Such a failure ends the scan as a lost reader.
        if (result)
            VariantInit(result);
        try {
            session_.OnEvent(id);
        } catch (const std::exception& e) {
            session_.LostReader(std::string("the station failed on an event: ") + e.what());
        }
        return S_OK;
    }

private:
    // The destructor is private, so a sink cannot live on the stack or be deleted directly.
    ~ReaderSink() = default;
    ReaderSession& session_;
};

ReaderSession::ReaderSession(int comPort, int timeoutSeconds, Handlers handlers)
    : comPort_(comPort), timeoutSeconds_(timeoutSeconds), handlers_(std::move(handlers)),
      control_(Remote::Create(u"Dextine.Dextine.1"))
{
    // Placed as a container places a control: site first (run mode), then new properties.
    site_ = ClientSite::Create(true, u"Reader", CreateDialogService([](std::u16string_view, std::u16string_view) {}).Get());
    HRESULT hr = site_->Place(control_.Get());
    if (FAILED(hr))
        throw AutomationError(hr, "the reader control cannot be placed: " + DescribeCode(hr));
    ComPtr<IPersistPropertyBag> persist = ComPtr<IDispatch>(control_.Get()).As<IPersistPropertyBag>();
    if (!persist || FAILED(hr = persist->InitNew()))
        throw AutomationError(hr, "the reader control cannot be initialised");

    ComPtr<IProvideClassInfo2> info = ComPtr<IDispatch>(control_.Get()).As<IProvideClassInfo2>();
    ComPtr<IConnectionPointContainer> container = ComPtr<IDispatch>(control_.Get()).As<IConnectionPointContainer>();
    IID events{};
    if (!info || !container || FAILED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events)) ||
        FAILED(container->FindConnectionPoint(events, point_.Out())))
        throw AutomationError(E_NOINTERFACE, "the reader control raises no events");
    // Attach takes over the new object's first reference. Advise adds the connection's own
    // reference, so the sink outlives this local pointer while it is connected.
    ComPtr<ReaderSink> sink = ComPtr<ReaderSink>::Attach(new ReaderSink(*this));
    hr = point_->Advise(static_cast<IDispatch*>(sink.Get()), &cookie_);
    if (FAILED(hr))
        throw AutomationError(hr, "cannot connect to the reader's events: " + DescribeCode(hr));
    // The port is set last, after the events are connected.
    control_.Put(u"ComPort", Variant::FromLong(comPort_));
}

ReaderSession::~ReaderSession()
{
    // Close can throw. The exception is swallowed so that Unadvise and Remove still run.
    try {
        Close();
    } catch (...) {
    }
    if (point_)
        point_->Unadvise(cookie_);
    if (control_)
        ClientSite::Remove(control_.Get());
}

void ReaderSession::Open()
{
    control_.Put(u"Open", Variant::FromBool(true));
    // Open is read back to confirm the port opened. When it did not, the port status is included
    // in the error as hex.
    if (!control_.Bool(u"Open")) {
        int32_t status = control_.Long(u"GetCommStatus");
        throw std::runtime_error("cannot open the reader on COM" + std::to_string(comPort_) + " (status " +
                                 Hex(status) + "); see tshost ports");
    }
}

int ReaderSession::ReaderType() const { return control_.Long(u"OMRType"); }

void ReaderSession::Close()
{
    // The reader is closed only when the control reports it open.
    if (control_ && control_.Bool(u"Open"))
        control_.Put(u"Open", Variant::FromBool(false));
}

void ReaderSession::LostReader(const std::string& what)
{
    // Once ended_ is set, later failures do not replace the recorded end.
    if (ended_)
        return;
    ended_ = true;
    end_ = End::Lost;
    reason_ = what;
}

void ReaderSession::OnEvent(long id)
{
    if (ended_)
        return;
    switch (id) {
    case kDataReady: {
        // The record's bytes as the reader sent them: the control's text is Windows-1252.
        Variant input = control_.Get(u"Input");
        std::string record;
        if (input.vt == VT_BSTR)
            record = WideToAnsi(std::u16string_view(input.bstrVal, SysStringLen(input.bstrVal)));
        if (!record.empty())
            handlers_.sheet(record);
        // Re-arming after each record makes the timeout count from the last sheet.
        control_.Get(u"SetTimeout", {Variant::FromLong(timeoutSeconds_)});
        break;
    }
    case kEndOfBatch:
        ended_ = true;
        end_ = End::Batch;
        break;
    case kScanError:
        ended_ = true;
        end_ = End::ScanError;
        reason_ = "the reader reported an error (a jam or a misfed sheet); the batch stops here";
        break;
    case kTimeout: {
        int32_t status = control_.Long(u"GetCommStatus");
        LostReader(status ? "the reader is gone (port status " + Hex(status) + ")"
                          : "the reader sent nothing for " + std::to_string(timeoutSeconds_) + " s");
        break;
    }
    default:
        break;
    }
}

ReaderSession::End ReaderSession::Scan(int interruptFd)
{
    // Only ended_ and reason_ are reset. Every path that sets ended_ also sets end_, so end_ is
    // always current when the loop exits.
    ended_ = false;
    reason_.clear();
    Variant sent = control_.Get(u"SendCommand", {Text("READ")});
    // Events may already have ended the scan during SendCommand. A refused READ counts as lost
    // only when the port status is nonzero; with status 0 the scan waits for the timeout event
    // instead.
    if (!ended_ && !(sent.vt == VT_BOOL && sent.boolVal)) {
        int32_t status = control_.Long(u"GetCommStatus");
        if (status)
            LostReader("the reader did not take the READ command (port status " + Hex(status) + ")");
    }
    if (!ended_)
        control_.Get(u"SetTimeout", {Variant::FromLong(timeoutSeconds_)});
    const int queue = GetQueueWakeFd();
    while (!ended_) {
        pollfd fds[2] = {{queue, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        // Waits on the message queue's fd, and on interruptFd when it is not negative. The
        // interrupt is tested before pumping, so it wins even when messages are waiting. A poll
        // timeout or error still pumps.
        int ready = ::poll(fds, interruptFd >= 0 ? 2 : 1, GetQueueTimeout());
        if (ready > 0 && interruptFd >= 0 && (fds[1].revents & POLLIN)) {
            ended_ = true;
            end_ = End::Interrupted;
            reason_ = "interrupted";
            break;
        }
        PumpMessages();
    }
    // Every end except a batch end closes the reader. After a batch end the reader stays open for
    // the next Scan.
    if (end_ != End::Batch)
        Close();
    return end_;
}

} // namespace station
