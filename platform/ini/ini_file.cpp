#include "platform/ini/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/assertion.h"
#include "platform/base/atomic_file.h"
#include "platform/base/exception.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool Quoted(std::string_view value) { return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front(); }

// The value part of an entry line as a read returns it.
std::string_view ValueOf(std::string_view line) {
  std::string_view value = Trim(line.substr(line.find('=') + 1));
  if (Quoted(value)) value = value.substr(1, value.size() - 2);
  return value;
}

// A name that reads back as itself from a header or an entry line.
bool IsPlainName(std::string_view name, bool key) {
  if (name.empty() || Trim(name) != name) return false;
  if (name.find_first_of(key ? "=\r\n" : "]\r\n") != std::string_view::npos) return false;
  return !key || (name.front() != '[' && name.front() != ';' && name.front() != '#');
}

// A user's name, or their number where the system knows none.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(64 * 1024);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

// Whether the group is the user's own and holds no one else: where each
// user has a group of their own, a umask of 002 makes what they make
// writable by it.
bool GroupOfTheUserAlone(gid_t gid) {
  std::vector<char> users(16 * 1024), groups(64 * 1024);
  passwd user{};
  passwd* me = nullptr;
  if (::getpwuid_r(::geteuid(), &user, users.data(), users.size(), &me) != 0 || !me || me->pw_gid != gid) return false;
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, groups.data(), groups.size(), &found) != 0 || !found) return false;
  for (char** member = found->gr_mem; member && *member; ++member)
    if (std::string_view(*member) != me->pw_name) return false;
  return true;
}

constexpr std::string_view kNotTheUsers = ": settings are neither read from nor written through it.";

// Why settings must not be kept in or through what the name stands for (a
// folder, a link or a file), or empty: another user owns it (root may
// change anything anyway), or others may write to it, so that they could
// put what they like in its place; a sticky folder lets no one take away
// what is not theirs.
std::string NotTheUsers(const std::string& name, const struct stat& info) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0)
    return "\"" + name + "\" belongs to another user, " + UserName(info.st_uid) + std::string(kNotTheUsers);
  if (S_ISLNK(info.st_mode) || (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX))) return {};
  const bool groupWrites = (info.st_mode & S_IWGRP) && !GroupOfTheUserAlone(info.st_gid);
  if (!(info.st_mode & S_IWOTH) && !groupWrites) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "\"" + name + "\" may be written by other users (owner " + UserName(info.st_uid) + ", group " +
         GroupName(info.st_gid) + ", mode " + mode + ")" + std::string(kNotTheUsers);
}

std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The reason the settings file must not be used (see the constructor), or
// empty. What does not stand yet is not judged: the write makes it, and
// looks again.
std::string NotTheUsersPlace(const std::string& fileName, std::string ownFolder) {
  while (ownFolder.size() > 1 && ownFolder.back() == '/') ownFolder.pop_back();
  const std::string folder = FolderOf(fileName);
  // The folders from the user's configuration folder down to the file's.
  std::vector<std::string> folders{folder};
  if (!ownFolder.empty() && folder.size() > ownFolder.size() && folder.compare(0, ownFolder.size(), ownFolder) == 0 &&
      (folder[ownFolder.size()] == '/' || ownFolder == "/")) {
    folders = {ownFolder};
    for (std::size_t slash = folder.find('/', ownFolder.size() + 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
      if (slash > 0 && folder[slash - 1] != '/') folders.push_back(folder.substr(0, slash));
    if (folders.back() != folder) folders.push_back(folder);
  } else if (!ownFolder.empty() && folder == ownFolder) {
    folders = {ownFolder};
  }
  // A folder that is a link is judged as a link, and as the folder it leads to.
  for (const std::string& name : folders) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return {};
    if (std::string reason = NotTheUsers(name, info); !reason.empty()) return reason;
    if (S_ISLNK(info.st_mode)) {
      if (::stat(name.c_str(), &info) != 0) return {};
      if (std::string reason = NotTheUsers(name, info); !reason.empty()) return reason;
    }
  }
  // The file, every link on the way to it, and the folder each lies in.
  std::string name = fileName;
  for (int links = 0; links <= 40; ++links) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return {};
    if (std::string reason = NotTheUsers(name, info); !reason.empty()) return reason;
    if (!S_ISLNK(info.st_mode)) return {};
    std::vector<char> text(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 1);
    const ssize_t length = ::readlink(name.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return {};
    const std::string target(text.data(), static_cast<std::size_t>(length));
    name = target[0] == '/' ? target : FolderOf(name) + "/" + target;
    struct stat folderInfo {};
    if (::stat(FolderOf(name).c_str(), &folderInfo) != 0) return {};
    if (NotTheUsers(FolderOf(name), folderInfo).empty()) continue;
    // Named as the user would look for it, without the link's "..".
    char* real = ::realpath(FolderOf(name).c_str(), nullptr);
    const std::string shown = real ? real : FolderOf(name);
    std::free(real);
    return NotTheUsers(shown, folderInfo);
  }
  return {};
}

}  // namespace

