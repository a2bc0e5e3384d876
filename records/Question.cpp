/*
 * Implements a question's rules: picking a version-table slot from a letter, keeping the and-or
 * text, converting the answer key between text, per-type storage and a bit code, and the XML form.
 * AnswerCode reads AnswerText, and SetAnswerCode writes through SetAnswerText, so both follow the
 * current type's storage. SetMasterQuestion fills unset version numbers. For that reason
 * FromXmlNode sets the master before it reads the version element, whose missing letters default
 * to the master.
 */
#include "records/Question.h"

#include "platform/values/TextCase.h"
#include "records/RecordXml.h"
#include "service/xml/XmlElements.h"

#include <stdexcept>

namespace Tessaly {

namespace {

// Indexed by slot, these are the attribute names of the version element; slot 0 is A.
constexpr char kVersionLetters[PrintedVersions] = {'A', 'B', 'C', 'D', 'E'};

char Upper(char c)
{
    // Upper-cases ASCII letters only; any other byte passes through unchanged and then fails the A
    // to E tests.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSet(std::int32_t versionNumber)
{
    // The version table starts at -1, and 0 also counts as unset.
    return versionNumber > 0;
}

} // namespace

std::size_t VersionSlot(std::string_view version)
{
    if (!version.empty()) {
        // Only the first character counts: both "b2" and "B" give 'B' - 'A' = slot 1.
        const char letter = Upper(version.front());
        if (letter >= 'A' && letter <= 'E')
            return static_cast<std::size_t>(letter - 'A');
    }
    throw std::invalid_argument("Attempt to use version: " + std::string(version) +
                                ". Only A, B, C, D or E are allowed.");
}

void Question::SetMasterQuestion(std::int32_t n)
{
    master_ = n;
    for (std::int32_t& number : versions_) {
        // Example: versions {-1, 3, 0, -1, -1} with n = 7 become {7, 3, 7, 7, 7}.
        if (!IsSet(number))
            number = n;
    }
}

void Question::SetAndOr(std::string_view text)
{
    if (EqualsAsciiNoCase(text, "and"))
        andOr_ = "and";
    else if (EqualsAsciiNoCase(text, "or"))
        andOr_ = "or";
    else
        throw std::runtime_error("Attempt to set AndOr to: " + std::string(text) + ". Only AND or OR are allowed.");
}

std::int32_t Question::AndOr() const
{
    return EqualsAsciiNoCase(andOr_, "or") ? AndOrOperators::Or : AndOrOperators::And;
}

bool Question::IsChoice() const
{
    return type_ == QuestionTypes::MultipleChoice || type_ == QuestionTypes::TrueFalse;
}

bool Question::IsShortAnswer() const
{
    return type_ == QuestionTypes::FillInTheBlank || type_ == QuestionTypes::ShortAnswer;
}

std::string Question::AnswerText() const
{
    std::string text;
    if (IsChoice()) {
        for (std::size_t i = 0; i < choices_.size(); ++i) {
            // Slot i maps to letter 'A' + i, so flags {true, false, true, false, false} give "AC".
            if (choices_[i])
                text += static_cast<char>('A' + i);
        }
    } else if (IsShortAnswer()) {
        for (const Ptr<const ShortAnswer>& answer : shortAnswers_) {
            // Compares addresses, not text, so a line feed goes before every answer but the first,
            // even when two answers are equal.
            if (&answer != &shortAnswers_.front())
                text += '\n';
            text += answer->Text;
        }
    } else if (type_ == QuestionTypes::Essay) {
        text = essayAnswer_;
    }
    return text;
}

void Question::SetAnswerText(std::string_view text)
{
    if (IsChoice()) {
        // Every flag is cleared first, so the text replaces the choices; a text with no letters A
        // to E leaves none chosen.
        choices_.fill(false);
        for (char c : text) {
            const char letter = Upper(c);
            if (letter >= 'A' && letter <= 'E')
                choices_[static_cast<std::size_t>(letter - 'A')] = true;
        }
    } else if (IsShortAnswer()) {
        shortAnswers_.clear();
        std::size_t start = 0;
        // The <= makes the loop read the piece after the last line feed. "x\n\ny" yields "x" and
        // "y", and the empty middle piece is dropped. An empty text leaves no short answers.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            if (end > start)
                shortAnswers_.push_back(MakePtr<const ShortAnswer>(ShortAnswer{std::string(text.substr(start, end - start))}));
            start = end + 1;
        }
    } else if (type_ == QuestionTypes::Essay) {
        essayAnswer_ = std::string(text);
    }
}

std::int32_t Question::AnswerCode() const
{
    if (!IsChoice())
        return 0;
    // Bit 27 goes in first, then each letter sets bit (letter - 'A'): "AC" under "or" gives
    // 0x08000005.
    std::int32_t code = AndOr() == AndOrOperators::Or ? AnswerCodeOrBit : 0;
    for (char c : AnswerText()) {
        const char letter = Upper(c);
        if (letter >= 'A' && letter <= 'Z')
            code |= std::int32_t{1} << (letter - 'A');
    }
    return code;
}

void Question::SetAnswerCode(std::int32_t code)
{
    // Only bit 27 and bits 0 to 4 are tested: 0x08000005 stores "or" and builds "AC".
    andOr_ = (code & AnswerCodeOrBit) ? "or" : "and";
    std::string letters;
    for (int n = 0; n < 5; ++n) {
        if (code & (std::int32_t{1} << n))
            letters += static_cast<char>('A' + n);
    }
    // Goes through SetAnswerText, so the letters land in the current type's storage: the choice
    // flags for types 1 and 2, a short answer for 3 and 4, the essay text for 5.
    SetAnswerText(letters);
}

XmlStuff::ElementPtr Question::ToXmlNode(XmlStuff::DocumentPtr document)
{
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = XmlStuff::CreateElement(document, "question");
    XmlStuff::SetAttributeInt(element, "number", master_);
    XmlStuff::SetAttribute(element, "text", text_);
    XmlStuff::SetAttributeInt(element, "type", type_);
    XmlStuff::SetAttributeInt(element, "points", points_);
    XmlStuff::SetAttribute(element, "answer", AnswerText());
    // A zero penalty is left out; FromXmlNode reads a missing penalty_points as 0, so the value
    // survives the round trip.
    if (penaltyPoints_ != 0)
        XmlStuff::SetAttributeInt(element, "penalty_points", penaltyPoints_);
    // Reading maps "false" back to ActiveNormalPoint, so a score mode of 3 comes back as 1.
    XmlStuff::SetAttribute(element, "automatic_credit", scoreMode_ == ScoreModes::AutoCredit ? "true" : "false");
    XmlStuff::SetAttribute(element, "and_or", andOr_);
    return element;
}

XmlStuff::ElementPtr Question::ToXmlNodeDeep(XmlStuff::DocumentPtr document)
{
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = ToXmlNode(document);

    // Versions B to E are written in order up to the first negative number,
    // and only when B is set: the form peers know. When an unset number is
    // followed by a set one, that form would lose the later numbers, so then
    // every set number is written and the unset ones are left out. Version
    // A is the master version: written only when it was set to another
    // number, which would otherwise be lost.
    bool unsetSeen = false;
    bool setAfterUnset = false;
    // Example: B=4, C=-1, D=6 marks C as unset and then D as set after it, so B=4 and D=6 are
    // written and C is skipped.
    for (std::size_t slot = 1; slot < PrintedVersions; ++slot) {
        if (!IsSet(versions_[slot]))
            unsetSeen = true;
        else if (unsetSeen)
            setAfterUnset = true;
    }
    const bool writeA = IsSet(versions_[0]) && versions_[0] != master_;
    const bool writeBToE = setAfterUnset || IsSet(versions_[1]);
    if (!writeA && !writeBToE)
        return element;

    XmlStuff::ElementPtr version = XmlStuff::CreateElement(document, "version");
    if (writeA)
        XmlStuff::SetAttribute(version, "A", std::to_string(versions_[0]));
    // Example without a gap: B=4, C=0, D=-1 writes B=4 and C=0, then stops at D's -1.
    for (std::size_t slot = 1; writeBToE && slot < PrintedVersions; ++slot) {
        const std::int32_t number = versions_[slot];
        if (setAfterUnset && !IsSet(number))
            continue;
        if (!setAfterUnset && number < 0)
            break;
        XmlStuff::SetAttribute(version, std::string(1, kVersionLetters[slot]), std::to_string(number));
    }
    XmlStuff::AppendChild(element, version);
    return element;
}

void Question::FromXmlNode(XmlStuff::NodePtr node)
{
    const XmlStuff::ElementPtr element = XmlStuff::AsElement(node);
    // The master goes first: SetMasterQuestion copies it into unset version entries, and the
    // version child below defaults its missing letters to it.
    SetMasterQuestion(RecordXml::IntOr(element, "number", 0));
    text_ = RecordXml::TextOr(element, "text", "");
    type_ = RecordXml::IntOr(element, "type", 0);
    // The type must already be read, since SetAnswerText chooses the storage by type_.
    SetAnswerText(RecordXml::TextOr(element, "answer", ""));
    points_ = RecordXml::IntOr(element, "points", 1);
    penaltyPoints_ = RecordXml::IntOr(element, "penalty_points", 0);
    scoreMode_ = EqualsAsciiNoCase(RecordXml::TextOr(element, "automatic_credit", "false"), "true")
                     ? ScoreModes::AutoCredit
                     : ScoreModes::ActiveNormalPoint;
    // A missing and_or keeps the current value; an unknown one throws from SetAndOr.
    if (std::optional<std::string> andOr = XmlStuff::GetAttributeTextIfPresent(element, "and_or"))
        SetAndOr(*andOr);
    if (XmlStuff::ElementPtr version = RecordXml::FirstChildElement(node, "version")) {
        // Every slot is rewritten, and absent letters take the master number, so an A left out for
        // equalling the master comes back as that master.
        for (std::size_t slot = 0; slot < PrintedVersions; ++slot)
            versions_[slot] = RecordXml::IntOr(version, std::string(1, kVersionLetters[slot]), master_);
    }
}

} // namespace Tessaly
