/*
 * Finds files below one canonical root and answers with a 200, 304 or 404 reply, while a single
 * background thread makes gzip and brotli copies of them. Find resolves the path, tags the opened
 * file version and looks for a finished copy; when one is missing it asks for it and sends the
 * plain file. Requests and the packing thread share the job lines, the set of waiting jobs and the
 * finished copies, all under packMutex. A copy is used only while its tag matches the file on
 * disk, so a changed file is packed anew.
 */
#include "http/StaticFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <brotli/encode.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace server {

OpenFile::~OpenFile() {
  // After Release the descriptor is -1 and belongs to the caller, so it must not be closed here.
  if (fd >= 0) ::close(fd);
}

int OpenFile::Release() { return std::exchange(fd, -1); }

namespace {

// Each '/'-separated segment is a plain name: not empty, not starting with a dot.
bool PlainSegments(const std::string& path, bool allowTrailingSlash) {
  size_t pos = 0;
  // The bound includes path.size() so that the empty segment after a final slash is seen: "a/b/"
  // reaches pos 4 and passes only with allowTrailingSlash, while "a//b" fails at pos 2 either way.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end == pos) {
      if (!(allowTrailingSlash && end == path.size())) return false;
    } else if (path[pos] == '.') {
      return false;
    }
    pos = end + 1;
  }
  return true;
}

std::string HttpDate(std::time_t t) {
  std::tm tm{};
  // Fills a local struct, where gmtime would share a static one between request threads.
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // Text left over after GMT makes the date invalid, and Find then treats the file as modified.
  if (!end || *end != '\0') return std::nullopt;
  // Reads the fields as UTC, whatever the machine's time zone, to match HttpDate.
  return timegm(&tm);
}

}  // namespace

bool EtagListed(const std::string& list, const std::string& etag) {
  size_t pos = 0;
  while (pos < list.size()) {
    // Splitting at commas cannot cut a tag made here: those hold only hex digits, dashes, quotes
    // and a coding's name.
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    size_t b = list.find_first_not_of(" \t", pos);
    size_t e = list.find_last_not_of(" \t", end - 1);
    // An empty piece, as in "a,,b", has its first non-blank at or after end and is skipped.
    if (b != std::string::npos && b < end && e != std::string::npos && e >= b) {
      std::string tag = list.substr(b, e - b + 1);
      // If-None-Match compares weakly, so W/"x" matches "x".
      if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
      if (tag == "*" || tag == etag) return true;
    }
    pos = end + 1;
  }
  return false;
}

namespace {

// Types that shrink when compressed; pictures and fonts already are.
bool Compressible(const std::string& type) {
  // A prefix test, because the text types carry a charset after the name.
  return type.rfind("text/", 0) == 0 || type == "application/wasm" || type == "application/octet-stream" ||
         type == "application/manifest+json" || type == "image/svg+xml";
}

// The weight a client's Accept-Encoding gives a coding: 0 when refused or not named.
double Weight(const std::string& accept, const std::string& coding) {
  // A coding's own entry beats "*", even when it refuses: "br;q=0, *" gives br 0 and gzip 1. The
  // -1 tells not named from named with weight 0.
  double star = 0, named = -1;
  size_t pos = 0;
  while (pos <= accept.size()) {
    size_t end = accept.find(',', pos);
    if (end == std::string::npos) end = accept.size();
    std::string item = accept.substr(pos, end - pos);
    pos = end + 1;
    std::string name = item.substr(0, item.find(';'));
    name.erase(0, name.find_first_not_of(" \t"));
    // For a blank name find_last_not_of gives npos, and npos + 1 is 0, so the whole name is
    // erased.
    name.erase(name.find_last_not_of(" \t") + 1);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    double q = 1;
    // Parameters are looked for in two spellings, with and without a space after the semicolon; an
    // item with neither keeps weight 1.
    if (size_t qs = item.find(";q="); qs != std::string::npos) q = std::atof(item.c_str() + qs + 3);
    if (size_t qs = item.find("; q="); qs != std::string::npos) q = std::atof(item.c_str() + qs + 4);
    if (name == coding) named = q;
    if (name == "*") star = q;
  }
  return named >= 0 ? named : star;
}

std::shared_ptr<const std::string> Brotli(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
  // In: the room in out. Afterwards: the bytes written, to which out is cut.
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return nullptr;
  out.resize(size);
  return std::make_shared<const std::string>(std::move(out));
}

std::shared_ptr<const std::string> Gzip(const std::string& in) {
  z_stream z{};
  // Window bits 15 ask for the largest window; the added 16 makes zlib write a gzip header and
  // trailer instead of its own format.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  // deflateBound's room lets one deflate call with Z_FINISH take the whole input, so there is no
  // output loop.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  // The narrowing cast holds because Pack reads no file above largestPacked.
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Freed before rc is looked at, so the failure path leaks nothing.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return nullptr;
  return std::make_shared<const std::string>(std::move(out));
}

// 32 MiB. Find and Pack both test against it, so Find does not ask for copies that Pack would
// refuse for their size.
constexpr std::uint64_t largestPacked = 32u << 20;  // bigger files go as they are

// The packing thread takes only what serving leaves over: a whole build's brotli is seconds of a
// core, and a phone's request must never wait behind it.
void IdlePriority() {
  sched_param none{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0) return;
  // Fallback when SCHED_IDLE is refused: on Linux a thread id given here lowers that thread alone,
  // not the whole process.
  setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

// A file version's tag: its size and modification time.
std::string EntityTag(const struct stat& st) {
  char tag[64];
  // Both numbers are in hex: 4096 bytes modified exactly one second after the epoch give
  // "1000-3b9aca00". Nanoseconds tell apart two writes within one second.
  std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));
  return tag;
}

