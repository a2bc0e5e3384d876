/*
 * Copies the question record out and in whole, each under the object's recursive lock.
 */
#include "automation/CTsQuestion.h"

Tessaly::Question CTsQuestion::Record() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return record_;
}

void CTsQuestion::Assign(const Tessaly::Question& question)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    record_ = question;
}
