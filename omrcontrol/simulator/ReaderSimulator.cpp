#include "omrcontrol/simulator/ReaderSimulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char kEor = '\r';
constexpr char kEob = '!';
constexpr char kErr = '\a';
constexpr char kLeadin = 27;

std::string Escaped(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        case 27: text += "\\e"; break;
        case 7: text += "\\a"; break;
        case '\\': text += "\\\\"; break;
        default:
            if (c < 32 || c > 126) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            } else {
                text += static_cast<char>(c);
            }
        }
    }
    return text;
}

} // namespace

ReaderSimulator::ReaderSimulator(SimulatorOptions options) : options_(std::move(options))
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "tsreadersim: wake-up descriptor");
    try {
        OpenTerminal();
    } catch (...) {
        ::close(wakeFd_);
        throw;
    }
    thread_ = std::thread(&ReaderSimulator::Run, this);
}

ReaderSimulator::~ReaderSimulator()
{
    Stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

std::string ReaderSimulator::GeneratedSheet(int number, bool tessaly)
{
    // Mark characters only (64 to 127), with the sheet's number spelled in
    // them, so that every sheet differs and none holds a framing byte.
    std::string sheet = tessaly ? "\n" : "";
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", number);
    for (int i = 0; i < 80; ++i)
        sheet += static_cast<char>(64 + ((number * 7 + i * 13) % 63));
    for (char d : std::string(digits))
        sheet += static_cast<char>('P' + (d - '0'));
    return sheet;
}

std::string ReaderSimulator::DevicePath() const
{
    std::lock_guard lock(mutex_);
    return options_.link.empty() ? slavePath_ : options_.link;
}

void ReaderSimulator::OpenTerminal()
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::error_code error(errno, std::generic_category());
        if (master >= 0)
            ::close(master);
        throw std::system_error(error, "tsreadersim: pseudo-terminal");
    }
    char* name = ::ptsname(master);
    std::string path = name ? name : "";
    // The simulator keeps the terminal side open too, in raw mode, so that
    // the line stays up between the control's opens.
    int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        termios raw{};
        ::tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    LineChange change(*this);
    std::lock_guard lock(mutex_);
    master_ = master;
    slaveHold_ = slave;
    slavePath_ = path;
    if (!options_.link.empty()) {
        std::string temporary = options_.link + ".new";
        ::unlink(temporary.c_str());
        if (::symlink(path.c_str(), temporary.c_str()) == 0)
            ::rename(temporary.c_str(), options_.link.c_str());
    }
}

// Held while the line is closed or replaced: senders keep off it meanwhile
// (they would keep a reader-preferring lock from the change), and one
// waiting for room lets go of it.
ReaderSimulator::LineChange::LineChange(ReaderSimulator& simulator) : simulator_(simulator)
{
    simulator_.lineChanging_ = true;
    simulator_.WakeSenders();
    simulator_.line_.lock();
}

ReaderSimulator::LineChange::~LineChange()
{
    simulator_.line_.unlock();
    simulator_.lineChanging_ = false;
}

void ReaderSimulator::CloseTerminal()
{
    LineChange change(*this);
    std::lock_guard lock(mutex_);
    if (master_ >= 0)
        ::close(master_);
    if (slaveHold_ >= 0)
        ::close(slaveHold_);
    master_ = slaveHold_ = -1;
}

void ReaderSimulator::Ask(Request request)
{
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        return;
    // One request at a time: another caller's is answered first.
    requestDone_.wait(lock, [&] { return request_ == Request::None; });
    request_ = request;
    WakeSenders();
    requestDone_.wait(lock, [&] { return request_ == Request::None; });
}

