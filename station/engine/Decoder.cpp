/*
 * Turns a raw reader record into a Decode using a TsScannerLib form object: either the fixed
 * 25-answer layout or a form built from the job's definition text. The fixed layout is read one
 * property at a time and assembled into an &-joined fields string. A definable form returns that
 * string from ProcessScannerData, and it is then parsed by name. Read turns any exception into a
 * Decode with ok false and the message.
 */
#include "station/engine/Decoder.h"

#include "platform/values/CodePage.h"

#include <algorithm>
#include <strings.h>

namespace station {

namespace {

constexpr int kFixed25Answers = 25;

// Matches exact lengths without regard to case: "sid" matches "SID", but "SIDX" does not.
bool NameIs(std::string_view name, std::initializer_list<std::string_view> candidates)
{
    for (std::string_view c : candidates)
        if (name.size() == c.size() && strncasecmp(name.data(), c.data(), c.size()) == 0)
            return true;
    return false;
}

// "A12" -> 12; 0 when the name is not an answer field.
int AnswerNumber(std::string_view name)
{
    // Accepts one to four digits after the letter, from "A1" to "A9999". "A", "AB3" and "A0" give
    // 0, and the caller treats 0 as not an answer.
    if (name.size() < 2 || name.size() > 5 || (name[0] != 'A' && name[0] != 'a'))
        return 0;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The reader's record as the form expects it: the same bytes, Windows-1252.
Variant RecordText(std::string_view raw) { return Variant::FromString(AnsiToWide(raw)); }

} // namespace

Decoder::Decoder(const JobHeader& job) : fixed25_(job.fixed25), columns_(job.columns)
{
    if (fixed25_) {
        form_ = Remote::Create(u"TsScannerLib.TsScannerForm25S");
        return;
    }
    form_ = Remote::Create(u"TsScannerLib.TsScannerForm");
    // The definition is loaded once per Decoder, converted from Windows-1252 the same way the
    // records are.
    form_.Get(u"InitFromFormDefinition", {Variant::FromString(AnsiToWide(job.formText))});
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
    // Each record reloads the form before its properties are read.
    form_.Get(u"InitFromScannerData", {RecordText(raw)});
    d.student = form_.Text(u"StudentId");
    d.version = form_.Text(u"QuizVersion");
    d.subjective = form_.Long(u"SubjectiveScore");
    // Gives, for example, "StudentId=123&QuizId=Q&QuizVersion=B&SubjectiveScore=4&A1=...".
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
    const std::string_view fields = d.fields;
    size_t start = 0;
    // The test uses <= so the piece after the last '&' is parsed too. An empty string or a
    // trailing '&' yields an empty piece, and an empty piece is skipped because it has no '='.
    while (start <= fields.size()) {
        size_t end = fields.find('&', start);
        if (end == std::string_view::npos)
            end = fields.size();
        const std::string_view piece = fields.substr(start, end - start);
        start = end + 1;
        // The last '=' splits the piece: in "X=a=b" the name is "X=a" and the value is "b".
        const size_t equals = piece.rfind('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = piece.substr(0, equals), value = piece.substr(equals + 1);
        // Answers first: most fields are answers, and no other name is "A" and digits.
        if (int n = AnswerNumber(name); n > 0) {
            // Answers above 1000 are dropped, which limits how far the list can grow. Gaps stay
            // empty: "A3=C" alone gives {"", "", "C"}. When an answer number repeats, the later
            // value wins.
            if (n <= 1000) {
                if (d.answers.size() < static_cast<size_t>(n))
                    d.answers.resize(static_cast<size_t>(n));
                d.answers[static_cast<size_t>(n - 1)] = value;
            }
        } else if (NameIs(name, {"SID", "StudentId", "Student"})) {
            d.student = value;
        } else if (NameIs(name, {"Version", "QuizVersion"})) {
            d.version = value;
        } else if (NameIs(name, {"Score", "SubjectiveScore"})) {
            // atoi turns text that is not a number into 0.
            d.subjective = std::atoi(std::string(value).c_str());
        }
    }
    // A student id of blanks only is no id.
    if (d.student.find_first_not_of(' ') == std::string::npos)
        d.student.clear();
    d.ok = true;
    return d;
}

} // namespace station
