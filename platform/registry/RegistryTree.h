// The registry's contents in memory, and their .reg text form. Internal to
// the platform: callers use Registry.h.
#pragma once

#include "platform/com/Types.h"

#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Registry::detail {

// Bounds on what a file may hold, so that neither a damaged nor a hostile
// file can exhaust the stack of the recursive walks or the readers' time:
// names in a key path (the root included), and keys in the whole tree.
constexpr size_t kMaxKeyDepth = 64;
constexpr size_t kMaxKeys = 100000;

// Hash and equality of names without regard to ASCII case, usable with
// std::string_view look-ups.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Named entries (keys or values) in the order first written, found, added
// and removed by name without regard to case in constant time, so that no
// file makes reading or editing it quadratic.
template <typename Entry>
class NamedEntries {
public:
    NamedEntries() = default;
    NamedEntries(const NamedEntries& other) : entries_(other.entries_) { Reindex(); }
    NamedEntries& operator=(const NamedEntries& other)
    {
        if (this != &other) {
            entries_ = other.entries_;
            Reindex();
        }
        return *this;
    }
    // A moved list keeps its nodes, so the index stays right.
    NamedEntries(NamedEntries&&) = default;
    NamedEntries& operator=(NamedEntries&&) = default;

    Entry* Find(std::string_view name)
    {
        auto at = index_.find(name);
        return at == index_.end() ? nullptr : &*at->second;
    }
    const Entry* Find(std::string_view name) const { return const_cast<NamedEntries*>(this)->Find(name); }
    // `entry`'s name must not be present yet.
    Entry& Add(Entry entry)
    {
        entries_.push_back(std::move(entry));
        try {
            index_.emplace(entries_.back().name, std::prev(entries_.end()));
        } catch (...) {
            entries_.pop_back();
            throw;
        }
        return entries_.back();
    }
    void Remove(std::string_view name)
    {
        auto at = index_.find(name);
        if (at == index_.end())
            return;
        entries_.erase(at->second);
        index_.erase(at);
    }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    void Reindex()
    {
        index_.clear();
        for (auto at = entries_.begin(); at != entries_.end(); ++at)
            index_.emplace(at->name, at);
    }

    std::list<Entry> entries_;
    std::unordered_map<std::string, typename std::list<Entry>::iterator, NameHash, NameEqual> index_;
};

struct Value {
    std::string name; // as first written; "" is the default value
    bool isDword = false;
    std::string text;
    DWORD dword = 0;
};

struct Key {
    std::string name; // as first written
    NamedEntries<Value> values;
    NamedEntries<Key> children;

    Key* Child(std::string_view childName) { return children.Find(childName); }
    const Key* Child(std::string_view childName) const { return children.Find(childName); }
    Value* FindValue(std::string_view valueName) { return values.Find(valueName); }
    const Value* FindValue(std::string_view valueName) const { return values.Find(valueName); }
};

// Splits "HKEY_CLASSES_ROOT\CLSID\{...}" into its names, the root spelled in
// its canonical upper case. nullopt for an unknown root, an empty name, a
// name holding a line break or a zero character, or more than kMaxKeyDepth
// names.
std::optional<std::vector<std::string>> SplitPath(std::string_view path);

// The whole file: the roots are the children of `top`.
class Tree {
public:
    const Key* Find(const std::vector<std::string>& path) const;
    Key* Find(const std::vector<std::string>& path);
    // The key, made with any missing parents.
    Key& Create(const std::vector<std::string>& path);
    void Remove(const std::vector<std::string>& path);
    bool Empty() const { return top_.children.empty(); }
    const Key& Top() const { return top_; }
    // Keys in the tree (the roots among them).
    size_t KeyCount() const { return keyCount_; }

private:
    Key top_;
    size_t keyCount_ = 0;
};

struct ParseError {
    size_t line;
    std::string message;
};

std::variant<Tree, ParseError> Parse(std::string_view text);
std::string Serialize(const Tree& tree);

} // namespace Registry::detail
