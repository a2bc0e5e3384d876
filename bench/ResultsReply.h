// A getResults reply as the service sends it, for the benchmarks that load
// one: each student's results element followed by its answers.
#pragma once

#include <cstdio>
#include <string>

// Builds a getResults reply with `students` results elements, each followed by `answers`
// student_answer elements numbered from 1; every student gets the same scores.
inline std::string MakeResultsReply(int students, int answers)
{
    std::string text =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<ns1:getResultsResponse xmlns:ns1=\"urn:tessalyResults\"><response error_code=\"0\" error_text=\"OK\">"
        "<course id=\"C100\"><quiz id=\"Q7\">";
    char line[256];
    // Student ids are padded to five digits: student 42 becomes S00042.
    for (int student = 0; student < students; ++student) {
        std::snprintf(line, sizeof line,
                      "<results student_id=\"S%05d\" correct_answer_count=\"71\" total_points=\"80\" "
                      "percentage=\"71.5\" elapsed_time_seconds=\"1200\"/>",
                      student);
        text += line;
        for (int number = 1; number <= answers; ++number) {
            std::snprintf(line, sizeof line,
                          "<student_answer student_id=\"S%05d\" number=\"%d\" answer=\"%c\" points=\"1\" "
                          "version=\"A\"/>",
                          student, number, 'A' + number % 5);
            text += line;
        }
    }
    // Closes the elements opened in the prefix, in reverse order.
    text += "</quiz></course></response></ns1:getResultsResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return text;
}
