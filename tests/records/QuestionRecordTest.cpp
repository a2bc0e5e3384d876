// The question record: numbering on the printed versions, the answer key by
// question type, and its XML.
#include "tests/records/RecordTestFixture.h"

#include "common/Exceptions.h"
#include "records/Question.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace {

using Tessaly::Question;
namespace Types = Tessaly::QuestionTypes;

using Versions = std::array<std::int32_t, 5>;

// Reads the five version slots in order; slot 0 is version A and slot 4 is version E.
Versions VersionsOf(const Question& question)
{
    Versions numbers{};
    for (std::size_t slot = 0; slot < numbers.size(); ++slot)
        numbers[slot] = question.VersionQuestionAt(slot);
    return numbers;
}

// Returns a question of the given type with every other field at its default.
Question OfType(std::int32_t type)
{
    Question question;
    question.SetType(type);
    return question;
}

class QuestionRecordTest : public RecordTest {};

// A new question has master number 0 and every slot at -1, meaning unset. SetMasterQuestion writes
// only into slots that are unset, where -1 or 0 both count as unset. Trace: master 7 fills all
// five slots, B is set to 3 and D to 0, then master 9 fills only D, giving {7,3,7,9,7}.
TEST(QuestionNumbering, TheMasterNumberFillsOnlyTheVersionsNotYetSet)
{
    Question question;
    EXPECT_EQ(question.MasterQuestion(), 0);
    EXPECT_EQ(VersionsOf(question), (Versions{-1, -1, -1, -1, -1}));
    question.SetMasterQuestion(7);
    EXPECT_EQ(VersionsOf(question), (Versions{7, 7, 7, 7, 7}));
    question.SetVersionQuestion("B", 3);
    question.SetVersionQuestion("d", 0);  // 0 counts as not set
    question.SetMasterQuestion(9);
    EXPECT_EQ(question.MasterQuestion(), 9);
    EXPECT_EQ(VersionsOf(question), (Versions{7, 3, 7, 9, 7}));
}

// Only the first character names the version, A to E in either case, so "Beta" sets slot 1. An
// empty name, another letter, a leading space, a digit or a non-ASCII byte throws invalid_argument
// with the quoted message, in the setter and in the getter alike, and no slot changes.
TEST(QuestionNumbering, OnlyTheFirstLetterNamesTheVersionAndOthersFailWithoutChange)
{
    struct Case {
        const char* version;
        std::size_t slot;
    };
    for (const Case& c : {Case{"A", 0}, Case{"b", 1}, Case{"Beta", 1}, Case{"c", 2}, Case{"Delta", 3}, Case{"e", 4}}) {
        Question question;
        question.SetVersionQuestion(c.version, 40);
        EXPECT_EQ(question.VersionQuestionAt(c.slot), 40) << c.version;
        EXPECT_EQ(question.VersionQuestion(c.version), 40) << c.version;
        EXPECT_EQ(question.MasterQuestion(), 0) << "setting a version leaves the master number";
    }
    for (const char* version : {"", "F", "z", " A", "1", "\xC4"}) {
        Question question;
        question.SetMasterQuestion(5);
        try {
            question.SetVersionQuestion(version, 2);
            ADD_FAILURE() << "version '" << version << "' was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Attempt to use version: " + std::string(version) + ". Only A, B, C, D or E are allowed.");
        }
        EXPECT_THROW(question.VersionQuestion(version), std::invalid_argument);
        EXPECT_EQ(VersionsOf(question), (Versions{5, 5, 5, 5, 5})) << version;
    }
}

