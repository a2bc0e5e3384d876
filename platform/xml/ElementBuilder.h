// A private interface of this component's elements, for callers that write
// many elements at once (a result set with its answers): a child element
// with its attributes in one call, instead of createElement, setAttribute
// for each attribute and appendChild, each of which crosses the component
// boundary, locks the tree and (createElement) makes a node object.
//
// Callers ask an element for it and use the DOM calls when it is not
// there. Its effect is exactly that of those calls made in that order, and
// it fails where they would, with their codes and descriptions (the error
// information names IXMLDOMElement).
#pragma once

#include "platform/com/Interfaces.h"
#include "typelib/TsXmlDom.h"

struct IXmlElementBuilder : IUnknown {
    static constexpr IID iid = MakeGuid("{6DC66DFD-84F3-4922-B350-87CC802577C4}");

    // Creates an element named `name` in this element's document, sets the
    // attributes names[i] = values[i] for i < count in that order, and
    // appends the new element as this element's last child. The new element
    // is handed out in `created` when that is not null. On a failure the
    // call stops there: the new element is not appended.
    virtual HRESULT AppendElement(BSTR name, ULONG count, const BSTR* names, const VARIANT* values,
                                  IXMLDOMElement** created) = 0;
};
