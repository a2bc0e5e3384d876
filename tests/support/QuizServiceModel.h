// The quiz service (tsquiz::QuizService, the one shipped in tsquizd) over
// data kept in memory, for the loopback test peer: tests set up and read
// the data directly through With() and the shortcuts.
#pragma once

#include "quizservice/MemoryStore.h"
#include "quizservice/QuizService.h"
#include "tests/support/ClientAttributeOrder.h"
#include "tests/support/QuizServiceDouble.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tstest {

using tsquiz::ServedCourse;
using tsquiz::ServedQuiz;
using tsquiz::ServedResults;
using tsquiz::ServedStudent;
using tsquiz::XmlEscape;
using tsquiz::XmlTextOf;
using ServiceStore = tsquiz::MemoryStore;

class QuizServiceModel {
public:
    using Reply = tsquiz::QuizService::Reply;

    QuizServiceModel() { service_.SetRequestCheck(&CheckClientAttributeOrder); }

    Reply Handle(std::string_view soapAction, const std::optional<XmlElementView>& operation)
    {
        return service_.Handle(soapAction, operation);
    }

    // Reads or changes the data under the service's lock.
    template <typename Work>
    auto With(Work&& work)
    {
        return service_.With([&](tsquiz::QuizStore&) { return work(store_); });
    }

    // Set-up shortcuts.
    void AddAccount(const std::string& user, const std::string& password);
    void AddCourse(const std::string& owner, const std::string& id, const std::string& name,
                   std::vector<ServedStudent> students = {});
    std::optional<ServedCourse> Course(const std::string& id);

    // The faultstrings of the faults sent so far, oldest first.
    std::vector<std::string> Faults() const { return service_.Faults(); }

    static std::string Fault(const std::string& code, const std::string& text)
    {
        return tsquiz::QuizService::Fault(code, text);
    }

private:
    ServiceStore store_;
    tsquiz::QuizService service_{store_};
};

} // namespace tstest
