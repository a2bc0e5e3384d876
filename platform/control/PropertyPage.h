// A control's property page, described as a table of fields and driven
// without any GUI toolkit (IPropertyPageFields): the page reads the edited
// objects' properties by name through late binding, lets a host edit the
// fields' text, checks the changed fields on Apply and writes only those.
//
//   const PageField kFields[] = {
//       {u"ComPort", u"ComPort", PAGEFIELD_INTEGER, 1, 9},
//       {u"Protocol", u"Protocol", PAGEFIELD_TEXT, 0, 20},
//       {u"OMR Type", u"OMRType", PAGEFIELD_CHOICE, 0, 0, kTypeNames, 3},
//   };
//   const PageDescription& DescribePage() { static const PageDescription d{u"General", kFields}; return d; }
//   ... ClassEntry{&CCommPP_CoClass, &PropertyPageClass<DescribePage>::CreateInstance}
#pragma once

#include "platform/com/ControlInterfaces.h"
#include "platform/com/Module.h"

#include <span>

// The error of a refused field, with the page's message as its description.
constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = MakeHResult(0x800A017C);

struct PageField {
    const char16_t* label;
    const char16_t* property; // the edited objects' property, by name
    PageFieldKind kind;
    LONG minimum; // integer: the smallest value; choice: the value of the first name
    LONG maximum; // integer: the largest value; text: the most characters
    const char16_t* const* choices = nullptr;
    ULONG choiceCount = 0;
};

struct PageDescription {
    const char16_t* caption;
    std::span<const PageField> fields;
};

// A new page object that counts as a live object of `module`.
HRESULT CreatePropertyPage(const PageDescription& page, ModuleState& module, REFIID riid, void** object);

// The creation function for a module's class table.
template <const PageDescription& (*Describe)()>
struct PropertyPageClass {
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CreatePropertyPage(Describe(), ThisModule(), riid, object);
    }
};
