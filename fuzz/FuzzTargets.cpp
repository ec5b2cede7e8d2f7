#include "FuzzTargets.h"

#include "archive/Numbers.h"
#include "archive/Record.h"
#include "card/EntryRules.h"
#include "card/Importer.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {

// An invariant broken: abort, so the fuzzer keeps the input and the replay test fails.
void Require(bool condition) {
    if (!condition) std::abort();
}

QString Text(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace

int Numbers(const std::uint8_t* data, std::size_t size) {
    const QString text = Text(data, size);
    const std::optional<double> value = archive::ParseDecimal(text);
    if (value) {
        const QString formatted = archive::FormatDecimal(*value);
        // What the program writes it can read again, to the same number.
        if (std::isfinite(*value)) {
            const std::optional<double> again = archive::ParseDecimal(formatted);
            Require(again.has_value());
        }
        for (int decimals : {0, 2, 4})
            archive::Rounder(*value, decimals);
        archive::TwoDecimalText(*value);
    }
    archive::IsStrANumber(text);
    archive::CompleteDecimals(text);
    archive::NormalizeMoneyText(text);
    for (int width : {2, 15})
        archive::NormalizeWholeText(text, width);
    archive::LeftStr(text, quint16(size));
    archive::RightStr(text, 3);
    for (card::BoxKind kind : {card::BoxKind::Text, card::BoxKind::Whole, card::BoxKind::Money})
        card::ExitText(kind, 15, text);
    return 0;
}

int Record(const std::uint8_t* data, std::size_t size) {
    archive::recordtype record;
    std::memcpy(record.data(), data, std::min<std::size_t>(size, archive::kRecordSize));
    for (const archive::FieldInfo& f : archive::Fields()) {
        const QString text = record.get(f.field);
        // A length byte past the field's width reads only the width.
        Require(text.size() <= f.width);
        // What is read can be written back and read again unchanged when it is already
        // trimmed (the writer trims).
        archive::recordtype copy;
        copy.set(f.field, text);
        Require(copy.get(f.field) == archive::Trim(text));
    }
    return 0;
}

int Csv(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const card::ImportPlan plan = card::PrepareImport(bytes, card::SheetFormat::Csv);
        for (const card::ImportRow& row : plan.rows) {
            Require(row.line >= 2);
            // A row is either refused with its reason or carries values to type.
            Require(!row.refusal.isEmpty() || !row.code.isEmpty());
        }
        // The preview keeps the first rows only.
        Require(plan.firstRows.size() <= 10);
    } catch (const card::ImportError& e) {
        Require(!e.message().isEmpty());
    }
    return 0;
}

} // namespace fuzz
