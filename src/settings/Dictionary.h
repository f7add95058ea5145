#pragma once
// A dictionary of typed values, shared by reference: copies of a Dictionary are the same
// dictionary, and a default-constructed one is a new, empty dictionary. Entries keep the
// order in which their keys were first stored.
#include <QtGlobal>
#include <memory>

namespace tq::settings {

class Variant;

class Dictionary {
public:
    Dictionary();

    qint32 Count() const;
    // The key at index 0 .. Count() - 1; Nil outside that range.
    Variant Key(qint32 index) const;
    bool HasKey(const Variant& key) const;
    // The value stored under key; Nil when the key is absent.
    Variant Value(const Variant& key) const;
    // The value stored under key, or defaultValue when the key is absent.
    Variant Lookup(const Variant& key, const Variant& defaultValue) const;
    // Stores value under key, in place when the key is present, else as a new last entry.
    void SetValue(const Variant& key, const Variant& value) const;
    void Remove(const Variant& key) const;

    // Identity: the same dictionary, not merely equal contents.
    bool IsSameObject(const Dictionary& other) const { return d == other.d; }
    // The same for copies of one dictionary, different for every other.
    const void* Identity() const { return d.get(); }
    bool operator==(const Dictionary& other) const { return d == other.d; }

private:
    struct Data;
    std::shared_ptr<Data> d;
};

} // namespace tq::settings