// Choice types keep each letter A to E once, upper-cased and sorted, so "e c, a! xyz AAA" reads
// "ACE". Fill-in and short answers are split into lines with empty lines dropped, and each line
// counts as a short answer. Essays are kept verbatim, and types 0, 6 and Undefined keep nothing.
// Letters give code bits A=1 up to E=16, so "ACE" is 1+4+16=21.
TEST(QuestionAnswer, TheAnswerTextIsReadAndWrittenByQuestionType)
{
    struct Case {
        std::int32_t type;
        const char* written;
        const char* read;
        std::size_t shortAnswers;
        std::int32_t code;  // with the and-operator
    };
    const Case cases[] = {
        {Types::MultipleChoice, "ECA", "ACE", 0, 21},
        {Types::MultipleChoice, "e c, a! xyz AAA", "ACE", 0, 21},
        {Types::MultipleChoice, "", "", 0, 0},
        {Types::TrueFalse, "b", "B", 0, 2},
        {Types::FillInTheBlank, "one\n\ntwo", "one\ntwo", 2, 0},
        {Types::ShortAnswer, "\n\nalpha beta\n", "alpha beta", 1, 0},
        {Types::ShortAnswer, "\n\n", "", 0, 0},
        {Types::Essay, "A", "A", 0, 0},
        {Types::Essay, "line one\n\nline two", "line one\n\nline two", 0, 0},
        {Types::Undefined, "ABC", "", 0, 0},
        {0, "ABC", "", 0, 0},
        {6, "ABC", "", 0, 0},
    };
    for (const Case& c : cases) {
        Question question = OfType(c.type);
        question.SetAnswerText(c.written);
        EXPECT_EQ(question.AnswerText(), c.read) << c.type << " " << c.written;
        EXPECT_EQ(question.ShortAnswerCount(), c.shortAnswers) << c.type << " " << c.written;
        EXPECT_EQ(question.AnswerCode(), c.code) << c.type << " " << c.written;
        // Setting "or" adds AnswerCodeOrBit to the code only for multiple choice and true/false;
        // every other type reports 0 either way.
        question.SetAndOr("or");
        const bool choice = c.type == Types::MultipleChoice || c.type == Types::TrueFalse;
        EXPECT_EQ(question.AnswerCode(), choice ? c.code | Tessaly::AnswerCodeOrBit : 0) << c.type << " " << c.written;
    }
}

// SetAnswerCode turns the low five bits into letters A to E and sets AndOr to 2 when the or bit is
// present, otherwise to 1; all other bits are ignored, so 31|0x20 gives "ABCDE" with "and". For a
// short answer the letters replace the two lines, and type 9 keeps no answer but still takes the
// and/or setting.
TEST(QuestionAnswer, TheAnswerCodeSetsTheAndOrAndWritesLettersAToE)
{
    struct Case {
        std::int32_t type;
        std::int32_t code;
        const char* answer;
        std::int32_t andOr;
    };
    const std::int32_t orBit = Tessaly::AnswerCodeOrBit;
    const Case cases[] = {
        {Types::MultipleChoice, 5 | orBit, "AC", 2},
        {Types::TrueFalse, 2, "B", 1},
        {Types::MultipleChoice, 0x07FFFFE0 | static_cast<std::int32_t>(0xF0000000), "", 1},  // only ignored bits
        {Types::MultipleChoice, 31 | 0x20, "ABCDE", 1},
        {Types::ShortAnswer, 5 | orBit, "AC", 2},
        {Types::FillInTheBlank, 0, "", 1},
        {Types::Essay, 3, "AB", 1},
        {9, 3 | orBit, "", 2},
    };
    for (const Case& c : cases) {
        Question question = OfType(c.type);
        question.SetAnswerText("first\nsecond");  // replaced by the code for short answers
        question.SetAnswerCode(c.code);
        EXPECT_EQ(question.AnswerText(), c.answer) << c.type << " " << c.code;
        EXPECT_EQ(question.AndOr(), c.andOr) << c.type << " " << c.code;
    }
}

// Each type group stores its own answer: essay, the choice types, and the line-based types.
// Switching type shows that group's stored answer, so true/false shows the "BD" written under
// multiple choice, and fill-in the "x\ny" written under short answer.
TEST(QuestionAnswer, EachQuestionTypeKeepsItsOwnAnswer)
{
    Question question = OfType(Types::Essay);
    question.SetAnswerText("A");
    question.SetType(Types::MultipleChoice);
    EXPECT_EQ(question.AnswerText(), "");
    question.SetAnswerText("BD");
    question.SetType(Types::ShortAnswer);
    question.SetAnswerText("x\ny");
    question.SetType(Types::Essay);
    EXPECT_EQ(question.AnswerText(), "A");
    question.SetType(Types::TrueFalse);
    EXPECT_EQ(question.AnswerText(), "BD");
    question.SetType(Types::FillInTheBlank);
    EXPECT_EQ(question.AnswerText(), "x\ny");
}

