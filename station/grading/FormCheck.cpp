/*
 * Compares what a form can read with what a quiz needs and returns each mismatch as a sentence.
 * The student id and version fields are checked first. Then every question number of every version
 * is looked up on the form; missing numbers are gathered in a set and reported once each at the
 * end. Choice questions graded by their key have their key letters checked against the form's
 * choices and their number of marks checked against singleMark.
 */
#include "station/grading/FormCheck.h"

#include "station/grading/Grading.h"

#include <set>

namespace station {

namespace {

std::string Letters(const std::set<char>& letters) { return std::string(letters.begin(), letters.end()); }

}  // namespace

std::vector<std::string> CheckFormAgainstQuiz(const FormReadout& form, const QuizKey& quiz)
{
    std::vector<std::string> misfits;
    if (!form.hasStudentId)
        misfits.push_back("the form reads no student id");

    const std::string versions = quiz.VersionLetters();
    // A quiz with one version needs no version field.
    if (versions.size() > 1) {
        if (!form.hasVersion) {
            misfits.push_back("the quiz has " + std::to_string(versions.size()) +
                              " versions but the form reads no version");
        } else {
            std::set<char> missing;
            for (char v : versions)
                if (form.versionLetters.find(v) == std::string::npos)
                    missing.insert(v);
            if (!missing.empty())
                misfits.push_back("the form's version field cannot yield version " + Letters(missing));
        }
    }

    // Question n of a version: missing from the form is one misfit per
    // question number, however many versions need it.
    std::set<int32_t> unreadable;
    // A question under the same sheet number and master in several versions is checked once; the
    // same number with a different master is checked again.
    std::set<std::pair<int32_t, int32_t>> reported;  // (number, master) checked once
    for (char version : versions) {
        for (int32_t n : quiz.NumbersOnVersion(version)) {
            // Question numbers with no matching master record are skipped.
            const QuestionKey* question = quiz.FindQuestion(quiz.MasterNumber(version, n));
            if (!question)
                continue;
            auto read = form.questions.find(n);
            if (read == form.questions.end()) {
                unreadable.insert(n);
                continue;
            }
            // Questions that are not choices, and those scored AutoCredit or ProvisionalZero, are
            // not checked against the form's choices.
            if (!question->IsChoice() || question->scoreMode == ScoreMode::AutoCredit ||
                question->scoreMode == ScoreMode::ProvisionalZero || !reported.insert({n, question->master}).second)
                continue;
            const std::string key = NormaliseMarks(question->key);
            // For key "AC" and form choices "ABD", C lands in outside and the question is
            // reported.
            std::set<char> outside;
            for (char c : key)
                if (read->second.choices.find(c) == std::string::npos)
                    outside.insert(c);
            const std::string where = "question " + std::to_string(n) + " of version " + std::string(1, version);
            if (!outside.empty())
                misfits.push_back(where + " has the key " + key + " but the form reads only the choices " +
                                  read->second.choices + " for it");
            else if (read->second.singleMark && (key.size() > 1 || question->orOperator))
                misfits.push_back(where + " can be answered with several marks (key " + key +
                                  (question->orOperator ? ", OR" : "") + ") but the form reads only one mark for it");
        }
    }
    // Unreadable numbers come last, in ascending order, one sentence each.
    for (int32_t n : unreadable)
        misfits.push_back("the form does not read question " + std::to_string(n));
    return misfits;
}

}  // namespace station
