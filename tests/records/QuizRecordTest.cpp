// The quiz record: reading quiz elements and quiz replies, writing the quiz
// with its questions, and the two look-ups by question number.
#include "tests/records/RecordTestFixture.h"

#include "common/Exceptions.h"
#include "records/Quiz.h"

#include <random>
#include <string>
#include <vector>

namespace {

using Tessaly::Question;
using Tessaly::Quiz;

// A question numbered `master` whose number on version B is `onB`.
Question Numbered(std::int32_t master, std::int32_t onB, std::string text = {})
{
    // The version B number is set next to the master number. The deep write further down shows
    // that the other versions are still written, each carrying the master number.
    Question question;
    question.SetMasterQuestion(master);
    question.SetVersionQuestion("B", onB);
    question.SetText(std::move(text));
    return question;
}

// The texts come back in list order, so one comparison checks both which questions the quiz kept
// and their order.
std::vector<std::string> TextsOf(const Quiz& quiz)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < quiz.QuestionCount(); ++i)
        texts.push_back(quiz.QuestionAt(i).Text());
    return texts;
}

using Texts = std::vector<std::string>;

// The fixture adds nothing of its own: Read, Parsed and Xml come from RecordTest.
class QuizRecordTest : public RecordTest {};

TEST_F(QuizRecordTest, ReadsAQuizReplyWithItsCourseAndQuestions)
{
    // The quiz sits inside a course whose id differs from the quiz's own course_id, so the
    // assertions below show which of the two the record keeps.
    const std::string reply =
        "<response error_code=\"0\"><course id=\"C7\"><quiz id=\"Q1\" name=\"Cells\" possible_points=\"12\" "
        "course_id=\"C7-b\" versions=\"3\"><question number=\"1\" text=\"one\"/><question number=\"2\" text=\"two\">"
        "<version B=\"1\"/></question></quiz></course></response>";
    // The node handed to the quiz is the response element, so reading has to find the quiz inside
    // the course element by itself.
    Quiz quiz = Parsed<Quiz>(reply, "//response");
    EXPECT_EQ(quiz.Id(), "Q1");
    EXPECT_EQ(quiz.Name(), "Cells");
    EXPECT_EQ(quiz.PossiblePoints(), 12);
    EXPECT_EQ(quiz.CourseId(), "C7-b") << "the quiz's own course_id comes after the course element's id";
    EXPECT_EQ(quiz.VersionCount(), 3);
    // Both questions are kept in document order, even though only the second has a version child.
    EXPECT_EQ(TextsOf(quiz), (Texts{"one", "two"}));

    // Absent attributes keep what the record holds; versions defaults to 1.
    Quiz kept;
    kept.SetName("old name");
    kept.SetPossiblePoints(5);
    kept.SetCourseId("old course");
    kept.SetVersionCount(4);
    // Only id is present. The name, points and course set above survive the read, but versions
    // does not.
    Read(kept, "<quiz id=\"Q2\"/>", "/quiz");
    EXPECT_EQ(kept.Name(), "old name");
    EXPECT_EQ(kept.PossiblePoints(), 5);
    EXPECT_EQ(kept.CourseId(), "old course");
    // The 4 set before the read is replaced: a missing versions attribute resets the count rather
    // than keeping it.
    EXPECT_EQ(kept.VersionCount(), 1);

    // A response without a course element is itself the quiz.
    Quiz direct = Parsed<Quiz>("<response id=\"Q3\" name=\"Direct\"><question text=\"q\"/></response>", "/response");
    EXPECT_EQ(direct.Id(), "Q3");
    EXPECT_EQ(TextsOf(direct), (Texts{"q"}));
}

