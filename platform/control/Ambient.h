// What a control asks of its container through the client site: ambient
// properties (the site's IDispatch) and the host's dialog service.
#pragma once

#include "platform/com/ControlInterfaces.h"

// Reads an ambient property; false when there is no site or it does not
// report the property.
bool ReadAmbientProperty(IOleClientSite* site, DISPID id, VARIANT* value);
// The site's UserMode: true (run mode) without a site or when not reported.
bool AmbientUserMode(IOleClientSite* site);
// Shows a message through the site's dialog service (SID_DialogService);
// S_FALSE when the host offers none, and nothing is shown.
HRESULT ShowHostMessage(IOleClientSite* site, LPCOLESTR caption, LPCOLESTR text);