// The default is "and". "and" and "or" are accepted in any case; AndOr gives 1 for and and 2 for
// or, and AndOrText gives lower case. Any other text, including a trailing space or a prefix such
// as "o", throws runtime_error with the quoted message and keeps the earlier setting.
TEST(QuestionAnswer, AndOrAcceptsAndOrOrInAnyCaseOnly)
{
    Question question;
    EXPECT_EQ(question.AndOrText(), "and");
    for (const char* text : {"OR", "Or", "or"}) {
        question.SetAndOr("and");
        question.SetAndOr(text);
        EXPECT_EQ(question.AndOrText(), "or");
        EXPECT_EQ(question.AndOr(), 2);
    }
    question.SetAndOr("AND");
    EXPECT_EQ(question.AndOrText(), "and");
    EXPECT_EQ(question.AndOr(), 1);
    question.SetAndOr("or");
    for (const char* text : {"xor", "", "and ", "o"}) {
        try {
            question.SetAndOr(text);
            ADD_FAILURE() << "'" << text << "' was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Attempt to set AndOr to: " + std::string(text) + ". Only AND or OR are allowed.");
        }
        EXPECT_EQ(question.AndOrText(), "or");
    }
}

// A copy has its own answer lines and version slots, so changing the copy leaves the original's
// "one\ntwo" and its slot C, still filled from master 3.
TEST(QuestionAnswer, CopiesAreIndependent)
{
    Question original = OfType(Types::ShortAnswer);
    original.SetAnswerText("one\ntwo");
    original.SetMasterQuestion(3);
    Question copy = original;
    copy.SetAnswerText("three");
    copy.SetVersionQuestion("C", 8);
    EXPECT_EQ(original.AnswerText(), "one\ntwo");
    EXPECT_EQ(original.VersionQuestion("C"), 3);
    EXPECT_EQ(copy.AnswerText(), "three");
}

// Attributes are written in order: number, text (escaped), type, points, answer normalised by type
// ("db" becomes "BD"), automatic_credit and and_or. penalty_points appears only when it is
// nonzero, negative values included. automatic_credit is "true" for score mode 2 and "false" for
// modes 1 and 3.
TEST_F(QuestionRecordTest, WritesItsAttributesInOrder)
{
    Question question = OfType(Types::MultipleChoice);
    question.SetMasterQuestion(12);
    question.SetText("Pick <two> & \"both\"");
    question.SetPoints(3);
    question.SetAnswerText("db");
    question.SetAndOr("OR");
    EXPECT_EQ(Xml(question.ToXmlNode(nullptr)),
              "<question number=\"12\" text=\"Pick &lt;two&gt; &amp; &quot;both&quot;\" type=\"1\" points=\"3\" "
              "answer=\"BD\" automatic_credit=\"false\" and_or=\"or\"/>");

    struct Case {
        std::int32_t penalty;
        std::int32_t scoreMode;
        const char* tail;
    };
    for (const Case& c : {Case{0, 2, "automatic_credit=\"true\""}, Case{-2, 3, "penalty_points=\"-2\" automatic_credit=\"false\""},
                          Case{5, 1, "penalty_points=\"5\" automatic_credit=\"false\""}}) {
        Question scored = OfType(Types::Essay);
        scored.SetPenaltyPoints(c.penalty);
        scored.SetScoreMode(c.scoreMode);
        EXPECT_EQ(Xml(scored.ToXmlNode(nullptr)),
                  std::string("<question number=\"0\" text=\"\" type=\"5\" points=\"1\" answer=\"\" ") + c.tail +
                      " and_or=\"and\"/>");
    }
}