TEST_F(QuizRecordTest, ACourseWithoutAQuizChangesOnlyTheCourse)
{
    Quiz quiz;
    quiz.SetId("Q9");
    quiz.SetName("Kept");
    quiz.AppendQuestion(Numbered(1, 1, "kept"));
    // The quiz element is a sibling of the course, not its child, so the course holds no quiz.
    // Only the course id is taken. The sibling quiz's id and the bare question element are
    // ignored, and the existing question stays.
    Read(quiz, "<RESPONSE><course id=\"C2\"/><quiz id=\"elsewhere\"/><question/></RESPONSE>", "/RESPONSE");
    EXPECT_EQ(quiz.CourseId(), "C2");
    EXPECT_EQ(quiz.Id(), "Q9");
    EXPECT_EQ(quiz.Name(), "Kept");
    EXPECT_EQ(TextsOf(quiz), (Texts{"kept"}));
}

TEST_F(QuizRecordTest, EachQuizTakesTheQuestionsInsideItsOwnElement)
{
    struct Case {
        const char* what;
        const char* document;
        const char* quiz;  // XPath of the quiz read
        Texts texts;
    };
    // The first case shows a quiz's questions come from inside its own element: quiz[2] gets b and
    // c, never a. The second shows that deeper descendants count. The third and fifth show that
    // when the quiz has no questions of its own, or there is no quiz at all, questions anywhere
    // below the node are taken. The fourth shows an empty quiz does not borrow a sibling quiz's
    // questions.
    const Case cases[] = {
        {"two quizzes, each with questions",
         "<r><quiz id=\"1\"><question text=\"a\"/></quiz><quiz id=\"2\"><question text=\"b\"/>"
         "<question text=\"c\"/></quiz></r>",
         "/r/quiz[2]", {"b", "c"}},
        {"questions below a wrapper", "<r><quiz id=\"1\"><questions><question text=\"a\"/></questions></quiz></r>",
         "/r/quiz", {"a"}},
        {"one quiz, questions elsewhere in the reply",
         "<response><course id=\"c\"><quiz id=\"1\"/></course><question text=\"a\"/><question text=\"b\"/></response>",
         "/response", {"a", "b"}},
        {"a quiz without questions beside one with",
         "<r><quiz id=\"1\"/><quiz id=\"2\"><question text=\"b\"/></quiz></r>", "/r/quiz[1]", {}},
        {"no quiz element at all", "<response id=\"1\"><x><question text=\"a\"/></x></response>", "/response", {"a"}},
    };
    // Each case parses a fresh document into a fresh record, so no state carries over between
    // cases.
    for (const Case& c : cases)
        EXPECT_EQ(TextsOf(Parsed<Quiz>(c.document, c.quiz)), c.texts) << c.what;
}

TEST_F(QuizRecordTest, AFailedReadKeepsWhatWasReadBeforeIt)
{
    Quiz quiz;
    try {
        // The third question's and_or is invalid, so the read throws partway through the question
        // list. The fourth question is never reached.
        Read(quiz,
             "<quiz id=\"Q1\" name=\"Part\"><question text=\"a\"/><question text=\"b\"/>"
             "<question text=\"c\" and_or=\"nor\"/><question text=\"d\"/></quiz>",
             "/quiz");
        ADD_FAILURE() << "the bad and_or was accepted";
    } catch (const std::runtime_error& e) {
        // The message is compared exactly, and it quotes the rejected value as written.
        EXPECT_STREQ(e.what(), "Attempt to set AndOr to: nor. Only AND or OR are allowed.");
    }
    // Nothing is rolled back: id, name and the two questions read before the failure stay in the
    // record.
    EXPECT_EQ(quiz.Id(), "Q1");
    EXPECT_EQ(quiz.Name(), "Part");
    EXPECT_EQ(TextsOf(quiz), (Texts{"a", "b"}));

    try {
        // A quiz inside a course must have an id. Its absence is reported as an XmlException
        // naming both the attribute and the element.
        Parsed<Quiz>("<response><course id=\"c\"><quiz name=\"no id\"/></course></response>", "/response");
        ADD_FAILURE() << "a quiz without id was read";
    } catch (const XmlStuff::XmlException& e) {
        EXPECT_STREQ(e.what(), "Attribute id not found in element quiz");
    }
    try {
        // A non-numeric possible_points fails in number conversion as a PlatformError, not as a
        // runtime_error.
        Parsed<Quiz>("<quiz id=\"1\" possible_points=\"many\"/>", "/quiz");
        ADD_FAILURE() << "possible_points 'many' was read";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.Code(), DISP_E_TYPEMISMATCH);
    }
    Quiz none;
    try {
        // Passing a null node is rejected with E_POINTER before anything is read.
        none.FromXmlNode(nullptr);
        ADD_FAILURE() << "no node was accepted";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.Code(), E_POINTER);
    }
}

