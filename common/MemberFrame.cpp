/*
 * Maps the exception in flight to a result code; it must be called inside a catch handler, where
 * the bare rethrow recovers that exception.
 */
#include "common/MemberFrame.h"

#include "common/ErrorReporting.h"

#include <exception>
#include <string>

HRESULT AutomationFailure::operator()() const noexcept
{
    try {
        try {
            // Rethrowing lets the ordered clauses sort the exception; ComException must come
            // before std::exception because it derives from it.
            throw;
        } catch (const ComException& e) {
            return e.Report(clsid, iid);
        } catch (const std::exception& e) {
            return ReportError(clsid, e.what(), iid, 0);
        } catch (const PlatformError& e) {
            std::string description;
            if (e.Description(description))
                ReportError(clsid, description, iid, e.Code());
            else
                ReportError(clsid, e.SystemMessage(), iid, e.Code());
            return e.Code();
        } catch (...) {
            return ReportSystemError(E_FAIL, clsid, iid);
        }
    } catch (...) {
        // Reporting itself failed (no memory for the record): the code
        // alone must do.
        return E_OUTOFMEMORY;
    }
}
