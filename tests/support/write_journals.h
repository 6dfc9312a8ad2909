#pragma once
// What the tests of writes in place share: a writer stopped after a step of
// its write as a kill would stop it, the journals and set-aside journals it
// leaves beside a file, and what it logs.

#include "platform/base/atomic_file.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace write_journals {

// The step after which ExitAtTheStep ends the process with kStopped.
inline AtomicWriteStep stopAt = AtomicWriteStep::JournalWritten;
constexpr int kStopped = 7;
inline void ExitAtTheStep(AtomicWriteStep step) {
  if (step == stopAt) std::_Exit(kStopped);
}

// The journals of the file named target in the folder.
inline std::set<std::string> Journals(const std::filesystem::path& folder, const std::string& target) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (IsAtomicJournalName(entry.path().filename().string(), target)) names.insert(entry.path().filename().string());
  return names;
}

// The journals set aside in the folder.
inline std::set<std::string> SetAside(const std::filesystem::path& folder) {
  std::set<std::string> names;
  const std::string suffix = ".set-aside";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.insert(name);
  }
  return names;
}

// The lines the writer logs while one of these lives.
class WriterLog {
public:
  WriterLog() {
    Lines().clear();
    SetAtomicFileLog([](const std::string& line) { Lines().push_back(line); });
  }
  ~WriterLog() { SetAtomicFileLog(nullptr); }
  WriterLog(const WriterLog&) = delete;
  WriterLog& operator=(const WriterLog&) = delete;
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

}  // namespace write_journals
