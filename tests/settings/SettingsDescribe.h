/*
 * Turns a settings Variant into one line of text that names each value's kind as well as its
 * content, so a test can compare a whole dictionary, kinds included, with a single string
 * comparison. Dictionaries and collections are described by recursing into their entries with a
 * depth one higher than their own. Anything deeper than depth 20 is cut off as "...", so the
 * recursion stops after 21 levels.
 */
#pragma once
// A one-line description of a typed value, deep through containers, so that tests compare
// whole dictionaries (kinds included) as text.
#include "settings/Conversions.h"
#include "settings/Variant.h"

#include <QStringList>

namespace tq::settings::test {

inline QString Describe(const Variant& v, int depth = 0) {
    if (depth > 20)
        return QStringLiteral("...");
    switch (v.kind()) {
    case Variant::Kind::Nil:
        return QStringLiteral("Nil");
    case Variant::Kind::Integer:
        return QStringLiteral("Integer(%1)").arg(v.IntegerValue());
    case Variant::Kind::Double:
        // 17 significant digits print every double distinctly; for example, 5e-324 prints as
        // 4.9406564584124654e-324.
        return QStringLiteral("Double(%1)").arg(QString::number(v.DoubleValue(), 'g', 17));
    case Variant::Kind::Date:
        return QStringLiteral("Date(%1)").arg(DateText(v.DateValue()));
    case Variant::Kind::String:
        return QStringLiteral("String(%1)").arg(v.StringValue());
    case Variant::Kind::Boolean:
        return QStringLiteral("Boolean(%1)").arg(v.BooleanValue() ? "true" : "false");
    case Variant::Kind::Color:
        // Lowercase hex without padding: 0xFF8000 prints ff8000, and black prints 0.
        return QStringLiteral("Color(%1)").arg(v.ColorValue().value, 0, 16);
    case Variant::Kind::MemoryBlock:
        return QStringLiteral("Data(%1)").arg(QString::fromLatin1(v.AsMemoryBlock()->toHex()));
    case Variant::Kind::FolderItem:
        return QStringLiteral("File(%1)").arg(v.AsFolderItem()->path);
    case Variant::Kind::Object:
        return QStringLiteral("Object");
    case Variant::Kind::Dictionary: {
        QStringList parts;
        const Dictionary& d = *v.AsDictionary();
        // Keys are described with their kind as well, so an Integer key 7 and a String key 7 give
        // different text; values are looked up by key, not by index.
        for (qint32 i = 0; i < d.Count(); ++i)
            parts << Describe(d.Key(i), depth + 1) + u'=' + Describe(d.Value(d.Key(i)), depth + 1);
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    case Variant::Kind::Collection: {
        QStringList parts;
        const Collection& c = *v.AsCollection();
        // Collections index from 1 to Count inclusive.
        for (qint32 i = 1; i <= c.Count(); ++i)
            parts << Describe(c.Item(i), depth + 1);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    }
    // A kind the switch does not list describes as an empty string.
    return {};
}

} // namespace tq::settings::test
