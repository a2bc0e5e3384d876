/*
 * Answers questions about a QuizKey's version layout by scanning its question list: which letters
 * exist, which master question sits at a given number on a version, the inverse map from master
 * question to sheet number, and the possible points. Nothing is cached, so each call walks the
 * questions again.
 */
#include "station/grading/QuizKey.h"

#include <algorithm>
#include <set>

namespace station {

int QuizKey::VersionIndex(char version)
{
    // Lower-case letters fold first, so 'c' and 'C' both give 2; anything outside A to E gives -1.
    const char upper = (version >= 'a' && version <= 'z') ? static_cast<char>(version - 'a' + 'A') : version;
    return (upper >= 'A' && upper < 'A' + kVersionLetters) ? upper - 'A' : -1;
}

std::string QuizKey::VersionLetters() const
{
    // versionCount is clamped to 1 to 5, so 0 gives "A" and 9 gives "ABCDE".
    const int count = std::clamp(versionCount, 1, kVersionLetters);
    return std::string("ABCDE", static_cast<std::size_t>(count));
}

const QuestionKey* QuizKey::FindQuestion(int32_t master) const
{
    for (const QuestionKey& q : questions)
        if (q.master == master)
            return &q;
    return nullptr;
}

int32_t QuizKey::MasterNumber(char version, int32_t n) const
{
    const int index = VersionIndex(version);
    if (index < 0)
        return 0;
    int32_t master = 0;
    // There is no early exit, so the last matching question wins: with two questions numbered 3 on
    // version A, the later one's master is returned.
    for (const QuestionKey& q : questions)
        if (q.versionNumbers[static_cast<std::size_t>(index)] == n)
            master = q.master;
    return master;
}

std::vector<int32_t> QuizKey::NumbersOnVersion(char version) const
{
    const int index = VersionIndex(version);
    if (index < 0)
        return {};
    std::set<int32_t> numbers;
    for (const QuestionKey& q : questions)
        if (const int32_t n = q.versionNumbers[static_cast<std::size_t>(index)]; n > 0)
            numbers.insert(n);
    return {numbers.begin(), numbers.end()};
}

std::map<int32_t, int32_t> QuizKey::SheetNumbers(char version) const
{
    const int index = VersionIndex(version);
    if (index < 0)
        return {};
    // A later question with the same n overwrites an earlier one, giving the same answer as
    // MasterNumber.
    std::map<int32_t, int32_t> masterOf;  // n -> master, the last question with n winning
    for (const QuestionKey& q : questions)
        if (const int32_t n = q.versionNumbers[static_cast<std::size_t>(index)]; n > 0)
            masterOf[n] = q.master;
    std::map<int32_t, int32_t> sheetNumberOf;
    // masterOf iterates in ascending n and emplace keeps the first insert, so a master at n=2 and
    // n=5 maps to 2; masters of 0 are skipped.
    for (const auto& [n, master] : masterOf)
        if (master != 0)
            sheetNumberOf.emplace(master, n);
    return sheetNumberOf;
}

int32_t QuizKey::PossiblePoints() const
{
    // Without a positive stated value, negative points count as zero, so points 2, -1 and 3 sum to
    // 5.
    if (possiblePoints > 0)
        return possiblePoints;
    int32_t sum = 0;
    for (const QuestionKey& q : questions)
        sum += std::max(q.points, 0);
    return sum;
}

}  // namespace station
