/*
 * Keeps the items in a vector behind a shared pointer, so copies of a Collection see the same
 * items and Add through any copy shows in all.
 */
#include "Collection.h"

#include "Variant.h"

#include <vector>

namespace tq::settings {

struct Collection::Data {
    std::vector<Variant> items;
};

Collection::Collection() : d(std::make_shared<Data>()) {}

qint32 Collection::Count() const {
    return static_cast<qint32>(d->items.size());
}

Variant Collection::Item(qint32 index) const {
    if (index < 1 || index > Count())
        return {};
    return d->items[static_cast<size_t>(index - 1)];
}

void Collection::Add(const Variant& value) const {
    d->items.push_back(value);
}

} // namespace tq::settings
