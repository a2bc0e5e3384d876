// The quiz web service kept in memory (QuizServiceModel) on a loopback
// HTTP or HTTPS peer: what a client stores is there when it loads again.
//
//     StatefulQuizService service;
//     service.Model().AddAccount("teacher", "secret");
//     service.Model().AddCourse("teacher", "C1", "Algebra", {{"S1", "Ann", "Lee"}});
//     ... course.InitFromTsService(user, "C1") against service.Url() ...
//     EXPECT_EQ(service.CallCount("getCourse"), 1u);
//
// Every call is recorded as QuizServiceDouble records it. A reply scripted
// with Override() goes out instead of the model's (slow replies, garbage,
// faults of another shape); the model does not see that call.
#pragma once

#include "tests/support/HttpPeer.h"
#include "tests/support/QuizServiceDouble.h"
#include "tests/support/QuizServiceModel.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tstest {

class StatefulQuizService {
public:
    StatefulQuizService();
    explicit StatefulQuizService(const HttpPeer::TlsFiles& tls);
    // Stops the peer first: its connection threads use the model.
    ~StatefulQuizService() { peer_.Stop(); }
    StatefulQuizService(const StatefulQuizService&) = delete;
    StatefulQuizService& operator=(const StatefulQuizService&) = delete;

    std::string Url(std::string_view path = "/tessaly/service.php") const { return peer_.Url(path); }
    QuizServiceModel& Model() { return model_; }
    HttpPeer& Peer() { return peer_; }

    // Later calls of `operation` get this reply instead of the model's.
    void Override(const std::string& operation, PeerReply reply);
    void ClearOverride(const std::string& operation);

    std::vector<ServiceCall> Calls() const;
    // Calls of one operation (all calls when empty).
    std::size_t CallCount(std::string_view operation = {}) const;
    ServiceCall LastCall() const;  // fails the test when there was none

private:
    void Install();

    QuizServiceModel model_;
    mutable std::mutex mutex_;
    std::map<std::string, PeerReply> overrides_;
    HttpPeer peer_;  // last: its threads stop before the rest goes
};

} // namespace tstest
