#pragma once

#include "archive/ArchiveFile.h"
#include "archive/SaveFile.h"
#include "export/SheetForms.h"

#include <QString>

#include <map>

// The export straight from the archive to the file, for the command-line tool: each card's
// stored bytes go into the file's bytes as the archive is read, block by block, so the
// export takes the memory of a block and a slice of the file whatever the archive's size.
// The file is the one the export window writes from a preview nobody retouched.
namespace exporting {

// The empty rows of the preview of an empty archive, which its .xls file keeps too.
constexpr int kEmptyArchiveRows = 10;

// Writes every card of the archive at `archivePath`, in slot order, to `path` in the given
// form, replacing the file atomically. The cards are those counted when the archive is
// opened (a missing archive is created empty); one appended meanwhile by another copy of
// the program waits for the next export. An empty archive gives the .xls file its ten
// empty rows, as the window's empty preview does, and the other forms their headings only.
// Returns the number of cards written. Throws archive::ArchiveError when the archive
// cannot be opened or read to the end, ExportError when the file cannot be written; either
// way the earlier file is left as it was, except in a folder that refuses new files, where
// every export writes the file in place. `open` makes the temporary file's writer.
qint64 ExportArchive(const QString& archivePath, const QString& path, ExportFormat format,
                     const archive::SaveFileFactory& open = archive::PlainSaveFile);

// The Accessori texts the user retouched in the export window's preview, by row (0 is the
// first card, or the first of the empty archive's empty rows).
using Retouched = std::map<int, QString>;

// The export window's file: the first `cards` cards (those its preview shows) as above,
// each retouched Accessori text in place of the card's own. An empty archive's .xls rows
// take their retouched texts too. `progress`, when given, hears how many cards are read;
// when it calls the export off, nothing is written (the earlier file stays as it was) and
// the answer is false. Throws as ExportArchive does, archive::ArchiveError also when the
// archive now holds fewer cards.
bool ExportPreview(const QString& archivePath, const QString& path, ExportFormat format,
                   qint64 cards, const Retouched& accessori,
                   const archive::SaveFileFactory& open = archive::PlainSaveFile,
                   const archive::ReadProgress& progress = {});

} // namespace exporting
