// A reader of either family on a pseudo-terminal, for tests, benchmarks and
// a scan station without a reader. It answers the line protocol byte for
// byte: identification, revision and status replies, the threshold,
// batches of sheets followed by the end-of-batch notice, upload
// acknowledgements; and it can misbehave on request (silence, noise, an
// error notice in a batch, refusing or ignoring an upload line, unplugging
// mid-record). Every byte received and every record sent is logged with
// its time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

struct SimulatorOptions {
    bool tessaly = false;   // the single-character family
    unsigned baud = 0;      // 0: unpaced; otherwise one byte per 10 bits at this speed
    std::vector<std::string> sheets{}; // one batch; empty: `generated` numbered sheets
    int generated = 3;
    int errorAfter = -1;    // error notice after this many sheets (then more sheets it clears)
    int unplugAfter = -1;   // after this many sheets of the first batch, half a record, then the line hangs up
    int noiseEvery = 0;     // a junk record (noise ending in end-of-record) before every n-th sheet
    int refuseUploadLine = -1; // this upload line (from 1) gets the error notice
    int ignoreUploadLine = -1; // this upload line gets no answer
    bool silent = false;    // answers nothing at all
    std::vector<int> answeredStatusRequests{}; // with silent: these status requests (from 1) are answered at once
    std::string link{};     // a symbolic link to the current terminal
    int intervalMs = 0;     // a pause before every sheet of a batch but the first, as a reader feeding one at a time
    std::function<void(size_t sheet)> sheetSent{}; // called as sheet n (from 1) of a batch has left, end of record and all
};

class ReaderSimulator {
public:
    // Throws std::system_error when the line cannot be made.
    explicit ReaderSimulator(SimulatorOptions options);
    ~ReaderSimulator();

    // The terminal the control opens (the link when one was asked for).
    std::string DevicePath() const;
    // Closes the line (a reader unplugged) and, with Replug, opens a new one.
    void Unplug();
    void Replug();
    // False from a hang-up until the line is opened again.
    bool Plugged() const;
    void Stop();
    // Sends bytes as the reader would, from the caller's thread.
    void Inject(const std::string& bytes) { Send(bytes); }

    // What was received, as text with escapes, one entry per command or byte.
    std::vector<std::string> Received() const;
    // Milliseconds between the bytes of the Tessaly commands received.
    std::vector<long> ReceiveTimes() const;
    int Threshold() const { return threshold_.load(); }
    void SetThresholdLimits(int low, int high, int step);
    std::string Log() const;
    // Sheet number n of a generated batch (from 1).
    static std::string GeneratedSheet(int number, bool tessaly);

private:
    void Run();
    void OpenTerminal();
    void CloseTerminal();
    void HandleByte(uint8_t byte);
    void HandleCommand(const std::string& command);
    bool AnswersDespiteSilence(const std::string& command);
    void SendBatch();
    void Send(const std::string& bytes);
    void Note(const std::string& entry, long atMs);

    SimulatorOptions options_;
    // The line. Written by senders of any thread under a shared hold of
    // line_; closed or replaced only under a LineChange.
    class LineChange {
    public:
        explicit LineChange(ReaderSimulator& simulator);
        ~LineChange();
        LineChange(const LineChange&) = delete;
        LineChange& operator=(const LineChange&) = delete;

    private:
        ReaderSimulator& simulator_;
    };
    std::shared_mutex line_;
    std::atomic<bool> lineChanging_{false};
    int master_ = -1;
    int slaveHold_ = -1;
    std::string slavePath_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<bool> unplugRequested_{false};
    std::atomic<int> threshold_{0x1A};
    std::atomic<int> thresholdLow_{0};
    std::atomic<int> thresholdHigh_{0xFF};
    std::atomic<int> thresholdStep_{1};
    bool inCommand_ = false;
    std::string command_;
    int uploadLines_ = 0;
    int statusRequests_ = 0;
    enum class Request { None, Unplug, Replug, Stop };
    void Ask(Request request);
    // Makes the request descriptor readable: the simulator's thread looks
    // for a request, and a sender waiting for room on the line gives up.
    void WakeSenders();
    Request request_ = Request::None;
    std::condition_variable requestDone_;
    mutable std::mutex mutex_;
    std::mutex sending_;
    std::vector<std::string> received_;
    std::vector<long> times_;
    std::string log_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
