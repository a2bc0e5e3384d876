// Scripting.Dictionary: items under unique keys, kept in insertion order.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/values/Variant.h"
#include "typelib/TsScripting.h"

#include <list>
#include <string>
#include <unordered_map>

namespace scripting {

class Dictionary final : public DispatchObject<Dictionary, IDictionary> {
public:
    static const CoClassDescription& CoClass() { return Dictionary_CoClass; }

    // Reading a missing key adds it with an Empty item.
    HRESULT get_Item(VARIANT key, VARIANT* item) override;
    HRESULT put_Item(VARIANT key, VARIANT item) override;
    HRESULT putref_Item(VARIANT key, VARIANT item) override;
    HRESULT Add(VARIANT key, VARIANT item) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT Exists(VARIANT key, VARIANT_BOOL* exists) override;
    // Arrays (VT_ARRAY | VT_VARIANT, from 0) of copies, in insertion order.
    HRESULT Items(VARIANT* items) override;
    HRESULT Keys(VARIANT* keys) override;
    HRESULT put_Key(VARIANT key, VARIANT newKey) override;
    HRESULT Remove(VARIANT key) override;
    HRESULT RemoveAll() override;
    HRESULT get_CompareMode(LONG* mode) override;
    // Only while the dictionary is empty: 0 binary, 1 text.
    HRESULT put_CompareMode(LONG mode) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

private:
    struct Entry {
        Variant key;
        Variant item;
    };
    using Entries = std::list<Entry>;

    // The text under which a key is found: its kind and value, texts folded
    // in text mode, numbers by value, objects by identity.
    std::u16string Identity(const VARIANT& key) const;
    Entries::iterator Find(const std::u16string& identity);
    Entries::iterator Insert(std::u16string identity, const VARIANT& key);
    void Store(const VARIANT& key, const VARIANT& item);
    // One part of every entry, as an array.
    Variant ArrayOf(Variant Entry::*part);

    Entries entries_;
    std::unordered_map<std::u16string, Entries::iterator> index_;
    LONG compareMode_ = 0;
};

} // namespace scripting
