// Quiz result records: the XML they write and read, where each student's
// answers are found, where new answers go, versions, look-ups, answers
// shared between copies, and the one-pass load checked against the
// per-student queries it replaces.
#include "tests/records/RecordTestFixture.h"

#include "common/Exceptions.h"
#include "records/QuizResults.h"
#include "tests/support/PerStudentQueryLoad.h"

#include <atomic>
#include <climits>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tessaly::QuizResults;
using Tessaly::StudentAnswer;
using Tessaly::StudentQuizResult;

// "S1[1:a 2:b]": a student and its answers (master number: text) in
// position order.
std::string Summary(const std::string& studentId, const std::vector<StudentAnswer>& answers)
{
    std::string text = studentId + "[";
    for (std::size_t i = 0; i < answers.size(); ++i)
        text += (i ? " " : "") + std::to_string(answers[i].MasterQuestion) + ":" + answers[i].Answer;
    return text + "]";
}

// The positions are dropped, leaving the answers in the order Answers() lists them.
std::vector<StudentAnswer> AnswersOf(const StudentQuizResult& result)
{
    std::vector<StudentAnswer> answers;
    for (const auto& placed : result.Answers())
        answers.push_back(placed.answer);
    return answers;
}

// Every entry's summary, blank-separated.
std::string Summary(const QuizResults& results)
{
    // Entries are summarised in entry order, so the comparisons also check the order in which
    // results were read.
    std::string text;
    for (std::size_t i = 0; i < results.EntryCount(); ++i)
        text += (i ? " " : "") + Summary(results.EntryAt(i)->StudentId(), AnswersOf(*results.EntryAt(i)));
    return text;
}

// This uses the same format as the QuizResults summary, so the one-pass load and the per-student
// queries can be compared as plain text.
std::string Summary(const std::vector<tstest::PerStudentQueryEntry>& entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? " " : "") + Summary(entries[i].result.StudentId(), entries[i].answers);
    return text;
}

// "1:1 2:2 5:3": position:master of every answer.
std::string Positions(const StudentQuizResult& result)
{
    // Each answer is written as its position, then its master number, in the order Answers()
    // returns them.
    std::string text;
    for (const auto& placed : result.Answers())
        text += (text.empty() ? "" : " ") + std::to_string(placed.position) + ":" +
                std::to_string(placed.answer.MasterQuestion);
    return text;
}

// The more text is inserted raw inside the tag, so callers must start it with a blank.
std::string Answer(const std::string& student, int number, const std::string& text, const std::string& more = "")
{
    return "<student_answer student_id=\"" + student + "\" number=\"" + std::to_string(number) + "\" answer=\"" +
           text + "\"" + more + "/>";
}

// A result of student S whose answers were loaded, in this order, with
// these master numbers.
StudentQuizResult Loaded(const std::vector<int>& numbers, const std::string& version = "A")
{
    // The answers sit under course C and quiz Q, the same ids set on the result below; that is
    // what lets LoadAnswers find them.
    std::string xml = "<r><course id=\"C\"><quiz id=\"Q\">";
    for (int number : numbers)
        xml += Answer("S", number, "t" + std::to_string(number), " version=\"" + version + "\"");
    xml += "</quiz></course></r>";
    StudentQuizResult result;
    result.SetCourseId("C");
    result.SetQuizId("Q");
    result.SetStudentId("S");
    // The course, quiz and student ids are set before this call, because the load selects answers
    // by all three.
    result.LoadAnswers(XmlStuff::LoadXmlText(xml));
    return result;
}

// The one-argument Read hides RecordTest's Read inside this fixture. It always reads from the
// first response element anywhere in the document.
class ResultRecordTest : public RecordTest {
protected:
    static QuizResults Read(const std::string& document)
    {
        return Parsed<QuizResults>(document, "//response");
    }
};

