/*
 * Lets tests check files through LibreOffice: one function converts a file with it, another reads
 * the cells of an OpenDocument sheet. ConvertWithLibreOffice writes a profile with the wanted
 * language, runs soffice on it and returns the path of the new file. That path can go to
 * ReadCalcCells, which takes content.xml out of the zip through PackageMember and walks it with a
 * single forward-only XML reader, shared with CellText. Conversion and reading problems are
 * recorded as test failures and give an empty result.
 */
#include "LibreOffice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>

namespace {

// The settings a new profile starts from: the language of the interface and the one the
// cells are read and shown in.
bool WriteProfile(const QString& folder, const QString& locale) {
    // LibreOffice looks for its user settings in the "user" folder below the profile, so the file
    // has to be there before soffice starts.
    if (!QDir().mkpath(folder + "/user")) return false;
    QFile settings(folder + "/user/registrymodifications.xcu");
    if (!settings.open(QIODevice::WriteOnly)) return false;
    const QByteArray value = locale.toUtf8();
    settings.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooSetupSystemLocale\" "
        "oor:op=\"fuse\"><value>" +
        value +
        "</value></prop></item>\n"
        "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooLocale\" "
        "oor:op=\"fuse\"><value>" +
        value + "</value></prop></item>\n</oor:items>\n");
    // Writing is buffered, so the flush is what hands the bytes to the system, and its result is
    // the one reported.
    return settings.flush();
}

} // namespace

QString ConvertWithLibreOffice(const QString& input, const QString& convertTo,
                               const QString& outDir, const QString& locale) {
    // The project installs LibreOffice for its tests: without it the test fails, it never
    // passes over what it was meant to check.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "LibreOffice (soffice) is not installed: run scripts/install-deps.sh";
        return {};
    }
    // The locale is part of the folder name, so conversions in different languages within one
    // outDir don't share settings.
    const QString profile = QDir(outDir).filePath("profilo-" + locale);
    if (!WriteProfile(profile, locale)) {
        ADD_FAILURE() << "cannot write the LibreOffice profile in " << profile.toStdString();
        return {};
    }
    QProcess p;
    p.setWorkingDirectory(outDir);
    // Error output joins standard output, so the readAll in the failure message below has both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                      "--headless", "--norestore", "--convert-to", convertTo, "--outdir", outDir,
                      input});
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish converting " << input.toStdString();
        return {};
    }
    // Only the part before the first colon is the extension: "csv:Text - txt - csv
    // (StarCalc):44,34" gives "csv". With input "a.b.xlsx" the expected file is then "a.b.csv", as
    // only the last suffix is dropped.
    const QString extension = convertTo.section(':', 0, 0);
    const QString output =
        QDir(outDir).filePath(QFileInfo(input).completeBaseName() + "." + extension);
    // Success needs both a zero exit code and the file in place; the exit code alone is not taken
    // as proof.
    if (p.exitCode() != 0 || !QFileInfo::exists(output)) {
        ADD_FAILURE() << "LibreOffice did not convert " << input.toStdString() << " to "
                      << convertTo.toStdString() << ": " << p.readAll().constData();
        return {};
    }
    return output;
}


namespace {

// Elements are matched by namespace address, not by prefix, so the prefixes chosen in the file
// don't matter.
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// The text of one cell, the reader on its start: paragraphs joined with "\n", runs of
// blanks and line breaks inside a paragraph as their characters.
QString CellText(QXmlStreamReader& xml) {
    QStringList paragraphs;
    // Points at the paragraph being filled and is null outside one, so blanks between elements are
    // not taken as text.
    QString* paragraph = nullptr;
    // Counts the cell's own start element, already read by the caller. It reaches 0 at the cell's
    // end tag, where the reader is left.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.namespaceUri() == kText && xml.name() == QLatin1String("p")) {
                paragraphs << QString();
                paragraph = &paragraphs.last();
            } else if (paragraph && xml.namespaceUri() == kText && xml.name() == QLatin1String("s")) {
                // A missing count converts to 0 and stands for a single blank, hence the minimum
                // of 1 below.
                const int n = xml.attributes().value(kText, QLatin1String("c")).toInt();
                *paragraph += QString(std::max(n, 1), QLatin1Char(' '));
            } else if (paragraph && xml.namespaceUri() == kText &&
                       xml.name() == QLatin1String("line-break")) {
                *paragraph += QLatin1Char('\n');
            } else if (paragraph && xml.namespaceUri() == kText &&
                       xml.name() == QLatin1String("tab")) {
                *paragraph += QLatin1Char('\t');
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.namespaceUri() == kText && xml.name() == QLatin1String("p"))
                paragraph = nullptr;
        } else if (xml.isCharacters() && paragraph) {
            *paragraph += xml.text();
        }
    }
    return paragraphs.join(QLatin1Char('\n'));
}

} // namespace

