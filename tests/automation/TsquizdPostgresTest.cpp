// Two tsquizd processes serving one PostgreSQL database (a private cluster
// started by the test) at once, each saved to through TsQuizResults of the
// registered module.
#include "tests/automation/AutomationTestFixture.h"

#include "quizservice/PgStore.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/TsquizdProcess.h"

#include <map>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using tstest::TsquizdProcess;

// A database on the shared private cluster with account "teacher", course
// C1 of students S1 to S400 and quiz Q1; "" (and a failure) without a cluster.
std::string QuizDatabase()
{
    std::string why;
    tstest::PostgresCluster* cluster = tstest::PostgresCluster::Shared(why);
    if (!cluster) {
        ADD_FAILURE() << why;
        return {};
    }
    const std::string uri = cluster->CreateDatabase();
    tsquiz::PgStore store(uri);
    store.Begin();
    store.SetUser("teacher", "secret");
    tsquiz::ServedCourse course{"C1", "Biology", "teacher", {}};
    for (int s = 1; s <= 400; ++s)
        course.students.push_back({"S" + std::to_string(s), "Ann", "Lee", "", "", ""});
    store.SaveCourse(course);
    store.SaveQuiz("C1", *tsquiz::ParseXmlElement("<quiz id=\"Q1\" name=\"Cells\" question_count=\"0\" "
                                                  "possible_points=\"0\" versions=\"1\"/>"));
    store.Commit();
    return uri;
}

std::map<std::string, tsquiz::XmlElement> StoredResults(const std::string& uri)
{
    tsquiz::PgStore store(uri);
    store.BeginReading();
    std::map<std::string, tsquiz::XmlElement> byStudent;
    for (auto& entry : store.LoadResults("C1", "Q1")) {
        const std::string student = *entry.Attribute("student_id");
        EXPECT_TRUE(byStudent.emplace(student, std::move(entry)).second) << student << " stored twice";
    }
    store.Commit();
    return byStudent;
}

class TsquizdPostgresTest : public AutomationTest {
protected:
    // A user of the service at `url`, made on the calling thread.
    static ComPtr<ITsUser> User(const std::string& url)
    {
        auto user = Create<ITsUser>(CLSID_TsUser);
        user->put_UserName(Text("teacher").Get());
        user->put_Password(Text("secret").Get());
        user->put_ServerURL(Text(url).Get());
        return user;
    }

    // A new set of C1/Q1 holding a sheet for each of `students` (S1 is 1), in
    // that order, with `answers` answers of `answer`, saved through `user`.
    static void Save(ITsUser* user, const std::vector<int>& students, int answers, const char* answer)
    {
        auto results = Create<ITsQuizResults>(CLSID_TsQuizResults);
        results->put_CourseId(Text("C1").Get());
        results->put_QuizId(Text("Q1").Get());
        for (int s : students) {
            auto sheet = Create<ITsStudentQuizResult>(CLSID_TsStudentQuizResult);
            sheet->put_StudentId(Text("S" + std::to_string(s)).Get());
            sheet->put_Version(Text("A").Get());
            for (int number = 1; number <= answers; ++number)
                sheet->put_Answer(number, Text(answer).Get());
            ASSERT_EQ(results->AddStudentQuizResult(sheet.Get()), S_OK);
        }
        ComPtr<ITsServiceResponse> response;
        ASSERT_EQ(results->SaveToTsService(user, response.Out()), S_OK);
        const Outcome saved = Read(response.Get());
        EXPECT_TRUE(saved.isSuccess) << saved.errorCode << " " << saved.errorText;
    }

    static std::vector<int> Students(int first, int count)
    {
        std::vector<int> students(static_cast<std::size_t>(count));
        std::iota(students.begin(), students.end(), first);
        return students;
    }
};

TEST_F(TsquizdPostgresTest, TwoProcessesSavingAtOnceLoseNoStudentAndLeaveEachSaveWhole)
{
    const std::string uri = QuizDatabase();
    if (uri.empty())
        return;
    // Both start on the made schema at once; each takes its own students,
    // and both save student S400 over and over, one with 10 answers of B,
    // the other with 20 of C.
    TsquizdProcess one(uri), two(uri);
    ASSERT_FALSE(one.Url().empty());
    ASSERT_FALSE(two.Url().empty());
    auto save = [](const std::string& url, int first, int answers, const char* answer) {
        const auto user = User(url);
        for (int round = 0; round < 15; ++round) {
            Save(user.Get(), Students(first + 10 * round, 10), 5, "A");
            Save(user.Get(), {400}, answers, answer);
        }
    };
    std::thread first(save, one.Url(), 1, 10, "B");
    std::thread second(save, two.Url(), 200, 20, "C");
    first.join();
    second.join();

    const auto byStudent = StoredResults(uri);
    EXPECT_EQ(byStudent.size(), 301u);
    for (int s : {1, 150, 200, 349}) {
        const auto found = byStudent.find("S" + std::to_string(s));
        ASSERT_NE(found, byStudent.end()) << s;
        ASSERT_EQ(found->second.children.size(), 5u);
        EXPECT_EQ(found->second.children[0].Attribute("student_id"), "S" + std::to_string(s));
    }
    const auto& shared = byStudent.at("S400");
    ASSERT_TRUE(shared.children.size() == 10u || shared.children.size() == 20u) << shared.Outline();
    const std::string answer = shared.children.size() == 10u ? "B" : "C";
    for (const auto& child : shared.children)
        EXPECT_EQ(child.Attribute("answer"), answer) << "one save whole, never a mix";
}

TEST_F(TsquizdPostgresTest, SavesOfTheSameStudentsInOppositeOrdersAllSucceedEachStudentWhole)
{
    const std::string uri = QuizDatabase();
    if (uri.empty())
        return;
    TsquizdProcess one(uri), two(uri);
    const std::vector<int> ascending = Students(300, 40);
    const std::vector<int> descending(ascending.rbegin(), ascending.rend());
    auto save = [](const std::string& url, const std::vector<int>& students, int answers, const char* answer) {
        const auto user = User(url);
        for (int round = 0; round < 25; ++round)
            Save(user.Get(), students, answers, answer);
    };
    std::thread first(save, one.Url(), ascending, 3, "B");
    std::thread second(save, two.Url(), descending, 4, "C");
    first.join();
    second.join();

    const auto byStudent = StoredResults(uri);
    ASSERT_EQ(byStudent.size(), 40u);
    for (const auto& [student, entry] : byStudent) {
        const std::string answer = entry.children.size() == 3u ? "B" : "C";
        EXPECT_EQ(entry.children.size(), answer == "B" ? 3u : 4u) << entry.Outline();
        for (const auto& child : entry.children)
            EXPECT_EQ(child.Attribute("answer"), answer) << student;
    }
}

} // namespace
