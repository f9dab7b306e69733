/*
 * Turns a request path into an open file with its caching fields, or a 404. Find checks the path's
 * text, resolves it on disk, checks that the result still lies under the root, and opens it. Size,
 * ETag and date then come from the open descriptor, and the caller's conditions decide between 200
 * and 304. A step that fails returns the reply with its initial status of 404.
 */
#include "StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

namespace hunt {

OpenFile::~OpenFile() {
  if (fd >= 0) ::close(fd);
}

// Leaves -1 behind, so the destructor closes nothing afterwards.
int OpenFile::Release() { return std::exchange(fd, -1); }

namespace {

// Each '/'-separated segment is a plain name: not empty, not starting with a dot.
bool PlainSegments(const std::string& path, bool allowTrailingSlash) {
  size_t pos = 0;
  // Runs once more at pos == size, so the empty segment after a trailing slash is seen: "a/"
  // depends on the flag, while "a//b" is refused either way.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end == pos) {
      if (!(allowTrailingSlash && end == path.size())) return false;
    } else if (path[pos] == '.') {
      // Covers "." and ".." as well as hidden names.
      return false;
    }
    pos = end + 1;
  }
  return true;
}

std::string HttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC, where mktime would apply the local zone.
  return timegm(&tm);
}

}  // namespace

bool EtagListed(const std::string& list, const std::string& etag) {
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    size_t b = list.find_first_not_of(" \t", pos);
    // When the list starts with a comma, end - 1 wraps round and the whole list is searched, but b
    // < end then fails and the empty entry is skipped.
    size_t e = list.find_last_not_of(" \t", end - 1);
    if (b != std::string::npos && b < end && e != std::string::npos && e >= b) {
      std::string tag = list.substr(b, e - b + 1);
      // Weak comparison: W/"5-a" matches "5-a".
      if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
      if (tag == "*" || tag == etag) return true;
    }
    pos = end + 1;
  }
  return false;
}

StaticFiles::StaticFiles(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  auto canonical = std::filesystem::canonical(dir, ec);
  // A missing folder leaves root empty, and Find then answers 404 to everything.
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
  // A dot in an earlier folder name is no extension: "a.b/c" has none.
  if (dot != std::string::npos && name.find('/', dot) == std::string::npos) {
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& [e, type] : types)
      if (ext == e) return type;
  }
  return {};
}

StaticReply StaticFiles::Find(const std::string& rel, const std::string& ifNoneMatch,
                              const std::string& ifModifiedSince) const {
  StaticReply reply;
  // A zero byte would end the name early in the C calls below, so they would look up another path
  // than the one checked here.
  if (root.empty() || rel.size() > 1024 || rel.find('\0') != std::string::npos ||
      rel.find('\\') != std::string::npos || (!rel.empty() && !PlainSegments(rel, true)))
    return reply;

  const std::string base = root.string();
  // The real path of a name, when it lies inside the root and every step of it is plain.
  auto inside = [&](const std::string& path) -> std::optional<std::string> {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string canonical = real;
    std::free(real);
    if (canonical == base) return canonical;
    // Comparing with the slash keeps a sibling such as "/srv/website" from passing for "/srv/web".
    // The segments are checked again because a link may lead to a hidden name.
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
      // The index file goes through the same test, since it may itself be a link.
      found = inside(dir + index);
      if (found && ::stat(found->c_str(), &st) == 0 && S_ISREG(st.st_mode)) break;
      found.reset();
    }
    if (!found) return reply;
  }
  if (!S_ISREG(st.st_mode)) return reply;

  // The path is already resolved, so a link in the last place now means it changed since, and the
  // open fails.
  int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return reply;
  auto file = std::make_shared<OpenFile>(fd);
  // Asks the descriptor, not the path, so the fields below describe the file that is sent.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return reply;

  char tag[64];
  // Size and modification time in nanoseconds, in hex: 16 bytes changed at second 1 give
  // "10-3b9aca00".
  std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));
  reply.etag = tag;
  reply.lastModified = HttpDate(st.st_mtim.tv_sec);
  reply.contentType = ContentType(*found);
  // An unlisted type stays a 404, although the tag and date are already filled in.
  if (reply.contentType.empty()) return reply;
  reply.html = reply.contentType.rfind("text/html", 0) == 0;
  reply.size = static_cast<std::uint64_t>(st.st_size);

  bool fresh = false;
  // The date counts only when no tags were sent, as HTTP requires.
  if (!ifNoneMatch.empty()) {
    fresh = EtagListed(ifNoneMatch, reply.etag);
  } else if (!ifModifiedSince.empty()) {
    auto since = ParseHttpDate(ifModifiedSince);
    // HTTP dates have whole seconds, so the nanoseconds are left out. A date that does not parse
    // means not fresh.
    fresh = since && st.st_mtim.tv_sec <= *since;
  }
  if (fresh) {
    reply.status = 304;
    return reply;
  }
  reply.status = 200;
  reply.file = std::move(file);
  return reply;
}

}  // namespace hunt
