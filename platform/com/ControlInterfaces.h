// The interfaces of embeddable controls and their containers: events through
// connection points, the client site and ambient properties, persistence to
// property bags, property pages and the host's dialog service. Same rules as
// Interfaces.h: pure virtual functions in the declared order, no virtual
// destructors, `iid` on each.
#pragma once

#include "platform/com/Interfaces.h"

struct ITypeInfo;
// Interfaces that appear only as parameters of members this platform does
// not implement (monikers, data objects, advise sinks).
struct IMoniker;
struct IDataObject;
struct IOleContainer;
struct IEnumOLEVERB;
struct IAdviseSink;
struct IEnumSTATDATA;
struct LOGPALETTE;
struct MSG;
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct SIZEL {
    LONG cx;
    LONG cy;
};

constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);
constexpr HRESULT RPC_E_WRONG_THREAD = MakeHResult(0x8001010E);
constexpr HRESULT OLE_E_NOCONNECTION = MakeHResult(0x80040004);
constexpr HRESULT OLEOBJ_E_NOVERBS = MakeHResult(0x80040180);
constexpr HRESULT E_PENDING = MakeHResult(0x8000000A);

// Ambient properties a control reads from its site's IDispatch.
constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_ABOUTBOX = -552;

// ---------------------------------------------------------------- events

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** copy) = 0;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};

struct IProvideClassInfo : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
    // The type information of the class; here, as ITypeLib::GetTypeInfoOfGuid
    // answers for a class, that of its default interface, whose containing
    // library holds the event interface too.
    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
    static constexpr IID iid = MakeGuid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
    virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};

// ---------------------------------------------------------------- site and object

struct IOleClientSite : IUnknown {
    static constexpr IID iid = MakeGuid("{00000118-0000-0000-C000-000000000046}");
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) = 0;
    virtual HRESULT GetContainer(IOleContainer** container) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;
};

constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_PROPERTIES = -7;
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;

constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

struct IOleObject : IUnknown {
    static constexpr IID iid = MakeGuid("{00000112-0000-0000-C000-000000000046}");
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
    virtual HRESULT SetMoniker(DWORD whichMoniker, IMoniker* moniker) = 0;
    virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) = 0;
    virtual HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
    virtual HRESULT GetClipboardData(DWORD reserved, IDataObject** data) = 0;
    virtual HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* site, LONG index, void* parent,
                           const RECT* position) = 0;
    virtual HRESULT EnumVerbs(IEnumOLEVERB** verbs) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
    virtual HRESULT GetUserType(DWORD form, LPOLESTR* userType) = 0;
    virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT Unadvise(DWORD connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** advise) = 0;
    virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
    virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;
};

struct CONTROLINFO;

struct IOleControl : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B288-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
    virtual HRESULT OnMnemonic(MSG* message) = 0;
    virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
    virtual HRESULT FreezeEvents(BOOL freeze) = 0;
};

struct IServiceProvider : IUnknown {
    static constexpr IID iid = MakeGuid("{6D5140C1-7436-11CE-8034-00AA006009FA}");
    virtual HRESULT QueryService(REFGUID service, REFIID riid, void** object) = 0;
};

// The host's dialogs, found through the site's IServiceProvider under
// SID_DialogService. A terminal host prints them; a graphical one shows them
// modally. Each call returns once the person has dismissed the dialog.
struct IDialogService : IUnknown {
    static constexpr IID iid = MakeGuid("{69E44C7E-2864-48BE-9604-D96F3BB3CFB2}");
    virtual HRESULT ShowMessage(LPCOLESTR caption, LPCOLESTR text) = 0;
};
constexpr GUID SID_DialogService = IDialogService::iid;

// ---------------------------------------------------------------- persistence

struct IPersist : IUnknown {
    static constexpr IID iid = MakeGuid("{0000010C-0000-0000-C000-000000000046}");
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IErrorLog : IUnknown {
    static constexpr IID iid = MakeGuid("{3127CA40-446E-11CE-8135-00AA004BB851}");
    virtual HRESULT AddError(LPCOLESTR propertyName, EXCEPINFO* error) = 0;
};

struct IPropertyBag : IUnknown {
    static constexpr IID iid = MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
    // value->vt names the type wanted (VT_EMPTY: as stored); E_INVALIDARG
    // when there is no such property, DISP_E_TYPEMISMATCH or
    // DISP_E_OVERFLOW when the stored value does not convert.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};

struct IPersistPropertyBag : IPersist {
    static constexpr IID iid = MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) = 0;
};

// ---------------------------------------------------------------- property pages

struct CAUUID {
    ULONG cElems;
    GUID* pElems; // CoTaskMemAlloc'd; the caller frees it
};

struct ISpecifyPropertyPages : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

enum PageFieldKind : DWORD {
    PAGEFIELD_INTEGER = 0, // a whole number in a range
    PAGEFIELD_TEXT = 1,    // text of a limited length
    PAGEFIELD_CHOICE = 2,  // one of a list of names (a drop-down list)
};

// A property page without a face: its fields, their checks and "write only
// what changed". A host draws it (a dialog, or lines in a terminal), lets
// the person edit the fields' text and calls Apply.
struct IPropertyPageFields : IUnknown {
    static constexpr IID iid = MakeGuid("{6690A75B-865A-4BFF-84BD-F5CAF070F41C}");
    virtual HRESULT GetCaption(BSTR* caption) = 0;
    // The objects the page edits; their current values fill the fields and
    // nothing counts as changed.
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    virtual HRESULT GetFieldCount(ULONG* count) = 0;
    // The field's label, kind and current text (a choice field's text is the
    // chosen name).
    virtual HRESULT GetField(ULONG index, BSTR* label, DWORD* kind, BSTR* text) = 0;
    virtual HRESULT GetChoiceCount(ULONG index, ULONG* count) = 0;
    virtual HRESULT GetChoice(ULONG index, ULONG choice, BSTR* name) = 0;
    // Edits a field (a choice field takes one of its names); the field now
    // counts as changed. Checks wait for Apply.
    virtual HRESULT SetFieldText(ULONG index, LPCOLESTR text) = 0;
    // S_OK when a field was changed since SetObjects or the last Apply.
    virtual HRESULT IsPageDirty() = 0;
    // Checks every changed field; when one is refused nothing is written,
    // *refusedField names it and the error information holds the message
    // (the focus goes back to that field). Otherwise writes only the changed
    // fields to every object.
    virtual HRESULT Apply(ULONG* refusedField) = 0;
};