TEST_F(ResultRecordTest, WritesEachResultFollowedByItsAnswersUnderItsCurrentStudentId)
{
    QuizResults set;
    set.SetCourseId("C1");
    set.SetQuizId("Q1");
    Ptr<StudentQuizResult> first = MakePtr<StudentQuizResult>();
    // A new sheet: answers are set before the student is known, and the
    // identifier changes afterwards; the answers follow it.
    first->SetAnswer(1, "A");
    first->SetAnswerPoints(1, 2);
    first->SetAnswer(2, "B & C");
    // The id is changed twice with answers set in between; every written answer below still
    // carries the final id, S1.
    first->SetStudentId("wrong");
    first->SetAnswer(3, "C");
    first->SetStudentId("S1");
    first->SetCorrectAnswerCount(2);
    first->SetTotalPoints(5);
    first->SetPercentage(87.5);
    first->SetElapsedTimeSeconds(600);
    Ptr<StudentQuizResult> second = MakePtr<StudentQuizResult>();
    second->SetStudentId("S2");
    set.AppendEntry(first);
    set.AppendEntry(second);

    // The answers are written as siblings directly after their results element, not nested inside
    // it. Missing points are written as 0 and a missing version as A, the ampersand is escaped,
    // and S2 is written with no answers.
    const std::string expected =
        "<course id=\"C1\"><quiz id=\"Q1\">"
        "<results student_id=\"S1\" correct_answer_count=\"2\" total_points=\"5\" percentage=\"87.5\" "
        "elapsed_time_seconds=\"600\"/>"
        "<student_answer student_id=\"S1\" number=\"1\" answer=\"A\" points=\"2\" version=\"A\"/>"
        "<student_answer student_id=\"S1\" number=\"2\" answer=\"B &amp; C\" points=\"0\" version=\"A\"/>"
        "<student_answer student_id=\"S1\" number=\"3\" answer=\"C\" points=\"0\" version=\"A\"/>"
        "<results student_id=\"S2\" correct_answer_count=\"0\" total_points=\"0\" percentage=\"0\" "
        "elapsed_time_seconds=\"0\"/>"
        "</quiz></course>";
    EXPECT_EQ(Xml(set.ToXmlNodeDeep({})), expected);
    // For a whole set, the shallow and deep writes give the same text.
    EXPECT_EQ(Xml(set.ToXmlNode({})), expected);
    EXPECT_EQ(Xml(first->ToXmlNodeDeep({})), Xml(first->ToXmlNode({}))) << "a result alone has no children";

    // What was written reads back the same.
    const QuizResults again = Read("<response>" + expected + "</response>");
    EXPECT_EQ(Summary(again), "S1[1:A 2:B & C 3:C] S2[]");
    EXPECT_EQ(again.EntryAt(0)->Percentage(), 87.5);
    EXPECT_EQ(again.EntryAt(0)->GetAnswerPoints(1), 2);
}

