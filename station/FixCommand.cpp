// tsstation fix: a correction of one sheet by hand, checked against the
// class list and the quiz; the original decode stays in the journal.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/SheetAssessment.h"
#include "station/engine/Job.h"
#include "station/grading/Grading.h"

#include <algorithm>
#include <cstdio>

using namespace station;

namespace {

constexpr const char* kHelp =
    "usage: tsstation fix --journal JOB.db --sheet N [--student ID] [--version V] [--answer K=LETTERS]... [--discard]\n"
    "Records a correction of sheet N: its student, its version, answer K (the question number\n"
    "on the sheet's own version; an empty LETTERS clears it), or --discard to drop the sheet.\n";

// Gives the highest question number on the given version, where 0 stands for A; the caller passes
// 0 to 4 from a version letter it has checked. versionNumbers gives each master question's number
// on that version. A number of 0 or less falls back to the master number on version A and counts
// for nothing on other versions, so numbers 3, 0, 2 on version B give 3.
int QuestionsOnVersion(const QuizKey& quiz, int version)
{
    int highest = 0;
    for (const QuestionKey& q : quiz.questions) {
        int n = q.versionNumbers[static_cast<size_t>(version)];
        highest = std::max(highest, n > 0 ? n : (version == 0 ? q.master : 0));
    }
    return highest;
}

} // namespace

int RunFixCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal", "--sheet", "--student", "--version", "--answer"}, {"--discard"}, {"--answer"});
    if (args.Help()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const std::string path = args.Required("--journal");
    if (!args.Has("--sheet"))
        throw UsageError("--sheet is needed");
    const int sequence = *args.Number("--sheet", 1, 1 << 30);
    if (!args.Has("--student") && !args.Has("--version") && !args.Has("--answer") && !args.Flag("--discard"))
        throw UsageError("nothing to fix: give --student, --version, --answer or --discard");

    HeldJob held = HoldJob(path, "fix");
    Journal& journal = *held.journal;
    const JobHeader& header = journal.Header();
    std::optional<SheetRow> row = journal.Sheet(sequence);
    if (!row)
        throw std::runtime_error("the job has no sheet " + std::to_string(sequence));

    // Starts from the sheet's stored correction, so earlier fixes that this command line does not
    // name are kept.
    Correction fix = row->correction;
    std::vector<std::string> done;
    if (std::optional<std::string> student = args.Value("--student")) {
        bool known = std::any_of(header.classList.begin(), header.classList.end(),
                                 [&](const Student& s) { return s.id == *student; });
        if (!known)
            throw std::runtime_error("student " + *student + " is not in course " + header.courseId);
        fix.student = *student;
        done.push_back("student " + *student);
    }
    if (std::optional<std::string> version = args.Value("--version")) {
        // At most five versions, A to E, the same letters the answer check accepts. With a
        // versionCount of 3, only A, B and C pass.
        const int versions = std::min(header.quiz.versionCount, 5);
        if (version->size() != 1 || (*version)[0] < 'A' || (*version)[0] >= 'A' + versions)
            throw std::runtime_error("quiz " + header.quizId + " has the versions A to " +
                                     std::string(1, static_cast<char>('A' + versions - 1)) + ", not \"" + *version + "\"");
        fix.version = *version;
        done.push_back("version " + *version);
    }
    // Answers are numbered on the sheet's own version, as corrected.
    SheetValues values = Corrected(row->decode ? *row->decode : Decode{}, fix);
    for (const std::string& answer : args.All("--answer")) {
        size_t equals = answer.find('=');
        int n = 0;
        try {
            // A missing "=" or a text that is not a number leaves n at 0, which is refused below.
            // stoi stops at the first non-digit, so "3x=A" is read as question 3.
            n = equals == std::string::npos ? 0 : std::stoi(answer.substr(0, equals));
        } catch (const std::exception&) {
        }
        if (n < 1)
            throw UsageError("--answer needs K=LETTERS, not '" + answer + "'");
        // Checked for each answer, because the version may come only from the decode and may not
        // be one clear letter.
        if (values.version.size() != 1 || values.version[0] < 'A' || values.version[0] > 'E')
            throw std::runtime_error("the sheet has no clear version; fix --version first");
        const int count = QuestionsOnVersion(header.quiz, values.version[0] - 'A');
        if (n > count)
            throw std::runtime_error("version " + values.version + " of quiz " + header.quizId + " has " +
                                     std::to_string(count) + " questions, not " + std::to_string(n));
        std::string letters = answer.substr(equals + 1);
        // The letters must equal their NormaliseMarks form and may hold only A to E; an empty text
        // passes the letter test and clears the answer.
        if (NormaliseMarks(letters) != letters ||
            letters.find_first_not_of("ABCDE") != std::string::npos)
            throw std::runtime_error("answer " + std::to_string(n) + ": \"" + letters +
                                     "\" is not a set of the letters A to E");
        // A later --answer for the same number replaces the earlier one, whether it came from this
        // call or from a previous fix.
        std::erase_if(fix.answers, [&](const auto& a) { return a.first == n; });
        fix.answers.emplace_back(n, letters);
        done.push_back("answer " + std::to_string(n) + " = " + (letters.empty() ? "blank" : letters));
    }
    if (args.Flag("--discard")) {
        fix.discarded = true;
        done.push_back("discarded");
    }

    // The correction, the regraded assessment and the reset of a refused upload are committed
    // together.
    Transaction transaction(journal.Db());
    journal.StoreCorrection(sequence, fix);
    // Regrade reads the correction from row, so row must be updated before the call.
    row->correction = fix;
    Assessment assessment = Regrade(*row, header);
    journal.StoreAssessment(sequence, assessment);
    // A refused sheet goes back to pending with its two text fields emptied; every other upload
    // state is kept as it is.
    if (row->upload == UploadState::Refused)
        journal.StoreUpload(sequence, UploadState::Pending, "", "");
    transaction.Commit();

    std::string line = "sheet " + std::to_string(sequence) + " corrected:";
    for (size_t i = 0; i < done.size(); ++i)
        line += (i ? ", " : " ") + done[i];
    Say(line);
    // Sheets are read again after the commit because RepeatedStudents needs all of them, and a
    // changed student can change which students are repeated.
    std::vector<SheetRow> sheets = journal.Sheets();
    auto repeated = RepeatedStudents(sheets);
    for (const SheetRow& s : sheets)
        if (s.sequence == sequence)
            Say(SheetLine(s, repeated, header));
    return 0;
}
