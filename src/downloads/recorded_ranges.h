#pragma once

#include <QString>

#include "downloads/file_writer.h"

// The done ranges of an unfinished download's record as text,
// "0-1048575,4194304-5242879": each range's first and last byte, in order;
// "none" while no range is written.
QString RecordedRangesText(const FileWriter::Ranges& ranges);

// The byte ranges [first, end) that the recorded `text` names, in order and
// joined where they touch; none when the text cannot be read.
FileWriter::Ranges RecordedRanges(const QString& text);

// How many bytes from the file's start the recorded `text` says are there
// one after the other: the part a resume may keep. 0 when no range starts
// at byte 0, or when the text cannot be read.
quint64 RecordedPrefix(const QString& text);