TEST_F(ResultRecordTest, ReadsElementsWithTheirDefaults)
{
    struct Case {
        const char* xml;
        const char* version;
        int master;
        const char* answer;
        int points;
        int versionQuestion;
    };
    // The first case gives every attribute. With only number given, the version becomes A, the
    // answer empty, the points 0, and the version question number copies the master number. With
    // no number, everything numeric is 0. In the last case, an empty version and a version
    // question number of 0 are kept as written rather than defaulted.
    const Case cases[] = {
        {R"(<student_answer student_id="S" number="4" answer="x" points="3" version="B" version_question_number="7"/>)",
         "B", 4, "x", 3, 7},
        {R"(<student_answer student_id="S" number="4"/>)", "A", 4, "", 0, 4},
        {R"(<student_answer student_id="S"/>)", "A", 0, "", 0, 0},
        {R"(<student_answer student_id="S" version="" version_question_number="0" number="2"/>)", "", 2, "", 0, 0},
    };
    for (const Case& c : cases) {
        StudentAnswer answer;
        answer.CourseId = "C";
        answer = Parsed<StudentAnswer>(c.xml, "/*");
        EXPECT_EQ(answer.StudentId, "S") << c.xml;
        EXPECT_EQ(answer.Version, c.version) << c.xml;
        EXPECT_EQ(answer.MasterQuestion, c.master) << c.xml;
        EXPECT_EQ(answer.Answer, c.answer) << c.xml;
        EXPECT_EQ(answer.Points, c.points) << c.xml;
        EXPECT_EQ(answer.VersionQuestion, c.versionQuestion) << c.xml;
    }

    // Missing attributes of a results element read as 0. The nested answer is not read.
    const StudentQuizResult result = Parsed<StudentQuizResult>(
        R"(<results student_id="S" total_points="9" percentage="87.5"><student_answer student_id="S"/></results>)", "/*");
    EXPECT_EQ(result.StudentId(), "S");
    EXPECT_EQ(result.CorrectAnswerCount(), 0);
    EXPECT_EQ(result.TotalPoints(), 9);
    EXPECT_EQ(result.Percentage(), 87.5);
    EXPECT_EQ(result.ElapsedTimeSeconds(), 0);
    EXPECT_EQ(result.AnswerCount(), 0u) << "answers are not read from the element";

    struct Bad {
        const char* xml;
        const char* failure;
    };
    // A missing student_id gives the XmlException message. A value that is not a number gives a
    // PlatformError, which Failure renders as "platform:" followed by its code in hex.
    const Bad bad[] = {
        {R"(<student_answer number="1"/>)", "Attribute student_id not found in element student_answer"},
        {R"(<student_answer student_id="S" number="one"/>)", "platform:80020005"},
        {R"(<results percentage="1"/>)", "Attribute student_id not found in element results"},
        {R"(<results student_id="S" percentage="most"/>)", "platform:80020005"},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(Failure([&] {
                      // The record type is chosen by the element's name, so each bad input goes
                      // through its own reader.
                      if (std::string(b.xml).starts_with("<results"))
                          Parsed<StudentQuizResult>(b.xml, "/*");
                      else
                          Parsed<StudentAnswer>(b.xml, "/*");
                  }),
                  b.failure)
            << b.xml;
    }
}