void ReaderSimulator::WakeSenders()
{
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void ReaderSimulator::Unplug() { Ask(Request::Unplug); }

bool ReaderSimulator::Plugged() const
{
    std::lock_guard lock(mutex_);
    return master_ >= 0;
}
void ReaderSimulator::Replug() { Ask(Request::Replug); }

void ReaderSimulator::Stop()
{
    if (!thread_.joinable())
        return;
    Ask(Request::Stop);
    thread_.join();
    CloseTerminal();
    if (!options_.link.empty())
        ::unlink(options_.link.c_str());
}

// Only this thread closes or replaces master_ (or the owner, once the
// thread has ended), so it reads master_ here without the line's lock.
void ReaderSimulator::Run()
{
    for (;;) {
        // While unplugged master_ is -1, which poll skips.
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("tsreadersim: poll");
            return;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = ::read(wakeFd_, &count, sizeof count);
            Request request;
            {
                std::lock_guard lock(mutex_);
                request = request_;
            }
            // The wake-up may have been a sender's or the line change's own;
            // a request asked for after the read above has its own wake-up
            // pending and must not be answered as done.
            if (request == Request::None)
                continue;
            if (request == Request::Unplug) {
                CloseTerminal();
            } else if (request == Request::Replug && master_ < 0) {
                try {
                    OpenTerminal();
                } catch (const std::system_error& error) {
                    // Stays unplugged (Plugged() says so).
                    std::fprintf(stderr, "%s\n", error.what());
                }
            }
            {
                std::lock_guard lock(mutex_);
                request_ = Request::None;
            }
            requestDone_.notify_all();
            if (request == Request::Stop)
                return;
        }
        if (master_ >= 0 && (fds[0].revents & POLLIN)) {
            uint8_t bytes[256];
            ssize_t got = ::read(master_, bytes, sizeof bytes);
            for (ssize_t i = 0; i < got; ++i)
                HandleByte(bytes[i]);
        }
    }
}

void ReaderSimulator::Note(const std::string& entry, long atMs)
{
    std::lock_guard lock(mutex_);
    received_.push_back(entry);
    times_.push_back(atMs);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8ld ms << ", atMs);
    log_ += stamp + Escaped(entry) + "\n";
}

void ReaderSimulator::HandleByte(uint8_t byte)
{
    long now = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
    if (inCommand_) {
        command_ += static_cast<char>(byte);
        if (byte == kEor) {
            inCommand_ = false;
            Note(command_, now);
            const std::string command = command_.substr(1, command_.size() - 2);
            if (!options_.silent || AnswersDespiteSilence(command))
                HandleCommand(command);
        }
        return;
    }
    if (byte == kLeadin) {
        inCommand_ = true;
        command_ = std::string(1, static_cast<char>(byte));
        return;
    }
    Note(std::string(1, static_cast<char>(byte)), now);
    if (options_.silent || !options_.tessaly)
        return;
    char reply[32];
    switch (byte) {
    case 'V': Send("\nPID 4410 12.34\r"); break;
    case '8': SendBatch(); break;
    case '0':
    case '3': Send("\r"); break;
    case '6':
    case '9': break;
    case 'Q': Send("S@\r"); break;
    case 'T':
        std::snprintf(reply, sizeof reply, "Thresh: %X\r", threshold_.load());
        Send(reply);
        break;
    case '+':
    case '-': {
        int next = threshold_.load() + (byte == '+' ? thresholdStep_.load() : -thresholdStep_.load());
        next = std::max(thresholdLow_.load(), std::min(thresholdHigh_.load(), next));
        threshold_ = next;
        std::snprintf(reply, sizeof reply, "%02X\r", next);
        Send(reply);
        break;
    }
    default:
        if (byte > ' ' && byte < 127)
            Send(std::string("?") + static_cast<char>(byte) + "\r");
    }
}

void ReaderSimulator::SetThresholdLimits(int low, int high, int step)
{
    thresholdLow_ = low;
    thresholdHigh_ = high;
    thresholdStep_ = step;
}

// A silent reader may still answer chosen status requests, from its own
// thread and at once, so that a reply is in time however loaded the machine.
bool ReaderSimulator::AnswersDespiteSilence(const std::string& command)
{
    if (command.compare(0, 4, "QSTS") != 0)
        return false;
    ++statusRequests_;
    const std::vector<int>& answered = options_.answeredStatusRequests;
    return std::find(answered.begin(), answered.end(), statusRequests_) != answered.end();
}