// Each case sets all five slots after master 4, so a slot set to 4 equals the master; the expected
// children show that slot A is written only when it differs from the master. A written 0 stays 0
// when read back, as C does in the third case.
TEST_F(QuestionRecordTest, TheVersionChildKeepsEverySetVersion)
{
    struct Case {
        const char* what;
        Versions set;  // entries > 0 or explicit 0 / -1 after the master number 4
        const char* child;  // empty: no version child
    };
    const Case cases[] = {
        // The established form: B to E in order up to the first negative number, only when B is set.
        {"all set", {4, 2, 4, 4, 4}, "<version B=\"2\" C=\"4\" D=\"4\" E=\"4\"/>"},
        {"stops before D", {4, 2, 4, -1, -1}, "<version B=\"2\" C=\"4\"/>"},
        {"zero written, then stops", {4, 2, 0, -1, -1}, "<version B=\"2\" C=\"0\"/>"},
        {"nothing after A", {4, -1, -1, -1, 0}, ""},
        // A set number after an unset one: every set number, unset ones left out.
        {"B unset", {4, 0, 4, 4, 4}, "<version C=\"4\" D=\"4\" E=\"4\"/>"},
        {"D unset, E set", {4, 2, 4, -1, 6}, "<version B=\"2\" C=\"4\" E=\"6\"/>"},
        {"only D", {4, -1, -1, 3, -1}, "<version D=\"3\"/>"},
        // A is written only when it differs from the master number.
        {"A differs", {3, 2, 4, 4, 4}, "<version A=\"3\" B=\"2\" C=\"4\" D=\"4\" E=\"4\"/>"},
        {"only A differs", {9, -1, -1, -1, -1}, "<version A=\"9\"/>"},
        {"A unset", {0, 2, 4, -1, -1}, "<version B=\"2\" C=\"4\"/>"},
    };
    for (const Case& c : cases) {
        Question question;
        question.SetMasterQuestion(4);
        for (std::size_t slot = 0; slot < 5; ++slot)
            question.SetVersionQuestion(std::string(1, static_cast<char>('A' + slot)), c.set[slot]);
        const std::string head = Xml(question.ToXmlNode(nullptr));
        const std::string deep = Xml(question.ToXmlNodeDeep(nullptr));
        // With no version child the deep form is exactly the shallow one.
        if (*c.child == '\0') {
            EXPECT_EQ(deep, head) << c.what;
            continue;
        }
        // The deep form is the shallow one with its closing "/>" turned into ">", the version
        // child and "</question>".
        EXPECT_EQ(deep, head.substr(0, head.size() - 2) + ">" + c.child + "</question>") << c.what;

        // Read back, every set number is the same; the others take the master number.
        const Question back = Parsed<Question>(deep, "/question");
        // Only slots set above zero are compared: unset ones read back as the master number, and a
        // written 0 stays 0.
        for (std::size_t slot = 0; slot < 5; ++slot) {
            if (c.set[slot] > 0) {
                EXPECT_EQ(back.VersionQuestionAt(slot), c.set[slot]) << c.what << " slot " << slot;
            }
        }
    }
}

