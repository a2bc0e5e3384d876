/*
 * Puts the in-memory quiz model behind a loopback HTTP peer. Each request is parsed into a
 * ServiceCall and answered from the scripted override for its operation when there is one,
 * otherwise by the model. The peer's recorded requests are parsed again on demand for inspection.
 * The mutex guards only the override map, which the test thread changes while the peer's
 * connection threads read it.
 */
#include "tests/support/StatefulQuizService.h"

#include <gtest/gtest.h>

namespace tstest {

StatefulQuizService::StatefulQuizService() { Install(); }

StatefulQuizService::StatefulQuizService(const HttpPeer::TlsFiles& tls) : peer_(tls) { Install(); }

void StatefulQuizService::Install()
{
    peer_.SetHandler([this](const RecordedRequest& request) {
        const ServiceCall call = QuizServiceDouble::Parse(request);
        {
            // The lock covers only the map lookup; the model call below runs outside it.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto scripted = overrides_.find(call.operation);
            if (scripted != overrides_.end())
                return scripted->second;
        }
        QuizServiceModel::Reply reply = model_.Handle(call.soapAction, call.element);
        PeerReply answer = PeerReply::Status(reply.status, std::move(reply.body));
        // The model's reply carries no content type, so each one is marked as UTF-8 XML here.
        answer.headers.push_back({"Content-Type", "text/xml; charset=utf-8"});
        return answer;
    });
}

void StatefulQuizService::Override(const std::string& operation, PeerReply reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_.insert_or_assign(operation, std::move(reply));
}

void StatefulQuizService::ClearOverride(const std::string& operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_.erase(operation);
}

std::vector<ServiceCall> StatefulQuizService::Calls() const
{
    std::vector<ServiceCall> calls;
    for (const auto& request : peer_.Requests())
        calls.push_back(QuizServiceDouble::Parse(request));
    return calls;
}

std::size_t StatefulQuizService::CallCount(std::string_view operation) const
{
    // An empty operation counts every request without parsing any.
    if (operation.empty())
        return peer_.RequestCount();
    std::size_t count = 0;
    for (const ServiceCall& call : Calls())
        count += call.operation == operation ? 1 : 0;
    return count;
}

ServiceCall StatefulQuizService::LastCall() const
{
    const auto requests = peer_.Requests();
    if (requests.empty()) {
        ADD_FAILURE() << "the quiz service received no call";
        // An empty ServiceCall lets the test carry on after the failure is recorded.
        return {};
    }
    return QuizServiceDouble::Parse(requests.back());
}

} // namespace tstest
