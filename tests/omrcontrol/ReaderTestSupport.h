// A reader link on the test's thread, its notifications delivered through
// a real message window, against a reader simulator on a pseudo-terminal
// mapped as COM7 in a registry of the test's own.
#pragma once

#include "omrcontrol/ReaderLink.h"
#include "omrcontrol/StandaloneReaderHost.h"
#include "platform/ports/PortNames.h"
#include "omrcontrol/simulator/ReaderSimulator.h"
#include "platform/registry/Registry.h"
#include "tests/support/ScopedEnvVar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

struct ReaderEvent {
    std::string name;
    std::string input;
    bool operator==(const ReaderEvent&) const = default;
};

inline void PrintTo(const ReaderEvent& event, std::ostream* out)
{
    *out << event.name << "(";
    for (unsigned char c : event.input) {
        if (c >= 32 && c < 127)
            *out << c;
        else
            *out << "\\x" << std::hex << int(c) << std::dec;
    }
    *out << ")";
}

class RecordingHost : public StandaloneReaderHost {
public:
    std::vector<ReaderEvent> events;
    // Runs after each event is recorded (a handler of the test's own).
    std::function<void(const std::string&)> onEvent;

    void DataReady() override { Record("DataReady"); }
    void EndOfBatch() override { Record("EndOfBatch"); }
    void Upload(int16_t success) override { Record("Upload(" + std::to_string(success) + ")"); }
    void Timeout() override { Record("Timeout"); }
    void QSTSReady() override { Record("QSTSReady"); }
    void ScanError() override { Record("ScanError"); }

    size_t Count(const std::string& name) const
    {
        size_t n = 0;
        for (const auto& e : events)
            n += e.name == name;
        return n;
    }

private:
    void Record(const std::string& name)
    {
        events.push_back({name, link ? link->Input() : std::string()});
        if (onEvent)
            onEvent(name);
    }
};

class ReaderFixture : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "reader-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        registry_.reset();
        registry_ = std::make_unique<tstest::ScopedEnvVar>("TESSALY_REGISTRY", (dir_ / "registry.reg").string());
    }
    void TearDown() override
    {
        link_.reset();
        simulator_.reset();
        registry_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A fresh simulator, link and registry within one test.
    void Restart()
    {
        TearDown();
        host_.events.clear();
        properties_ = ReaderProperties();
        SetUp();
    }
    // For a state that no message announces: pumps in short slices until it holds.
    bool Eventually(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i)
            PumpUntil(done, 10);
        return done();
    }
    // Until the simulator has received `count` commands or bytes.
    [[nodiscard]] testing::AssertionResult WaitReceived(size_t count)
    {
        if (Eventually([&] { return simulator_->Received().size() >= count; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the simulator received " << testing::PrintToString(Received())
                                           << ", not " << count << " entries";
    }

    // Starts the simulator, maps COM7 to it and makes the link.
    void Start(SimulatorOptions options, int omrType = kReaderPellora)
    {
        if (options.link.empty())
            options.link = (dir_ / "reader").string();
        simulator_ = std::make_unique<ReaderSimulator>(options);
        ASSERT_GE(Registry::Update([&](Registry::Edit& edit) {
            edit.SetString(PortNames::kPortsKey, "COM" + std::to_string(kPort), simulator_->DevicePath());
        }), 0);
        properties_.comPort = kPort;
        properties_.omrType = omrType;
        link_ = std::make_unique<ReaderLink>(properties_, host_);
        host_.link = link_.get();
    }

    // Handles notifications until `done` or the time-out.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000)
    {
        return RunLocalLoop(nullptr, 0, 0, timeoutMs, done);
    }
    bool PumpUntilEvent(const std::string& name, size_t count = 1, DWORD timeoutMs = 10000)
    {
        return PumpUntil([&] { return host_.Count(name) >= count; }, timeoutMs);
    }
    std::vector<std::string> Received() const { return simulator_->Received(); }

    std::string Write(const std::string& name, const std::string& content)
    {
        std::filesystem::path file = dir_ / name;
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return file.string();
    }

    std::filesystem::path dir_;
    std::unique_ptr<tstest::ScopedEnvVar> registry_;
    std::unique_ptr<ReaderSimulator> simulator_;
    ReaderProperties properties_;
    RecordingHost host_;
    std::unique_ptr<ReaderLink> link_;
};
