// The host's view of a form object's description: asks a TsScannerForm or
// TsScannerForm25S object for ITsFormDescription and reads it late-bound.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Interfaces.h"
#include "station/grading/FormCheck.h"

namespace station {

// The form object's ITsFormDescription; throws std::runtime_error when it has none.
ComPtr<IDispatch> FormDescriptionOf(IDispatch* form);

// Throws std::runtime_error when the object has no description or a member
// fails.
FormReadout ReadFormReadout(IDispatch* form, const FormFieldNames& names = {});

}  // namespace station
