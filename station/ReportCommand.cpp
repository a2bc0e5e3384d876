// tsstation report: the item analysis of the graded sheets as text, and
// with --svg as one SVG picture.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/SheetAssessment.h"
#include "station/grading/Grading.h"
#include "station/report/ItemAnalysis.h"
#include "station/report/ReportSvg.h"
#include "station/report/ReportText.h"

#include <cstdio>
#include <fstream>
#include <iostream>

using namespace station;

int RunReportCommand(int argc, char** argv)
{
    // This command takes only options with values and no flags.
    Arguments args(argc, argv, {"--journal", "--svg"}, {});
    if (args.Help()) {
        std::fputs("usage: tsstation report --journal JOB.db [--svg FILE]\n"
                   "Prints the item analysis of the graded sheets (those that need no review): count, mean,\n"
                   "median, standard deviation, KR-20; per question difficulty, discrimination and the\n"
                   "choices taken. --svg FILE writes the score histogram and the per-question difficulty\n"
                   "and discrimination as one SVG picture.\n",
                   stdout);
        return 0;
    }
    std::unique_ptr<Journal> journal = ReadJob(args.Required("--journal"));
    const JobHeader& header = journal->Header();
    std::vector<AnalysisQuestion> questions;
    // There is one AnalysisQuestion per quiz question, in quiz order; the flag is true only for
    // choice questions scored in ScoreMode::Normal.
    for (const QuestionKey& q : header.quiz.questions)
        questions.push_back({q.master, NormaliseMarks(q.key), q.IsChoice() && q.scoreMode == ScoreMode::Normal});
    std::vector<SheetRow> sheets = journal->Sheets();
    // Repeated students are worked out once over every sheet in the journal and handed to each
    // ReadyToUpload check below.
    const auto repeated = RepeatedStudents(sheets);
    std::vector<AnalysisSheet> graded;
    for (const SheetRow& row : sheets) {
        // Only the sheets ReadyToUpload accepts enter the analysis; the count printed below is of
        // these alone.
        if (!ReadyToUpload(row, repeated))
            continue;
        AnalysisSheet sheet;
        sheet.total = row.assessment->total;
        for (size_t i = 0; i < header.quiz.questions.size(); ++i) {
            // When the assessment holds fewer answers than the quiz has questions, the rest are
            // graded as empty marks, so correct and marked always get one entry per quiz question.
            std::string marked = i < row.assessment->masterAnswers.size() ? NormaliseMarks(row.assessment->masterAnswers[i]) : "";
            // Correctness is worked out again from the quiz key through GradeQuestion, not taken
            // from the stored points.
            sheet.correct.push_back(GradeQuestion(header.quiz.questions[i], marked).verdict == Verdict::Correct);
            sheet.marked.push_back(marked);
        }
        graded.push_back(std::move(sheet));
    }
    ItemAnalysis analysis = AnalyseItems(questions, graded);
    std::cout << "quiz " << header.quizId << " (" << header.quiz.title << ") of course " << header.courseId << ": "
              << graded.size() << " graded sheet(s)\n"
              << FormatItemAnalysis(analysis) << std::flush;
    if (std::optional<std::string> svg = args.Value("--svg")) {
        // An existing file at that path is truncated.
        std::ofstream out(*svg, std::ios::binary | std::ios::trunc);
        out << RenderItemAnalysisSvg(analysis, header.quiz.PossiblePoints(),
                                     "Quiz " + header.quizId + " " + header.quiz.title);
        // The file is closed before the stream is tested, so a failure while flushing on close is
        // also reported.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write the picture \"" + *svg + "\"");
        Say("picture written to " + *svg);
    }
    return 0;
}
