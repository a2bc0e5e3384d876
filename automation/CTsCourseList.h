// The courses the service offers a user. Course(i) hands out a course
// loaded again from the service; CourseId and CourseTitle read the list.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "records/Course.h"
#include "typelib/TessalyLib.h"

#include <vector>

class CTsCourseList : public DispatchObject<CTsCourseList, ITsCourseList> {
public:
    static const CoClassDescription& CoClass() { return TsCourseList_CoClass; }

    // Keeps the user for later Course calls, empties the list and loads it.
    HRESULT InitFromTsService(ITsUser* user, ITsServiceResponse** response) override;
    HRESULT get_Count(LONG* value) override;
    // A new TsCourse for the course the index names (identifier, ASCII case
    // ignored, or position), loaded from the service with the saved user;
    // one getCourse exchange per call, its outcome not reported.
    HRESULT get_Course(VARIANT index, ITsCourse** course) override;
    HRESULT get_CourseId(LONG index, BSTR* value) override;
    HRESULT get_CourseTitle(LONG index, BSTR* value) override;

private:
    const Tessaly::Course& At(LONG index) const;

    std::vector<Ptr<const Tessaly::Course>> courses_;
    ComPtr<ITsUser> user_;
};
