#include "Dictionary.h"

#include "Variant.h"

#include <utility>
#include <vector>

namespace tq::settings {

// A preferences dictionary holds a handful of entries: a list searched from the start
// keeps their order at no cost worth a hash.
struct Dictionary::Data {
    std::vector<std::pair<Variant, Variant>> entries;

    std::pair<Variant, Variant>* find(const Variant& key) {
        for (auto& entry : entries)
            if (entry.first == key)
                return &entry;
        return nullptr;
    }
};

Dictionary::Dictionary() : d(std::make_shared<Data>()) {}

qint32 Dictionary::Count() const {
    return static_cast<qint32>(d->entries.size());
}

Variant Dictionary::Key(qint32 index) const {
    if (index < 0 || index >= Count())
        return {};
    return d->entries[static_cast<size_t>(index)].first;
}

bool Dictionary::HasKey(const Variant& key) const {
    return d->find(key) != nullptr;
}

Variant Dictionary::Value(const Variant& key) const {
    return Lookup(key, Variant());
}

Variant Dictionary::Lookup(const Variant& key, const Variant& defaultValue) const {
    const auto* entry = d->find(key);
    return entry ? entry->second : defaultValue;
}

void Dictionary::SetValue(const Variant& key, const Variant& value) const {
    if (auto* entry = d->find(key))
        entry->second = value;
    else
        d->entries.emplace_back(key, value);
}

void Dictionary::Remove(const Variant& key) const {
    std::erase_if(d->entries, [&](const auto& entry) { return entry.first == key; });
}

} // namespace tq::settings
