#pragma once
// Files the user keeps are replaced whole: the new content goes into a
// private temporary file beside the target, is flushed to the disk, and only
// then takes the target's name, so an interrupted write leaves the old file
// (or none) and never a half-written one. The new file keeps the old one's
// owner, group and permissions, as far as the process may give them.
//
// A symbolic link stays a link: the end of its chain (for a dangling link,
// the file it names) is what gets replaced, in its own folder. A file with
// other hard links stays one file under all its names: it is written in
// place, once the whole new content stands in the temporary file. A pipe, a
// device, a socket or a folder is refused, and never opened.
//
// The temporary file is named for its target, ".#3dclient.ini.Ab12Cd" (the
// name's last six characters random), and its writer holds a lock on it
// until it has taken the target's name. A writer that was killed leaves it
// behind, unlocked: the next write that puts its file in place removes such
// leftovers of that file, and only files of that name, this user's, and
// held by no live writer.

#include <string>
#include <string_view>

// Raises EInOutError naming the file when it cannot be written; the target
// is then untouched and no temporary file is left behind (but for a file
// with several links that failed in the middle of its own write: the
// message then names the temporary file that keeps the new content).
void WriteFileAtomically(const std::string& fileName, std::string_view content);

// The file a write of the name replaces: the name itself, or the end of its
// chain of links. The name itself where the chain cannot be followed.
std::string AtomicWriteTarget(const std::string& fileName);

// Whether a name in the target's folder is one of its temporary files.
bool IsAtomicTemporaryName(std::string_view name, std::string_view targetName);
