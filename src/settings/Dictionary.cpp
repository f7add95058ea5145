#include "Dictionary.h"

#include "Variant.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace tq::settings {

// The entries in the order their keys were first stored, and an index from key to position
// beside them: a preferences file may hold any number of keys, and a lookup that scanned
// every earlier entry made loading one quadratic in its size.
struct Dictionary::Data {
    struct KeyHash {
        size_t operator()(const Variant& key) const { return key.Hash(); }
    };

    std::vector<std::pair<Variant, Variant>> entries;
    std::unordered_map<Variant, size_t, KeyHash> index;

    std::pair<Variant, Variant>* find(const Variant& key) {
        const auto found = index.find(key);
        return found == index.end() ? nullptr : &entries[found->second];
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
    if (auto* entry = d->find(key)) {
        entry->second = value;
        return;
    }
    d->entries.emplace_back(key, value);
    // A key equal to nothing, itself included (a NaN), is never found again: each store
    // adds an entry, as a scan of the list did.
    d->index.emplace(key, d->entries.size() - 1);
}

void Dictionary::Remove(const Variant& key) const {
    const auto found = d->index.find(key);
    if (found == d->index.end())
        return;
    const size_t removed = found->second;
    d->entries.erase(d->entries.begin() + static_cast<std::ptrdiff_t>(removed));
    d->index.erase(found);
    for (auto& [k, position] : d->index)
        if (position > removed)
            --position;
}

} // namespace tq::settings
