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
    // The form object, for what it says it reads (ITsFormDescription).
    IDispatch* FormObject() const { return form_.Get(); }

private:
    Decode ReadFixed25(std::string_view raw);
    Decode ReadForm(std::string_view raw);

    bool fixed25_;
    int columns_;
    Remote form_;
};

} // namespace station
