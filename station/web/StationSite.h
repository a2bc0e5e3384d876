// What the web interface answers: its page and assets, and a JSON interface
// over the jobs in the journal folder. The signed-in user's password stays
// in this object's memory only; it goes to a child command's standard
// input and is never written or sent back.
#pragma once

#include "station/web/HttpServer.h"
#include "station/web/StationProcess.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace station::web {

class StationSite {
public:
    StationSite(std::string journalDir, std::string assetDir);
    ~StationSite();

    Response Answer(const Request& request);

private:
    struct Session {
        std::string serviceUrl, userName, password;
    };

    Response Asset(const std::string& name) const;
    Response SignIn(const Request& request);
    Response SessionState() const;
    Response Choices() const;
    Response Jobs() const;
    Response JobState(const Request& request) const;
    Response Events(const Request& request);
    Response SheetDetail(const Request& request) const;
    Response CheckJob(const Request& request) const;
    Response NewJob(const Request& request);
    Response StartBatch(const Request& request);
    Response StopBatch(const Request& request);
    Response Fix(const Request& request);
    Response Upload(const Request& request);
    Response Report(const Request& request) const;
    Response ReportText(const Request& request) const;
    Response Export(const Request& request) const;

    // DIR/NAME.db for a job name of letters, digits, '-', '_' and '.'; throws otherwise.
    std::string JobPath(const std::string& name) const;
    std::vector<std::string> NewJobOptions(const Session& session, const std::map<std::string, std::string>& members) const;
    // `tsstation scan --check` with those options: the form against the quiz, no job made.
    CommandResult CheckNewJob(const Session& session, const std::vector<std::string>& options) const;
    Response RunBatch(const std::string& name, std::vector<std::string> args);
    std::string BatchJson(const std::string& name) const;
    std::optional<Session> CurrentSession() const;

    const std::string journalDir_, assetDir_;
    mutable std::mutex mutex_;
    std::optional<Session> session_;
    std::map<std::string, std::unique_ptr<BatchProcess>> batches_;
};

} // namespace station::web