std::string CodedTag(const std::string& etag, const std::string& coding) {
  // Puts the coding inside the closing quote: "1000-3b9aca00" becomes "1000-3b9aca00-br". The tag
  // must therefore end in a quote, as EntityTag's do.
  return etag.substr(0, etag.size() - 1) + "-" + coding + "\"";
}

}  // namespace

StaticFiles::~StaticFiles() {
  {
    std::lock_guard lock(packMutex);
    // Set under the mutex so that Run cannot miss it between testing its condition and going to
    // sleep.
    leaving = true;
  }
  wake.notify_all();
  // The lock is released by now, since Run needs it to see leaving. A file being packed is
  // finished first, so this may wait for it.
  if (packer.joinable()) packer.join();
}

// An empty path is the job that walks the folder; it waits in gzip's line.
void StaticFiles::Prepare() { Queue({}, false); }

void StaticFiles::Queue(Job job, bool first) const {
  if (root.empty()) return;
  {
    std::lock_guard lock(packMutex);
    if (leaving) return;
    // Copied out before job is moved into the line.
    const auto key = std::make_pair(job.path, job.br);
    auto& line = jobs[job.br ? 1 : 0];
    // queued holds exactly the jobs waiting in the two lines, so a file asked for by many requests
    // waits once per coding.
    if (!queued.insert(key).second) {
      if (!first) return;
      // Asked for by a phone while it waits among the files packed ahead: it goes first.
      for (auto it = line.begin(); it != line.end(); ++it)
        if (it->path == job.path) {
          line.erase(it);
          break;
        }
    }
    if (first)
      line.push_front(std::move(job));
    else
      line.push_back(std::move(job));
    // Started on the first job and under the lock, so two requests cannot both start it.
    if (!packer.joinable()) packer = std::thread([this] { Run(); });
  }
  wake.notify_one();
}

// Gzip's copies go before any brotli copy: a whole build's gzip is a fraction of a second, one
// file's brotli may be seconds.
void StaticFiles::Ask(const std::string& path, const Packed* pack) const {
  // A null pack means nothing is made for this version, so both codings are wanted. They go to
  // separate lines.
  if (!pack || !pack->gzipDone) Queue({path, false}, true);
  if (!pack || !pack->brDone) Queue({path, true}, true);
}

std::shared_ptr<const StaticFiles::Packed> StaticFiles::Lookup(const std::string& path,
                                                               const std::string& etag) const {
  std::lock_guard lock(packMutex);
  auto it = packs.find(path);
  // A copy of an older version counts as none. The returned pointer keeps its copy alive even if
  // Pack replaces the entry meanwhile.
  return it != packs.end() && it->second->etag == etag ? it->second : nullptr;
}

