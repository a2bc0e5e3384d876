/*
 * Implements a Scripting.Dictionary object that maps keys to items. Entries are kept in insertion
 * order in entries_, and index_ maps each key's identity string to its entry. Each interface call
 * runs its body through ScriptingCall, reports failures by throwing ScriptingError, and holds
 * ObjectLock() while it uses the two containers. Identity folds a key into a typed string, so
 * different representations of the same key meet. Keys and items are stored dereferenced.
 */
#include "scripting/Dictionary.h"

#include "platform/values/SafeArrayAccess.h"
#include "platform/values/TextCase.h"
#include "scripting/ScriptingCall.h"
#include "scripting/VariantEnumerator.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace scripting {

namespace {

const char* const kSource = "Scripting.Dictionary";

template <typename Body>
HRESULT Call(Body&& body) noexcept
{
    return ScriptingCall(IDictionary::iid, kSource, std::forward<Body>(body));
}

// The value itself for a reference argument.
Variant Dereferenced(const VARIANT& value)
{
    Variant plain;
    // VariantCopyInd copies the value that a VT_BYREF argument points to. An out-of-memory failure
    // keeps its own error, and any other failure becomes a type mismatch.
    HRESULT hr = VariantCopyInd(&plain, &value);
    if (FAILED(hr))
        throw ScriptingError(hr == E_OUTOFMEMORY ? ErrorNumber::OutOfMemory : ErrorNumber::TypeMismatch);
    return plain;
}

template <typename T>
void AppendBits(std::u16string& out, const T& value)
{
    // The buffer rounds up to whole 16-bit units, so an 8-byte double gives 4 units of raw bytes.
    char16_t units[(sizeof(T) + 1) / 2] = {};
    std::memcpy(units, &value, sizeof(T));
    out.append(units, std::size(units));
}

} // namespace

std::u16string Dictionary::Identity(const VARIANT& rawKey) const
{
    Variant key = Dereferenced(rawKey);
    std::u16string identity;
    switch (key.vt) {
    case VT_EMPTY:
        // Each identity starts with a type letter, so the text "1" and the number 1 never collide.
        return u"e";
    case VT_NULL:
        return u"z";
    case VT_BSTR: {
        std::u16string_view text(key.bstrVal ? key.bstrVal : u"", key.bstrVal ? SysStringLen(key.bstrVal) : 0);
        identity = u"s";
        // Mode 0 keeps text exact. Mode 1 lowercases each unit, so "ABC" and "abc" share one
        // entry.
        if (compareMode_ == 0) {
            identity.append(text);
        } else {
            for (char16_t c : text)
                identity.push_back(Latin1Lower(c));
        }
        return identity;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* object = key.punkVal;
        void* canonical = nullptr;
        // An object is identified by its IUnknown pointer, so two interfaces of one object are one
        // key. A null object or a failed query leaves canonical null.
        if (object && SUCCEEDED(object->QueryInterface(IUnknown::iid, &canonical)) && canonical)
            static_cast<IUnknown*>(canonical)->Release(); // the key's own reference keeps it alive
        identity = u"o";
        AppendBits(identity, canonical);
        return identity;
    }
    default:
        break;
    }
    // Arrays are refused, and every other type must convert to a double. An integer 1 and a double
    // 1.0 are therefore the same key.
    if (key.vt & VT_ARRAY)
        throw ScriptingError(ErrorNumber::TypeMismatch);
    Variant number;
    if (FAILED(VariantChangeType(&number, &key, 0, VT_R8)))
        throw ScriptingError(ErrorNumber::TypeMismatch);
    double value = number.dblVal == 0 ? 0.0 : number.dblVal; // -0 and 0 are one key
    identity = u"n";
    AppendBits(identity, value);
    return identity;
}

Dictionary::Entries::iterator Dictionary::Find(const std::u16string& identity)
{
    // A missing identity is reported as entries_.end().
    auto found = index_.find(identity);
    return found == index_.end() ? entries_.end() : found->second;
}

Dictionary::Entries::iterator Dictionary::Insert(std::u16string identity, const VARIANT& key)
{
    Entry entry{Dereferenced(key), Variant()};
    // Entries go at the end, so Keys, Items and enumeration follow insertion order.
    auto position = entries_.insert(entries_.end(), std::move(entry));
    // If the index insert throws, the entry is removed again so that both containers hold the same
    // keys.
    try {
        index_.emplace(std::move(identity), position);
    } catch (...) {
        entries_.erase(position);
        throw;
    }
    return position;
}

void Dictionary::Store(const VARIANT& key, const VARIANT& item)
{
    // The item is copied before the lock is taken.
    Variant value = Dereferenced(item);
    std::lock_guard lock(ObjectLock());
    std::u16string identity = Identity(key);
    // An existing key keeps its entry and position, and only its item is replaced.
    auto entry = Find(identity);
    if (entry == entries_.end())
        entry = Insert(std::move(identity), key);
    entry->item = std::move(value);
}

HRESULT Dictionary::get_Item(VARIANT key, VARIANT* item)
{
    return Call([&] {
        // Reading a missing key adds it with an empty item, and that empty item is what is
        // returned.
        ClearOut(item);
        std::lock_guard lock(ObjectLock());
        std::u16string identity = Identity(key);
        auto entry = Find(identity);
        if (entry == entries_.end())
            entry = Insert(std::move(identity), key);
        return VariantCopy(item, &entry->item);
    });
}

