#include "station/engine/Decoder.h"

#include "platform/values/CodePage.h"

#include <algorithm>
#include <strings.h>

namespace station {

namespace {

constexpr int kFixed25Answers = 25;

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

} // namespace

Decoder::Decoder(const JobHeader& job) : fixed25_(job.fixed25), columns_(job.columns)
{
    if (fixed25_) {
        form_ = Remote::Create(u"TsScannerLib.TsScannerForm25S");
        return;
    }
    form_ = Remote::Create(u"TsScannerLib.TsScannerForm");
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

} // namespace station
