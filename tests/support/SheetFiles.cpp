/*
 * Wraps XML fragments into spreadsheet packages held in memory. The cell helpers make single
 * cells, OdsContent puts rows into a complete content part, and OdsFile and XlsxFile hand the
 * parts to Package, which does the zipping. XlsxFile adds the sheet markup around its rows itself.
 */
#include "SheetFiles.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>

// libzip reads the member buffers only at zip_close and does not copy them before, so the members
// must stay alive and unchanged until then.
QByteArray Package(const std::vector<std::pair<const char*, QByteArray>>& members) {
    QByteArray zipped;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive drops its own reference to the source. This extra one keeps the zipped
    // bytes readable afterwards, and zip_source_free below gives it back.
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : members)
        zip_file_add(z, name, zip_source_buffer(z, bytes.constData(), bytes.size(), 0), 0);
    EXPECT_EQ(zip_close(z), 0);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    zipped.resize(qsizetype(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, zipped.data(), zip_uint64_t(zipped.size()));
    zip_source_close(out);
    zip_source_free(out);
    return zipped;
}

QByteArray OdsFile(const QByteArray& content) {
    return Package(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

QByteArray XlsxFile(const QByteArray& rows, const QByteArray& styles,
                    const QByteArray& workbookPr) {
    std::vector<std::pair<const char*, QByteArray>> members = {
        {"xl/workbook.xml",
         "<workbook>" + workbookPr + "<sheets><sheet name=\"Foglio1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}};
    // Without styles the part is left out altogether, not written empty.
    if (!styles.isEmpty()) members.push_back({"xl/styles.xml", styles});
    return Package(members);
}

QByteArray OdsContent(const QByteArray& rows) {
    return "<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:body><office:spreadsheet><table:table>" +
           rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// Text and attributes go in as they stand, so an ampersand or a less-than sign must come already
// escaped.
QByteArray OdsText(const char* text, const char* attributes) {
    return QByteArray("<table:table-cell office:value-type=\"string\" ") + attributes +
           "><text:p>" + text + "</text:p></table:table-cell>";
}

QByteArray XlsxText(const char* reference, const char* text) {
    return QByteArray("<c t=\"inlineStr\"") +
           (*reference ? QByteArray(" r=\"") + reference + "\"" : QByteArray()) + "><is><t>" +
           text + "</t></is></c>";
}

namespace sheets {

// Stands in the namespace of SheetRow, where gtest finds it by argument-dependent lookup.
void PrintTo(const SheetRow& r, std::ostream* os) {
    *os << "line " << r.line << ": [" << r.cells.join(QStringLiteral("|")).toStdString() << "]";
    for (const auto& [column, text] : r.shown)
        *os << " shown " << column << "=\"" << text.toStdString() << '"';
    for (int column : r.noResult)
        *os << " formula without result in " << column;
}

} // namespace sheets
