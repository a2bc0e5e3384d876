// Who the reader control is in this build: the Dextine control, or (with
// TS_OMR_LEGACY) the older CComm control of the Osprel module, which has no
// OMRType and no Threshold. Everything else about the class is shared.
#pragma once

#include "omrcontrol/ReaderFamily.h"

#ifdef TS_OMR_LEGACY
#include "typelib/Osprel.h"
#else
#include "typelib/Dextine.h"
#endif

namespace ControlIdentity {

#ifdef TS_OMR_LEGACY
using Interface = _DCComm;
inline const CoClassDescription& CoClass() { return CComm_CoClass; }
inline const TypeLibDescription& TypeLib() { return OsprelLib_TypeLib; }
inline constexpr CLSID kPageClsid = MakeGuid("{CDAA1F44-3BA7-11D0-A5DB-0080488865E3}");
inline constexpr const char* kPageProgId = "CORVANE.CCommPP.1";
inline constexpr const char* kPageName = "CComm Property Page";
inline constexpr const char16_t* kAboutCaption = u"About Osprel";
inline constexpr const char16_t* kAboutText = u"CComm Control\nVersion 1.0";
#else
using Interface = _DDextine;
inline const CoClassDescription& CoClass() { return Dextine_CoClass; }
inline const TypeLibDescription& TypeLib() { return Dextine_TypeLib; }
inline constexpr CLSID kPageClsid = MakeGuid("{F8F8226E-E2BC-48B6-9942-ACE24F5A4D38}");
inline constexpr const char* kPageProgId = "Dextine.DextinePP.1";
inline constexpr const char* kPageName = "Corvane OMR Control Property Page";
inline constexpr const char16_t* kAboutCaption = u"About Dextine";
inline constexpr const char16_t* kAboutText = u"Corvane OMR Control\nVersion 1.0";
#endif

} // namespace ControlIdentity
