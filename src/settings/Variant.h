#pragma once
// The typed value that the settings store keeps: a preference value, a dictionary key or an
// item of a list. Dictionaries and lists are held by reference (copying a Variant that holds
// one shares the same container), because the XML writer tells containers apart by identity;
// every other kind is held by value.
#include "Collection.h"
#include "Dictionary.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <variant>

namespace tq::settings {

// A colour as its 32-bit integer value (0xRRGGBB).
struct Color {
    quint32 value = 0;
    bool operator==(const Color&) const = default;
};

// A file reference, kept as its absolute path; the file need not exist.
struct FolderItem {
    QString path;
    bool operator==(const FolderItem&) const = default;
};

// A block of bytes.
using MemoryBlock = QByteArray;

class Variant {
public:
    enum class Kind {
        Nil,
        Integer, // 32-bit signed
        Double,
        Date,
        String,
        Dictionary,
        MemoryBlock,
        Collection,
        FolderItem,
        Object, // any other object
        Boolean,
        Color,
    };

    Variant() = default; // Nil
    Variant(qint32 value) : mValue(value) {}
    Variant(double value) : mValue(value) {}
    Variant(bool value) : mValue(value) {}
    Variant(const QString& value) : mValue(value) {}
    Variant(const char* utf8) : mValue(QString::fromUtf8(utf8)) {}
    Variant(const QDateTime& value) : mValue(value) {}
    Variant(Color value) : mValue(value) {}
    Variant(const Dictionary& value) : mValue(value) {}
    Variant(const Collection& value) : mValue(value) {}
    Variant(const MemoryBlock& value) : mValue(value) {}
    Variant(const FolderItem& value) : mValue(value) {}
    // An object of a class the store knows nothing about; it is written as an empty value.
    static Variant FromObject(std::shared_ptr<void> object);

    Kind kind() const { return static_cast<Kind>(mValue.index()); }
    bool IsNil() const { return kind() == Kind::Nil; }
    // True when both hold the same container or object (not merely equal ones).
    bool IsSameObject(const Variant& other) const;
    // The held container or object, as IsSameObject compares them; nullptr for every other
    // kind.
    const void* Identity() const;

    // The held container, block or file reference; nullptr when the value holds another kind.
    // A Dictionary or Collection reached this way is the shared container itself.
    const Dictionary* AsDictionary() const { return std::get_if<Dictionary>(&mValue); }
    const Collection* AsCollection() const { return std::get_if<Collection>(&mValue); }
    const MemoryBlock* AsMemoryBlock() const { return std::get_if<MemoryBlock>(&mValue); }
    const FolderItem* AsFolderItem() const { return std::get_if<FolderItem>(&mValue); }

    // Conversions. Each gives the held value when the kind matches; otherwise:
    // numbers convert between each other (a fraction is cut toward zero, out-of-range
    // values are clamped), a String is read as a number, a Boolean is 1 or 0, anything
    // else is 0.
    qint32 IntegerValue() const;
    double DoubleValue() const;
    // True for the Boolean true, a non-zero number, and the texts "true" (any case) or a
    // non-zero number; false for everything else.
    bool BooleanValue() const;
    // The value as text (used for keys): numbers in decimal, a Boolean as "True" or
    // "False", a date in ISO 8601, a colour as "&h" and eight hexadecimal digits; empty
    // for Nil and for objects.
    QString StringValue() const;
    // An invalid date / colour 0 unless the value holds one.
    QDateTime DateValue() const;
    Color ColorValue() const;

    // Same kind and equal value; containers and objects compare by identity.
    bool operator==(const Variant& other) const;
    // A hash that agrees with ==, for indexing dictionary keys.
    size_t Hash() const;

private:
    // The order of the alternatives is the order of Kind.
    std::variant<std::monostate, qint32, double, QDateTime, QString, Dictionary, MemoryBlock,
                 Collection, FolderItem, std::shared_ptr<void>, bool, Color>
        mValue;
};

} // namespace tq::settings
