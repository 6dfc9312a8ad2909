// Random journals of writes in place, and random files beside them: the
// finisher puts the new content in place exactly where the file is what the
// write could have left (every piece up to a point new, the old after it,
// or the new cut to length), and keeps the file as it is otherwise, with
// the journal set aside, or removed where it does not read whole. It never
// writes anything else, and leaves no journal behind.
//
// The journal is written here in its stored form: a header line naming
// the file, the lengths of the new content and of the old, the piece size
// and the FNV-1a checksum of what follows; the new content; the FNV-1a
// checksum of each piece of the old content, 8 bytes, lowest first.

#include "platform/base/atomic_file.h"
#include "platform/base/exception.h"

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::uint64_t Fnv(std::uint64_t hash, const std::string& bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ULL;

// Where the write in place's pieces end, in order: at every multiple of the
// piece size and where the old or the new content ends.
std::vector<std::size_t> Cuts(std::size_t piece, std::size_t oldLength, std::size_t newLength) {
  std::set<std::size_t> cuts{oldLength, newLength};
  const std::size_t end = std::max(oldLength, newLength);
  for (std::size_t at = piece; at < end; at += piece) cuts.insert(at);
  cuts.erase(0);
  return {cuts.begin(), cuts.end()};
}

std::string Journal(const struct stat& file, const std::string& old, const std::string& fresh, std::size_t piece,
                    std::size_t statedOld) {
  std::string sums;
  std::size_t from = 0;
  for (std::size_t to : Cuts(piece, old.size(), fresh.size())) {
    if (to > old.size()) break;
    std::uint64_t sum = Fnv(kFnvStart, old.substr(from, to - from));
    for (int i = 0; i < 8; ++i) sums.push_back(static_cast<char>(sum >> (8 * i)));
    from = to;
  }
  const std::string body = fresh + sums;
  char header[192];
  std::snprintf(header, sizeof header,
                "atomic-file-journal 2 %020" PRIu64 " %020" PRIu64 " %020zu %020zu %020zu %016" PRIx64 "\n",
                static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino), fresh.size(),
                statedOld, piece, Fnv(kFnvStart, body));
  return header + body;
}

std::string Read(const fs::path& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void Write(const fs::path& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

// Whether every byte of the file is the old content's or the new one's at
// its place: what a finisher that applies the journal must at least have seen.
bool EachByteOldOrNew(const std::string& file, const std::string& old, const std::string& fresh) {
  for (std::size_t i = 0; i < file.size(); ++i)
    if (!(i < old.size() && file[i] == old[i]) && !(i < fresh.size() && file[i] == fresh[i])) return false;
  return true;
}

// A folder of the run's own, gone with everything in it when the run ends.
class Folder {
public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "journal_fuzzXXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    FPath = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
  }
  const fs::path& Path() const { return FPath; }

private:
  fs::path FPath;
};

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  unsigned Take(int bytes) {
    unsigned value = 0;
    for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) value |= unsigned{*data} << (8 * i);
    return value;
  }
  std::string Bytes(std::size_t count) {
    count = std::min(count, size);
    std::string bytes(reinterpret_cast<const char*>(data), count);
    data += count;
    size -= count;
    return bytes;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAtomicFileLog([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::size_t piece = 1 + in.Take(1) % 64;
  enum Mode { Random, LeftByAKill, ByteChangedAfterAKill, HeaderMisstatesTheOld };
  const Mode mode = static_cast<Mode>(in.Take(1) % 4);
  const unsigned progress = in.Take(2);
  const unsigned changedAt = in.Take(2);
  const std::string old = in.Bytes(in.Take(2) % 2048);
  const std::string fresh = in.Bytes(in.Take(2) % 2048);
  std::string file = in.Bytes(4096);

  // What a write killed after its piece ending at a cut leaves, or after it
  // cut the file to the new content's length.
  const std::vector<std::size_t> cuts = Cuts(piece, old.size(), fresh.size());
  std::vector<std::size_t> stops{0};
  for (std::size_t cut : cuts)
    if (cut <= fresh.size()) stops.push_back(cut);
  if (mode != Random) {
    const std::size_t index = progress % (stops.size() + 1);
    if (index == stops.size()) {
      file = fresh;
    } else {
      const std::size_t k = stops[index];
      file = fresh.substr(0, k) + (k < old.size() ? old.substr(k) : std::string());
    }
  }
  if (mode == ByteChangedAfterAKill) {
    if (file.empty()) return 0;
    const std::size_t at = changedAt % file.size();
    // A byte that is neither the old one nor the new one there.
    unsigned char byte = static_cast<unsigned char>(file[at]);
    while ((at < old.size() && byte == static_cast<unsigned char>(old[at])) ||
           (at < fresh.size() && byte == static_cast<unsigned char>(fresh[at])))
      ++byte;
    file[at] = static_cast<char>(byte);
  }

  const Folder scratch;
  const fs::path& folder = scratch.Path();
  const fs::path target = folder / "f.txt";
  Write(target, file);
  fs::create_hard_link(target, folder / "g.txt");
  struct stat info {};
  Check(::stat(target.c_str(), &info) == 0);
  const std::size_t statedOld = mode == HeaderMisstatesTheOld ? old.size() + 1 + changedAt % 8 : old.size();
  Write(folder / ".#f.txt.Fuzz01.journal", Journal(info, old, fresh, piece, statedOld));

  try {
    FinishInterruptedWrite(target.string());
  } catch (const EInOutError&) {
    Check(false);  // the files are this process's own, and nothing holds them
  }
  std::size_t journals = 0, setAside = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    journals += IsAtomicJournalName(name, "f.txt") ? 1 : 0;
    setAside += name.size() > 10 && name.substr(name.size() - 10) == ".set-aside" ? 1 : 0;
  }
  Check(journals == 0);
  Check(fs::equivalent(target, folder / "g.txt"));
  const std::string now = Read(target);
  // Kept as it was (the journal set aside, or removed where it did not read
  // whole), or given the new content, and then, where the journal tells
  // the truth, only from what the write could have left.
  Check(now == file || (now == fresh && setAside == 0));
  if (now != file && mode != HeaderMisstatesTheOld) {
    const bool lengthPassed =
        file.size() == old.size() || file.size() == fresh.size() ||
        (file.size() > old.size() && file.size() < fresh.size() && file.size() % piece == 0);
    Check(lengthPassed && EachByteOldOrNew(file, old, fresh));
  }
  if (mode == LeftByAKill) Check(now == fresh && setAside == 0);
  if (mode == ByteChangedAfterAKill) Check(setAside == 1);
  return 0;
}
