// How replies of the quiz service become a ServiceResult.
#include "tests/service/PipelineTestFixture.h"

#include "common/Exceptions.h"
#include "service/pipeline/ServiceOperations.h"
#include "tests/support/ReplyOutcomes.h"

namespace {

using tstest::QuizServiceDouble;

TEST_F(PipelineTest, RepliesFollowTheReplyOutcomeTable)
{
    for (const tstest::ReplyOutcome& row : tstest::ReplyOutcomes()) {
        SCOPED_TRACE(row.what);
        const std::string url = row.Arrange(service);
        Tessaly::SetServiceTimeoutMs(row.timeoutMs);
        const Tessaly::ServiceResult result = Tessaly::ValidateUser(User("teacher", "secret", url));
        EXPECT_EQ(result.ErrorCode, row.code);
        EXPECT_TRUE(row.TextMatches(result.ErrorText, url)) << result.ErrorText;
        EXPECT_EQ(static_cast<bool>(result.Reply), row.Parsed());
    }
}

TEST_F(PipelineTest, UnparsableRepliesCarryTheParseError)
{
    for (const char* reply : {"", "<response error_code=\"0\">", "not xml at all"}) {
        service.Respond("validateUser", reply);
        const Tessaly::ServiceResult result = Tessaly::ValidateUser(User());
        EXPECT_EQ(result.ErrorCode, -1) << reply;
        EXPECT_EQ(result.ErrorText.rfind("ErrorCode: ", 0), 0u) << result.ErrorText;
        EXPECT_NE(result.ErrorText.find(". At line:char ("), std::string::npos) << result.ErrorText;
        EXPECT_FALSE(result.Reply);
    }
}

TEST_F(PipelineTest, MalformedDataInAReplyIsAFault)
{
    const auto withCode = [](const std::string& code) {
        return QuizServiceDouble::Envelope("<response error_code=\"" + code + "\" error_text=\"t\"/>");
    };
    struct Case {
        const char* what;
        std::string reply;
        HRESULT code;
    };
    const Case cases[] = {
        {"letters in error_code", withCode("abc"), DISP_E_TYPEMISMATCH},
        {"empty error_code", withCode(""), DISP_E_TYPEMISMATCH},
        {"error_code beyond 32 bits", withCode("99999999999"), DISP_E_OVERFLOW},
        {"fault without faultcode", QuizServiceDouble::FaultUnderOtherPrefix("<faultstring>x</faultstring>"), E_POINTER},
        {"fault without faultstring", QuizServiceDouble::FaultUnderOtherPrefix("<faultcode>x</faultcode>"), E_POINTER},
    };
    for (const Case& c : cases) {
        service.Respond("validateUser", c.reply);
        try {
            Tessaly::ValidateUser(User());
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.what;
        }
    }
}

} // namespace
