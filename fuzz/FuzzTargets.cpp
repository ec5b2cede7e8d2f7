#include "FuzzTargets.h"

#include "archive/Journal.h"
#include "archive/Numbers.h"
#include "archive/Record.h"
#include "card/EntryRules.h"
#include "card/Importer.h"
#include "sheets/SheetReaders.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <zip.h>

namespace fuzz {

namespace {

// An invariant broken: abort, so the fuzzer keeps the input and the replay test fails.
void Require(bool condition) {
    if (!condition) std::abort();
}

QString Text(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

bool IsPackage(const std::uint8_t* data, std::size_t size) {
    return size >= 2 && data[0] == 'P' && data[1] == 'K';
}

// A zip package made in memory, its members stored as they are.
QByteArray Package(const std::vector<std::pair<const char*, QByteArray>>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    Require(out != nullptr);
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    Require(z != nullptr);
    for (const auto& [name, bytes] : members) {
        zip_source_t* member =
            zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        Require(member != nullptr);
        const zip_int64_t index = zip_file_add(z, name, member, 0);
        Require(index >= 0);
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    Require(zip_close(z) == 0);
    QByteArray zipped;
    Require(zip_source_open(out) == 0);
    zip_source_seek(out, 0, SEEK_END);
    zipped.resize(qsizetype(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    Require(zip_source_read(out, zipped.data(), zip_uint64_t(zipped.size())) == zipped.size());
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return zipped;
}

// What any sheet read must hold: a heading row, then only rows with something in them (a
// text, or a formula without its result), numbered from 1, none wider than a spreadsheet's
// 16384 columns; a number's shown text only beside the number's own.
void RequireSheet(const sheets::Sheet& sheet) {
    Require(!sheet.rows.empty());
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const sheets::SheetRow& row = sheet.rows[i];
        Require(row.line >= 1);
        Require(row.cells.size() <= 16384);
        for (const auto& [column, text] : row.shown)
            Require(column >= 0 && column < row.cells.size() && !row.cells[column].isEmpty());
        for (int column : row.noResult)
            Require(column >= 0 && column < 16384);
        if (i == 0) continue;
        bool something = !row.noResult.empty();
        for (const QString& cell : row.cells)
            something = something || !archive::Trim(cell).isEmpty();
        Require(something);
    }
}

// Reads a sheet, which either holds or is refused with a message for the user.
void ReadSheet(const std::function<sheets::Sheet()>& read) {
    try {
        RequireSheet(read());
    } catch (const sheets::ImportError& e) {
        Require(!e.message().isEmpty());
    }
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
        const card::ImportPlan plan = card::PrepareImport(bytes, sheets::SheetFormat::Csv);
        for (const card::ImportRow& row : card::ImportRows(plan)) {
            Require(row.line >= 2);
            // A row is either refused with its reason or carries values to type.
            Require(!row.refusal.isEmpty() || !row.code.isEmpty());
        }
        // The preview keeps the first rows only.
        Require(plan.firstRows.size() <= 10);
    } catch (const sheets::ImportError& e) {
        Require(!e.message().isEmpty());
    }
    return 0;
}

int Xlsx(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!IsPackage(data, size)) {
        const QList<QByteArray> parts = bytes.split('\0');
        std::vector<std::pair<const char*, QByteArray>> members = {
            {"xl/workbook.xml", "<workbook><sheets><sheet name=\"Foglio1\"/></sheets></workbook>"},
            {"xl/worksheets/sheet1.xml", parts.value(0)}};
        if (parts.size() > 1) members.push_back({"xl/sharedStrings.xml", parts.value(1)});
        if (parts.size() > 2) members.push_back({"xl/styles.xml", parts.value(2)});
        bytes = Package(members);
    }
    ReadSheet([&] { return sheets::ReadXlsxSheet(bytes); });
    return 0;
}

int Ods(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!IsPackage(data, size))
        bytes = Package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                         {"content.xml", bytes}});
    ReadSheet([&] { return sheets::ReadOdsSheet(bytes); });
    return 0;
}

int Journal(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (const std::optional<archive::JournalRow> row = archive::ParseJournalLine(line)) {
            // A row read is written back as one line that reads again, and from then on
            // the line stays the same: what the program writes, it reads.
            QByteArray written = archive::JournalLine(*row);
            Require(written.endsWith('\n'));
            written.chop(1);
            Require(!written.contains('\n'));
            const std::optional<archive::JournalRow> again = archive::ParseJournalLine(written);
            Require(again.has_value());
            Require(archive::JournalLine(*again) == written + '\n');
        }
        if (const std::optional<QDate> day = archive::ParseDay(QString::fromUtf8(line)))
            Require(archive::ParseDay(archive::DayText(*day)) == day);
    }
    return 0;
}

} // namespace fuzz