TEST_F(ResultRecordTest, FindsEachStudentsAnswersWhereverTheQueryWouldHave)
{
    struct Case {
        const char* what;
        std::string document;
        std::string expected;
    };
    const std::string answerA = Answer("S1", 1, "a");
    // Each case states which answers are paired with which results. Answers count wherever they
    // lie relative to their results, but only under a course and quiz with the matching ids, and,
    // per the fifth case, not in a course at the document's top. Ids compare exactly. Each of two
    // results for one student gets the answers. Namespaced names are ignored. Quote and query
    // characters are plain text. Ids the code page cannot show both print as "?1" yet are kept
    // apart.
    const Case cases[] = {
        {"answers listed before their results element, and after",
         "<response><course id=\"C\"><quiz id=\"Q\">" + Answer("S2", 1, "b") + answerA +
             "<results student_id=\"S1\"/><results student_id=\"S2\"/>" + Answer("S1", 2, "c") +
             "</quiz></course></response>",
         "S1[1:a 2:c] S2[1:b]"},
        {"answers of another quiz or course, or of no result, are left",
         "<response><course id=\"C\"><quiz id=\"Q\"><results student_id=\"S1\"/>" + answerA + Answer("S3", 1, "n") +
             "</quiz><quiz id=\"Q2\">" + Answer("S1", 2, "x") + "</quiz></course><course id=\"C2\"><quiz id=\"Q\">" +
             Answer("S1", 3, "y") + "</quiz></course></response>",
         "S1[1:a]"},
        {"every course and quiz pair of the document counts, in document order, outside the response too",
         "<envelope><course id=\"C\"><quiz id=\"Q\">" + Answer("S1", 0, "before") +
             "</quiz></course><response><course id=\"C\"><quiz id=\"Q\"><results student_id=\"S1\"/>" + answerA +
             "</quiz></course><x><course id=\"C\"><quiz id=\"Q\">" + Answer("S1", 2, "b") +
             "</quiz></course></x></response></envelope>",
         "S1[0:before 1:a 2:b]"},
        {"some pairs count and some do not",
         "<response><course id=\"C\"><quiz id=\"Q\"><results student_id=\"S1\"/>" + answerA +
             "<course id=\"C\"><quiz id=\"Q\">" + Answer("S1", 2, "inner") + "</quiz><quiz id=\"X\">" +
             Answer("S1", 3, "x") + "</quiz></course>" + Answer("S1", 4, "d") + "</quiz></course></response>",
         "S1[1:a 2:inner 4:d]"},
        {"a course at the top of the document does not count",
         "<course id=\"C\"><response><course id=\"C\"><quiz id=\"Q\"><results student_id=\"S1\"/>" + answerA +
             "</quiz></course></response><quiz id=\"Q\">" + Answer("S1", 2, "top") + "</quiz></course>",
         "S1[1:a]"},
        {"identifiers compare exactly: letter case and blanks count",
         "<response><course id=\"C\"><quiz id=\"Q\"><results student_id=\"s1\"/><results student_id=\"S1\"/>" +
             answerA + Answer("S1 ", 2, "blank") + "</quiz></course><course id=\"c\"><quiz id=\"Q\">" +
             Answer("S1", 3, "case") + "</quiz></course></response>",
         "s1[] S1[1:a]"},
        {"two results of one student each take the answers",
         "<response><course id=\"C\"><quiz id=\"Q\"><results student_id=\"S1\"/>" + answerA +
             "<results student_id=\"S1\"/></quiz></course></response>",
         "S1[1:a] S1[1:a]"},
        {"names and attributes in a namespace do not count",
         "<response><course id=\"C\"><quiz id=\"Q\"><results student_id=\"S1\"/>" + answerA +
             "<student_answer xmlns=\"urn:x\" student_id=\"S1\" number=\"2\"/>"
             "<n:student_answer xmlns:n=\"urn:n\" student_id=\"S1\" number=\"3\"/>"
             "<student_answer xmlns:n=\"urn:n\" n:student_id=\"S1\" number=\"4\"/>"
             "</quiz><quiz xmlns=\"urn:q\" id=\"Q\">" + Answer("S1", 5, "q") + "</quiz></course></response>",
         "S1[1:a]"},
        {"quotes and query characters in identifiers are only text",
         "<response><course id='C\"]|//*[\"'><quiz id=\"it's\"><results student_id='x\" or \"1\"=\"1'/>"
         "<results student_id=\"S2\"/>" + Answer("S2", 1, "b") +
             "<student_answer student_id='x\" or \"1\"=\"1' number=\"1\" answer=\"a\"/></quiz></course></response>",
         "x\" or \"1\"=\"1[1:a] S2[1:b]"},
        {"identifiers the code page cannot hold are told apart as the document writes them",
         "<response><course id=\"C&#937;\"><quiz id=\"Q\"><results student_id=\"&#937;1\"/>"
         "<results student_id=\"&#1046;1\"/>" + Answer("&#1046;1", 1, "zhe") + Answer("&#937;1", 1, "omega") +
             "</quiz></course></response>",
         "?1[1:omega] ?1[1:zhe]"},
    };
    for (const Case& c : cases) {
        const QuizResults results = Read(c.document);
        EXPECT_EQ(Summary(results), c.expected) << c.what;
        // The set's course id equals the first entry's course id, or is empty when nothing was
        // read.
        EXPECT_EQ(results.CourseId(), results.EntryCount() ? results.EntryAt(0)->CourseId() : "") << c.what;
    }

    // Two results of one student hold records of their own.
    const QuizResults twice = Read(cases[6].document);
    twice.EntryAt(0)->SetAnswer(1, "changed");
    EXPECT_EQ(twice.EntryAt(1)->GetAnswer(1), "a");
}