void ReaderSimulator::HandleCommand(const std::string& command)
{
    auto is = [&](const char* word) { return command.compare(0, 4, word) == 0; };
    if (options_.tessaly) {
        if (is("QREV"))
            Send("\nPID 4410 12.34\r");
        return;
    }
    if (is("QREV")) {
        Send("MODEL 5200 PR0101.002 DATE 03/02/01\r");
    } else if (is("QSTS")) {
        Send("0000000A ,\r");
    } else if (is("READ")) {
        Send("\r");
        SendBatch();
    } else if (is("SRST") || is("EJCT") || is("END=") || is("ERR=") || is("FRM=") || is("THR=")) {
        Send("\r");
    } else {
        // Any other command line is an upload line.
        ++uploadLines_;
        if (uploadLines_ == options_.refuseUploadLine)
            Send(std::string(1, kErr) + "\r");
        else if (uploadLines_ != options_.ignoreUploadLine)
            Send("\r");
    }
}

void ReaderSimulator::SendBatch()
{
    std::vector<std::string> sheets = options_.sheets;
    if (sheets.empty()) {
        for (int i = 1; i <= options_.generated; ++i)
            sheets.push_back(GeneratedSheet(i, options_.tessaly));
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (static_cast<int>(i) == options_.unplugAfter) {
            // Once: a reader plugged back in scans its batches whole.
            options_.unplugAfter = -1;
            Send(sheets[i].substr(0, sheets[i].size() / 2));
            // A hang-up discards what the other side has not read yet; a
            // real line would have delivered it by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            CloseTerminal();
            return;
        }
        if (static_cast<int>(i) == options_.errorAfter) {
            // The notice and what follows it arrive together; the control clears both.
            Send(std::string(1, kErr) + "\r" + sheets[i] + "\r");
            return;
        }
        if (i > 0 && options_.intervalMs > 0) {
            // The pause gives way to a request (stop, unplug) at once: the batch ends there.
            pollfd wake{wakeFd_, POLLIN, 0};
            if (::poll(&wake, 1, options_.intervalMs) != 0)
                return;
        }
        if (options_.noiseEvery > 0 && i % static_cast<size_t>(options_.noiseEvery) == 0)
            Send("\x7F\xFE\x90#junk\r");
        Send(sheets[i] + "\r");
        if (options_.sheetSent)
            options_.sheetSent(i + 1);
    }
    Send(std::string(1, kEob) + "\r");
}

void ReaderSimulator::Send(const std::string& bytes)
{
    std::lock_guard sending(sending_);
    {
        std::lock_guard lock(mutex_);
        long now = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%8ld ms >> ", now);
        log_ += stamp + Escaped(bytes) + "\n";
    }
    // Paced: one byte at a time, ten bit times each.
    const size_t step = options_.baud ? 1 : bytes.size();
    const auto byteTime = std::chrono::nanoseconds(options_.baud ? 10'000'000'000LL / options_.baud : 0);
    auto next = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < bytes.size();) {
        ssize_t written;
        {
            // The caller's thread (Inject) writes while the simulator's may
            // unplug: the line stays as it is for this write, and the
            // pacing below waits without holding it.
            if (lineChanging_)
                return; // the line is going (or coming back): the bytes are lost
            std::shared_lock line(line_);
            if (master_ < 0)
                return; // the line is gone
            written = ::write(master_, bytes.data() + offset, std::min(step, bytes.size() - offset));
            if (written < 0 && errno == EAGAIN) {
                // The other side reads slowly: wait for room, however long,
                // but give way to a request (stop, unplug) at once.
                pollfd fds[2] = {{master_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
                if (::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & POLLOUT))
                    continue;
                return; // asked to stop or unplug, or the line failed
            }
        }
        if (written > 0) {
            offset += static_cast<size_t>(written);
            if (options_.baud) {
                next += byteTime * written;
                std::this_thread::sleep_until(next);
            }
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        return; // the line is gone
    }
}

std::vector<std::string> ReaderSimulator::Received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<long> ReaderSimulator::ReceiveTimes() const
{
    std::lock_guard lock(mutex_);
    return times_;
}

std::string ReaderSimulator::Log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}
