// The command protocol of both reader families: identification, Pellora
// framing, the Tessaly translation and pacing, status and revision replies,
// and the Tessaly threshold.
#include "omrcontrol/ReaderLink.h"

#include "platform/values/HexDigit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>

namespace {

// The pause after each byte written to a Tessaly reader, and between the '6' and '9' of its
// preparation. A three-character command therefore takes 1.8 s before any reply is read.
constexpr DWORD kTessalyPacingMs = 600;
// The same 600 ms also bounds the Dextine status wait and the window a Pellora status reply must
// start in.
constexpr DWORD kIdentifyWaitMs = 600;
constexpr DWORD kLegacyStatusWindowMs = 1000;
constexpr DWORD kAcknowledgeWaitMs = 200;
constexpr int kReplyWindowMs = 1000;
// A cap on one collected reply; Collect never reads more than this many bytes.
constexpr size_t kCollectLimit = 20000;
// SendCharacters reads every 200 ms and stops at the first empty read
// after its window; SendByteAndCollect reads every 10 ms and stops at the
// third empty read once something came.
constexpr int kCharactersQuietMs = 200;
// In SendByteAndCollect, once data has come, collection ends after 30 ms without a new byte.
constexpr int kByteQuietMs = 30;

// The first word that prefixes a command wins, so the order here must match the CommandIndex
// values below: SRST 0, QREV 1, READ 2, EJCT 3, QSTS 15.
const std::array<const char*, 18> kCommandWords = {"SRST", "QREV", "READ", "EJCT", "END=", "ERR=",
                                                   "NMK=", "MMK=", "DEL=", "DARK", "THR=", "PRN$",
                                                   "SNUM", "BKNM", "BAT$", "QSTS", "HOPR", "FRM="};
enum CommandIndex { kSrst = 0, kQrev = 1, kRead = 2, kEjct = 3, kQsts = 15 };

bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix)
{
    // Text shorter than the prefix never matches. The unsigned char casts keep std::toupper
    // defined for bytes above 0x7F.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

int FindCommandWord(const std::string& command)
{
    // The match is only on the prefix, so "readx" is taken as READ. The result is -1 when no word
    // matches.
    for (size_t i = 0; i < kCommandWords.size(); ++i) {
        if (StartsWithIgnoringCase(command, kCommandWords[i]))
            return static_cast<int>(i);
    }
    return -1;
}

const char kTessalyPid[] = "\nPID 4410";

// The number at the start of the command's second word (split at every
// character that is not a letter or digit); it saturates instead of wrapping.
uint32_t SecondWordNumber(const std::string& command)
{
    // For example, "READ 30" skips "READ" and the space and gives 30, "READ" alone gives 0, and a
    // run of digits past UINT32_MAX stops at UINT32_MAX.
    size_t i = 0;
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    while (i < command.size() && isWordChar(command[i]))
        ++i;
    while (i < command.size() && !isWordChar(command[i]))
        ++i;
    uint64_t value = 0;
    for (; i < command.size() && std::isdigit(static_cast<unsigned char>(command[i])); ++i)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(command[i] - '0'), UINT32_MAX);
    return static_cast<uint32_t>(value);
}

// Leading hexadecimal digits, saturating at 0xFFFF; nullopt without any.
std::optional<uint32_t> LeadingHex(std::string_view text)
{
    uint32_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        // For example, "1Fz" gives 0x1F (31), and "FFFFF" stops at 0xFFFF.
        value = std::min<uint32_t>(value * 16 + static_cast<uint32_t>(digit), 0xFFFF);
        ++digits;
    }
    if (!digits)
        return std::nullopt;
    return value;
}

} // namespace

std::string EmulatedRevision(const std::string& reply)
{
    // The eight copies fill the model digits (template 6..9) and the xx and zr placeholders
    // (15..16 and 19..20) from reply positions 5..8, 10..11 and 13..14.
    std::string text = "MODEL 4410 PR00xx.0zr DATE 09/15/00";
    // Template position <- reply position; a short reply leaves the template's own.
    static const std::pair<size_t, size_t> kCopies[] = {{6, 5},   {7, 6},   {8, 7},   {9, 8},
                                                        {15, 10}, {16, 11}, {19, 13}, {20, 14}};
    for (auto [to, from] : kCopies) {
        if (from < reply.size())
            text[to] = reply[from];
    }
    return text;
}

