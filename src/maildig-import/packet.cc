// Reading the members of a packet: libarchive for archives, plain reads for a directory.
#include "packet.h"

#include <archive.h>
#include <archive_entry.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

#include "files.h"
#include "progress.h"

namespace {

constexpr const char* CONTROL_NAME = "CONTROL.DAT";
constexpr const char* MESSAGES_NAME = "MESSAGES.DAT";

// The member a name stands for: the last component, so that a packet zipped with its folder reads too.
const char* lastComponent(const char* name) {
  const char* last = name;
  for (const char* p = name; *p != '\0'; p++) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  return last;
}

bool readFromDirectory(const std::string& path, PacketFiles& files, std::string& problem) {
  const auto readMember = [&](const char* name, size_t limit, std::string& bytes) {
    switch (readWholeFile(path + "/" + findCaseless(path, name), limit, bytes, problem)) {
      case ReadStatus::READ:
        return true;
      case ReadStatus::MISSING:
        problem = std::string("no ") + name + " in the directory";
        return false;
      case ReadStatus::FAILED:
        return false;
    }
    return false;
  };
  return readMember(CONTROL_NAME, MAX_CONTROL_SIZE, files.control) &&
         readMember(MESSAGES_NAME, MAX_MESSAGES_SIZE, files.messages);
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Reads the data of the current member into `bytes`, at most `limit` of them.
bool readMember(archive* a, archive_entry* entry, const char* name, size_t limit, const std::string& label,
                std::string& bytes, std::string& problem) {
  const int64_t announced = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
  if (announced > static_cast<int64_t>(limit)) {
    problem = std::string(name) + " is larger than " + std::to_string(limit >> 20) + " MiB";
    return false;
  }
  Progress progress(label, static_cast<uint64_t>(announced));
  bytes.clear();
  bytes.reserve(static_cast<size_t>(announced));
  char buffer[1 << 16];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      problem = std::string(name) + " cannot be read from the archive: " + archive_error_string(a);
      return false;
    }
    if (bytes.size() + static_cast<size_t>(n) > limit) {
      problem = std::string(name) + " is larger than " + std::to_string(limit >> 20) + " MiB";
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
    progress.advance(static_cast<uint64_t>(n));
  }
}

bool readFromArchive(const std::string& path, PacketFiles& files, std::string& problem) {
  const std::unique_ptr<archive, ArchiveCloser> owner(archive_read_new());
  archive* a = owner.get();
  // The formats packets came in. Formats that read plain text as an archive (mtree, raw) are left out:
  // mtree would read files named inside it from this machine's disk.
  archive_read_support_format_zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_cab(a);
  if (archive_read_open_filename(a, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    problem = std::string("not an archive that can be read: ") + archive_error_string(a);
    return false;
  }
  bool haveControl = false, haveMessages = false;
  archive_entry* entry = nullptr;
  while (!(haveControl && haveMessages)) {
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      problem = std::string("the archive is damaged: ") + archive_error_string(a);
      return false;
    }
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* member = lastComponent(name);
    // The first member of each name counts; later ones of the same name are passed over.
    if (!haveControl && strcasecmp(member, CONTROL_NAME) == 0) {
      if (!readMember(a, entry, CONTROL_NAME, MAX_CONTROL_SIZE, path + ": reading", files.control, problem)) {
        return false;
      }
      haveControl = true;
    } else if (!haveMessages && strcasecmp(member, MESSAGES_NAME) == 0) {
      if (!readMember(a, entry, MESSAGES_NAME, MAX_MESSAGES_SIZE, path + ": reading", files.messages, problem)) {
        return false;
      }
      haveMessages = true;
    }
  }
  if (!haveControl || !haveMessages) {
    problem = std::string("no ") + (haveControl ? MESSAGES_NAME : CONTROL_NAME) + " in the archive";
    return false;
  }
  return true;
}

}  // namespace

bool readPacket(const std::string& path, PacketFiles& files, std::string& problem) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    problem = systemProblem("cannot open the packet");
    return false;
  }
  return S_ISDIR(status.st_mode) ? readFromDirectory(path, files, problem) : readFromArchive(path, files, problem);
}
