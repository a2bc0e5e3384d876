/*
 * Reads a form object's field list through its ITsFormDescription interface, late-bound, and sorts
 * each field into a FormReadout as the student id, the subjective score, the version letters or a
 * numbered answer question. FormDescriptionOf performs the interface query and throws when it
 * fails. ReadFormReadout walks fields 1 to FieldCount and matches each name against the caller's
 * FormFieldNames without regard to ASCII case.
 */
#include "station/grading/FormReadoutLoader.h"

#include "station/grading/LateCall.h"
#include "typelib/TsFormDescription.h"

#include <charconv>
#include <stdexcept>

namespace station {

namespace {

// Only ASCII letters fold, and the lengths must match first, so "sid" equals "SID" but not "SID1";
// other bytes compare exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The question number of an answer field ("A12" with prefix "A"), 0 for none.
int32_t AnswerNumber(std::string_view name, std::string_view prefix)
{
    // The name must be longer than the prefix, so a bare "A" with prefix "A" gives 0.
    if (name.size() <= prefix.size() || !SameName(name.substr(0, prefix.size()), prefix))
        return 0;
    std::string_view digits = name.substr(prefix.size());
    int32_t n = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // With prefix "A", "A12" gives 12, while "A012", "A0", "A-3" and "A1x" give 0: trailing text,
    // leading zeros and values of zero or less are all refused, as is a number too large for
    // int32_t.
    if (error != std::errc() || end != digits.data() + digits.size() || n <= 0 || digits[0] == '0')
        return 0;
    return n;
}

}  // namespace

ComPtr<IDispatch> FormDescriptionOf(IDispatch* form)
{
    ComPtr<IDispatch> description;
    // The null check comes first so QueryInterface is never called on null, and a success that
    // leaves the pointer empty still counts as failure.
    if (!form || FAILED(form->QueryInterface(IID_ITsFormDescription, description.OutVoid())) || !description)
        throw std::runtime_error("the form object does not describe what it reads (no ITsFormDescription)");
    return description;
}

FormReadout ReadFormReadout(IDispatch* form, const FormFieldNames& names)
{
    using namespace late;
    ComPtr<IDispatch> description = FormDescriptionOf(form);
    IDispatch* d = description.Get();

    FormReadout readout;
    // Fields are indexed from 1; a count of 0 or less leaves the readout empty.
    const int32_t fields = GetLong(d, u"FieldCount");
    for (int32_t f = 1; f <= fields; ++f) {
        const Variant field = Variant::FromLong(f);
        const std::string name = GetText(d, u"FieldName", {field});
        const int32_t items = GetLong(d, u"ItemCount", {field});
        // The checks run in this order, so a field named like the student id is never taken as an
        // answer even if it starts with the answer prefix.
        if (SameName(name, names.studentId)) {
            readout.hasStudentId = items > 0;
        } else if (SameName(name, names.subjectiveScore)) {
            readout.hasSubjectiveScore = true;
        } else if (SameName(name, names.version)) {
            readout.hasVersion = items > 0;
            // The version letters are the choices of every item joined in item order.
            for (int32_t i = 1; i <= items; ++i)
                readout.versionLetters += GetText(d, u"ItemChoices", {field, Variant::FromLong(i)});
        } else if (const int32_t n = AnswerNumber(name, names.answerPrefix); n > 0 && items == 1) {
            const Variant item = Variant::FromLong(1);
            FormReadout::Question question;
            question.choices = GetText(d, u"ItemChoices", {field, item});
            question.singleMark = GetLong(d, u"ItemReading", {field, item}) == TSFRE_SINGLE_MARK;
            readout.questions[n] = std::move(question);
        }
    }
    return readout;
}

}  // namespace station
