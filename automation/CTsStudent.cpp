/*
 * Copies the student record out and in whole, each under the object's recursive lock.
 */
#include "automation/CTsStudent.h"

Tessaly::Student CTsStudent::Record() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return record_;
}

void CTsStudent::SetRecord(const Tessaly::Student& student)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    record_ = student;
}
