// The TessalyLib module: its class table and entry points.
#include "automation/CTsCourse.h"
#include "automation/CTsCourseList.h"
#include "automation/CTsQuestion.h"
#include "automation/CTsQuiz.h"
#include "automation/CTsQuizList.h"
#include "automation/CTsQuizResults.h"
#include "automation/CTsService.h"
#include "automation/CTsServiceResponse.h"
#include "automation/CTsStudent.h"
#include "automation/CTsStudentQuizResult.h"
#include "automation/CTsUser.h"
#include "platform/com/Module.h"
#include "typelib/TessalyLib.h"

#include <iterator>

namespace {

// Each entry pairs a class description from the type library with the factory that creates an
// instance; the table's length is taken with std::size, so an added entry needs no count changed
// elsewhere.
const ClassEntry tessalyClasses[] = {
    {&TsCourse_CoClass, &CTsCourse::CreateInstance},
    {&TsCourseList_CoClass, &CTsCourseList::CreateInstance},
    {&TsStudent_CoClass, &CTsStudent::CreateInstance},
    {&TsService_CoClass, &CTsService::CreateInstance},
    {&TsServiceResponse_CoClass, &CTsServiceResponse::CreateInstance},
    {&TsUser_CoClass, &CTsUser::CreateInstance},
    {&TsQuestion_CoClass, &CTsQuestion::CreateInstance},
    {&TsQuiz_CoClass, &CTsQuiz::CreateInstance},
    {&TsQuizList_CoClass, &CTsQuizList::CreateInstance},
    {&TsQuizResults_CoClass, &CTsQuizResults::CreateInstance},
    {&TsStudentQuizResult_CoClass, &CTsStudentQuizResult::CreateInstance},
};

const ModuleDescription& DescribeTessalyLib()
{
    // A function-local static, built on the first call and shared after it, naming the type
    // library, the class table and this module.
    static const ModuleDescription description{&TessalyLib_TypeLib, tessalyClasses, std::size(tessalyClasses),
                                               &ThisModule()};
    return description;
}

} // namespace

// The module's entry points are defined around this describing function.
TS_DEFINE_MODULE(DescribeTessalyLib)
