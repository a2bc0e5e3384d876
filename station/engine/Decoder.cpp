#include "station/engine/Decoder.h"

#include "station/engine/SheetAssessment.h"
#include "platform/values/CodePage.h"

#include <algorithm>
#include <strings.h>

namespace station {

namespace {

constexpr int kFixed25Answers = 25;
constexpr int kUnknownAnswerCount = 1 << 20;

bool NameIs(const std::string& name, std::initializer_list<const char*> candidates)
{
    for (const char* c : candidates)
        if (strcasecmp(name.c_str(), c) == 0)
            return true;
    return false;
}

// "A12" -> 12; 0 when the name is not an answer field.
int AnswerNumber(const std::string& name)
{
    if (name.size() < 2 || (name[0] != 'A' && name[0] != 'a'))
        return 0;
    if (name.find_first_not_of("0123456789", 1) != std::string::npos || name.size() > 5)
        return 0;
    return std::stoi(name.substr(1));
}

// The reader's record as the form expects it: the same bytes, Windows-1252.
Variant RecordText(std::string_view raw) { return Variant::FromString(AnsiToWide(raw)); }

// A blank sheet of `lines` lines of 12 columns: every character 64 (no marks).
std::string BlankSheet(int lines) { return std::string(static_cast<size_t>(lines) * 2, '@'); }

} // namespace

Decoder::Decoder(const JobHeader& job) : fixed25_(job.fixed25), columns_(job.columns)
{
    if (fixed25_) {
        form_ = Remote::Create(u"TsScannerLib.TsScannerForm25S");
        answerCount_ = kFixed25Answers;
        versionLetters_ = "ABCDEFGHIJ";
        choiceLetters_ = "ABCDE";
        return;
    }
    form_ = Remote::Create(u"TsScannerLib.TsScannerForm");
    form_.Get(u"InitFromFormDefinition", {Variant::FromString(AnsiToWide(job.formText))});
    // The answer fields the form yields, from a blank sheet long enough for any form.
    // A form that checks a form mark refuses the blank sheet: its answers
    // are then known only once the form-description interface tells them.
    versionLetters_ = "ABCDEFGHIJ";
    Decode blank = Read(BlankSheet(400));
    answerCount_ = blank.ok ? static_cast<int>(blank.answers.size()) : kUnknownAnswerCount;
}

Decode Decoder::Read(std::string_view raw)
{
    try {
        return fixed25_ ? ReadFixed25(raw) : ReadForm(raw);
    } catch (const std::exception& e) {
        Decode d;
        d.ok = false;
        d.error = e.what();
        return d;
    }
}

Decode Decoder::ReadFixed25(std::string_view raw)
{
    Decode d;
    form_.Get(u"InitFromScannerData", {RecordText(raw)});
    d.student = form_.Text(u"StudentId");
    d.version = form_.Text(u"QuizVersion");
    d.subjective = form_.Long(u"SubjectiveScore");
    d.fields = "StudentId=" + d.student + "&QuizId=" + form_.Text(u"QuizId") + "&QuizVersion=" + d.version +
               "&SubjectiveScore=" + std::to_string(d.subjective);
    for (int k = 1; k <= kFixed25Answers; ++k) {
        d.answers.push_back(form_.Text(u"Answer", {Long(k)}));
        d.fields += "&A" + std::to_string(k) + "=" + d.answers.back();
    }
    d.ok = true;
    return d;
}

Decode Decoder::ReadForm(std::string_view raw)
{
    Decode d;
    d.fields = form_.Text(u"ProcessScannerData", {RecordText(raw), Long(columns_)});
    size_t start = 0;
    while (start <= d.fields.size()) {
        size_t end = d.fields.find('&', start);
        if (end == std::string::npos)
            end = d.fields.size();
        std::string piece = d.fields.substr(start, end - start);
        start = end + 1;
        size_t equals = piece.rfind('=');
        if (equals == std::string::npos)
            continue;
        std::string name = piece.substr(0, equals), value = piece.substr(equals + 1);
        if (NameIs(name, {"SID", "StudentId", "Student"}))
            d.student = value;
        else if (NameIs(name, {"Version", "QuizVersion"}))
            d.version = value;
        else if (NameIs(name, {"Score", "SubjectiveScore"}))
            d.subjective = std::atoi(value.c_str());
        else if (int n = AnswerNumber(name); n > 0 && n <= 1000) {
            if (d.answers.size() < static_cast<size_t>(n))
                d.answers.resize(static_cast<size_t>(n));
            d.answers[static_cast<size_t>(n - 1)] = value;
        }
    }
    // A student id of blanks only is no id.
    if (d.student.find_first_not_of(' ') == std::string::npos)
        d.student.clear();
    d.ok = true;
    return d;
}

std::vector<std::string> CheckFormFits(const Decoder& form, const QuizKey& quiz)
{
    std::vector<std::string> problems;
    const int versions = std::min(quiz.versionCount, 5);
    for (int v = 0; v < versions; ++v) {
        const char letter = static_cast<char>('A' + v);
        if (form.VersionLetters().find(letter) == std::string::npos)
            problems.push_back(std::string("the form cannot read the version letter ") + letter);
    }
    for (int v = 0; v < versions; ++v) {
        for (const QuestionKey& q : quiz.questions) {
            int n = q.versionNumbers[static_cast<size_t>(v)];
            if (n <= 0 && v == 0)
                n = q.master;
            if (n > form.AnswerCount())
                problems.push_back("question " + std::to_string(n) + " of version " + std::string(1, static_cast<char>('A' + v)) +
                                   " (master " + std::to_string(q.master) + "): the form reads answers 1 to " +
                                   std::to_string(form.AnswerCount()) + " only");
        }
    }
    for (const QuestionKey& q : quiz.questions) {
        if (q.IsChoice() && !form.ChoiceLetters().empty()) {
            for (char c : MarkedLetters(q.key))
                if (form.ChoiceLetters().find(c) == std::string::npos)
                    problems.push_back("master question " + std::to_string(q.master) + ": its key uses " +
                                       std::string(1, c) + ", but the form reads only " + form.ChoiceLetters());
        }
    }
    return problems;
}

} // namespace station