TEST_F(QuizRecordTest, WritesTheQuizWithItsQuestionsAndReadsItBack)
{
    Quiz quiz;
    // The ampersand in the id checks that attribute values are escaped when written.
    quiz.SetId("Q&1");
    quiz.SetName("Plants");
    quiz.SetPossiblePoints(7);
    quiz.SetVersionCount(2);
    // The course id is held by the record but left out of both writes below.
    quiz.SetCourseId("not written");
    Question first = Numbered(1, 2, "first");
    first.SetType(1);
    first.SetAnswerText("AC");
    quiz.AppendQuestion(first);
    quiz.AppendQuestion(Numbered(2, 1, "second"));

    // The shallow write has no children, but question_count still reports the two questions in the
    // list.
    EXPECT_EQ(Xml(quiz.ToXmlNode(nullptr)),
              "<quiz id=\"Q&amp;1\" name=\"Plants\" question_count=\"2\" possible_points=\"7\" versions=\"2\"/>");
    // The deep write adds one question element per question. It shows the defaults type -1, points
    // 1, an empty answer, automatic_credit false and and_or "and", and it writes versions C to E
    // with the master number.
    const std::string deep = Xml(quiz.ToXmlNodeDeep(nullptr));
    EXPECT_EQ(deep,
              "<quiz id=\"Q&amp;1\" name=\"Plants\" question_count=\"2\" possible_points=\"7\" versions=\"2\">"
              "<question number=\"1\" text=\"first\" type=\"1\" points=\"1\" answer=\"AC\" automatic_credit=\"false\" "
              "and_or=\"and\"><version B=\"2\" C=\"1\" D=\"1\" E=\"1\"/></question>"
              "<question number=\"2\" text=\"second\" type=\"-1\" points=\"1\" answer=\"\" automatic_credit=\"false\" "
              "and_or=\"and\"><version B=\"1\" C=\"2\" D=\"2\" E=\"2\"/></question></quiz>");
    Quiz back = Parsed<Quiz>(deep, "/quiz");
    // The read-back quiz writes the identical text, so every written attribute is read back into
    // the same field.
    EXPECT_EQ(Xml(back.ToXmlNodeDeep(nullptr)), deep);
}

