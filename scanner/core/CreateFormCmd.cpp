/*
 * Turns one definition line into a command object. The line is split at non-alphanumeric
 * characters and must start with FRM. Its second token, compared without regard to ASCII case,
 * picks a command class from kKeywords. The new command then parses the whole token list itself.
 */
#include "scanner/core/CreateFormCmd.h"

#include "platform/values/TextCase.h"
#include "scanner/core/FormCommands.h"
#include "scanner/core/Text.h"

#include <array>
#include <stdexcept>

namespace TsScanner {

namespace {

template <typename Cmd>
Ptr<TsScannerFormCmd> Make()
{
    // Returns the new command as the base pointer, so every table entry has the same function
    // type.
    return Ptr<TsScannerFormCmd>(MakePtr<Cmd>());
}

struct Keyword {
    std::string_view name;
    Ptr<TsScannerFormCmd> (*make)();  // null for "LS"
};

// Each command checks its own minimum item count in Parse.
constexpr std::array<Keyword, 13> kKeywords{{
    {"FS", &Make<StartCmd>},
    {"LS", nullptr},
    {"IN", &Make<InsertCmd>},
    {"RS", &Make<RandomSumCmd>},
    {"RSE", &Make<RandomSumCmd>},
    {"RSB", &Make<RandomSumCmd>},
    {"SU", &Make<SumCmd>},
    {"SUE", &Make<SumCmd>},
    {"SUB", &Make<SumCmd>},
    {"MC", &Make<MultipleChoiceCmd>},
    {"RI", &Make<RelatedItemCmd>},
    {"ID", &Make<IdCmd>},
    {"ST", &Make<CorvaneCmd>},
}};

}  // namespace

Ptr<TsScannerFormCmd> CreateFormCmd(std::string_view line)
{
    auto tokens = MakePtr<StrTokenizer>();
    Tokenize(*tokens, line, NonAlnumSeps::Instance());
    if (!EqualsAsciiNoCase(tokens->Item(0), "FRM"))
        throw std::runtime_error(FormatText("All form command must start with FRM=. Found: %s", line));
    const std::string_view keyword = tokens->Item(1);
    for (const Keyword& entry : kKeywords) {
        if (!EqualsAsciiNoCase(keyword, entry.name))
            continue;
        if (!entry.make)
            return {};
        Ptr<TsScannerFormCmd> cmd = entry.make();
        // RS, RSE and RSB all build a RandomSumCmd, and SU, SUE and SUB a SumCmd; Parse receives
        // the whole token list, keyword included.
        cmd->Parse(tokens);
        return cmd;
    }
    // A keyword that matches no table entry throws, with the line quoted.
    throw std::runtime_error(FormatText("Unrecognized form command %s in line %s", keyword, line));
}

}  // namespace TsScanner
