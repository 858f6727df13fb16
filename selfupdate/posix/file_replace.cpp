// The whole-file read and the replace by rename, on POSIX calls.
#include "selfupdate/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "state/posix/file_calls.h"

namespace selfupdate {
namespace {

// Room kept for the copy's name: a dot, the file's name cut to this many
// bytes, a dot and six characters stay well inside a name's 255 bytes.
constexpr std::size_t NAMEROOM = 200;

// Six characters for a name of this run's own. A name that exists already
// is met with EEXIST and the next one is tried, so these need only differ
// often, not always.
std::string random_suffix() {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint8_t raw[6];
  if (getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32);
    for (auto& b : raw) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<std::uint8_t>(mix >> 56);
    }
  }
  std::string s;
  for (auto b : raw) s += alphabet[b % (sizeof alphabet - 1)];
  return s;
}

// A name for the copy beside the file named leaf, hidden from a plain
// listing and of this run's own.
std::string copy_name_for(const std::string& leaf) {
  std::string name(".");
  name.append(leaf, 0, NAMEROOM);
  name += '.';
  name += random_suffix();
  return name;
}

// Whether name is what copy_name_for makes of leaf, whatever its six
// characters.
bool is_copy_name(std::string_view name, const std::string& leaf) {
  if (leaf.size() > NAMEROOM || name.size() != leaf.size() + 8) return false;
  if (name.front() != '.' || name.substr(1, leaf.size()) != leaf || name[leaf.size() + 1] != '.')
    return false;
  for (const char c : name.substr(leaf.size() + 2)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Whether an unnamed file can be given a name later: that goes through its
// entry in /proc, which a chroot or a container may lack.
bool can_name_unnamed(int fd) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::access(proc.c_str(), F_OK) == 0;
}

}  // namespace

std::string directory_of(const std::string& path) { return state::directory_part(path); }

void remove_leftover_copies(int dir, const std::string& leaf, const IsCopy& is_copy, long age) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_copy_name(entry->d_name, leaf)) continue;
    struct stat st {};
    if (::fstatat(listing, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // The time of the copy's last write; only its owner, the user, could
    // set it back.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != user ||
        now.tv_sec - st.st_mtim.tv_sec <= age)
      continue;
    // What the name holds is read through a descriptor of its own, never
    // through a link, and the entry is removed only while it still is that
    // file.
    struct stat held {};
    const int fd = state::open_regular_at(listing, entry->d_name, O_NOFOLLOW, held);
    if (fd < 0) continue;
    const bool copy = held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
                      is_copy(fd, static_cast<std::uint64_t>(held.st_size));
    ::close(fd);
    struct stat now_there {};
    if (copy && ::fstatat(listing, entry->d_name, &now_there, AT_SYMLINK_NOFOLLOW) == 0 &&
        now_there.st_dev == st.st_dev && now_there.st_ino == st.st_ino)
      ::unlinkat(listing, entry->d_name, 0);
  }
  ::closedir(entries);
}

// One rename puts a copy in place here: no run leaves a name missing.
void recover_program_files(int, long) {}

Replacement::Replacement(std::string target, CopyKind kind)
    : target_(std::move(target)), target_leaf_(state::leaf_of(target_)), kind_(kind) {}

Replacement::Replacement(int dir, std::string leaf, CopyKind kind)
    : target_leaf_(std::move(leaf)), kind_(kind), given_dir_(dir) {}

void Replacement::only_over(Fits fits) { fits_ = std::move(fits); }

Replacement::~Replacement() { discard(); }

void Replacement::discard() {
  if (fd_ >= 0) {
    state::close_once(fd_);
    fd_ = -1;
  }
  if (!committed_ && !copy_name_.empty() && dir_fd_ >= 0)
    ::unlinkat(dir_fd_, copy_name_.c_str(), 0);
  copy_name_.clear();
  if (dir_fd_ >= 0) {
    state::close_once(dir_fd_);
    dir_fd_ = -1;
  }
}

Outcome Replacement::create(const FileAttributes& like) {
  // A directory that the caller holds is taken as a handle of the copy's
  // own, so that the copy's end closes only what is its own.
  dir_fd_ = given_dir_ >= 0
                ? ::fcntl(given_dir_, F_DUPFD_CLOEXEC, 0)
                : ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return {Request::CreateCopy, errno};
  if (kind_ == CopyKind::UnnamedWherePossible) {
    fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // File systems without unnamed files answer one of these; the copy
    // then has a name from the start.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return {Request::CreateCopy, errno};
    }
    // So it has where an unnamed file could never get one.
    if (fd_ >= 0 && !can_name_unnamed(fd_)) {
      state::close_once(fd_);
      fd_ = -1;
    }
  }
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string name = copy_name_for(target_leaf_);
    fd_ = ::openat(dir_fd_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      copy_name_ = std::move(name);
    } else if (errno != EEXIST || attempt == 100) {
      return {Request::CreateCopy, errno};
    }
  }
  // The owner first: a change of owner clears the set-user-ID bits that
  // the mode then puts back. Only the superuser may give a file away, and
  // the copy then stays the user's own, in the file's group where the user
  // belongs to it.
  mode_t mode = like.mode & 07777;
  if (::fchown(fd_, like.uid, like.gid) != 0) {
    if (errno != EPERM) return {Request::CreateCopy, errno};
    if (::fchown(fd_, static_cast<uid_t>(-1), like.gid) != 0 && errno != EPERM) {
      return {Request::CreateCopy, errno};
    }
    struct stat copy {};
    if (::fstat(fd_, &copy) != 0) return {Request::CreateCopy, errno};
    // A program that ran with its owner's rights must not run with the
    // rights of whoever wrote it back, just as a write by another user
    // clears the bit of a file.
    if (copy.st_uid != like.uid) mode &= ~static_cast<mode_t>(S_ISUID);
    // In another group, the group's rights would go to people who had no
    // more than everyone's rights to the file.
    if (copy.st_gid != like.gid)
      mode &= ~static_cast<mode_t>(S_ISGID | (S_IRWXG & ~((mode & S_IRWXO) << 3)));
  }
  if (::fchmod(fd_, mode) != 0) return {Request::CreateCopy, errno};
  return {};
}

