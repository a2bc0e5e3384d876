/*
 * Reads and writes pass straight through to ServiceTimeoutMs and SetServiceTimeoutMs, so the
 * object holds no state of its own.
 */
#include "automation/CTsService.h"

#include "common/MemberFrame.h"
#include "service/pipeline/ServiceTimeout.h"

HRESULT CTsService::get_TimeoutMs(LONG* value)
{
    return AutomationMember(this, [&] { *OutParam(value) = Tessaly::ServiceTimeoutMs(); });
}

HRESULT CTsService::put_TimeoutMs(LONG value)
{
    return AutomationMember(this, [&] { Tessaly::SetServiceTimeoutMs(value); });
}
