// What a login costs in password hashes, counted by the service itself: the
// same one hash whether or not the name has an account, none for a login
// the service has already seen succeed, and none while an address is paused.
#include "quizservice/QuizService.h"
#include "quizservice/SqliteStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

std::string Login(const std::string& user, const std::string& password)
{
    return tsquiz::QuizService::Envelope("<ns1:validateUser xmlns:ns1=\"urn:tessalyUser\"><request user_name=\"" + user +
                                         "\" password=\"" + password + "\"/></ns1:validateUser>");
}

TEST(LoginCostTest, EveryCheckedLoginCostsOneHashWhateverTheNameAndAPausedOneNone)
{
    const auto dir = std::filesystem::temp_directory_path() / ("login-cost-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        tsquiz::SqliteStore store((dir / "quiz.db").string());
        store.Begin();
        store.SetUser("teacher", "secret");
        store.Commit();
        tsquiz::QuizService service(store);
        const struct {
            const char* what;
            const char* user;
            const char* password;
            const char* address;
            const char* errorCode;
            std::uint64_t hashes;
        } logins[] = {
            {"a name without an account", "nobody", "secret", "10.0.0.1", "1", 1},
            {"a wrong password", "teacher", "guess", "10.0.0.2", "1", 1},
            {"the first right one", "teacher", "secret", "10.0.0.3", "0", 1},
            {"the same again", "teacher", "secret", "10.0.0.3", "0", 0},
            {"the same from elsewhere", "teacher", "secret", "10.0.0.4", "0", 0},
            {"another wrong password", "teacher", "secret2", "10.0.0.3", "1", 1},
        };
        for (const auto& login : logins) {
            SCOPED_TRACE(login.what);
            const std::uint64_t before = service.PasswordHashesRun();
            const auto reply = service.HandleBody("\"urn:tessalyUser\"", Login(login.user, login.password), login.address);
            EXPECT_NE(reply.body.find(std::string("error_code=\"") + login.errorCode + "\""), std::string::npos)
                << reply.body;
            EXPECT_EQ(service.PasswordHashesRun() - before, login.hashes);
        }

        // Guessing from one address: after the first few, no guess is hashed,
        // and each gets the wrong password's answer.
        for (int attempt = 0; attempt < 10; ++attempt)
            service.HandleBody("\"urn:tessalyUser\"", Login("teacher", "guess"), "10.0.0.9");
        const std::uint64_t afterTen = service.PasswordHashesRun();
        for (int attempt = 0; attempt < 90; ++attempt) {
            const auto reply = service.HandleBody("\"urn:tessalyUser\"", Login("teacher", "guess"), "10.0.0.9");
            ASSERT_NE(reply.body.find("error_code=\"1\" error_text=\"Invalid user name or password\""),
                      std::string::npos)
                << reply.body;
        }
        EXPECT_EQ(service.PasswordHashesRun(), afterTen);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
