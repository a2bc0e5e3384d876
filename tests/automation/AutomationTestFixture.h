// Every test of this binary sees TessalyLib and the XML document component
// registered in a registry file of its own process, as a host would after
// `tshost regsvr`; objects come from CoCreateInstance.
#pragma once

#include "common/Exceptions.h"
#include "platform/com/Activation.h"
#include "platform/values/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "tests/support/QuizServiceDouble.h"
#include "tests/support/TestRegistry.h"
#include "typelib/TessalyLib.h"

#include <gtest/gtest.h>

#include <string>

// The registry every test of this process uses.
tstest::TestRegistry& ModuleRegistry();

// Creates an object of the class through the platform.
template <typename Interface>
ComPtr<Interface> Create(REFCLSID clsid)
{
    ComPtr<Interface> object;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, Interface::iid, object.OutVoid());
    EXPECT_EQ(hr, S_OK);
    return object;
}

// UTF-16 from a UTF-8 literal, and a BSTR's text back as UTF-8.
BStr Text(std::string_view utf8);
std::string Utf8(BSTR text);

// The error information a failing member left on this thread.
struct ErrorDetails {
    GUID guid{};
    std::string source;
    std::string description;
};
ErrorDetails TakeErrorInfo();

class AutomationTest : public testing::Test {
protected:
    void TearDown() override;  // puts the library time-out back to 30000

    // Reads a response object's three properties.
    struct Outcome {
        bool isSuccess;
        LONG errorCode;
        std::string errorText;
    };
    static Outcome Read(ITsServiceResponse* response);

    tstest::QuizServiceDouble service;
};
