// The form-vs-quiz check over hand-made descriptions and keys.
#include "station/grading/FormCheck.h"

#include <gtest/gtest.h>

#include <functional>

using namespace station;

namespace {

// Three master questions, each keyed "A", on a two-version quiz. The five-entry versionNumbers
// holds one sheet number per version, so only the first two entries matter here.
QuizKey TwoVersionQuiz()
{
    QuizKey quiz;
    quiz.versionCount = 2;
    for (int32_t m = 1; m <= 3; ++m) {
        QuestionKey q;
        q.master = m;
        q.key = "A";
        // Version B's entry is 4 - m: master 1 prints as question 3, master 2 as 2, master 3 as 1.
        // For m = 1 the entry is {1, 3, 1, 1, 1}.
        q.versionNumbers = {m, 4 - m, m, m, m};  // version B prints them backwards
        quiz.questions.push_back(q);
    }
    return quiz;
}

// A form that reads questions 1..questions, each with choices "ABCDE" and single-mark reading on.
// It also reads a student id and a version field whose letters A..J cover both quiz versions.
FormReadout FiveChoiceForm(int32_t questions)
{
    FormReadout form;
    form.hasStudentId = true;
    form.hasVersion = true;
    form.versionLetters = "ABCDEFGHIJ";
    for (int32_t n = 1; n <= questions; ++n)
        form.questions[n] = {"ABCDE", true};
    return form;
}

TEST(FormCheck, AFormThatReadsTheQuizFits)
{
    // Reading more questions than the quiz has (25 against 3) is no misfit; only quiz questions
    // the form cannot read are.
    EXPECT_TRUE(CheckFormAgainstQuiz(FiveChoiceForm(3), TwoVersionQuiz()).empty());
    EXPECT_TRUE(CheckFormAgainstQuiz(FiveChoiceForm(25), TwoVersionQuiz()).empty());
}

// Each case makes one change to a fitting form and quiz pair. The expected misfits are compared as
// a whole vector, so their order and wording must match exactly.
TEST(FormCheck, EveryMisfitIsNamed)
{
    struct Case {
        const char* what;
        std::function<void(FormReadout&, QuizKey&)> change;
        std::vector<std::string> misfits;
    };
    const Case cases[] = {
        {"too few questions", [](FormReadout& f, QuizKey&) { f.questions.erase(3); },
         {"the form does not read question 3"}},
        {"no student id", [](FormReadout& f, QuizKey&) { f.hasStudentId = false; },
         {"the form reads no student id"}},
        {"no version field", [](FormReadout& f, QuizKey&) { f.hasVersion = false; },
         {"the quiz has 2 versions but the form reads no version"}},
        {"one version needs none", [](FormReadout& f, QuizKey& q) { f.hasVersion = false; q.versionCount = 1; }, {}},
        {"version letters", [](FormReadout& f, QuizKey&) { f.versionLetters = "A"; },
         {"the form's version field cannot yield version B"}},
        {"a key letter beyond the choices",
         [](FormReadout& f, QuizKey& q) {
             // questions[1] is master 2, which is question 2 on both versions (4 - 2 = 2).
             // Narrowing form question 2 therefore yields one message, named by version A.
             q.questions[1].key = "E";
             f.questions[2].choices = "ABCD";
         },
         // Master 2 is question 2 on both versions: named once.
         {"question 2 of version A has the key E but the form reads only the choices ABCD for it"}},
        {"an OR key read with one mark only",
         [](FormReadout&, QuizKey& q) {
             // Master 1 is question 1 on version A and question 3 on version B. The one-mark
             // reading is reported once for each place it is printed.
             q.questions[0].key = "AB";
             q.questions[0].orOperator = true;
         },
         {"question 1 of version A can be answered with several marks (key AB, OR) but the form reads only one "
          "mark for it",
          "question 3 of version B can be answered with several marks (key AB, OR) but the form reads only one "
          "mark for it"}},
        {"several marks read as such fit",
         [](FormReadout& f, QuizKey& q) {
             // An AND key of two letters, without orOperator, fits once every question is read as
             // allowing several marks.
             q.questions[0].key = "AB";
             for (auto& [n, read] : f.questions)
                 read.singleMark = false;
         },
         {}},
        {"essays need no choices",
         [](FormReadout& f, QuizKey& q) {
             // An essay key is not checked against the form's choices, so empty choices for
             // question 2 raise nothing.
             q.questions[1].type = QuestionType::Essay;
             q.questions[1].key = "xyz";
             f.questions[2].choices = "";
         },
         {}},
    };
    // A fresh form and quiz for each case keep one case's change from reaching the next.
    for (const Case& c : cases) {
        FormReadout form = FiveChoiceForm(3);
        QuizKey quiz = TwoVersionQuiz();
        c.change(form, quiz);
        EXPECT_EQ(c.misfits, CheckFormAgainstQuiz(form, quiz)) << c.what;
    }
}

}  // namespace