std::string EmulatedStatus(const std::string& reply)
{
    // The status character starts at 0x20. For example, a second reply byte of 0xE0 sets bit 0x40
    // and both 0xA0 bits, giving 0x61 and the text "0000000a ,"; a reply shorter than two bytes
    // gives "0000000  ,".
    char status = 0x20;
    if (reply.size() >= 2) {
        auto second = static_cast<unsigned char>(reply[1]);
        if (second & 0x40)
            status += 0x40;
        if ((second & 0xA0) == 0xA0)
            status += 0x01;
    }
    return std::string("0000000") + status + " ,";
}

std::optional<int16_t> ParseThreshold(const std::string& reply)
{
    size_t match = std::string::npos;
    // For example, "Thresh=3C" matches at 0. Position 7 skips the '=', and LeadingHex reads 0x3C
    // (60).
    for (size_t i = 0; i + 6 <= reply.size(); ++i) {
        if (StartsWithIgnoringCase(reply.substr(i, 6), "Thresh")) {
            match = i;
            break;
        }
    }
    if (match == std::string::npos)
        return std::nullopt;
    size_t i = match + 7;
    while (i < reply.size() && !std::isxdigit(static_cast<unsigned char>(reply[i])))
        ++i;
    if (i >= reply.size())
        return std::nullopt;
    auto value = LeadingHex(std::string_view(reply).substr(i));
    // The loop above stopped on a hexadecimal digit, so LeadingHex has at least one digit to read
    // and value holds a number.
    return static_cast<int16_t>(*value);
}

void ReaderLink::IdentifyReader()
{
    // The Tessaly query goes first. The reply is classified by HandleDataRecord while WaitForReply
    // runs, and that sets omrType. Only if it times out is the lead-in framed QREV tried.
    port_->WriteByte('V');
    identifying_ = true;
    if (WaitForReply(kIdentifyWaitMs) == WAIT_TIMEOUT && port_) {
        port_->WriteByte(properties_.Leadin());
        port_->WriteLine("QREV");
        identifying_ = true;
        WaitForReply(kIdentifyWaitMs);
    }
    // No answer: the flag must not make the next sheet an identification reply.
    identifying_ = false;
    // A reader still Unknown after both tries is treated as Pellora-style by Tessaly(), since that
    // check is false for any other type.
    if (port_ && properties_.omrType == kReaderTessaly && port_->WriteByte('6')) {
        Sleep(kTessalyPacingMs);
        prepareNeeded_ = false;
        if (port_)
            port_->WriteByte('9');
    }
}

void ReaderLink::HandleDataRecord()
{
    // The order matters: a pending revision request is answered first, then a pending
    // identification, and only after that is a record a sheet.
    ReadRecord();
    if constexpr (!kLegacyControl) {
        if (revisionEmulation_) {
            revisionEmulation_ = false;
            if (StartsWithIgnoringCase(input_, kTessalyPid))
                input_ = EmulatedRevision(input_);
            host_.DataReady();
            return;
        }
        if (!waiters_.empty() && identifying_) {
            if (StartsWithIgnoringCase(input_, kTessalyPid))
                properties_.omrType = kReaderTessaly;
            else if (StartsWithIgnoringCase(input_, "MODEL "))
                properties_.omrType = kReaderPellora;
            identifying_ = false;
            // Flush purges the port and clears Input, so the identification reply is left in
            // neither.
            Flush();
            // The identification reply is no sheet: no DataReady for it.
            SignalReply();
            return;
        }
        SignalReply();
    }
    host_.DataReady();
}

void ReaderLink::HandleStatusReply()
{
    ReadRecord();
    // For a Tessaly reader the raw reply is replaced by the emulated status text before QSTSReady
    // fires.
    if (properties_.Tessaly())
        input_ = EmulatedStatus(input_);
    host_.QSTSReady();
}