TEST_F(ResultRecordTest, TheOnePassLoadFindsWhatThePerStudentQueriesFind)
{
    // Random replies in the shapes a service (or a careless one) may send:
    // several course and quiz pairs, some of other identifiers, answers
    // before and after their results, students without results and
    // results without answers, answers without a student.
    std::mt19937 random(20240611);
    // pick(n) returns a value from 0 to n-1, using the remainder of a raw draw.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // C and Q are listed twice, so a matching pair is drawn more often than a pair with other ids.
    const char* courses[] = {"C", "C", "D"};
    const char* quizzes[] = {"Q", "Q", "R"};
    for (int round = 0; round < 40; ++round) {
        std::string xml = "<envelope><response><course id=\"C\"><quiz id=\"Q\">";
        // One to six results are drawn from ids S0 to S3, so the same student often has more than
        // one result.
        const int students = 1 + pick(6);
        for (int s = 0; s < students; ++s)
            xml += "<results student_id=\"S" + std::to_string(pick(4)) + "\"/>";
        const int pairs = 1 + pick(4);
        for (int p = 0; p < pairs; ++p) {
            // From the second pair on, the open pair is closed and a new one opened with random
            // ids, which may or may not match C and Q.
            if (p > 0)
                xml += std::string("</quiz></course><course id=\"") + courses[pick(3)] + "\"><quiz id=\"" +
                       quizzes[pick(3)] + "\">";
            for (int a = pick(12); a > 0; --a) {
                // About one answer in ten carries no student_id and matches no student.
                if (pick(10) == 0)
                    xml += "<student_answer number=\"1\"/>";
                else
                    xml += Answer("S" + std::to_string(pick(5)), pick(20), "t" + std::to_string(round));
                // About one answer in eight is followed by a results element, putting some answers
                // before their results.
                if (pick(8) == 0)
                    xml += "<results student_id=\"S" + std::to_string(pick(4)) + "\"/>";
            }
        }
        xml += "</quiz></course></response></envelope>";

        const XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(xml);
        const XmlStuff::NodePtr response = XmlStuff::SelectSingle(document, "//response");
        QuizResults results;
        results.FromXmlNode(response);
        // The document is printed when the two loads disagree, and the test stops at the first
        // round that differs.
        ASSERT_EQ(Summary(results), Summary(tstest::LoadByPerStudentQueries(response))) << xml;
    }
}

TEST_F(ResultRecordTest, AFailedLoadKeepsTheEntriesReadBeforeIt)
{
    struct Case {
        const char* what;
        std::string body;
        std::string failure;
        std::string entries;
    };
    const std::string pair = "<course id=\"C\"><quiz id=\"Q\">";
    // In each case, K, the entry added before the read, stays in front. In the last two cases S1,
    // read before the failure, is kept together with its answer. S2, whose answer failed, is not.
    const Case cases[] = {
        {"no course", "<quiz id=\"Q\"/>", "platform:80004003", "K[]"},
        {"a quiz without id", "<course id=\"C\"><quiz/></course>", "Attribute id not found in element quiz", "K[]"},
        {"a result without student", pair + "<results student_id=\"S1\"/><results/>" + Answer("S1", 1, "a") +
                                         "</quiz></course>",
         "Attribute student_id not found in element results", "K[] S1[1:a]"},
        {"an answer whose number is no number",
         pair + "<results student_id=\"S1\"/><results student_id=\"S2\"/>" + Answer("S1", 1, "a") +
             "<student_answer student_id=\"S2\" number=\"x\"/></quiz></course>",
         "platform:80020005", "K[] S1[1:a]"},
    };
    for (const Case& c : cases) {
        QuizResults results;
        Ptr<StudentQuizResult> kept = MakePtr<StudentQuizResult>();
        kept->SetStudentId("K");
        // This entry exists before the read. It survives every case, so a read adds to the entries
        // already held rather than replacing them.
        results.AppendEntry(kept);
        EXPECT_EQ(Failure([&] { results.FromXmlNode(XmlStuff::SelectSingle(
                                    XmlStuff::LoadXmlText("<response>" + c.body + "</response>"), "/response")); }),
                  c.failure)
            << c.what;
        EXPECT_EQ(Summary(results), c.entries) << c.what;
    }
}