IniFile::IniFile(std::string fileName, std::string ownFolder)
    : FFileName(std::move(fileName)), FOwnFolder(std::move(ownFolder)) {
  if (std::string reason = NotTheUsersPlace(FFileName, FOwnFolder); !reason.empty()) {
    FLoadError = std::move(reason);
    FReadOnly = true;
    return;
  }
  // A write of a file with other hard links that was killed halfway is
  // finished before the file is read; one that cannot be finished leaves a
  // file that may be half old and half new, which is not read.
  try {
    FinishInterruptedWrite(FFileName);
  } catch (const EInOutError& e) {
    FLoadError = e.Message();
    FReadOnly = true;
    return;
  }
  struct stat info {};
  if (::stat(FFileName.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      FLoadError = "Cannot read file \"" + FFileName + "\". " + std::strerror(errno);
      FReadOnly = true;
    }
    return;
  }
  // A folder or a pipe under the file's name is not read: reading a pipe could wait forever.
  if (!S_ISREG(info.st_mode)) {
    FLoadError = "\"" + FFileName + "\" is not a file.";
    FReadOnly = true;
    return;
  }
  if (static_cast<unsigned long long>(info.st_size) > kMaxFileSize) {
    FLoadError = "\"" + FFileName + "\" is larger than " + std::to_string(kMaxFileSize) + " bytes; not read.";
    FReadOnly = true;
    return;
  }
  std::ifstream file(FFileName, std::ios::binary);
  std::string text(kMaxFileSize + 1, '\0');
  if (file) file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!file && !file.eof()) {
    FLoadError = "Cannot read file \"" + FFileName + "\".";
    FReadOnly = true;
    return;
  }
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxFileSize) {  // it grew since it was measured
    FLoadError = "\"" + FFileName + "\" is larger than " + std::to_string(kMaxFileSize) + " bytes; not read.";
    FReadOnly = true;
    return;
  }
  SetText(text);
}

IniFile::Line IniFile::ParseLine(std::string text, std::string end) {
  Line line{std::move(text), std::move(end), Kind::Other, {}};
  std::string_view content = Trim(line.text);
  if (content.empty() || content.front() == ';' || content.front() == '#') return line;
  if (content.front() == '[') {
    content.remove_prefix(1);
    line.kind = Kind::Section;
    line.name = Trim(content.substr(0, content.find(']')));
    return line;
  }
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return line;
  std::string_view key = Trim(content.substr(0, equals));
  if (key.empty()) return line;
  line.kind = Kind::Entry;
  line.name = key;
  return line;
}

void IniFile::SetText(std::string_view text) {
  FLines.clear();
  FBom.clear();
  if (text.substr(0, kBom.size()) == kBom) {
    FBom = kBom;
    text.remove_prefix(kBom.size());
  }
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view piece = text.substr(0, newline);
    std::string end;
    if (newline != std::string_view::npos) {
      end = "\n";
      if (!piece.empty() && piece.back() == '\r') {
        piece.remove_suffix(1);
        end = "\r\n";
      }
      text.remove_prefix(newline + 1);
    } else {
      text = {};
    }
    FLines.push_back(ParseLine(std::string(piece), std::move(end)));
  }
  FModified = false;
}

std::string IniFile::GetText() const {
  std::string text = FBom;
  for (const Line& line : FLines) {
    text += line.text;
    text += line.end;
  }
  return text;
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].kind == Kind::Section && SameName(FLines[i].name, section)) return i;
  return std::nullopt;
}

std::size_t IniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < FLines.size() && FLines[i].kind != Kind::Section) ++i;
  return i;
}

