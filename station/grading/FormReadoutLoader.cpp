#include "station/grading/FormReadoutLoader.h"

#include "typelib/TsFormDescription.h"

namespace station {

FormReadout ReadFormReadout(IDispatch*, const FormFieldNames&) { return {}; }

}  // namespace station
