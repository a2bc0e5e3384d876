#include "scanner/core/FormDescription.h"

namespace TsScanner {

int FormDescription::FindField(std::string_view) const { return -1; }
FormDescription DescribeCommands(const FormInterpreter::CommandList&) { return {}; }
const FormDescription& DescribeForm25S()
{
    static const FormDescription none;
    return none;
}
std::vector<std::pair<Cell, bool>> ReadStepCells(const ReadingStep&, const TsScannerData&) { return {}; }

}  // namespace TsScanner