std::string ReaderLink::Collect(int windowMs, int quietAfterDataMs, int quietAfterWindowMs)
{
    using Clock = CCommPort::Clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(windowMs);
    Clock::time_point last{};
    std::string collected;
    bool waitedAfterWindow = false;
    uint8_t chunk[512];
    // Each pass reads up to 512 bytes. Once data has come and quietAfterDataMs is positive,
    // collection ends at the first wait that finds no data. Otherwise it waits out the window,
    // then waits once more for quietAfterWindowMs, and ends at the next empty read. A closed or
    // hung-up port ends it at once.
    while (port_ && collected.size() < kCollectLimit) {
        size_t got = port_->Read(chunk, std::min(sizeof chunk, kCollectLimit - collected.size()));
        if (got) {
            collected.append(reinterpret_cast<const char*>(chunk), got);
            last = Clock::now();
            waitedAfterWindow = false;
            continue;
        }
        if (!PortAlive())
            break;
        Clock::time_point now = Clock::now();
        if (!collected.empty() && quietAfterDataMs > 0) {
            if (!port_->WaitForData(last + std::chrono::milliseconds(quietAfterDataMs)))
                break;
            continue;
        }
        if (now < deadline) {
            port_->WaitForData(deadline);
            continue;
        }
        if (quietAfterWindowMs <= 0 || waitedAfterWindow)
            break;
        waitedAfterWindow = true;
        port_->WaitForData(now + std::chrono::milliseconds(quietAfterWindowMs));
    }
    return collected;
}

bool ReaderLink::SendCharacters(const std::string& text, int windowMs, size_t* collected)
{
    if (collected)
        *collected = 0;
    for (char c : text) {
        if (!port_ || !port_->WriteByte(static_cast<uint8_t>(c)))
            return false;
        // Bytes are written one at a time with the pacing pause after each, and a failed write
        // returns false part-way.
        Sleep(kTessalyPacingMs);
    }
    if (windowMs > 0) {
        std::string reply = Collect(windowMs, 0, kCharactersQuietMs);
        if (collected)
            *collected = reply.size();
        // An empty reply keeps the previous Input.
        if (!reply.empty())
            input_ = std::move(reply);
    } else {
        // With no window, this waits 200 ms for an acknowledgement. Its outcome is not used, and
        // the result is true once every byte was written.
        WaitForReply(kAcknowledgeWaitMs);
    }
    return true;
}

bool ReaderLink::SendByteAndCollect(uint8_t byte, int windowMs, size_t* collected)
{
    *collected = 0;
    // Input is cleared before the write, so a byte that gets no reply leaves Input empty.
    input_.clear();
    if (!port_ || !port_->WriteByte(byte))
        return false;
    std::string reply = Collect(windowMs, kByteQuietMs, 0);
    *collected = reply.size();
    if (!reply.empty())
        input_ = std::move(reply);
    return true;
}

bool ReaderLink::SendCommand(const std::string& command)
{
    if (!port_)
        return false;
    bool result = false;
    bool leaveWatchdog = false;
    if (!properties_.Tessaly()) {
        const uint8_t leadin = properties_.Leadin();
        // The lead-in is added only when the command does not already start with it, so it is
        // never sent twice.
        if (command.empty() || static_cast<uint8_t>(command[0]) != leadin)
            port_->WriteByte(leadin);
        if (port_)
            port_->WriteLine(command);
        if constexpr (kLegacyControl) {
            // Notifications are handled for 600 ms; any one makes the result.
            unsigned before = notificationsHandled_;
            if (HWND window = host_.NotificationWindow())
                RunLocalLoop(window, WM_COMM_NOTIFY, WM_COMM_NOTIFY, 600, [&] { return !port_; });
            result = notificationsHandled_ != before;
        } else {
            // With a time-out of 5 the wait is 5000 ms; with none it is 600 ms. The result is true
            // only if a reply is signalled within the wait.
            DWORD waitMs = timeout_ > 0 ? static_cast<DWORD>(timeout_) * 1000 : 600;
            result = WaitForReply(waitMs) == 0;
        }
    } else {
        switch (int word = FindCommandWord(command)) {
        case kSrst:
            result = SendCharacters("0", 0);
            break;
        case kQrev:
            revisionEmulation_ = true;
            result = SendCharacters("V", 0);
            // An unanswered request must not rewrite a later sheet.
            revisionEmulation_ = false;
            break;
        case kEjct:
            result = SendCharacters("3", 0);
            break;
        case kRead: {
            // "6" is sent again while preparation is still needed, that is, after a reset and
            // before IdentifyReader has prepared a Tessaly reader. This path never clears
            // prepareNeeded_.
            std::string text = prepareNeeded_ ? "68" : "8";
            // "READ 30" starts a 30-second watchdog and keeps it running past this call. With no
            // number, there is no watchdog.
            if (uint32_t seconds = SecondWordNumber(command)) {
                StartWatchdog(seconds);
                leaveWatchdog = true;
            }
            result = SendCharacters(text, 0);
            break;
        }
        case kQsts:
            SendQSTS();
            result = true;
            break;
        case -1: {
            size_t collected = 0;
            result = SendCharacters(command, kReplyWindowMs, &collected);
            // Text that is not a command word is sent as it is, and DataReady fires only when the
            // one-second window collected a reply.
            if (result && collected)
                host_.DataReady();
            break;
        }
        default:
            (void)word;
            result = false; // not supported by a Tessaly reader: nothing is sent
            break;
        }
    }
    // Every command except a timed READ stops the watchdog, including one that SetTimeout started.
    if (!leaveWatchdog && port_)
        StopWatchdog();
    return result;
}

