#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <string>

namespace server {

// An open file of the web root, ready to send; closes it when dropped.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int Fd() const { return fd; }
  // Hands the descriptor to whoever closes it next.
  int Release();

 private:
  int fd;
};

struct StaticReply {
  int status = 404;  // 200, 304 or 404
  std::string contentType;
  std::string etag;
  std::string lastModified;
  bool html = false;
  std::uint64_t size = 0;
  std::shared_ptr<OpenFile> file;  // set for 200, unless a compressed body is
  // A type worth compressing: the reply depends on the request's Accept-Encoding.
  bool varies = false;
  std::string encoding;                      // "br", "gzip", or empty (the file as it is)
  std::shared_ptr<const std::string> body;   // the compressed file, for 200 with an encoding
};

// The built web client's files, served read-only from one folder. Only regular
// files inside the folder are found: no "..", no dot-files, no link that leads out.
class StaticFiles {
 public:
  explicit StaticFiles(const std::filesystem::path& dir);
  bool Enabled() const { return !root.empty(); }
  const std::filesystem::path& Root() const { return root; }

  // `rel` is the decoded path below the mount point ("" is the index page).
  // `acceptEncoding` is the request's Accept-Encoding: brotli or gzip when it takes them, from a
  // copy compressed once per file version and kept (the first asker meanwhile gets the file).
  StaticReply Find(const std::string& rel, const std::string& ifNoneMatch, const std::string& ifModifiedSince,
                   const std::string& acceptEncoding = {}) const;
  // Compresses every file worth it ahead of the first phone, on a thread of its own.
  void Prepare();
  ~StaticFiles();

  // The type of a file the web client may consist of; empty for any other (a build folder's
  // build.ninja, CMakeCache.txt or libraries are not served).
  static std::string ContentType(const std::string& name);

 private:
  struct Packed {
    std::string etag;  // of the file version packed
    std::mutex mutex;
    std::shared_ptr<const std::string> br, gzip;  // null when it did not get smaller
    bool done = false;
  };
  std::shared_ptr<const std::string> Compressed(const std::string& path, int fd, std::size_t size,
                                                const std::string& etag, const std::string& encoding) const;

  std::filesystem::path root;  // canonical; empty: nothing served
  mutable std::mutex packMutex;
  mutable std::unordered_map<std::string, std::shared_ptr<Packed>> packs;  // by real path
  std::thread preparing;
  std::atomic<bool> leaving{false};
};

// Whether an If-None-Match list ("a", W/"b", *) names the entity tag.
bool EtagListed(const std::string& list, const std::string& etag);

}  // namespace server
