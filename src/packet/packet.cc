// Reading the members of a packet: libarchive for archives, plain reads for a directory and for what
// arj unpacked.
#include "packet/packet.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "packet/arj.h"
#include "packet/files.h"

namespace {

const char* const MEMBER_NAMES[MEMBER_COUNT] = {"CONTROL.DAT", "MESSAGES.DAT", "HEADERS.DAT"};
const uint64_t MEMBER_LIMITS[MEMBER_COUNT] = {MAX_CONTROL_SIZE, MAX_MESSAGES_SIZE, MAX_MESSAGES_SIZE};

// The first bytes of an ARJ archive's main header.
constexpr std::string_view ARJ_MAGIC = "\x60\xEA";

// The member a name stands for: the last component, so that a packet zipped with its folder reads too.
const char* lastComponent(const char* name) {
  const char* last = name;
  for (const char* p = name; *p != '\0'; p++) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  return last;
}

int memberOf(const char* name) {
  for (int m = 0; m < MEMBER_COUNT; m++) {
    if (strcasecmp(lastComponent(name), MEMBER_NAMES[m]) == 0) return m;
  }
  return -1;
}

std::string tooLarge(int member) {
  return std::string(MEMBER_NAMES[member]) + " is larger than " + std::to_string(MEMBER_LIMITS[member] >> 20) +
         " MiB";
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

// libarchive's words for its last failure, on one line (some of them end in a line feed), or
// `otherwise`: some of its readers (7-Zip, RAR, cpio) fail on a header cut short without leaving any.
std::string archiveReason(archive* a, const char* otherwise) {
  const char* text = archive_error_string(a);
  std::string reason = text != nullptr ? text : "";
  for (char& c : reason) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  return reason.empty() ? otherwise : reason;
}

constexpr const char* DAMAGED_HEADER = "a header is cut short or damaged";
constexpr const char* DAMAGED_DATA = "its data is cut short or damaged";

// Each compression that libarchive undoes itself. One that it would undo by running a program (lrzip,
// lzop, grzip, or a library it was built without) is left out: that program would run on a stranger's
// bytes with no limit of time, as arj does under one of ours.
void addInProcessFilters(archive* a) {
  using Support = int (*)(archive*);
  static const Support filters[] = {
      archive_read_support_filter_bzip2, archive_read_support_filter_compress, archive_read_support_filter_grzip,
      archive_read_support_filter_gzip,  archive_read_support_filter_lrzip,    archive_read_support_filter_lz4,
      archive_read_support_filter_lzip,  archive_read_support_filter_lzma,     archive_read_support_filter_lzop,
      archive_read_support_filter_rpm,   archive_read_support_filter_uu,       archive_read_support_filter_xz,
      archive_read_support_filter_zstd,
  };
  // The answer is the same for every archive: a probe tells it once, without touching one to read.
  static const std::vector<Support> inProcess = [] {
    std::vector<Support> supported;
    for (Support support : filters) {
      ArchiveHandle probe(archive_read_new());
      if (probe != nullptr && support(probe.get()) == ARCHIVE_OK) supported.push_back(support);
    }
    return supported;
  }();
  for (Support support : inProcess) support(a);
}

ArchiveHandle openArchive(const std::string& path, std::string& problem, bool raw = false) {
  ArchiveHandle handle(archive_read_new());
  archive* a = handle.get();
  if (a == nullptr) {
    problem = "not enough memory to read the archive";
    return nullptr;
  }
  // The formats packets came in, each also inside any compression libarchive undoes. Formats that read
  // plain text as an archive (mtree, raw) are left out: mtree would read files named inside it from
  // this machine's disk.
  addInProcessFilters(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_cab(a);
  // Only to tell a compressed file that holds no archive: it is then read as one raw member.
  if (raw) archive_read_support_format_raw(a);
  if (archive_read_open_filename(a, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    problem = "not an archive that can be read: " + archiveReason(a, "its format is none of those known");
    return nullptr;
  }
  return handle;
}

// The data of the current member, at most `size` bytes of it. Data beyond the size the archive gives
// is not read: checkOverrun() tells whether there is any.
class ArchiveSource : public ByteSource {
 public:
  ArchiveSource(archive* a, uint64_t size) : archive_(a), left_(size) {}

  ptrdiff_t read(uint8_t* out, size_t n) override {
    n = static_cast<size_t>(std::min<uint64_t>(n, left_));
    if (n == 0) return 0;
    const la_ssize_t got = archive_read_data(archive_, out, n);
    if (got < 0) return -1;
    left_ -= static_cast<uint64_t>(got);
    return got;
  }

  std::string problem() const override {
    return "cannot be read from the archive: " + archiveReason(archive_, DAMAGED_DATA);
  }

  // Once the member's size has been read: whether a read goes on past it.
  bool checkOverrun() {
    uint8_t probe[1];
    return left_ == 0 && archive_read_data(archive_, probe, sizeof probe) > 0;
  }

 private:
  archive* archive_;
  uint64_t left_;
};

// Walks a fresh handle of the archive to member number `ordinal`, member `m`, and counts its bytes, for a
// member whose size the archive does not give (a ZIP member with its size after its data, read without
// the central directory). False, with `problem` set, when it cannot be read; false with `problem` empty
// when it is larger than its limit.
bool measureMember(const std::string& path, int ordinal, int m, uint64_t& size, std::string& problem) {
  problem.clear();
  const ArchiveHandle handle = openArchive(path, problem);
  if (!handle) return false;
  archive_entry* entry = nullptr;
  for (int i = 0; i <= ordinal; i++) {
    // The end of the archive here is damage too: the first pass met the member.
    const int status = archive_read_next_header(handle.get(), &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      problem = "the archive is damaged: " + archiveReason(handle.get(), DAMAGED_HEADER);
      return false;
    }
  }
  size = 0;
  std::vector<uint8_t> buffer(1 << 16);
  for (la_ssize_t n; (n = archive_read_data(handle.get(), buffer.data(), buffer.size())) != 0;
       size += static_cast<uint64_t>(n)) {
    if (n < 0) {
      problem = std::string(MEMBER_NAMES[m]) + " cannot be read from the archive: " +
                archiveReason(handle.get(), DAMAGED_DATA);
      return false;
    }
    if (size + static_cast<uint64_t>(n) > MEMBER_LIMITS[m]) return false;
  }
  return true;
}

// The first bytes of the archives and compressions read, at their offsets, so that one damaged past its
// first header is still told from a file of message records.
struct Magic {
  size_t offset;
  std::string_view bytes;
};
constexpr Magic ARCHIVE_MAGIC[] = {
    {0, "PK\x03\x04"},         {0, "PK\x05\x06"},         {0, "PK\x07\x08"},     // ZIP
    {2, "-lh"},                  {2, "-lz"},                                           // LHA
    {0, "Rar!\x1A\x07"},        {0, "7z\xBC\xAF\x27\x1C"},  {0, "MSCF"},             // RAR, 7-Zip, CAB
    {257, "ustar"},              {0, "07070"},                                        // tar, cpio
};
// Compressions, which hold an archive or anything else.
constexpr Magic COMPRESSION_MAGIC[] = {
    {0, "\x1F\x8B"},            {0, "\x1F\x9D"},            {0, "BZh"},              // gzip, compress, bzip2
    {0, "\xFD" "7zXZ"},          {0, "\x28\xB5\x2F\xFD"},    {0, "LZIP"},             // xz, zstd, lzip
    {0, "\x04\x22\x4D\x18"},                                                         // lz4
};

// The first bytes of a file, as many as there are of `size`; empty when it cannot be read. Opened
// without blocking, so that a FIFO in the file's place cannot hold the open up.
std::string startOf(const std::string& path, size_t size) {
  std::string start(size, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const ssize_t got = fd >= 0 ? ::read(fd, start.data(), size) : -1;
  if (fd >= 0) close(fd);
  start.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return start;
}

template <size_t N>
bool startsAs(std::string_view start, const Magic (&magics)[N]) {
  return std::any_of(std::begin(magics), std::end(magics), [&](const Magic& m) {
    return start.size() >= m.offset + m.bytes.size() && start.substr(m.offset, m.bytes.size()) == m.bytes;
  });
}

// A compressed file in which libarchive finds no archive format, only the one raw member. A file cut
// short or damaged inside its compression is taken for an archive: it is no packet, but may be one
// that is broken.
bool holdsNoArchive(const std::string& path) {
  std::string problem;
  const ArchiveHandle handle = openArchive(path, problem, true);
  archive_entry* entry = nullptr;
  uint8_t data[4096];
  return handle && archive_read_next_header(handle.get(), &entry) == ARCHIVE_OK &&
         archive_format(handle.get()) == ARCHIVE_FORMAT_RAW && archive_read_data(handle.get(), data, sizeof data) >= 0;
}

}  // namespace

PacketForm packetFormOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return PacketForm::NONE;
  if (S_ISDIR(status.st_mode)) {
    for (const char* member : {"CONTROL.DAT", "MESSAGES.DAT"}) {
      struct stat file;
      if (stat(dosPathOnDisk(path, member).c_str(), &file) == 0 && S_ISREG(file.st_mode)) return PacketForm::DIRECTORY;
    }
    return PacketForm::NONE;
  }
  if (!S_ISREG(status.st_mode)) return PacketForm::NONE;
  const std::string start = startOf(path, 512);
  if (start.starts_with(ARJ_MAGIC)) return PacketForm::ARJ;
  if (startsAs(start, ARCHIVE_MAGIC)) return PacketForm::ARCHIVE;
  if (startsAs(start, COMPRESSION_MAGIC)) return holdsNoArchive(path) ? PacketForm::COMPRESSED : PacketForm::ARCHIVE;
  std::string problem;
  const ArchiveHandle handle = openArchive(path, problem);
  archive_entry* entry = nullptr;
  const int first = handle ? archive_read_next_header(handle.get(), &entry) : ARCHIVE_FATAL;
  return first == ARCHIVE_OK || first == ARCHIVE_WARN || first == ARCHIVE_EOF ? PacketForm::ARCHIVE : PacketForm::NONE;
}

const char* memberName(Member member) { return MEMBER_NAMES[static_cast<int>(member)]; }

Packet::~Packet() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

bool Packet::open(std::string& problem) {
  struct stat status;
  if (stat(path_.c_str(), &status) != 0) {
    problem = systemProblem("cannot open the packet");
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    for (int m = 0; m < MEMBER_COUNT; m++) {
      const std::string name = dosPathOnDisk(path_, MEMBER_NAMES[m]);
      if (openForReading(name, false, fds_[m], sizes_[m], problem) == ReadStatus::FAILED) return false;
    }
    return true;
  }
  if (startOf(path_, ARJ_MAGIC.size()).starts_with(ARJ_MAGIC)) return openArj(static_cast<uint64_t>(status.st_size), problem);
  kind_ = Kind::ARCHIVE;
  where_ = "the archive";
  return true;
}

bool Packet::openArj(uint64_t size, std::string& problem) {
  where_ = "the archive";
  PrivateDirectory unpacked;
  if (!unpacked.create(problem) || !unpackArj(path_, unpacked, arjTimeLimit(size), problem)) return false;
  const std::string out = unpacked.path() + "/out";
  for (int m = 0; m < MEMBER_COUNT; m++) {
    // Whatever arj wrote is read as a plain file or not at all: a link it made is never followed.
    const std::string name = dosPathOnDisk(out, MEMBER_NAMES[m]);
    if (openForReading(name, true, fds_[m], sizes_[m], problem) == ReadStatus::FAILED) {
      problem = std::string(MEMBER_NAMES[m]) + " in the ARJ archive is not a plain file";
      return false;
    }
  }
  // The open files keep their data until the import ends, however it ends.
  return true;
}

bool Packet::read(MemberVisitor& visitor, std::string& problem) {
  for (bool& o : overran_) o = false;
  lacked_ = -1;
  return kind_ == Kind::FILES ? readFiles(visitor, problem) : readArchive(visitor, problem);
}

bool Packet::readFiles(MemberVisitor& visitor, std::string& problem) {
  for (int m = 0; m < MEMBER_COUNT; m++) {
    const Member member = static_cast<Member>(m);
    if (!visitor.wants(member)) continue;
    if (fds_[m] < 0) {
      if (member == Member::HEADERS) continue;
      problem = std::string("no ") + MEMBER_NAMES[m] + " in " + where_;
      lacked_ = m;
      return false;
    }
    if (sizes_[m] > MEMBER_LIMITS[m]) {
      problem = tooLarge(m);
      return false;
    }
    if (lseek(fds_[m], 0, SEEK_SET) != 0) {
      problem = systemProblem(MEMBER_NAMES[m]);
      return false;
    }
    FileSource source(fds_[m]);
    if (!visitor.visit(member, source, sizes_[m], problem)) return false;
  }
  return true;
}

bool Packet::readArchive(MemberVisitor& visitor, std::string& problem) {
  const ArchiveHandle handle = openArchive(path_, problem);
  if (!handle) return false;
  archive* a = handle.get();
  bool seen[MEMBER_COUNT] = {};
  const auto done = [&](bool requiredOnly) {
    for (int m = 0; m < MEMBER_COUNT; m++) {
      const bool required = static_cast<Member>(m) != Member::HEADERS;
      if (visitor.wants(static_cast<Member>(m)) && !seen[m] && (required || !requiredOnly)) return false;
    }
    return true;
  };
  archive_entry* entry = nullptr;
  for (int ordinal = 0; !done(false); ordinal++) {
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      // Damage after the members that matter is passed over, as a packet without HEADERS.DAT.
      if (done(true)) break;
      problem = "the archive is damaged: " + archiveReason(a, DAMAGED_HEADER);
      return false;
    }
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    const int m = memberOf(name);
    if (m < 0 || seen[m]) continue;
    // The first member of each name counts; later ones of the same name are passed over.
    seen[m] = true;
    const Member member = static_cast<Member>(m);
    if (!visitor.wants(member)) continue;
    // A size below 0 is no size: the member is measured, as one whose header gives none.
    const bool sized = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
    uint64_t size = sized ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    if (!sized) {
      if (!measureMember(path_, ordinal, m, size, problem)) {
        if (problem.empty()) problem = tooLarge(m);
        return false;
      }
    }
    if (size > MEMBER_LIMITS[m]) {
      problem = tooLarge(m);
      return false;
    }
    ArchiveSource source(a, size);
    if (!visitor.visit(member, source, size, problem)) return false;
    overran_[m] = source.checkOverrun();
  }
  for (int m = 0; m < MEMBER_COUNT; m++) {
    if (visitor.wants(static_cast<Member>(m)) && !seen[m] && static_cast<Member>(m) != Member::HEADERS) {
      problem = std::string("no ") + MEMBER_NAMES[m] + " in " + where_;
      lacked_ = m;
      return false;
    }
  }
  return true;
}