std::optional<std::size_t> IniFile::FindEntry(std::size_t header, std::string_view key) const {
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i)
    if (FLines[i].kind == Kind::Entry && SameName(FLines[i].name, key)) return i;
  return std::nullopt;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  std::optional<std::size_t> header = FindSection(section);
  if (!header) return std::nullopt;
  std::optional<std::size_t> entry = FindEntry(*header, key);
  if (!entry) return std::nullopt;
  return std::string(ValueOf(FLines[*entry].text));
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section).has_value(); }

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  std::optional<std::size_t> header = FindSection(section);
  if (!header) return keys;
  const std::size_t end = SectionEnd(*header);
  for (std::size_t i = *header + 1; i < end; ++i)
    if (FLines[i].kind == Kind::Entry) keys.push_back(FLines[i].name);
  return keys;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  std::optional<std::string> value = Find(section, key);
  return value ? *value : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  std::optional<std::string> value = Find(section, key);
  if (!value) return defaultValue;
  std::string_view text = *value;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int result = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return defaultValue;
  return result;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const {
  std::optional<std::string> value = Find(section, key);
  if (!value) return defaultValue;
  std::string_view text = *value;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double result = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(result))
    return defaultValue;
  return result;
}

std::string IniFile::LineEnd() const {
  for (const Line& line : FLines)
    if (!line.end.empty()) return line.end;
  return "\n";
}

void IniFile::Insert(std::size_t index, std::string text) {
  // The line before the new one may be the file's last, without a line end.
  if (index > 0 && FLines[index - 1].end.empty()) FLines[index - 1].end = LineEnd();
  std::string end = LineEnd();
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(index), ParseLine(std::move(text), std::move(end)));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CLIENT_ASSERT(IsPlainName(section, false) && IsPlainName(key, true));
  std::string stored(value);
  std::replace_if(stored.begin(), stored.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  if (Trim(stored) != stored || Quoted(stored)) stored = '"' + stored + '"';

  std::optional<std::size_t> header = FindSection(section);
  if (!header) {
    Insert(FLines.size(), "[" + std::string(section) + "]");
    header = FLines.size() - 1;
  }
  if (std::optional<std::size_t> entry = FindEntry(*header, key)) {
    // The key keeps its spelling and spacing; only the value changes.
    Line& line = FLines[*entry];
    std::size_t valueStart = line.text.find('=') + 1;
    while (valueStart < line.text.size() && IsBlank(line.text[valueStart])) ++valueStart;
    std::string updated = line.text.substr(0, valueStart) + stored;
    if (updated != line.text) {
      line.text = std::move(updated);
      FModified = true;
    }
    return;
  }
  std::size_t at = *header + 1;
  const std::size_t end = SectionEnd(*header);
  for (std::size_t i = *header + 1; i < end; ++i)
    if (FLines[i].kind == Kind::Entry) at = i + 1;
  Insert(at, std::string(key) + "=" + stored);
  FModified = true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  WriteString(section, key, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void IniFile::EraseSection(std::string_view section) {
  while (std::optional<std::size_t> header = FindSection(section)) {
    const std::size_t end = SectionEnd(*header);
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(*header), FLines.begin() + static_cast<std::ptrdiff_t>(end));
    FModified = true;
  }
}

void IniFile::UpdateFile() {
  if (FReadOnly) throw EInOutError(FLoadError + " The file is left as it is.");
  if (FFileName.empty()) throw EInOutError("The settings have no file to be written to.");
  if (!FModified) return;
  auto refuseWhatIsNotTheUsers = [this] {
    if (std::string reason = NotTheUsersPlace(FFileName, FOwnFolder); !reason.empty())
      throw EInOutError("Cannot write file \"" + FFileName + "\". " + reason);
  };
  refuseWhatIsNotTheUsers();
  // A settings file kept as a link (to a dotfiles folder, say) stays one:
  // the writer replaces the end of the chain, and its folder is made.
  MakeFoldersOf(FFileName, WriteAccess::OwnerOnly);
  // Again, now that the folders stand: one that another user made
  // meanwhile, in a shared folder, is not written through.
  refuseWhatIsNotTheUsers();
  WriteFileAtomically(FFileName, GetText(), WriteAccess::OwnerOnly);
  FModified = false;
}

std::string UserConfigRoot() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  return {};
}

std::string UserConfigFolder(std::string_view program) {
  const std::string root = UserConfigRoot();
  if (root.empty()) return {};
  return root + "/" + std::string(program);
}
