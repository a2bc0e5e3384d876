// Decoding a sheet's raw record with the job's form, through the form
// objects of TsScannerLib (created through the registry, late bound): a
// form definition (TsScannerLib.TsScannerForm) or the fixed 25-answer
// layout (TsScannerLib.TsScannerForm25S).
//
// A definable form's fields are found by name: the student id as SID or
// StudentId, the version as Version or QuizVersion, answer n as An, the
// subjective score as Score or SubjectiveScore (the names of the example
// forms and of the fixed layout).
#pragma once

#include "station/engine/Automation.h"
#include "station/journal/Job.h"

#include <memory>
#include <string>
#include <string_view>

namespace station {

class Decoder {
public:
    // Throws AutomationError when the form object cannot be made or the
    // definition does not load (with the form's own message).
    explicit Decoder(const JobHeader& job);
    Decode Read(std::string_view raw);
    // The answer numbers the form reads (1..count, contiguous from 1), and
    // the version letters it can yield; found by reading a blank sheet.
    int AnswerCount() const { return answerCount_; }
    const std::string& VersionLetters() const { return versionLetters_; }
    const std::string& ChoiceLetters() const { return choiceLetters_; }

private:
    Decode ReadFixed25(std::string_view raw);
    Decode ReadForm(std::string_view raw);

    bool fixed25_;
    int columns_;
    Remote form_;
    int answerCount_ = 0;
    std::string versionLetters_;
    std::string choiceLetters_;
};

// The form-vs-quiz check: every question of every version readable by the
// form, key letters within what the form reads, version letters the form
// can yield. Answers what does not fit, one line each (empty: it fits).
std::vector<std::string> CheckFormFits(const Decoder& form, const QuizKey& quiz);

} // namespace station
