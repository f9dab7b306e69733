#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace hunt {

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
  std::shared_ptr<OpenFile> file;  // set for 200
};

// The built web client's files, served read-only from one folder. Only regular
// files inside the folder are found: no "..", no dot-files, no link that leads out.
class StaticFiles {
 public:
  explicit StaticFiles(const std::filesystem::path& dir);
  bool Enabled() const { return !root.empty(); }
  const std::filesystem::path& Root() const { return root; }

  // `rel` is the decoded path below the mount point ("" is the index page).
  StaticReply Find(const std::string& rel, const std::string& ifNoneMatch,
                   const std::string& ifModifiedSince) const;

  // The type of a file the web client may consist of; empty for any other (a build folder's
  // build.ninja, CMakeCache.txt or libraries are not served).
  static std::string ContentType(const std::string& name);

 private:
  std::filesystem::path root;  // canonical; empty: nothing served
};

// Whether an If-None-Match list ("a", W/"b", *) names the entity tag.
bool EtagListed(const std::string& list, const std::string& etag);

}  // namespace hunt
