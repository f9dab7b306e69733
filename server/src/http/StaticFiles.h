#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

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

// Called on the packing thread before (packed false) and after (packed true) each file is
// packed with a coding ("gzip", "br"); `file` is its path below the folder. For tests.
using PackHook = std::function<void(const std::string& file, const std::string& coding, bool packed)>;

// The built web client's files, served read-only from one folder. Only regular
// files inside the folder are found: no "..", no dot-files, no link that leads out.
class StaticFiles {
 public:
  explicit StaticFiles(const std::filesystem::path& dir, PackHook hook = {});
  bool Enabled() const { return !root.empty(); }
  const std::filesystem::path& Root() const { return root; }

  // `rel` is the decoded path below the mount point ("" is the index page).
  // `acceptEncoding` is the request's Accept-Encoding: brotli or gzip when it takes them, from a
  // copy compressed once per file version, on a thread of its own at idle priority, and kept.
  // Until that copy is ready the file goes as it is; a request never compresses.
  StaticReply Find(const std::string& rel, const std::string& ifNoneMatch, const std::string& ifModifiedSince,
                   const std::string& acceptEncoding = {}) const;
  // Compresses every file worth it ahead of the first phone: gzip for all, then brotli.
  void Prepare();
  ~StaticFiles();

  // The type of a file the web client may consist of; empty for any other (a build folder's
  // build.ninja, CMakeCache.txt or libraries are not served).
  static std::string ContentType(const std::string& name);

 private:
  struct Packed {
    std::string etag;  // of the file version packed
    // Null when it did not get smaller; set once the coding's `done` is.
    std::shared_ptr<const std::string> br, gzip;
    bool brDone = false, gzipDone = false;
  };
  struct Job {
    std::string path;  // real path; empty: find the folder's files and pack them all
    bool br = false;   // else gzip
  };
  // The file's packed copies for this version, or null when none is made yet.
  std::shared_ptr<const Packed> Lookup(const std::string& path, const std::string& etag) const;
  // Asks the packing thread for the codings a file still lacks, before the files packed ahead.
  void Ask(const std::string& path, const Packed* pack) const;
  void Queue(Job job, bool first) const;
  void Pack(const Job& job) const;
  void Run() const;

  std::filesystem::path root;  // canonical; empty: nothing served
  PackHook hook;
  mutable std::mutex packMutex;
  mutable std::condition_variable wake;
  mutable std::unordered_map<std::string, std::shared_ptr<const Packed>> packs;  // by real path
  mutable std::deque<Job> jobs[2];  // gzip's (and the folder's walk), then brotli's: all of gzip's go first
  mutable std::set<std::pair<std::string, bool>> queued;  // of jobs
  mutable std::thread packer;
  std::atomic<bool> leaving{false};
};

// Whether an If-None-Match list ("a", W/"b", *) names the entity tag.
bool EtagListed(const std::string& list, const std::string& etag);

}  // namespace server
