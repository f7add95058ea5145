#include "migration/ColumnValues.h"

#include "migration/DataCopier.h"
#include "migration/Names.h"
#include "platform/odbc/RecordSet.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QStringList>
#include <charconv>
#include <cmath>

namespace tq::migration {

namespace {

ColumnPlan::Affinity AffinityOf(int typeCode) {
    const QString type = TypeText(typeCode);
    if (type == QLatin1String("INTEGER"))
        return ColumnPlan::Affinity::Integer;
    if (type == QLatin1String("REAL"))
        return ColumnPlan::Affinity::Real;
    if (type == QLatin1String("TEXT"))
        return ColumnPlan::Affinity::Text;
    return ColumnPlan::Affinity::None;
}

// SQLite's rule for a declared type that keeps text as text (and so never holds a real).
bool HasTextAffinity(const QString& declaredType) {
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return false;
    return t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
           t.contains(QLatin1String("TEXT"));
}

// Whether a SQLite column's values are selected tagged with their type: every column that can
// hold a real, that is all but binary ones and those whose declared type keeps text as text.
bool IsTagged(const ColumnDescription& c) {
    return !DataCopier::IsBinaryType(c.typeCode) && !HasTextAffinity(c.sourceTypeName);
}

} // namespace

bool ParseInteger(QByteArrayView text, qint64* value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, *value);
    return !text.isEmpty() && r.ec == std::errc() && r.ptr == end;
}

bool ParseDouble(QByteArrayView text, double* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no "+" sign, and reads "inf" and "nan" in any letter case, which is
    // how PostgreSQL ("Infinity") and SQLite ("Inf") write them.
    if (begin != end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, *value);
    return begin != end && r.ec == std::errc() && r.ptr == end;
}

std::vector<ColumnPlan> PlanColumns(const tq::odbc::RecordSet& rs,
                                    const std::vector<ColumnDescription>& columns, bool tagged) {
    const int fieldCount = rs.FieldCount();
    const bool described = columns.size() == size_t(fieldCount);
    std::vector<ColumnPlan> plans;
    plans.reserve(size_t(fieldCount));
    for (int i = 1; i <= fieldCount; ++i) {
        ColumnPlan p;
        const ColumnDescription* d = described ? &columns[size_t(i - 1)] : nullptr;
        p.quotedName = Quote(d ? d->name : rs.ColumnName(i));
        if (DataCopier::IsBinaryType(rs.ColumnType(i)))
            p.kind = ColumnPlan::Kind::Binary;
        else if (rs.IsUnicode(i))
            p.kind = ColumnPlan::Kind::Unicode;
        p.affinity = AffinityOf(d ? d->typeCode : rs.ColumnType(i));
        p.tagged = tagged && p.kind != ColumnPlan::Kind::Binary && d && IsTagged(*d);
        plans.push_back(p);
    }
    return plans;
}

QString SelectList(const std::vector<ColumnDescription>& columns, const QString& dbmsType,
                   const QString& quote, bool tagged) {
    QStringList list;
    for (const ColumnDescription& c : columns) {
        const QString name = DataCopier::SelectName(c.name, dbmsType, quote);
        if (!tagged || !IsTagged(c))
            list << name;
        else
            list
                << QStringLiteral(
                       "CASE typeof(%1) WHEN 'real' THEN printf('r%!.20e', %1) "
                       "WHEN 'text' THEN CASE WHEN unicode(%1) IN (114, 116, 105, 73, 110, 78, 43) "
                       "THEN 't' || %1 ELSE %1 END ELSE %1 END AS %1")
                       .arg(name);
    }
    return list.join(QStringLiteral(", "));
}

ConvertedText ConvertText(const ColumnPlan& c, QByteArrayView text, char (&scratch)[32]) {
    using Kind = tq::sqlite::BoundValue::Kind;
    if (c.tagged && text.startsWith('t')) {
        text = text.sliced(1); // a text stays a text, whatever it reads as
        return {{Kind::Text, text, 0, 0}, text};
    }
    if (c.tagged && text.startsWith('r')) {
        double v = 0;
        if (ParseDouble(text.sliced(1), &v)) {
            text = text.sliced(1);
            // The shortest text that reads back to the same double, for the data file and a
            // text column; infinities keep SQLite's own text.
            const QByteArrayView shown =
                std::isfinite(v)
                    ? QByteArrayView(scratch,
                                     std::to_chars(scratch, scratch + sizeof scratch, v).ptr -
                                         scratch)
                    : text;
            if (c.affinity == ColumnPlan::Affinity::Text)
                return {{Kind::Text, shown, 0, 0}, shown};
            return {{Kind::Double, {}, 0, v}, shown};
        }
    }
    qint64 i = 0;
    double d = 0;
    if (c.affinity == ColumnPlan::Affinity::Integer && ParseInteger(text, &i))
        return {{Kind::Integer, {}, i, 0}, text};
    if (c.affinity == ColumnPlan::Affinity::Real && ParseDouble(text, &d) && !std::isnan(d))
        return {{Kind::Double, {}, 0, d}, text}; // SQLite holds no NaN: it stays text
    return {{Kind::Text, text, 0, 0}, text};
}

} // namespace tq::migration
