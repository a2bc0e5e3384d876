// Request bodies as the client library writes them, for tests that talk to
// tsquizd directly: account "teacher", course C1, quiz Q1.
#pragma once

#include "quizservice/QuizService.h"

#include <string>

namespace tstest {

inline std::string Envelope(const std::string& operation, const std::string& urn, const std::string& inner,
                            const std::string& password = "secret")
{
    return tsquiz::QuizService::Envelope("<ns1:" + operation + " xmlns:ns1=\"" + urn +
                                         "\"><request user_name=\"teacher\" password=\"" + password + "\"/>" + inner +
                                         "</ns1:" + operation + ">");
}

// A putResults body for students [first, first + count) with `answers` answers each.
inline std::string ResultsBody(int first, int count, int answers, const std::string& answer = "A")
{
    std::string inner = "<course id=\"C1\"><quiz id=\"Q1\">";
    for (int s = first; s < first + count; ++s)
        inner += "<results student_id=\"S" + std::to_string(s) +
                 "\" correct_answer_count=\"1\" total_points=\"2\" percentage=\"100\" elapsed_time_seconds=\"0\"/>";
    for (int s = first; s < first + count; ++s)
        for (int a = 1; a <= answers; ++a)
            inner += "<student_answer student_id=\"S" + std::to_string(s) + "\" number=\"" + std::to_string(a) +
                     "\" answer=\"" + answer + "\" points=\"2\" version=\"A\"/>";
    return Envelope("putResults", "urn:tessalyResults", inner + "</quiz></course>");
}

} // namespace tstest
