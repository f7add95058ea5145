#pragma once
// An ordered list of typed values, numbered from 1, shared by reference like Dictionary.
#include <QtGlobal>
#include <memory>

namespace tq::settings {

class Variant;

class Collection {
public:
    Collection();

    qint32 Count() const;
    // The item at 1 .. Count(); Nil outside that range.
    Variant Item(qint32 index) const;
    void Add(const Variant& value) const;

    // Identity: the same collection, not merely equal contents.
    bool IsSameObject(const Collection& other) const { return d == other.d; }
    // The same for copies of one list, different for every other.
    const void* Identity() const { return d.get(); }
    bool operator==(const Collection& other) const { return d == other.d; }

private:
    struct Data;
    std::shared_ptr<Data> d;
};

} // namespace tq::settings
