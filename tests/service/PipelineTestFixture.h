// Pipeline tests run against the real XML document component, registered in
// a registry of the test suite's own, and the quiz-service double.
#pragma once

#include "platform/com/Activation.h"
#include "service/pipeline/ServiceTimeout.h"
#include "service/pipeline/UserCredentials.h"
#include "tests/support/QuizServiceDouble.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#ifndef TS_XMLDOM_MODULE
#error "TS_XMLDOM_MODULE must name the XML document component's module"
#endif

class PipelineTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registry_ = std::make_unique<tstest::TestRegistry>();
        ASSERT_TRUE(registry_->Register(TS_XMLDOM_MODULE));
    }
    static void TearDownTestSuite() { registry_.reset(); }
    void TearDown() override { Tessaly::SetServiceTimeoutMs(Tessaly::DefaultServiceTimeoutMs); }

    Tessaly::UserCredentials User(std::string name = "teacher", std::string password = "secret",
                                  std::optional<std::string> url = std::nullopt) const
    {
        return {std::move(name), std::move(password), url ? *url : service.Url()};
    }

    tstest::QuizServiceDouble service;

private:
    static inline std::unique_ptr<tstest::TestRegistry> registry_;
};
