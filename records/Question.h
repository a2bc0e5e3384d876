// One question of a quiz: text, points, the answer key by question type and
// the question's number on each printed version (A to E).
//
// Each kind of question keeps its own answer storage: the choice flags of
// multiple-choice and true-false questions, the short answers of fill-in and
// short-answer questions, the essay answer. Changing the question type
// converts nothing; the answer text always reads the current type's storage.
#pragma once

#include "common/Ptr.h"
#include "records/ShortAnswer.h"
#include "service/xml/XmlStuff.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaly {

// The values of the type library's enumerations, as the records use them.
namespace QuestionTypes {
inline constexpr std::int32_t Undefined = -1;
inline constexpr std::int32_t MultipleChoice = 1;
inline constexpr std::int32_t TrueFalse = 2;
inline constexpr std::int32_t FillInTheBlank = 3;
inline constexpr std::int32_t ShortAnswer = 4;
inline constexpr std::int32_t Essay = 5;
} // namespace QuestionTypes

namespace ScoreModes {
inline constexpr std::int32_t ActiveNormalPoint = 1;
inline constexpr std::int32_t AutoCredit = 2;
inline constexpr std::int32_t ProvisionalZeroPoint = 3;
} // namespace ScoreModes

namespace AndOrOperators {
inline constexpr std::int32_t And = 1;
inline constexpr std::int32_t Or = 2;
} // namespace AndOrOperators

// Bit 27 of an answer code: the chosen letters combine with "or".
inline constexpr std::int32_t AnswerCodeOrBit = 0x08000000;

// The five printed versions.
inline constexpr std::size_t PrintedVersions = 5;

// The entry of the five-entry version table named by the first character of
// `version` (A to E in either case). Any other first character, or an empty
// text, throws std::invalid_argument
// "Attempt to use version: %s. Only A, B, C, D or E are allowed."
std::size_t VersionSlot(std::string_view version);

class Question final : public XmlStuff::XmlSerializer {
public:
    Question() = default;
    // Copies share the short answers (never changed in place).
    Question(const Question&) = default;
    Question& operator=(const Question&) = default;
    ~Question() = default;

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    std::int32_t Points() const { return points_; }
    void SetPoints(std::int32_t points) { points_ = points; }
    std::int32_t PenaltyPoints() const { return penaltyPoints_; }
    void SetPenaltyPoints(std::int32_t points) { penaltyPoints_ = points; }
    // Any value is stored; the answer rules know 1 to 5.
    std::int32_t Type() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }
    // Any value is stored; only 2 (automatic credit) travels as such.
    std::int32_t ScoreMode() const { return scoreMode_; }
    void SetScoreMode(std::int32_t mode) { scoreMode_ = mode; }

    std::int32_t MasterQuestion() const { return master_; }
    // The master number becomes n, and so does every version number not yet
    // set (0 or less); numbers already set stay.
    void SetMasterQuestion(std::int32_t n);

    // The question's number on a version (see VersionSlot); 0 or less means
    // not set. Setting changes that entry only.
    std::int32_t VersionQuestion(std::string_view version) const { return versions_[VersionSlot(version)]; }
    void SetVersionQuestion(std::string_view version, std::int32_t number) { versions_[VersionSlot(version)] = number; }
    // The same by table entry (0 for A to 4 for E).
    std::int32_t VersionQuestionAt(std::size_t slot) const { return versions_.at(slot); }

    // "and" or "or". Setting accepts either in any case and stores it in
    // lower case; any other text throws std::runtime_error
    // "Attempt to set AndOr to: %s. Only AND or OR are allowed." and keeps
    // the stored value.
    const std::string& AndOrText() const { return andOr_; }
    void SetAndOr(std::string_view text);
    // AndOrOperators::Or when the stored text is "or", else And.
    std::int32_t AndOr() const;

    // The answer key as text, by question type: the chosen letters (1, 2),
    // the short answers joined by line feeds (3, 4), the essay answer (5),
    // nothing for other types.
    std::string AnswerText() const;
    // Letters A to E in either case choose (1, 2; everything else is
    // skipped); line feeds separate short answers, empty pieces dropped
    // (3, 4); the essay answer (5); other types change nothing.
    void SetAnswerText(std::string_view text);

    // Bits 0 to 4 for the chosen letters A to E and bit 27 for "or", for
    // multiple-choice and true-false questions; 0 for the others.
    std::int32_t AnswerCode() const;
    // Bit 27 sets the and-or, bits 0 to 4 become letters written as the
    // answer text; the other bits are ignored.
    void SetAnswerCode(std::int32_t code);

    std::size_t ShortAnswerCount() const { return shortAnswers_.size(); }

    // <question number text type points answer [penalty_points]
    //  automatic_credit and_or/>
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override;
    // ... with a "version" child holding the numbers of versions B to E,
    // and of A when it differs from the master number.
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override;
    void FromXmlNode(XmlStuff::NodePtr node) override;

private:
    bool IsChoice() const;
    bool IsShortAnswer() const;

    std::string andOr_ = "and";
    // A new question is question 0 until it is numbered, as one read from
    // XML without a number.
    std::int32_t master_ = 0;
    std::int32_t type_ = QuestionTypes::Undefined;
    std::string text_;
    std::int32_t points_ = 1;
    std::int32_t penaltyPoints_ = 0;
    std::string essayAnswer_;
    std::int32_t scoreMode_ = ScoreModes::ActiveNormalPoint;
    std::array<bool, PrintedVersions> choices_{};
    std::vector<Ptr<const ShortAnswer>> shortAnswers_;
    std::array<std::int32_t, PrintedVersions> versions_{-1, -1, -1, -1, -1};
};

} // namespace Tessaly
