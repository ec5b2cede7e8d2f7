#pragma once

// The stock book and everything built on it, for the code that uses several of its parts:
// the line format, the reading, the journalled write with its recovery and undo, the
// archive as of a past day, and the days as the book and the user write them.
#include "archive/ArchiveAsOf.h"
#include "archive/Days.h"
#include "archive/JournalFormat.h"
#include "archive/JournalRead.h"
#include "archive/JournalWrite.h"
