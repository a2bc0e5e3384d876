// Two tsquizd processes serving one PostgreSQL database (a private cluster
// started by the test) at once.
#include "quizservice/PgStore.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/QuizRequests.h"
#include "tests/support/TsquizdProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using tstest::PostSoap;
using tstest::ResultsBody;
using tstest::TsquizdProcess;

// Seeds a course of 400 students and one quiz without questions, then lets two tsquizd processes
// on the same database save at the same time. The test checks that no student is lost or stored
// twice, and that the one student both processes write comes wholly from a single save.
TEST(TsquizdPostgresTest, TwoProcessesSavingAtOnceLoseNoStudentAndLeaveEachSaveWhole)
{
    std::string why;
    // Shared returns null and puts a reason in why when no cluster can be had; the test then fails
    // with that reason instead of being skipped.
    tstest::PostgresCluster* cluster = tstest::PostgresCluster::Shared(why);
    if (!cluster)
        FAIL() << why;
    const std::string uri = cluster->CreateDatabase();
    {
        tsquiz::PgStore store(uri);
        // The seed goes in as one transaction and is committed before either process starts; the
        // store is destroyed at the closing brace.
        store.Begin();
        store.SetUser("teacher", "secret");
        tsquiz::ServedCourse course{"C1", "Biology", "teacher", {}};
        for (int s = 1; s <= 400; ++s)
            course.students.push_back({"S" + std::to_string(s), "Ann", "Lee", "", "", ""});
        store.SaveCourse(course);
        store.SaveQuiz("C1", *tsquiz::ParseXmlElement("<quiz id=\"Q1\" name=\"Cells\" question_count=\"0\" "
                                                      "possible_points=\"0\" versions=\"1\"/>"));
        store.Commit();
    }
    // Both start on the made schema at once; each takes its own students,
    // and both save student S400 over and over, one with 10 answers of B,
    // the other with 20 of C.
    TsquizdProcess one(uri), two(uri);
    ASSERT_FALSE(one.Url().empty());
    ASSERT_FALSE(two.Url().empty());
    // As used here, each round saves 10 students starting at first + 10 * round with 5 answers
    // each, then S400 alone. Over 15 rounds the first process covers S1..S150 and the second
    // S200..S349.
    auto save = [](const std::string& url, int first, int answers, const char* answer) {
        for (int round = 0; round < 15; ++round) {
            for (const std::string& body : {ResultsBody(first + 10 * round, 10, 5), ResultsBody(400, 1, answers, answer)}) {
                const auto reply = PostSoap(url, "\"urn:tessalyResults\"", body);
                EXPECT_NE(reply.body.find("error_code=\"0\""), std::string::npos) << reply.body;
            }
        }
    };
    std::thread first(save, one.Url(), 1, 10, "B");
    std::thread second(save, two.Url(), 200, 20, "C");
    first.join();
    second.join();

    tsquiz::PgStore store(uri);
    store.BeginReading();
    const auto stored = store.LoadResults("C1", "Q1");
    store.Commit();
    std::map<std::string, const tsquiz::XmlElement*> byStudent;
    for (const auto& entry : stored)
        byStudent[*entry.Attribute("student_id")] = &entry;
    // 150 students from each process plus S400 gives 301 rows.
    EXPECT_EQ(stored.size(), 301u);
    EXPECT_EQ(byStudent.size(), stored.size()) << "each student stored once";
    // These are the first and last student of each process's range.
    for (int s : {1, 150, 200, 349}) {
        const auto found = byStudent.find("S" + std::to_string(s));
        ASSERT_NE(found, byStudent.end()) << s;
        ASSERT_EQ(found->second->children.size(), 5u);
        EXPECT_EQ(found->second->children[0].Attribute("student_id"), "S" + std::to_string(s));
    }
    const auto& shared = *byStudent.at("S400");
    // Which process's S400 save lands last depends on timing, so either count passes, but only if
    // every answer has the same letter.
    ASSERT_TRUE(shared.children.size() == 10u || shared.children.size() == 20u) << shared.Outline();
    const std::string answer = shared.children.size() == 10u ? "B" : "C";
    for (const auto& child : shared.children)
        EXPECT_EQ(child.Attribute("answer"), answer) << "one save whole, never a mix";
}

} // namespace
