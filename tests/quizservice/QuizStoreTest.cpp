// The same cases over every store: in memory, SQLite and PostgreSQL (a
// private cluster started by the test; skipped only where PostgreSQL is
// not installed).
#include "quizservice/MemoryStore.h"
#include "quizservice/PgStore.h"
#include "quizservice/SqliteStore.h"
#include "tests/support/PostgresCluster.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

using tsquiz::ParseXmlElement;
using tsquiz::XmlTextOf;

// Runs the same cases on the store named by the parameter. open builds a fresh store over the same
// backing, so a second instance can read what the first one committed.
class QuizStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "memory") {
            open = [] { return std::make_unique<tsquiz::MemoryStore>(); };
        } else if (GetParam() == "sqlite") {
            // The directory is unique per process and per test, and it is removed first so files
            // left by an earlier run cannot leak in.
            path = std::filesystem::temp_directory_path() /
                   ("tsquiz-store-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
            const std::string file = (path / "quiz.db").string();
            open = [file] { return std::make_unique<tsquiz::SqliteStore>(file); };
        } else {
            std::string why;
            tstest::PostgresCluster* cluster = tstest::PostgresCluster::Shared(why);
            // A fatal failure in SetUp keeps the test body from running.
            if (!cluster)
                FAIL() << why;
            // Each test gets a database of its own in the shared cluster.
            const std::string uri = cluster->CreateDatabase();
            open = [uri] { return std::make_unique<tsquiz::PgStore>(uri); };
        }
        store = open();
    }
    void TearDown() override
    {
        // The store is destroyed first so that it closes its file before the directory is deleted.
        store.reset();
        if (!path.empty())
            std::filesystem::remove_all(path);
    }

    // For the memory store, open returns a new empty store, so only the other stores can be read
    // back through a second instance.
    bool Transactional() const { return GetParam() != "memory"; }

    std::function<std::unique_ptr<tsquiz::QuizStore>()> open;
    std::unique_ptr<tsquiz::QuizStore> store;
    std::filesystem::path path;
};

// The name and question text carry &amp;, &quot; and &#10; entities, so loading the quiz back must
// keep them.
const char* const kQuiz =
    "<quiz id=\"Q1\" name=\"Cells &amp; &quot;more&quot;\" question_count=\"2\" possible_points=\"5\" versions=\"2\">"
    "<question number=\"1\" text=\"What\" type=\"0\" points=\"2\" answer=\"A\" automatic_credit=\"false\" "
    "and_or=\"or\"><version B=\"2\"/></question><question number=\"2\" text=\"line&#10;break\" type=\"0\" "
    "points=\"3\" answer=\"AB\" automatic_credit=\"true\" and_or=\"and\"/></quiz>";

// Each result entry holds answers numbered 1 through answers, all with the same answer text.
tsquiz::XmlElement Result(const std::string& student, const std::string& answer, int answers)
{
    tsquiz::XmlElement entry{"results", {{"student_id", student}, {"total_points", "2"}}, {}, {}, {}};
    for (int i = 1; i <= answers; ++i)
        entry.children.push_back(
            {"student_answer", {{"student_id", student}, {"number", std::to_string(i)}, {"answer", answer}}, {}, {}, {}});
    return entry;
}

std::string Outline(const std::vector<tsquiz::XmlElement>& entries)
{
    std::string text;
    for (const auto& entry : entries)
        text += (text.empty() ? "" : " ") + entry.Outline();
    return text;
}