// A package that can't be opened, a missing member and a short read all give the same empty array,
// as does a member that is really empty.
QByteArray PackageMember(const QString& path, const char* name) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) return {};
    QByteArray out;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(zip, name, 0, &stat) == 0) {
        if (zip_file_t* member = zip_fopen(zip, name, 0)) {
            out.resize(qsizetype(stat.size));
            if (zip_fread(member, out.data(), stat.size) != zip_int64_t(stat.size)) out.clear();
            zip_fclose(member);
        }
    }
    // Closes the archive without writing anything back.
    zip_discard(zip);
    return out;
}

std::vector<std::vector<CalcCell>> ReadCalcCells(const QString& odsPath) {
    const QByteArray content = PackageMember(odsPath, "content.xml");
    if (content.isEmpty()) {
        ADD_FAILURE() << "no content.xml in " << odsPath.toStdString();
        return {};
    }
    std::vector<std::vector<CalcCell>> rows;
    // Number of rows up to and including the last one with content; the empty rows after it are
    // cut at the end.
    qsizetype lastFilled = 0;
    QXmlStreamReader xml(content);
    bool inTable = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Tokens that are not elements have no namespace, so text and the like are skipped here
        // too.
        if (xml.namespaceUri() != kTable) continue;
        if (xml.isStartElement() && xml.name() == QLatin1String("table")) {
            if (!rows.empty()) break;
            inTable = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("table")) {
            break;
        } else if (inTable && xml.isStartElement() && xml.name() == QLatin1String("table-row")) {
            // An absent repeat attribute converts to 0 and counts as 1.
            const int repeat = std::max(
                1, xml.attributes().value(kTable, QLatin1String("number-rows-repeated")).toInt());
            std::vector<CalcCell> row;
            // Length of the row up to its last filled cell.
            qsizetype used = 0;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("table-row")) break;
                // CellText consumes everything inside a cell, so the elements seen here are the
                // row's direct children, and each is taken as a cell.
                if (!xml.isStartElement()) continue;
                const QXmlStreamAttributes a = xml.attributes();
                const int span = std::max(
                    1, a.value(kTable, QLatin1String("number-columns-repeated")).toInt());
                // The attributes were copied above because CellText moves the reader on to the
                // cell's end.
                CalcCell cell{a.value(kOffice, QLatin1String("value-type")).toString(),
                              a.value(kOffice, QLatin1String("value")).toString(), CellText(xml)};
                const bool filled = !cell.type.isEmpty() || !cell.text.isEmpty();
                // Filled cells are repeated in full. Empty ones stop once the row has 1024 cells,
                // so an empty cell repeated 16384 times at the end of a row stays cheap and is
                // trimmed below.
                for (int i = 0; i < span && (filled || row.size() < 1024); ++i)
                    row.push_back(cell);
                if (filled) used = qsizetype(row.size());
            }
            row.resize(size_t(used));
            // The same for rows: a filled row repeated 3 times is added 3 times, while empty rows
            // are added only until there are 4096. They must be kept for now, since a filled row
            // may follow and needs its right index.
            for (int i = 0; i < repeat && (used > 0 || rows.size() < 4096); ++i)
                rows.push_back(row);
            if (used > 0) lastFilled = qsizetype(rows.size());
        }
    }
    // A parse error also ends the loop, so it is reported here, and the rows read before it are
    // still returned.
    if (xml.hasError()) ADD_FAILURE() << "content.xml: " << xml.errorString().toStdString();
    rows.resize(size_t(lastFilled));
    return rows;
}