void StaticFiles::Run() const {
  IdlePriority();
  for (;;) {
    Job job;
    {
      std::unique_lock lock(packMutex);
      wake.wait(lock, [&] { return leaving || !jobs[0].empty() || !jobs[1].empty(); });
      if (leaving) return;
      // Brotli's line is touched only while gzip's is empty, so a gzip job queued later still
      // overtakes waiting brotli work.
      auto& line = jobs[0].empty() ? jobs[1] : jobs[0];
      job = std::move(line.front());
      line.pop_front();
      // Leaves the set on being taken, not when finished: the same job may be queued again while
      // it is packed, and Pack then finds the copy done and returns.
      queued.erase({job.path, job.br});
    }
    if (!job.path.empty()) {
      Pack(job);
      continue;
    }
    // Every file worth packing, gzip for all of them before brotli for any.
    std::vector<std::string> found;
    std::error_code ec;
    const std::string base = root.string() + "/";
    // Checks leaving at each step so that shutdown need not wait for a large folder's walk; an
    // error also ends the walk.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator() && !leaving; it.increment(ec)) {
      std::error_code fileEc;
      if (!it->is_regular_file(fileEc) || !Compressible(ContentType(it->path().filename().string()))) continue;
      // The copies are kept by canonical path, the same one Find looks up, and the same rules
      // apply: inside the root, plain segments only.
      auto real = std::filesystem::canonical(it->path(), fileEc).string();
      if (!fileEc && real.compare(0, base.size(), base) == 0 && PlainSegments(real.substr(base.size()), false))
        found.push_back(real);
    }
    // The lock was released above, so Queue may take it from this thread.
    for (bool br : {false, true})
      for (const auto& path : found) Queue({path, br}, false);
  }
}

void StaticFiles::Pack(const Job& job) const {
  const char* coding = job.br ? "br" : "gzip";
  // The path was canonical when queued; if its last step has become a link since, the open fails
  // and nothing is packed.
  OpenFile file(::open(job.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (file.Fd() < 0 || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::uint64_t>(st.st_size) > largestPacked)
    return;
  // The copy is made from the descriptor whose size and time make its tag, so the two cannot differ.
  const std::string etag = EntityTag(st);
  // Skips work already done for this version, such as a file packed on request before the folder's
  // walk reached it.
  if (auto current = Lookup(job.path, etag); current && (job.br ? current->brDone : current->gzipDone)) return;
  const size_t size = static_cast<size_t>(st.st_size);
  std::string data(size, '\0');
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(file.Fd(), data.data() + got, size - got, static_cast<off_t>(got));
    // Ends on an error or when the file became shorter; got then stays below size and no copy is
    // made.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Drops the root and its slash; min keeps the start within the string.
  const std::string rel = job.path.substr(std::min(job.path.size(), root.string().size() + 1));
  if (hook) hook(rel, coding, false);
  std::shared_ptr<const std::string> packed;
  if (got == size) packed = job.br ? Brotli(data) : Gzip(data);
  // No gain, no copy: the coding is still marked done below, so this version is not tried again.
  if (packed && packed->size() >= data.size()) packed = nullptr;
  {
    std::lock_guard lock(packMutex);
    auto& slot = packs[job.path];
    // A published Packed is never changed, as requests may be reading it without the lock. A new
    // one is filled and swapped in.
    auto next = std::make_shared<Packed>();
    // For the same version the other coding's copy is carried over; for a newer one the old copies
    // are dropped.
    if (slot && slot->etag == etag) *next = *slot;
    next->etag = etag;
    (job.br ? next->br : next->gzip) = std::move(packed);
    (job.br ? next->brDone : next->gzipDone) = true;
    slot = std::move(next);
  }
  // Called after the copy is stored, so whoever is told can already find it.
  if (hook) hook(rel, coding, true);
}

StaticFiles::StaticFiles(const std::filesystem::path& dir, PackHook packHook) : hook(std::move(packHook)) {
  if (dir.empty()) return;
  std::error_code ec;
  auto canonical = std::filesystem::canonical(dir, ec);
  // A missing folder or a plain file leaves root empty, and then Enabled is false and Find answers
  // 404.
  if (!ec && std::filesystem::is_directory(canonical, ec)) root = canonical;
}

std::string StaticFiles::ContentType(const std::string& name) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
      {".css", "text/css; charset=utf-8"},
      {".data", "application/octet-stream"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
  };
  size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder's name, not to an extension.
  if (dot != std::string::npos && name.find('/', dot) == std::string::npos) {
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& [e, type] : types)
      if (ext == e) return type;
  }
  return {};
}

