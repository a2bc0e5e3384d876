/*
 * Implements the course list: InitFromTsService saves the user and refills courses_ through
 * GetCourseList, and get_CourseId and get_CourseTitle read entries through At. get_Course resolves
 * its index over courses_, creates a new course and reloads it from the service with the
 * credentials of the user saved by the last InitFromTsService.
 */
#include "automation/CTsCourseList.h"

#include "automation/CTsCourse.h"
#include "automation/ServiceCallFlow.h"
#include "service/pipeline/ServiceOperations.h"

HRESULT CTsCourseList::InitFromTsService(ITsUser* user, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        user_ = ComPtr<ITsUser>(user);  // the new reference is taken before the old one goes
        Automation::RunServiceCall(response, [&] {
            Tessaly::PtrRecordList<Tessaly::Course, decltype(courses_)> list(courses_);
            return Tessaly::GetCourseList(credentials, list);
        });
    });
}

HRESULT CTsCourseList::get_Count(LONG* value)
{
    return Automation::GetValue(this, courses_.size(), value);
}

HRESULT CTsCourseList::get_Course(VARIANT index, ITsCourse** course)
{
    return AutomationMember(this, [&] {
        OutParam(course);
        const auto position = Automation::ResolveVariantIndex(
            index, courses_.size(),
            [&](const std::string& id) -> std::optional<std::size_t> {
                // A linear scan in list order, so with duplicate identifiers the first course
                // wins.
                for (std::size_t i = 0; i < courses_.size(); ++i)
                    if (Automation::EqualsIgnoringAsciiCase(courses_[i]->Id, id))
                        return i;
                return std::nullopt;
            },
            "Course %s not found in course list.");
        CTsCourse& created = Automation::CreateObjectInto<CTsCourse>(course);
        // ReloadFrom runs only for a resolved position; otherwise the new course stays as created
        // and no service call is made.
        if (position)
            created.ReloadFrom(*courses_[*position], Automation::CredentialsOf(user_.Get()));
    });
}

HRESULT CTsCourseList::get_CourseId(LONG index, BSTR* value)
{
    return AutomationMember(this, [&] {
        BSTR* out = OutParam(value);
        *out = ToBstr(At(index).Id);
    });
}

HRESULT CTsCourseList::get_CourseTitle(LONG index, BSTR* value)
{
    return AutomationMember(this, [&] {
        BSTR* out = OutParam(value);
        *out = ToBstr(At(index).Name);
    });
}

const Tessaly::Course& CTsCourseList::At(LONG index) const
{
    // Positions start at 0 and are checked against the list size before the cast and the element
    // access.
    CheckListIndex(index, courses_.size());
    return *courses_[static_cast<std::size_t>(index)];
}