void ReaderLink::SendQSTS()
{
    if (!port_)
        return;
    if (properties_.Tessaly()) {
        // The status is built from the reply the window collected.
        size_t collected = 0;
        // No event fires when the window collected nothing, and Input then keeps its previous
        // value.
        if (SendCharacters("Q", kReplyWindowMs, &collected) && collected) {
            input_ = EmulatedStatus(input_);
            host_.QSTSReady();
        }
        return;
    }
    // The reply must start within the wait; for the legacy control, which
    // returns at once, within its reply window, so that an unanswered
    // request cannot make a sheet of a later batch a status reply.
    const DWORD windowMs = kLegacyControl ? kLegacyStatusWindowMs : kIdentifyWaitMs;
    // The port is told to expect a status reply before the request is written, so a reply that
    // comes at once is already classified as a status.
    port_->RequestStatus(CCommPort::Clock::now() + std::chrono::milliseconds(windowMs));
    port_->WriteByte(properties_.Leadin());
    port_->WriteLine("QSTS");
    if constexpr (!kLegacyControl) {
        WaitForReply(kIdentifyWaitMs);
        // No reply within the wait: the next sheet is a sheet, not a status.
        if (port_)
            port_->CancelStatusRequest();
    }
}

int16_t ReaderLink::GetThreshold()
{
    if (!port_ || !properties_.Tessaly())
        return -1;
    size_t collected = 0;
    if (!SendByteAndCollect('T', kReplyWindowMs, &collected))
        return -1;
    if (collected) {
        // Input is cleared only when a threshold was read; a failed read leaves the raw reply in
        // Input.
        if (std::optional<int16_t> value = ParseThreshold(input_)) {
            input_.clear();
            return *value;
        }
    }
    return -1;
}

void ReaderLink::SetThreshold(int16_t target)
{
    if (!properties_.Tessaly())
        return;
    const int16_t start = GetThreshold();
    if (start == -1)
        return;
    const bool up = start < target;
    const uint8_t step = up ? '+' : '-';
    // A reader that steps over the target or stops short of it ends the
    // loop; so does one that does not move, and every step is bounded.
    const int maxSteps = std::abs(static_cast<int>(target) - static_cast<int>(start)) + 1;
    int16_t current = start;
    for (int steps = 0; current != target && steps < maxSteps; ++steps) {
        size_t collected = 0;
        if (!SendByteAndCollect(step, kReplyWindowMs, &collected))
            return;
        int16_t previous = current;
        if (collected) {
            std::optional<uint32_t> value = LeadingHex(input_);
            current = value ? static_cast<int16_t>(*value) : -1;
            input_.clear();
        } else {
            // When a step gets no reply, the threshold is queried again with 'T'.
            current = GetThreshold();
        }
        if (current == -1 || current == start || current == previous)
            return;
        if (up ? current > target : current < target)
            return;
    }
}
