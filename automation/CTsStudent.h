// One student, as the host sees it: seven plain text properties.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "records/Student.h"
#include "typelib/TessalyLib.h"

// Every property reads or writes one string field of record_ through GetText and PutText,
// converting between BSTR and the field.
class CTsStudent : public DispatchObject<CTsStudent, ITsStudent> {
public:
    static const CoClassDescription& CoClass() { return TsStudent_CoClass; }

    // Id is the key a course's get_Student matches, ASCII case ignored, and the key a quiz
    // result's get_Student loads by.
    HRESULT get_Id(BSTR* value) override { return Automation::GetText(this, record_.Id, value); }
    HRESULT put_Id(BSTR value) override { return Automation::PutText(this, record_.Id, value); }
    HRESULT get_FirstName(BSTR* value) override { return Automation::GetText(this, record_.FirstName, value); }
    HRESULT put_FirstName(BSTR value) override { return Automation::PutText(this, record_.FirstName, value); }
    HRESULT get_LastName(BSTR* value) override { return Automation::GetText(this, record_.LastName, value); }
    HRESULT put_LastName(BSTR value) override { return Automation::PutText(this, record_.LastName, value); }
    HRESULT get_Initial(BSTR* value) override { return Automation::GetText(this, record_.Initial, value); }
    HRESULT put_Initial(BSTR value) override { return Automation::PutText(this, record_.Initial, value); }
    HRESULT get_PhoneNumber(BSTR* value) override { return Automation::GetText(this, record_.PhoneNumber, value); }
    HRESULT put_PhoneNumber(BSTR value) override { return Automation::PutText(this, record_.PhoneNumber, value); }
    // CourseId is stored like any other field; joining a course goes through
    // CTsCourse::AddStudent, which copies this field with the rest.
    HRESULT get_CourseId(BSTR* value) override { return Automation::GetText(this, record_.CourseId, value); }
    HRESULT put_CourseId(BSTR value) override { return Automation::PutText(this, record_.CourseId, value); }
    HRESULT get_Comments(BSTR* value) override { return Automation::GetText(this, record_.Comments, value); }
    HRESULT put_Comments(BSTR value) override { return Automation::PutText(this, record_.Comments, value); }

    // The record, read or replaced whole (all seven fields) under the lock.
    Tessaly::Student Record() const;
    void SetRecord(const Tessaly::Student& student);

private:
    // The only state; a student handed out by a course or a result gets its own copy through
    // SetRecord, so edits here change that copy alone.
    Tessaly::Student record_;
};