TEST_F(ResultRecordTest, ANewAnswerTakesItsPositionOnlyWhenFree)
{
    struct Case {
        const char* what;
        std::vector<int> loaded;
        std::vector<int> set;
        const char* positions;
    };
    // With {1, 2, 4, 5} loaded at positions 1 to 4, master 3 finds position 3 taken by master 4
    // and goes after the last, to 5. Master 6 finds position 6 free. Setting master INT_MAX uses
    // position INT_MAX and leaves 1 free for master 1. A loaded master 0 can be changed, even
    // though creating it is refused below.
    const Case cases[] = {
        {"positions before it stay empty", {}, {3}, "3:3"},
        {"a gap in the service's list is not filled over another answer", {1, 2, 4, 5}, {3, 6}, "1:1 2:2 3:4 4:5 5:3 6:6"},
        {"an answer that exists is changed, not added", {1, 2}, {2, 1}, "1:1 2:2"},
        {"the largest number takes no room", {}, {INT_MAX, 1}, "1:1 2147483647:2147483647"},
        {"after the largest position", {}, {INT_MAX, INT_MAX - 1, 5}, "5:5 2147483646:2147483646 2147483647:2147483647"},
        {"a loaded answer of master 0 can be changed", {0}, {0}, "1:0"},
    };
    for (const Case& c : cases) {
        StudentQuizResult result = Loaded(c.loaded);
        for (int master : c.set)
            result.SetAnswer(master, "new");
        EXPECT_EQ(Positions(result), c.positions) << c.what;
        for (int master : c.set)
            EXPECT_EQ(result.GetAnswer(master), "new") << c.what;
    }
    StudentQuizResult loaded = Loaded({1, 2, 4});
    loaded.SetAnswer(3, "three");
    // Master 3 was placed at position 4, so the answer already at position 3 is untouched.
    EXPECT_EQ(loaded.GetAnswer(4), "t4") << "the answer at position 3 is kept";

    StudentQuizResult result;
    // Setting points on a missing answer creates it with empty text.
    result.SetAnswerPoints(3, 7);
    EXPECT_EQ(result.GetAnswer(3), "");
    EXPECT_EQ(result.GetAnswerPoints(3), 7);
    EXPECT_EQ(result.GetVersionAnswerPoints(3), 7) << "its version question number is its master number";
    // Reading a missing master number throws with its number in the message.
    EXPECT_EQ(Failure([&] { result.GetAnswer(1); }), "No answer found for master question: 1");
    EXPECT_EQ(Failure([&] { result.GetAnswerPoints(-2); }), "No answer found for master question: -2");
    // Creating any answer with a master number below 1 throws, whether through SetAnswer or
    // SetAnswerPoints. The final Positions check shows nothing is added.
    for (int master : {0, -1, INT_MIN}) {
        EXPECT_EQ(Failure([&] { result.SetAnswer(master, "x"); }),
                  "No answer can be created for master question " + std::to_string(master) +
                      ": question numbers start at 1");
        EXPECT_EQ(Failure([&] { result.SetAnswerPoints(master, 1); }),
                  "No answer can be created for master question " + std::to_string(master) +
                      ": question numbers start at 1");
    }
    EXPECT_EQ(Positions(result), "3:3");
}

TEST_F(ResultRecordTest, TheVersionIsTheFirstAnswersAndSettingItReachesEveryAnswer)
{
    StudentQuizResult result;
    // A fresh result reports version A.
    EXPECT_EQ(result.GetVersion(), "A");
    result.SetVersion("C");
    EXPECT_EQ(result.GetVersion(), "C") << "the result's own, while it has no answer";
    result.SetVersion("A");
    result.SetAnswer(1, "x");
    EXPECT_EQ(result.GetVersion(), "A");
    // Setting B after answer 1 exists changes that answer. Answer 2, created afterwards, takes B
    // too, so both end as B.
    result.SetVersion("B");
    result.SetAnswer(2, "y");
    for (const auto& placed : result.Answers())
        EXPECT_EQ(placed.answer.Version, "B");

    StudentQuizResult loaded = Loaded({2, 1}, "D");
    // A loaded result reports the version of its first answer, here D.
    EXPECT_EQ(loaded.GetVersion(), "D");
    loaded.SetAnswer(3, "z");
    EXPECT_EQ(loaded.Answers().back().answer.Version, "D") << "a new answer takes the result's version";
}

