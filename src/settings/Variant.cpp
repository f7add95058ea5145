/*
 * Implements Variant's identity, conversions, equality and hashing. Each method switches on
 * kind(), the index of the held alternative, and uses std::get only for the alternative that index
 * names. Text becomes a number through Val, and a Double becomes an integer through ToInt32.
 * Identity and IsSameObject look through to the shared Dictionary or Collection data, or to the
 * held object pointer. Hash must agree with operator== because Dictionary's key index relies on
 * both.
 */
#include "Variant.h"

#include "Conversions.h"

#include <QHashFunctions>

namespace tq::settings {

// The object is moved into the shared_ptr<void> alternative, which is Kind::Object, so the Variant
// shares its ownership.
Variant Variant::FromObject(std::shared_ptr<void> object) {
    Variant v;
    v.mValue = std::move(object);
    return v;
}

// A Dictionary against a Collection, two Nils, or any two values of other kinds all give false.
bool Variant::IsSameObject(const Variant& other) const {
    if (const auto* a = AsDictionary()) {
        const auto* b = other.AsDictionary();
        return b && a->IsSameObject(*b);
    }
    if (const auto* a = AsCollection()) {
        const auto* b = other.AsCollection();
        return b && a->IsSameObject(*b);
    }
    if (kind() == Kind::Object && other.kind() == Kind::Object)
        return std::get<std::shared_ptr<void>>(mValue) ==
               std::get<std::shared_ptr<void>>(other.mValue);
    return false;
}

// Gives nullptr for every kind that is held by value, and also for an Object that holds a null
// pointer.
const void* Variant::Identity() const {
    if (const auto* dict = AsDictionary())
        return dict->Identity();
    if (const auto* list = AsCollection())
        return list->Identity();
    if (kind() == Kind::Object)
        return std::get<std::shared_ptr<void>>(mValue).get();
    return nullptr;
}

qint32 Variant::IntegerValue() const {
    switch (kind()) {
    case Kind::Integer:
        return std::get<qint32>(mValue);
    case Kind::Double:
        // ToInt32 cuts toward zero and clamps: 3.9 gives 3, -3.9 gives -3, and 1e20 gives the
        // largest qint32.
        return ToInt32(std::get<double>(mValue));
    case Kind::String:
        // "12abc" reads as 12 and "abc" as 0.
        return ToInt32(Val(std::get<QString>(mValue)));
    case Kind::Boolean:
        return std::get<bool>(mValue) ? 1 : 0;
    default:
        return 0;
    }
}

double Variant::DoubleValue() const {
    switch (kind()) {
    case Kind::Integer:
        return std::get<qint32>(mValue);
    case Kind::Double:
        return std::get<double>(mValue);
    case Kind::String:
        return Val(std::get<QString>(mValue));
    case Kind::Boolean:
        return std::get<bool>(mValue) ? 1 : 0;
    default:
        return 0;
    }
}

bool Variant::BooleanValue() const {
    switch (kind()) {
    case Kind::Boolean:
        return std::get<bool>(mValue);
    case Kind::Integer:
        return std::get<qint32>(mValue) != 0;
    case Kind::Double:
        return std::get<double>(mValue) != 0;
    case Kind::String: {
        const QString& s = std::get<QString>(mValue);
        // "TRUE" and "0.5" give true; "yes" gives false, because Val reads it as 0.
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || Val(s) != 0;
    }
    default:
        return false;
    }
}

QString Variant::StringValue() const {
    switch (kind()) {
    case Kind::Integer:
        return QString::number(std::get<qint32>(mValue));
    case Kind::Double:
        // Uses 15 significant digits, so 0.30000000000000004 becomes "0.3"; unlike FormatReal,
        // this text need not read back to the same Double.
        return QString::number(std::get<double>(mValue), 'g', 15);
    case Kind::Date:
        return DateText(std::get<QDateTime>(mValue));
    case Kind::String:
        return std::get<QString>(mValue);
    case Kind::Boolean:
        return std::get<bool>(mValue) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Color:
        // Only the digits are upper-cased: 0xFF00 gives "&h0000FF00".
        return QStringLiteral("&h") + QString::number(std::get<Color>(mValue).value, 16)
                                          .rightJustified(8, QLatin1Char('0'))
                                          .toUpper();
    default:
        return {};
    }
}

QDateTime Variant::DateValue() const {
    const auto* date = std::get_if<QDateTime>(&mValue);
    return date ? *date : QDateTime();
}

Color Variant::ColorValue() const {
    const auto* color = std::get_if<Color>(&mValue);
    return color ? *color : Color();
}

bool Variant::operator==(const Variant& other) const {
    // std::variant compares the index first and then the held values, so a Dictionary compares by
    // its shared data and a NaN Double never equals itself.
    return mValue == other.mValue;
}

size_t Variant::Hash() const {
    // The kind index seeds the hash, so Integer 1 and Double 1.0, which == tells apart, hash apart
    // too.
    const size_t seed = static_cast<size_t>(kind());
    switch (kind()) {
    case Kind::Integer:
        return qHash(std::get<qint32>(mValue), seed);
    case Kind::Double:
        return qHash(std::get<double>(mValue), seed); // 0.0 and -0.0 alike
    case Kind::Date:
        return qHash(std::get<QDateTime>(mValue), seed); // by instant, as == compares
    case Kind::String:
        return qHash(std::get<QString>(mValue), seed);
    case Kind::MemoryBlock:
        return qHash(std::get<MemoryBlock>(mValue), seed);
    case Kind::FolderItem:
        return qHash(std::get<FolderItem>(mValue).path, seed);
    case Kind::Object:
        return qHash(std::get<std::shared_ptr<void>>(mValue).get(), seed);
    case Kind::Boolean:
        return qHash(std::get<bool>(mValue), seed);
    case Kind::Color:
        return qHash(std::get<Color>(mValue).value, seed);
    case Kind::Nil:
    case Kind::Dictionary: // containers as keys are rare: they share one bucket per kind
    case Kind::Collection:
        break;
    }
    // Nil, Dictionary and Collection keys hash to their seed alone, and == then tells containers
    // apart by identity within that bucket.
    return seed;
}

} // namespace tq::settings