// Missing attributes read as number 0, all slots 0, type 0, empty text, points 1, no penalty,
// score mode 1 and "and". automatic_credit "TRUE" gives score mode 2, case ignored, and only the
// first version child is read. The answer is decoded and split under type 4 with its empty line
// dropped, leaving two lines.
TEST_F(QuestionRecordTest, ReadsEachAttributeWithItsDefault)
{
    const Question bare = Parsed<Question>("<question/>", "/question");
    EXPECT_EQ(bare.MasterQuestion(), 0);
    EXPECT_EQ(VersionsOf(bare), (Versions{0, 0, 0, 0, 0}));
    EXPECT_EQ(bare.Type(), 0);
    EXPECT_EQ(bare.Text(), "");
    EXPECT_EQ(bare.Points(), 1);
    EXPECT_EQ(bare.PenaltyPoints(), 0);
    EXPECT_EQ(bare.ScoreMode(), 1);
    EXPECT_EQ(bare.AndOrText(), "and");

    const Question full = Parsed<Question>(
        "<question number=\"4\" text=\"Two lines\" type=\"4\" points=\"3\" answer=\"cat&#10;&#10;dog\" "
        "penalty_points=\"-1\" automatic_credit=\"TRUE\" and_or=\"OR\"><version B=\"2\"/><version C=\"9\"/></question>",
        "/question");
    EXPECT_EQ(full.MasterQuestion(), 4);
    EXPECT_EQ(VersionsOf(full), (Versions{4, 2, 4, 4, 4})) << "the first version child only";
    EXPECT_EQ(full.Text(), "Two lines");
    EXPECT_EQ(full.Type(), 4);
    EXPECT_EQ(full.ShortAnswerCount(), 2u);
    EXPECT_EQ(full.AnswerText(), "cat\ndog");
    EXPECT_EQ(full.Points(), 3);
    EXPECT_EQ(full.PenaltyPoints(), -1);
    EXPECT_EQ(full.ScoreMode(), 2);
    EXPECT_EQ(full.AndOrText(), "or");

    // The answer is written under the type read with it.
    EXPECT_EQ(Parsed<Question>("<question type=\"1\" answer=\"eca\" automatic_credit=\"yes\"/>", "/question").AnswerCode(), 21);
    // An explicit E="0" in the child stays 0 instead of taking the master number 4.
    EXPECT_EQ(Parsed<Question>("<question number=\"4\"><version A=\"1\" E=\"0\"/></question>", "/question")
                  .VersionQuestionAt(4),
              0);
}

// For types 1 to 5, a question read back from its deep XML writes the same XML again and keeps the
// same answer, code and version slots. The mixed answer text is first normalised for each type, to
// letters or lines as that type requires.
TEST_F(QuestionRecordTest, WrittenAndReadBackItIsTheSameQuestion)
{
    for (std::int32_t type : {1, 2, 3, 4, 5}) {
        Question question = OfType(type);
        question.SetMasterQuestion(31);
        question.SetVersionQuestion("C", 5);
        question.SetText("Name\tthe <parts>");
        question.SetPoints(4);
        question.SetPenaltyPoints(2);
        question.SetScoreMode(2);
        question.SetAndOr("or");
        question.SetAnswerText("first answer\nsecond & third\nBC");
        const std::string xml = Xml(question.ToXmlNodeDeep(nullptr));
        const Question back = Parsed<Question>(xml, "/question");
        EXPECT_EQ(Xml(Question(back).ToXmlNodeDeep(nullptr)), xml) << type;
        EXPECT_EQ(back.AnswerText(), question.AnswerText()) << type;
        EXPECT_EQ(back.AnswerCode(), question.AnswerCode()) << type;
        EXPECT_EQ(VersionsOf(back), VersionsOf(question)) << type;
    }
}

// A bad and_or throws runtime_error part-way, and the number read before it stays. A non-numeric
// number or version attribute fails with DISP_E_TYPEMISMATCH. A path that matches nothing, or
// matches a text node rather than an element, fails with E_POINTER.
TEST_F(QuestionRecordTest, BadInputFailsTheRead)
{
    Question question;
    try {
        Read(question, "<question number=\"3\" and_or=\"xor\"/>", "/question");
        ADD_FAILURE() << "xor was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempt to set AndOr to: xor. Only AND or OR are allowed.");
    }
    EXPECT_EQ(question.MasterQuestion(), 3) << "what was read before the failure stays";

    struct Case {
        const char* xml;
        HRESULT code;
    };
    for (const Case& c : {Case{"<question number=\"three\"/>", DISP_E_TYPEMISMATCH},
                          Case{"<question number=\"2\"><version C=\"x\"/></question>", DISP_E_TYPEMISMATCH}}) {
        try {
            Parsed<Question>(c.xml, "/question");
            ADD_FAILURE() << c.xml;
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.xml;
        }
    }
    for (const char* xpath : {"/nothing", "/question/text()"}) {
        try {
            Parsed<Question>("<question>text</question>", xpath);
            ADD_FAILURE() << xpath;
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.Code(), E_POINTER) << xpath;
        }
    }
}

} // namespace