TEST(QuizLookups, FindQuestionTakesTheFirstAndTheVersionLookUpTheLast)
{
    // FindQuestion returns the first question with a given master number. MasterOfVersionQuestion
    // returns the master of the last question whose number on a version matches, or 0 when none
    // does.
    Quiz quiz;
    EXPECT_EQ(quiz.FindQuestion(1), nullptr);
    quiz.AppendQuestion(Numbered(1, 2, "first 1"));
    quiz.AppendQuestion(Numbered(2, 3, "first 2"));
    quiz.AppendQuestion(Numbered(2, 3, "second 2"));
    quiz.AppendQuestion(Numbered(3, 3, "3"));
    // This question's B number is -1 and its C number is 0, so neither should match a look-up.
    Question unset = Numbered(8, -1, "unset on B");
    unset.SetVersionQuestion("C", 0);
    quiz.AppendQuestion(unset);

    // ASSERT ends the test here if nothing is found, so the next line never dereferences null.
    ASSERT_NE(quiz.FindQuestion(2), nullptr);
    EXPECT_EQ(quiz.FindQuestion(2)->Text(), "first 2");
    EXPECT_EQ(quiz.FindQuestion(9), nullptr);

    struct Case {
        const char* version;
        std::int32_t number;
        std::int32_t master;
    };
    // Masters 2, 2 and 3 all carry 3 on B, and the last of them is 3; "b" finds it just as "B"
    // does. On B only master 1 carries 2, and "Beta" gives it. No question has 9 on B, so the
    // result is 0. A number of -1 or 0 is never matched, even where a question holds exactly that
    // value.
    const Case cases[] = {
        {"b", 3, 3}, {"Beta", 2, 1}, {"B", 9, 0},
        {"A", 2, 2},                      // A took the master numbers
        {"B", -1, 0}, {"C", 0, 0}, {"B", 0, 0},  // no number set is no match
    };
    for (const Case& c : cases)
        EXPECT_EQ(quiz.MasterOfVersionQuestion(c.version, c.number), c.master) << c.version << " " << c.number;
    // A version letter outside what the quiz accepts throws rather than returning 0.
    EXPECT_THROW(quiz.MasterOfVersionQuestion("X", 3), std::invalid_argument);

    // After clearing, both look-ups report "not found" (null and 0) instead of failing.
    quiz.ClearQuestions();
    EXPECT_EQ(quiz.QuestionCount(), 0u);
    EXPECT_EQ(quiz.FindQuestion(2), nullptr);
    EXPECT_EQ(quiz.MasterOfVersionQuestion("B", 3), 0);
}

// The look-ups against a walk over the list, on quizzes with many repeated numbers.
TEST(QuizLookups, AgreeWithAWalkOverTheQuestions)
{
    // The fixed seed makes every run build the same quizzes.
    std::mt19937 random(12);
    // The range includes 0 and negative numbers, and with 60 questions drawn from 33 values,
    // repeated numbers are common.
    std::uniform_int_distribution<std::int32_t> number(-2, 30);
    for (int round = 0; round < 20; ++round) {
        Quiz quiz;
        std::vector<Question> walked;
        for (int i = 0; i < 60; ++i) {
            Question question;
            question.SetMasterQuestion(number(random));
            for (const char* version : {"A", "B", "C", "D", "E"}) {
                // About half the versions are set on each question. The rest keep whatever value a
                // fresh Question holds, and the reference walk reads that same value.
                if (random() % 2)
                    question.SetVersionQuestion(version, number(random));
            }
            question.SetText(std::to_string(i));
            quiz.AppendQuestion(question);
            walked.push_back(question);
        }
        // k runs one past each end of the drawn range, so numbers absent from every question are
        // checked too.
        for (std::int32_t k = -3; k <= 31; ++k) {
            // The reference answer for FindQuestion is the first question in list order whose
            // master number equals k.
            const Question* first = nullptr;
            for (const Question& q : walked) {
                if (q.MasterQuestion() == k) {
                    first = &q;
                    break;
                }
            }
            const Question* found = quiz.FindQuestion(k);
            // If found and not found disagree, the test stops, so first is never dereferenced
            // while null.
            ASSERT_EQ(found == nullptr, first == nullptr) << k;
            if (found) {
                EXPECT_EQ(found->Text(), first->Text()) << k;
            }
            for (const char* version : {"A", "B", "C", "D", "E"}) {
                // Later matches overwrite earlier ones, so last ends as the master of the final
                // match. It stays 0 when k is not positive or nothing matches.
                std::int32_t last = 0;
                for (const Question& q : walked) {
                    if (k > 0 && q.VersionQuestion(version) == k)
                        last = q.MasterQuestion();
                }
                EXPECT_EQ(quiz.MasterOfVersionQuestion(version, k), last) << version << " " << k;
            }
        }
    }
}

} // namespace