TEST_F(ResultRecordTest, LooksUpTheFirstAnswerByVersionQuestion)
{
    StudentQuizResult result;
    result.SetCourseId("C");
    result.SetQuizId("Q");
    result.SetStudentId("S");
    result.LoadAnswers(XmlStuff::LoadXmlText(
        "<r><course id=\"C\"><quiz id=\"Q\">" + Answer("S", 1, "a", " version_question_number=\"3\" points=\"1\"") +
        Answer("S", 2, "b", " version_question_number=\"1\" points=\"2\"") +
        Answer("S", 3, "c", " version_question_number=\"1\" points=\"3\"") + "</quiz></course></r>"));
    // Masters 2 and 3 both carry version question 1. The first, master 2, gives b and its 2
    // points.
    EXPECT_EQ(result.GetVersionAnswer(1), "b");
    EXPECT_EQ(result.GetVersionAnswerPoints(1), 2);
    EXPECT_EQ(result.GetVersionAnswer(3), "a");
    // Version question 3 belongs to master 1, so it gives a, while master 3 gives c.
    EXPECT_EQ(result.GetAnswer(3), "c");
    EXPECT_EQ(Failure([&] { result.GetVersionAnswer(2); }), "No answer found for version question: 2");
    EXPECT_EQ(Failure([&] { result.GetVersionAnswerPoints(9); }), "No answer found for version question: 9");
}

TEST_F(ResultRecordTest, CopiesShareTheirAnswersButNotNewOnes)
{
    StudentQuizResult original = Loaded({1, 2});
    StudentQuizResult copy = original;
    // The copy changes the points and text of answers that both records hold, adds a new answer
    // and sets its own student id.
    copy.SetAnswerPoints(2, 5);
    copy.SetAnswer(1, "changed");
    copy.SetAnswer(3, "only in the copy");
    copy.SetStudentId("other");
    EXPECT_EQ(original.GetAnswerPoints(2), 5);
    EXPECT_EQ(original.GetAnswer(1), "changed");
    // The answer added to the copy does not appear in the original, and the student id stays
    // separate, while the changed answers are visible to both.
    EXPECT_EQ(Positions(original), "1:1 2:2");
    EXPECT_EQ(original.StudentId(), "S");
    copy.SetVersion("B");
    EXPECT_EQ(original.GetVersion(), "B") << "the version lives in the shared answers";
}

TEST_F(ResultRecordTest, WritersThroughTwoCopiesOnTwoThreadsDoNotCorruptAnAnswer)
{
    // The two copies share the answer of master 1, so the threads write the same answer
    // concurrently.
    StudentQuizResult original = Loaded({1, 2});
    StudentQuizResult copy = original;
    // Texts long enough to live on the heap: unguarded, the two writers
    // would free each other's buffers.
    const std::string one(200, 'x');
    const std::string two(300, 'y');
    // Both threads wait on this flag, so their writes start together and overlap.
    std::atomic<bool> go{false};
    auto writer = [&go](StudentQuizResult& result, const std::string& text) {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            result.SetAnswer(1, text);
            result.SetVersion(text);
            // Both texts are at least 200 characters, so anything shorter was only partly written.
            if (result.GetAnswer(1).size() < 200)
                throw std::logic_error("torn answer");
        }
    };
    std::thread first(writer, std::ref(original), std::cref(one));
    std::thread second(writer, std::ref(copy), std::cref(two));
    go = true;
    first.join();
    second.join();
    const std::string final = original.GetAnswer(1);
    // Whichever writer went last wins. The final text must be one of the two complete texts.
    EXPECT_TRUE(final == one || final == two);
    // After the race, both copies still see the same shared answer.
    EXPECT_EQ(copy.GetAnswer(1), final);
}

TEST_F(ResultRecordTest, FindEntryIgnoresAsciiCaseAndTakesTheFirst)
{
    QuizResults results;
    for (const char* id : {"S01", "s12", "S12", "\xC9t1"}) {
        Ptr<StudentQuizResult> entry = MakePtr<StudentQuizResult>();
        entry->SetStudentId(id);
        results.AppendEntry(entry);
    }
    // "S12" matches "s12" at position 1 before the exact "S12" at position 2, so the first match
    // in entry order wins.
    EXPECT_EQ(results.FindEntryPosition("S12"), 1u);
    EXPECT_EQ(results.FindEntry("s01")->StudentId(), "S01");
    EXPECT_FALSE(results.FindEntry("\xE9t1")) << "only ASCII letters fold";
    // Matching is on the whole id, so "S1" does not match "S12".
    EXPECT_FALSE(results.FindEntry("S1"));
}

} // namespace