StaticReply StaticFiles::Find(const std::string& rel, const std::string& ifNoneMatch,
                              const std::string& ifModifiedSince, const std::string& acceptEncoding) const {
  StaticReply reply;
  // Refused before touching the disk; the reply's default status is 404. A NUL would cut the name
  // short in the C calls below.
  if (root.empty() || rel.size() > 1024 || rel.find('\0') != std::string::npos ||
      rel.find('\\') != std::string::npos || (!rel.empty() && !PlainSegments(rel, true)))
    return reply;

  const std::string base = root.string();
  // The real path of a name, when it lies inside the root and every step of it is plain.
  auto inside = [&](const std::string& path) -> std::optional<std::string> {
    // Links are resolved first and the result is checked, so a link inside the root that points
    // out is refused.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string canonical = real;
    std::free(real);
    if (canonical == base) return canonical;
    // The slash matters: with root /srv/web, the path /srv/web-old shares the prefix but is
    // outside.
    if (canonical.compare(0, base.size() + 1, base + "/") != 0 ||
        !PlainSegments(canonical.substr(base.size() + 1), false))
      return std::nullopt;
    return canonical;
  };
  struct stat st {};
  auto found = inside(rel.empty() ? base : base + "/" + rel);
  if (!found || ::stat(found->c_str(), &st) != 0) return reply;
  if (S_ISDIR(st.st_mode)) {
    const std::string dir = *found;
    found.reset();
    for (const char* index : {"/index.html", "/huntclient.html"}) {
      found = inside(dir + index);
      if (found && ::stat(found->c_str(), &st) == 0 && S_ISREG(st.st_mode)) break;
      // Cleared so that a candidate that failed is not taken for the index after the loop.
      found.reset();
    }
    if (!found) return reply;
  }
  if (!S_ISREG(st.st_mode)) return reply;

  int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return reply;
  // Owned from here on, so each early return closes the descriptor.
  auto file = std::make_shared<OpenFile>(fd);
  // Asked again of the descriptor: the name may have come to mean another file since the check
  // above.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return reply;

  reply.etag = EntityTag(st);
  reply.lastModified = HttpDate(st.st_mtim.tv_sec);
  reply.contentType = ContentType(*found);
  // A file of an unlisted type stays 404 although it exists.
  if (reply.contentType.empty()) return reply;
  reply.html = reply.contentType.rfind("text/html", 0) == 0;
  reply.size = static_cast<std::uint64_t>(st.st_size);
  reply.varies = Compressible(reply.contentType) && reply.size > 0 && reply.size <= largestPacked;
  // The tags of this version's copies the client takes, beside the one chosen below.
  std::vector<std::string> others;
  if (reply.varies) {
    const std::string plain = reply.etag;
    auto pack = Lookup(*found, plain);
    others.push_back(plain);
    bool asked = false;
    // Brotli comes first, so it wins whenever its copy is ready and the client gives it any
    // weight. With only gzip ready, br is asked for and its tag noted, then gzip becomes the body.
    for (const char* coding : {"br", "gzip"}) {
      if (Weight(acceptEncoding, coding) <= 0) continue;
      const bool br = coding == std::string("br");
      const bool done = pack && (br ? pack->brDone : pack->gzipDone);
      if (!done && !asked) {
        // One call queues both missing codings, hence the flag.
        Ask(*found, pack.get());
        asked = true;
      }
      auto packed = done ? (br ? pack->br : pack->gzip) : nullptr;
      // A copy that did not get smaller was never sent; one not made yet may have been, before a restart.
      if (!done || packed) others.push_back(CodedTag(plain, coding));
      if (!packed || reply.body) continue;
      reply.encoding = coding;
      reply.body = std::move(packed);
      reply.etag = CodedTag(plain, coding);
    }
  }

  bool fresh = false;
  // If-Modified-Since is read only when there is no If-None-Match, as HTTP lays down.
  if (!ifNoneMatch.empty()) {
    fresh = EtagListed(ifNoneMatch, reply.etag);
    // A copy the client holds of this version, in a coding it takes, is still good, whichever would
    // go now: a phone that got the file as it is before its compressed copy was ready revalidates
    // it with 304 rather than fetch that copy whole.
    for (const auto& tag : others)
      if (!fresh && tag != reply.etag && EtagListed(ifNoneMatch, tag)) {
        fresh = true;
        // The 304 names the copy the client holds, not the one that would be sent now.
        reply.etag = tag;
      }
  } else if (!ifModifiedSince.empty()) {
    auto since = ParseHttpDate(ifModifiedSince);
    // Whole seconds on both sides, since the header carries no fraction.
    fresh = since && st.st_mtim.tv_sec <= *since;
  }
  if (fresh) {
    reply.status = 304;
    return reply;
  }
  reply.status = 200;
  // With a compressed body the size is that of the copy, and the open file is closed on return.
  if (reply.body)
    reply.size = reply.body->size();
  else
    reply.file = std::move(file);
  return reply;
}

}  // namespace server
