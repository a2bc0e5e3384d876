// The scan station's programs, each its own process: tsquizd on a database
// of the test's own (a roster of 250 students, a quiz of 25 questions in two versions),
// tsreadersim on a pseudo-terminal mapped as COM3, and tsstation, all with a
// registry of the test's own where the three component modules are registered.
#pragma once

#include "Sheets.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace stationtest {

// A child whose standard input stays open for steering and whose output
// goes to files; it can be killed at any moment.
class Spawned {
public:
    Spawned(const std::vector<std::string>& argv, const std::filesystem::path& outputStem);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    void Send(const std::string& text);
    void CloseInput();
    void Kill(int signal);
    // Waits for the exit; answers the status (128 + signal when killed).
    int Wait();
    // Waits until the standard output holds `text` (or the child ended); answers whether it does.
    bool AwaitOutput(const std::string& text, int seconds = 60);
    std::string Out() const;
    std::string Err() const;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = -1;
    std::string outPath_, errPath_;
};

class StationFixture : public ::testing::Test {
protected:
    static constexpr const char* kCourse = "BIO101";
    static constexpr const char* kQuiz = "042";
    static constexpr const char* kPassword = "secret";

    void SetUp() override;
    void TearDown() override;

public:
    // The i-th student of the roster (0..249).
    static std::string StudentId(int i);
    static std::string StudentIdOf(int i) { return StudentId(i); }
    // The key answers of quiz 042 for version A or B (question n on that version).
    static std::array<std::string, 25> KeyAnswers(char version);
    static std::array<std::string, 25> KeyAnswersOf(char version) { return KeyAnswers(version); }

protected:
    void StartService();
    void StopService();
    std::string ServiceUrl() const { return url_; }
    std::string ServiceDb() const { return (dir_ / "quiz.db").string(); }

    // A reader on COM3 whose batch is these sheets; `extra` more options.
    void StartReader(const std::vector<std::string>& sheets, std::vector<std::string> extra = {});
    void StopReader();
    Spawned& Reader() { return *reader_; }

    // Runs tsstation with the password on standard input.
    tstest::ProcessResult Station(std::vector<std::string> args, const std::string& input = std::string(kPassword) + "\n");
    // The arguments of a new fixed-25 job on COM3 in `journal`.
    std::vector<std::string> NewScan(const std::string& journal, int timeoutSeconds = 20) const;
    std::string Journal(const std::string& name = "job.db") const { return (dir_ / name).string(); }
    std::string Write(const std::string& name, const std::string& content) const;

    tstest::TestRegistry registry_;
    const std::filesystem::path dir_ = registry_.Folder();

private:
    std::unique_ptr<Spawned> service_;
    std::unique_ptr<Spawned> reader_;
    int port_ = 0;
    std::string url_;
    int readers_ = 0;
};

// SHA-256-free fingerprint of a file's bytes (empty when it does not exist).
std::string FileBytes(const std::string& path);

} // namespace stationtest