HRESULT Dictionary::put_Item(VARIANT key, VARIANT item)
{
    return Call([&] { Store(key, item); });
}

HRESULT Dictionary::putref_Item(VARIANT key, VARIANT item)
{
    // put and putref store the dereferenced item in the same way.
    return Call([&] { Store(key, item); });
}

HRESULT Dictionary::Add(VARIANT key, VARIANT item)
{
    return Call([&] {
        Variant value = Dereferenced(item);
        std::lock_guard lock(ObjectLock());
        std::u16string identity = Identity(key);
        // Unlike Store, Add refuses a key that is already present.
        if (Find(identity) != entries_.end())
            throw ScriptingError(ErrorNumber::KeyAlreadyExists);
        Insert(std::move(identity), key)->item = std::move(value);
    });
}

HRESULT Dictionary::get_Count(LONG* count)
{
    return Call([&] {
        ClearOut(count);
        std::lock_guard lock(ObjectLock());
        *count = static_cast<LONG>(entries_.size());
    });
}

HRESULT Dictionary::Exists(VARIANT key, VARIANT_BOOL* exists)
{
    return Call([&] {
        ClearOut(exists);
        std::lock_guard lock(ObjectLock());
        *exists = Find(Identity(key)) != entries_.end() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Copies one member of each entry, chosen by the member pointer, into a one-dimensional array in
// entry order.
Variant Dictionary::ArrayOf(Variant Entry::*part)
{
    std::lock_guard lock(ObjectLock());
    SafeArray array = SafeArray::Vector(static_cast<ULONG>(entries_.size()));
    {
        SafeArrayAccess access(array.Get());
        VARIANT* element = access.Elements().data();
        for (const Entry& entry : entries_)
            if (FAILED(VariantCopy(element++, &(entry.*part))))
                throw ScriptingError(ErrorNumber::OutOfMemory);
    }
    return array.IntoVariant();
}

HRESULT Dictionary::Items(VARIANT* items)
{
    return Call([&] {
        ClearOut(items);
        *items = ArrayOf(&Entry::item).Detach();
    });
}

HRESULT Dictionary::Keys(VARIANT* keys)
{
    return Call([&] {
        ClearOut(keys);
        *keys = ArrayOf(&Entry::key).Detach();
    });
}

HRESULT Dictionary::put_Key(VARIANT key, VARIANT newKey)
{
    return Call([&] {
        std::lock_guard lock(ObjectLock());
        // The old key must exist, and the new key must not belong to another entry. A rename to
        // the same identity, such as a case variant in mode 1, leaves the index as it is.
        std::u16string oldIdentity = Identity(key);
        auto entry = Find(oldIdentity);
        if (entry == entries_.end())
            throw ScriptingError(ErrorNumber::ElementNotFound);
        std::u16string newIdentity = Identity(newKey);
        if (newIdentity != oldIdentity && Find(newIdentity) != entries_.end())
            throw ScriptingError(ErrorNumber::KeyAlreadyExists);
        Variant renamed = Dereferenced(newKey);
        if (newIdentity != oldIdentity) {
            // The new identity is added before the old one is erased, so a failed emplace leaves
            // the old mapping in place.
            index_.emplace(std::move(newIdentity), entry);
            index_.erase(oldIdentity);
        }
        // The entry keeps its position, so a renamed key stays where it was in the order.
        entry->key = std::move(renamed);
    });
}

HRESULT Dictionary::Remove(VARIANT key)
{
    return Call([&] {
        std::lock_guard lock(ObjectLock());
        auto found = index_.find(Identity(key));
        if (found == index_.end())
            throw ScriptingError(ErrorNumber::ElementNotFound);
        // The entry is erased first, because its iterator is read through found, which
        // index_.erase invalidates.
        entries_.erase(found->second);
        index_.erase(found);
    });
}

HRESULT Dictionary::RemoveAll()
{
    return Call([&] {
        // The values are released outside the lock: an item's destruction may
        // call back into this dictionary.
        Entries released;
        {
            std::lock_guard lock(ObjectLock());
            index_.clear();
            released.swap(entries_);
        }
    });
}

HRESULT Dictionary::get_CompareMode(LONG* mode)
{
    return Call([&] {
        ClearOut(mode);
        std::lock_guard lock(ObjectLock());
        *mode = compareMode_;
    });
}

HRESULT Dictionary::put_CompareMode(LONG mode)
{
    return Call([&] {
        std::lock_guard lock(ObjectLock());
        // The mode can change only while the dictionary is empty, because stored identities were
        // built under the old mode.
        if ((mode != 0 && mode != 1) || !entries_.empty())
            throw ScriptingError(ErrorNumber::InvalidCall);
        compareMode_ = mode;
    });
}

HRESULT Dictionary::get__NewEnum(IUnknown** enumerator)
{
    return Call([&] {
        ClearOut(enumerator);
        // The enumerator gets its own vector of keys taken under the lock, so later changes to the
        // dictionary do not alter it.
        std::vector<Variant> keys;
        std::lock_guard lock(ObjectLock());
        keys.reserve(entries_.size());
        for (const Entry& entry : entries_)
            keys.push_back(entry.key);
        *enumerator = NewVariantEnumerator(std::move(keys));
    });
}

} // namespace scripting
