// What a job is made of, as the journal keeps it: the header written when
// the job begins (the quiz with its keys and the class list as loaded then,
// so a job can be graded and reviewed without the service) and one sheet
// row per record the reader sent.
#pragma once

#include "station/grading/QuizKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station {

struct Student {
    std::string id;
    std::string firstName;
    std::string lastName;
};

struct JobHeader {
    std::string serviceUrl;
    std::string userName;  // never the password
    std::string courseId;
    std::string quizId;
    bool fixed25 = false;
    std::string formText;  // the form definition (empty for the fixed layout)
    int columns = 12;
    QuizKey quiz;
    std::vector<Student> classList;
};

// What decoding a record gave: the fields the form read (name=value
// pieces), or why it could not be decoded.
struct Decode {
    bool ok = false;
    std::string error;
    std::string fields;    // "name=value&..." as the form's result text
    std::string student;
    std::string version;
    std::vector<std::string> answers; // by question number on the sheet
    int subjective = 0;
};

// A hand correction; the original decode stays beside it.
struct Correction {
    std::optional<std::string> student;
    std::optional<std::string> version;
    std::vector<std::pair<int, std::string>> answers; // sheet question number, letters
    bool discarded = false;
};

// The outcome of grading a sheet (with its corrections applied).
struct Assessment {
    std::string student;
    std::string version;
    std::vector<std::string> answers;   // by sheet question number
    std::vector<int> points;            // by master position (quiz order)
    std::vector<std::string> masterAnswers; // by master position
    int total = 0;
    int correct = 0;
    double percentage = 0;
    std::vector<std::string> reasons;   // why the sheet needs review; empty: ready
    std::vector<std::string> notes;     // questions listed for the teacher
};

enum class UploadState { Pending, Confirmed, Refused };

struct SheetRow {
    int64_t sequence = 0;
    std::string raw;
    std::string receivedAt;
    std::optional<Decode> decode;         // none: the record was journaled but not yet decoded
    Correction correction;
    std::optional<Assessment> assessment; // none: not yet graded
    UploadState upload = UploadState::Pending;
    std::string uploadNote;
    std::string uploadedDigest;           // what was confirmed (to see a later change)
};

} // namespace station
