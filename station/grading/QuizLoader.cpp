/*
 * Copies a quiz object's properties into a QuizKey by late-bound reads. LoadQuizKey reads the
 * quiz-level values, then fetches each Question(i) object and has LoadQuestion turn it into a
 * QuestionKey. Any failing read throws, so the whole load is abandoned.
 */
#include "station/grading/QuizLoader.h"

#include "station/grading/LateCall.h"

namespace station {

namespace {

QuestionKey LoadQuestion(IDispatch* q)
{
    using namespace late;
    QuestionKey key;
    key.master = GetLong(q, u"MasterQuestion");
    // The integers are cast straight to the enums, so values outside the named enumerators are
    // kept as they are.
    key.type = static_cast<QuestionType>(GetLong(q, u"QuestionType"));
    key.points = GetLong(q, u"Points");
    key.penalty = GetLong(q, u"PenaltyPoints");
    key.scoreMode = static_cast<ScoreMode>(GetLong(q, u"ScoreMode"));
    // An AndOrOperator of 2 selects OR; any other value leaves AND.
    key.orOperator = GetLong(q, u"AndOrOperator") == 2;
    key.text = GetText(q, u"QuestionText");
    // The key letters of a choice question; other types keep their answer
    // text for the teacher.
    key.key = GetText(q, u"Answer");
    for (int v = 0; v < kVersionLetters; ++v)
        key.versionNumbers[static_cast<std::size_t>(v)] =
            GetLong(q, u"VersionQuestion", {Text(std::string(1, static_cast<char>('A' + v)))});
    return key;
}

}  // namespace

QuizKey LoadQuizKey(IDispatch* quiz)
{
    using namespace late;
    QuizKey key;
    key.id = GetText(quiz, u"Id");
    key.courseId = GetText(quiz, u"CourseId");
    key.title = GetText(quiz, u"Title");
    key.versionCount = GetLong(quiz, u"VersionCount");
    key.possiblePoints = GetLong(quiz, u"PossiblePoints");
    const int32_t count = GetLong(quiz, u"QuestionCount");
    // A count of zero or less reserves nothing, and the loop below then does not run.
    key.questions.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    // Questions are indexed from 0 here, unlike the 1-based reads of the form description.
    for (int32_t i = 0; i < count; ++i) {
        ComPtr<IDispatch> question = GetObject(quiz, u"Question", {Variant::FromLong(i)});
        key.questions.push_back(LoadQuestion(question.Get()));
    }
    return key;
}

}  // namespace station
