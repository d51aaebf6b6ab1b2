#pragma once

#include <filesystem>
#include <ios>
#include <string>
#include <vector>

// The program's own files, whichever part keeps them (the coordinates, the statistics, the
// icon, the start-error log): the directory they live in, and the plain file work they share.
namespace storage {

// The data directory: "Clerivo" under LOCALAPPDATA when that is set and not empty, else
// under the home directory. Resolved afresh and created when missing at every call.
std::filesystem::path SCRIPT_DIR();

// Writes text to a file as it is (mode std::ios::trunc or std::ios::app); throws
// std::runtime_error "cannot open <path>: ..." or "cannot write <path>: ...".
void writeText(const std::filesystem::path& path, std::ios::openmode mode, const std::string& text);

// Replaces a file with this content in one step: written whole and synced under another name,
// then renamed over it, so that a reader, another instance included, or a power cut sees the
// old file or the new one, never part of one. A write that fails leaves no file of its own.
void writeWholeFile(const std::filesystem::path& path, const std::string& content);

// Removes what writeWholeFile left in the data directory when its writer was ended midway (a
// kill, a power cut): each "<name>.<pid>.partial" whose writer no longer runs, or that is older
// than a day (its id may have gone to another process since). At start; a failure stops nothing.
void removeAbandonedPartials();

// Splits text at CR LF, lone LF and lone CR; a line end at the very end adds no empty line.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace storage