TEST_P(QuizStoreTest, KeepsAccountsCoursesQuizzesAndResultsExactly)
{
    store->Begin();
    store->SetUser("teacher", "secret");
    store->SaveCourse({"C2", "Zoology", "teacher", {}});
    store->SaveCourse({"C1", "Biology", "teacher", {{"S1", "Ann", "Lee", "Q", "555", "front"}, {"S2", "Bo", "Ng", "", "", ""}}});
    store->SaveCourse({"C3", "Other", "someone", {}});
    store->SaveQuiz("C1", *ParseXmlElement(kQuiz));
    // A student given twice in one save keeps the later entry in the first one's place.
    store->SaveResults("C1", "Q1", {Result("S2", "B", 1), Result("S1", "B", 1), Result("S2", "A", 2)});
    // Replaces S1, keeps S2; the text holds what a store's own encodings quote or escape.
    store->SaveResults("C1", "Q1", {Result("S1", "\"C\" & {D}, \\E\\ 'F'", 3)});
    // Saving an empty list leaves the results already stored untouched, as the outline check below
    // shows.
    store->SaveResults("C1", "Q1", {});
    store->Commit();

    // Reading through a second instance proves that the writes were committed, not just visible
    // inside their own transaction.
    const std::unique_ptr<tsquiz::QuizStore> other = Transactional() ? open() : nullptr;
    tsquiz::QuizStore& reader = other ? *other : *store;
    reader.BeginReading();
    EXPECT_TRUE(reader.CheckLogin("teacher", "secret"));
    EXPECT_FALSE(reader.CheckLogin("teacher", "Secret"));
    EXPECT_FALSE(reader.PasswordHashOf("nobody"));
    const auto course = reader.LoadCourse("C1");
    ASSERT_TRUE(course);
    EXPECT_EQ(course->owner, "teacher");
    ASSERT_EQ(course->students.size(), 2u);
    EXPECT_EQ(course->students[0].comments, "front");
    EXPECT_EQ(course->students[1].id, "S2");
    const auto courses = reader.ListCourses("teacher");
    ASSERT_EQ(courses.size(), 2u);
    // C2 is listed first although C1 comes before it by id and by name.
    EXPECT_EQ(courses[0].id, "C2");
    EXPECT_EQ(XmlTextOf(*reader.LoadQuiz("C1", "Q1")), XmlTextOf(*ParseXmlElement(kQuiz)));
    EXPECT_FALSE(reader.LoadQuiz("C2", "Q1"));
    EXPECT_EQ(reader.ListQuizzes("teacher").size(), 1u);
    EXPECT_TRUE(reader.ListQuizzes("someone").empty());
    // Trace: the first save puts S2 (two answers of A, the later entry) ahead of S1. The second
    // save replaces S1 in place with three answers and leaves S2 alone.
    EXPECT_EQ(Outline(reader.LoadResults("C1", "Q1")),
              "results{student_id=S2 total_points=2}(student_answer{student_id=S2 number=1 answer=A} "
              "student_answer{student_id=S2 number=2 answer=A}) "
              "results{student_id=S1 total_points=2}(student_answer{student_id=S1 number=1 answer=\"C\" & {D}, \\E\\ 'F'} "
              "student_answer{student_id=S1 number=2 answer=\"C\" & {D}, \\E\\ 'F'} "
              "student_answer{student_id=S1 number=3 answer=\"C\" & {D}, \\E\\ 'F'})");
    std::string xml;
    reader.AppendResultsXml(xml, "C1", "Q1");
    // rfind at position 0 tests for a prefix. The results element is self-closed, and its answers
    // follow it as siblings.
    EXPECT_EQ(xml.rfind("<results student_id=\"S2\" total_points=\"2\"/><student_answer student_id=\"S2\" number=\"1\" "
                        "answer=\"A\"/>",
                        0),
              0u)
        << xml;
    reader.Commit();
}

// The stores with transactions (the memory store has none).
using TransactionalStoreTest = QuizStoreTest;

// After a rollback neither the course nor the results remain. A value containing the 0x1f control
// character is refused with StoreError.
TEST_P(TransactionalStoreTest, ARolledBackSaveLeavesNothingAndSeparatorsAreRefused)
{
    store->Begin();
    store->SaveCourse({"C1", "Biology", "teacher", {}});
    store->SaveResults("C1", "Q1", {Result("S1", "A", 1)});
    store->Rollback();
    store->BeginReading();
    EXPECT_FALSE(store->LoadCourse("C1"));
    EXPECT_TRUE(store->LoadResults("C1", "Q1").empty());
    store->Commit();
    store->Begin();
    EXPECT_THROW(store->SaveResults("C1", "Q1", {Result("S1", "A\x1f", 1)}), tsquiz::StoreError);
    store->Rollback();
}

// The parameter text becomes the test name suffix, so a failure names its store.
INSTANTIATE_TEST_SUITE_P(Stores, QuizStoreTest, ::testing::Values("memory", "sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Stores, TransactionalStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

} // namespace
