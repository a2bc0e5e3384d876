// A script that cannot be read: reported with its position before anything runs.
#pragma once

#include "host/script/Token.h"

#include <stdexcept>
#include <string>

namespace script {

// Numbers follow VBScript's compilation errors.
enum class SyntaxCode : int32_t {
    SyntaxError = 1002,
    ExpectedLParen = 1005,
    ExpectedRParen = 1006,
    ExpectedIdentifier = 1010,
    ExpectedEqual = 1011,
    ExpectedIf = 1012,
    ExpectedTo = 1013,
    ExpectedInteger = 1014,
    ExpectedThen = 1017,
    ExpectedWend = 1018,
    ExpectedLoop = 1019,
    ExpectedNext = 1020,
    ExpectedCase = 1021,
    ExpectedSelect = 1022,
    ExpectedStatement = 1024,
    ExpectedEndOfStatement = 1025,
    ExpectedWhileOrUntil = 1028,
    InvalidCharacter = 1032,
    UnterminatedString = 1033,
    InvalidExit = 1039,
    NameRedefined = 1041,
    ExpectedIn = 1046,
    ExpectedClass = 1047,
    OutsideClass = 1048,
    ExpectedPropertyKind = 1049,
    MultipleDefaults = 1052,
    InitializeWithArguments = 1053,
    SetterWithoutArgument = 1054,
    InvalidNumber = 1031,
    DefaultNotPublic = 1057,
    DefaultOnlyOnGet = 1058,
};

class SyntaxError : public std::runtime_error {
public:
    SyntaxError(SyntaxCode code, SourcePos pos, const std::string& message)
        : std::runtime_error(message), code_(code), pos_(pos)
    {
    }
    SyntaxCode Code() const { return code_; }
    SourcePos Pos() const { return pos_; }

private:
    SyntaxCode code_;
    SourcePos pos_;
};

} // namespace script
