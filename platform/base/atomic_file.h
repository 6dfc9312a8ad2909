#pragma once
// Files the user keeps are replaced whole: the new content goes into a
// private temporary file beside the target, is flushed to the disk, and only
// then takes the target's name, so an interrupted write leaves the old file
// (or none) and never a half-written one. The new file keeps the old one's
// owner, group and permissions, as far as the process may give them.
//
// A symbolic link stays a link: the end of its chain (for a dangling link,
// the file it names) is what gets replaced, in its own folder. A link is
// followed only where the kernel's guard for shared folders would follow it:
// in a sticky folder that everyone may write to (as /tmp), only a link of
// this user or of the folder's owner; any other is refused with a message
// that says so, at every link of the chain and of the folders on the way.
//
// A file with other hard links stays one file under all its names: it is
// written in place. That cannot be atomic, so the whole new content is first
// made durable as a journal beside it, under a name of its own that no one
// else holds (".#3dclient.ini.Ab12Cd.journal"), headed by the file it is
// for; with the new content it keeps a checksum of every piece of the old,
// so that what an interrupted write could have left in the file (the old
// content, the new, or some pieces of each) is told from a later change. A
// write killed in the middle of the file is finished from the journal by
// whoever reads or writes the file next (FinishInterruptedWrite), so what
// is read is the old content or the new, whole; a file changed since is
// kept as it is, and the journal set aside (".#3dclient.ini.Ab12Cd.set-aside")
// and logged. The file is locked while it is written in place or finished;
// a lock another program holds is waited for only a moment, and then the
// read or write is refused (no window waits on another program). A pipe, a
// device, a socket or a folder is refused, and never opened.
//
// The temporary file is named for its target, ".#3dclient.ini.Ab12Cd" (the
// name's last six characters random), and its writer holds a lock on it
// until it has taken the target's name. A writer that was killed leaves it
// behind, unlocked: the next write that puts its file in place removes such
// leftovers of that file, and only files of that name, this user's, and
// held by no live writer. A journal is never such a leftover, and one of
// another user is never applied, set aside or removed.

#include <string>
#include <string_view>

// Who may write what a write makes: the file, where there was none, and the
// folders made for it. Files that stand keep their own rights.
enum class WriteAccess {
  Usual,      // the usual rights less the umask
  OwnerOnly,  // the same, but no one other than the owner may write (settings)
};

// Raises EInOutError naming the file when it cannot be written; the target
// is then untouched and no temporary file is left behind (but for a file
// with several links that failed in the middle of its own write: the
// message then names the journal that keeps the new content, which the next
// read or write puts in place). Written through a link, the message names
// the link and the file it failed on: "Cannot write file "<link>" (a link
// to "<file>"). <reason>". The file's folder must stand.
void WriteFileAtomically(const std::string& fileName, std::string_view content,
                         WriteAccess access = WriteAccess::Usual);

// Makes the folders that a write of the name would write its file in (for a
// link, those of the file at the end of its chain), one at a time and never
// through a refused link. Raises EInOutError naming the folder that cannot
// be made, or the file where a link is refused.
void MakeFoldersOf(const std::string& fileName, WriteAccess access = WriteAccess::Usual);

// Finishes a write in place that was killed before it was done, from its
// journal, or sets aside a journal that no longer fits the file and removes
// one that is incomplete; a reader calls it before it reads. Raises
// EInOutError ("Cannot read file ...") when a journal of the file cannot be
// put in place (the file may then hold a mix of old and new content and is
// better not read) or when the file is locked by another program. Does
// nothing for a name that cannot be followed (the read then meets what
// there is).
void FinishInterruptedWrite(const std::string& fileName);

// Whether a name in the target's folder is one of its temporary files.
bool IsAtomicTemporaryName(std::string_view name, std::string_view targetName);

// Whether a name in the target's folder is one of its journals
// (".#3dclient.ini.Ab12Cd.journal").
bool IsAtomicJournalName(std::string_view name, std::string_view targetName);

// Where the writer tells what it did of its own accord (a journal set
// aside); the standard error stream while none is set.
using AtomicFileLog = void (*)(const std::string& line);
void SetAtomicFileLog(AtomicFileLog log);

// The steps of a write in place, after each of which a test may stop the
// writer as a kill would (the hook runs with the step just done).
enum class AtomicWriteStep {
  JournalWritten,  // the new content is durable under a temporary name
  JournalNamed,    // ... and under the journal's name
  HalfWritten,     // at least half of the new content is in the file
  Written,         // all of it, the old file's tail still behind it
  Truncated,       // the tail is cut off
  Synced,          // the file is durable; the journal still stands
  JournalRemoved,  // the journal is gone
};
constexpr int kAtomicWriteSteps = 7;
using AtomicWriteHook = void (*)(AtomicWriteStep step);
// For tests only; null for none.
void SetAtomicWriteHook(AtomicWriteHook hook);
