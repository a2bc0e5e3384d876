// One course with its class list, loaded from and saved to the service.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "records/Course.h"
#include "service/pipeline/UserCredentials.h"
#include "typelib/TessalyLib.h"

class CTsCourse : public DispatchObject<CTsCourse, ITsCourse> {
public:
    static const CoClassDescription& CoClass() { return TsCourse_CoClass; }

    HRESULT get_Id(BSTR* value) override { return Automation::GetText(this, record_.Id, value); }
    HRESULT put_Id(BSTR value) override { return Automation::PutText(this, record_.Id, value); }
    HRESULT get_Title(BSTR* value) override { return Automation::GetText(this, record_.Name, value); }
    HRESULT put_Title(BSTR value) override { return Automation::PutText(this, record_.Name, value); }
    HRESULT get_StudentCount(LONG* value) override;
    // A new TsStudent holding a copy of the student the index names: an
    // identifier (ASCII case ignored, first match) or a position.
    HRESULT get_Student(VARIANT index, ITsStudent** student) override;
    HRESULT InitFromTsService(ITsUser* user, BSTR courseId, ITsServiceResponse** response) override;
    // Appends a copy of the argument's seven fields; duplicates are accepted.
    HRESULT AddStudent(ITsStudent* student) override;
    HRESULT SaveToTsService(ITsUser* user, ITsServiceResponse** response) override;

    // Takes a course of a list (sharing its students) and loads it again
    // from the service; the service's answer is not kept. For a course
    // nobody else sees yet.
    void ReloadFrom(const Tessaly::Course& listed, const Tessaly::UserCredentials& user);

private:
    Tessaly::Course record_;
};