Outcome Replacement::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (between_) between_();
    const ssize_t n = ::write(fd_, bytes.data() + done, std::min(bytes.size() - done, BLOCK));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Request::WriteCopy, errno};
    if (n == 0) return {Request::WriteCopy, 0};
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Outcome Replacement::write_at(const std::uint8_t* bytes, std::size_t n, std::int64_t at) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(fd_, bytes + done, n - done, at + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return {Request::WriteCopy, errno};
    if (w == 0) return {Request::WriteCopy, 0};
    done += static_cast<std::size_t>(w);
  }
  return {};
}

Outcome Replacement::copy_range(int src, std::int64_t from, std::int64_t end) {
  constexpr std::size_t kBuffer = 65536;
  std::unique_ptr<std::uint8_t[]> buffer;
  off_t pos = from;
  while (end < 0 || pos < end) {
    if (between_) between_();
    const std::size_t want = std::min(end < 0 ? BLOCK : static_cast<std::size_t>(end - pos), BLOCK);
    if (in_kernel_) {
      off_t in = pos;
      off_t out = pos;
      const ssize_t n = ::copy_file_range(src, &in, fd_, &out, want, 0);
      if (n < 0 && errno == EINTR) continue;
      // File systems, and kernels, that cannot copy between these files
      // say so with one of these; the copy then goes through memory.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS ||
                    errno == EBADF)) {
        in_kernel_ = false;
        continue;
      }
      if (n < 0) return {Request::WriteCopy, errno};
      if (n == 0) break;
      pos += static_cast<off_t>(n);
      continue;
    }
    if (!buffer) buffer.reset(new std::uint8_t[kBuffer]);
    const ssize_t n = ::pread(src, buffer.get(), std::min(want, kBuffer), pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Request::Read, errno};
    if (n == 0) break;
    if (const Outcome o = write_at(buffer.get(), static_cast<std::size_t>(n), pos); !o.ok())
      return o;
    pos += static_cast<off_t>(n);
  }
  if (end >= 0 && pos < end) return {Request::Changed, ENOENT};
  return {};
}

Outcome Replacement::write_patched(int src, std::size_t at, std::span<const std::uint8_t> patch) {
  const auto start = static_cast<off_t>(at);
  const auto behind = static_cast<off_t>(at + patch.size());
  // The bytes under the patch are read too, so that a file that ends
  // inside it is found out.
  Outcome o = copy_range(src, 0, behind);
  if (o.ok()) o = write_at(patch.data(), patch.size(), start);
  if (o.ok()) o = copy_range(src, behind, -1);
  return o;
}

Outcome Replacement::name_copy() {
  // An unnamed copy is linked into the directory through its descriptor.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0;; ++attempt) {
    std::string name = copy_name_for(target_leaf_);
    if (::linkat(AT_FDCWD, proc.c_str(), dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      copy_name_ = std::move(name);
      return {};
    }
    if (errno != EEXIST || attempt == 100) return {Request::Rename, errno};
  }
}

Outcome Replacement::commit() {
  const Outcome outcome = put_in_place();
  if (!committed_) discard();
  return outcome;
}

Outcome Replacement::put_in_place() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return {Request::Sync, errno};
  }
  if (between_) between_();
  // The target is checked before the copy gets its name, so that the name
  // stands for no longer than the naming and the rename take: a run
  // killed there leaves it behind.
  if (fits_ && !fits_(dir_fd_, target_leaf_)) return {Request::Changed, ENOENT};
  if (copy_name_.empty()) {
    const Outcome named = name_copy();
    if (!named.ok()) return named;
  }
  const int closed = state::close_once(fd_);
  fd_ = -1;
  if (closed != 0) return {Request::Close, closed};
  if (::renameat(dir_fd_, copy_name_.c_str(), dir_fd_, target_leaf_.c_str()) != 0) {
    return {Request::Rename, errno};
  }
  committed_ = true;
  copy_name_.clear();
  // Makes the rename itself durable. Some file systems cannot sync a
  // directory and say so with EINVAL; their renames are as durable as they
  // get.
  Outcome outcome;
  while (::fsync(dir_fd_) != 0) {
    if (errno == EINTR) continue;
    // A directory that the user may only pass through is held by a handle
    // that cannot sync (EBADF).
    if (errno != EINVAL && errno != EBADF) outcome = {Request::Sync, errno};
    break;
  }
  state::close_once(dir_fd_);
  dir_fd_ = -1;
  return outcome;
}

}  // namespace selfupdate
