/*
 * Builds program images in memory, puts them on disk in a scratch directory, and runs code that
 * ends the process state in a forked child. Images start as filler, get a record and copies of the
 * tag laid over them, and are compared after a write-back with bytes computed here from `TXTEQU`
 * and `MAXENT`. The child reports through a pipe. The program file under test is global state, so
 * `SavedProgramFile` has to exist before `use_program_file` replaces it.
 */
#include "selfupdate/test_program.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "console/console.h"
#include "state/state.h"

namespace selfupdate::testing {

Image filler_image(std::size_t size) {
  // Neighbouring bytes differ by 131, and TAGLEN's two bytes (30 and 76)
  // differ by 46: the pair never occurs by chance.
  Image image(size);
  // The values start 17, 148, 23 and repeat after 256 bytes, so images of different sizes share
  // their beginning and differ in length.
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>((i * 131 + 17) & 0xFF);
  return image;
}

record::TABREC file_record(std::int32_t offcnfg) {
  record::TABREC rec{};
  std::memcpy(&rec.KEYIDREC, &record::KEYID, sizeof rec.KEYIDREC);
  for (int i = 0; i < record::LINECOUNT; ++i) {
    record::Line& line = rec.TXTSTRREC[i];
    // Lengths run from 0 to 79 and start again at slot 80. All characters are filled whatever the
    // length, so a test can tell whether the bytes behind a line's end were kept.
    line.len = static_cast<std::uint8_t>(i % 80);
    for (int c = 0; c < record::LINECAP; ++c) line.chars[c] = static_cast<std::uint8_t>('a' + (i + c) % 26);
  }
  for (int s = 1; s <= 7; ++s) {
    rec.EGAATTR[s] = static_cast<std::int16_t>(0x100 + s);
    rec.MONATTR[s] = static_cast<std::int16_t>(0x200 + s);
  }
  rec.OFFCNFG = offcnfg;
  rec.MAXENTREC = 184;
  return rec;
}

void put_record(Image& image, std::size_t at, const record::TABREC& rec, bool keyid_behind) {
  if (at + record::RECLEN > image.size()) throw std::out_of_range("record beyond the image");
  std::memcpy(image.data() + at, &rec, record::RECLEN);
  // The tag needs room of its own: a record that ends exactly at the image's end fits only with
  // `keyid_behind` false, otherwise `put_tag` throws.
  if (keyid_behind) put_tag(image, at + record::RECLEN);
}

// Copies the first `n` bytes of `KEYID`, so 2 gives just the `TAGLEN` pair. `n` must not exceed
// the size of `KEYID`.
void put_tag(Image& image, std::size_t at, std::size_t n) {
  if (at + n > image.size()) throw std::out_of_range("tag beyond the image");
  std::memcpy(image.data() + at, &record::KEYID, n);
}

// Works from plain byte offsets instead of `PATCHRECORD`, so the two check each other. The lines
// in memory must be at most 79 long, since lengths are not capped here.
Image expected_after_write_back(const Image& before, std::size_t at) {
  Image after = before;
  for (int i = 0; i < record::LINECOUNT; ++i) {
    const std::size_t slot = at + 31 + 80 * static_cast<std::size_t>(i);
    const record::Line& line = record::TXTEQU[i];
    after[slot] = line.len;
    for (std::size_t c = 0; c < line.len; ++c) after[slot + 1 + c] = line.chars[c];
  }
  const auto off = static_cast<std::uint32_t>(static_cast<std::int64_t>(at) - 1);
  // Low byte first: a record at 9248 stores 9247 as 1F 24 00 00, and one at 0 stores -1 as four FF
  // bytes.
  for (std::size_t b = 0; b < 4; ++b) after[at + 22219 + b] = static_cast<std::uint8_t>(off >> (8 * b));
  const auto maxent = static_cast<std::uint16_t>(static_cast<std::int16_t>(record::MAXENT));
  after[at + 22223] = static_cast<std::uint8_t>(maxent & 0xFF);
  after[at + 22224] = static_cast<std::uint8_t>(maxent >> 8);
  return after;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lisero-selfupdate-XXXXXX";
  // mkdtemp replaces the X's within `templ`, so the name is usable only after the call.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  top_ = templ;
  path_ = top_ + "/a-directory-with-a-name-long-enough-that-the-whole-path-passes-79-characters";
  std::filesystem::create_directory(path_);
  // Open to an unprivileged user, for the tests that run as one.
  ::chmod(top_.c_str(), 0755);
  ::chmod(path_.c_str(), 0777);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  ::chmod(path_.c_str(), 0777);
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(top_, ec);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const std::string& path, const Image& bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  ::chmod(path.c_str(), mode);
}

// A file that cannot be opened gives an empty image, not an exception.
Image read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Rows count from 1. `r` must exist: a failed find plus 1 wraps to 0 and starts over at the first
// row.
std::string screen_row(int r) {
  const std::string all = console::VIDEO.text();
  std::size_t at = 0;
  for (int i = 1; i < r; ++i) at = all.find('\n', at) + 1;
  return all.substr(at, all.find('\n', at) - at);
}

namespace {

void write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    // A pipe may take only part of the text, so the rest is offered again.
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A child's report: code, then three length-prefixed texts.
void send(int fd, const ChildRun& run) {
  std::string out = std::to_string(run.ended.code) + "\n";
  for (const std::string* s : {&run.ended.shell_text, &run.status_row, &run.trouble}) {
    out += std::to_string(s->size()) + "\n" + *s;
  }
  write_all(fd, out);
}

ChildRun receive(const std::string& in) {
  ChildRun run;
  std::size_t at = in.find('\n');
  if (at == std::string::npos) {
    run.trouble = "the child sent no report";
    return run;
  }
  run.ended.code = std::stoi(in.substr(0, at));
  ++at;
  // The order must match `send`. Lengths let the texts hold newlines: in "7\n2\nok0\n0\n" the code
  // is 7, the first text "ok", the others empty.
  for (std::string* s : {&run.ended.shell_text, &run.status_row, &run.trouble}) {
    const std::size_t nl = in.find('\n', at);
    const std::size_t len = std::stoul(in.substr(at, nl - at));
    *s = in.substr(nl + 1, len);
    at = nl + 1 + len;
  }
  return run;
}

}  // namespace

// `prepare` and `body` both run in the child, so what they change in memory or in user rights
// never reaches the caller. `body` is expected to end by throwing `RunEnded`; returning counts as
// trouble.
ChildRun run_in_child(const std::function<void()>& prepare, const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    ChildRun run;
    try {
      prepare();
      body();
      run.trouble = "the run did not end";
    } catch (const console::RunEnded& ended) {
      run.ended = ended;
    } catch (const std::exception& e) {
      run.trouble = e.what();
    }
    run.status_row = screen_row(25);
    send(fds[1], run);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string in;
  char buf[4096];
  // Reads to end of file before waiting, as a child whose report overfills the pipe would block
  // forever. The end comes only because the parent has closed its own write end.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildRun run = receive(in);
  if (!WIFEXITED(status)) run.trouble += " (the child was killed)";
  return run;
}

namespace {

// Leaves the closed descriptors in `PROGRAMDIR`, so the caller must assign it next.
void close_program_file() {
  if (state::PROGRAMDIR.fd >= 0) ::close(state::PROGRAMDIR.fd);
  if (state::PROGRAMDIR.started >= 0) ::close(state::PROGRAMDIR.started);
}

}  // namespace

void use_program_file(const std::string& path) {
  close_program_file();
  state::PROGRAMPATH = path;
  state::PROGRAMDIR = state::open_program_directory(path, path);
}

SavedProgramFile::SavedProgramFile() : path_(state::PROGRAMPATH), dir_(state::PROGRAMDIR) {
  // Takes the saved descriptors out of the global, so that `use_program_file` does not close them.
  state::PROGRAMDIR = {};
}

SavedProgramFile::~SavedProgramFile() {
  close_program_file();
  state::PROGRAMPATH = path_;
  state::PROGRAMDIR = dir_;
}

void become_unprivileged() {
  if (::geteuid() != 0) return;
  // Groups go first, because after setuid the process may no longer change them. There is no way
  // back, which suits a child process.
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
    throw std::runtime_error("cannot become user 65534");
  }
}

}  // namespace selfupdate::testing
