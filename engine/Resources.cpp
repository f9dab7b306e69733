/*
 * Loads PNG pictures by name from an asset directory and caches each decoded one under its path.
 * One mutex guards the directory and the cache; it is released during the file read, so a slow
 * load does not hold up other callers.
 */
#include "engine/Resources.h"

#include <cstdlib>
#include <map>
#include <mutex>

#ifndef HUNT_ASSET_DIR
#define HUNT_ASSET_DIR "assets"
#endif

namespace engine {
namespace {

struct Store {
  std::mutex mutex;
  std::string dir;
  std::map<std::string, PicturePtr> cache;

  Store() {
    const char* env = std::getenv("HUNT_ASSET_DIR");
    // A variable that is set but empty counts as unset.
    dir = (env && *env) ? env : HUNT_ASSET_DIR;
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Accepts names such as ui/star_1. Dots are refused, so a path cannot climb out of the directory
// with "..".
bool IsValidResourcePath(const std::string& path) {
  if (path.empty()) return false;
  bool segmentStart = true;
  for (char c : path) {
    if (c == '/') {
      if (segmentStart) return false;  // leading "/" or "//"
      segmentStart = true;
    } else if (IsNameChar(c)) {
      segmentStart = false;
    } else {
      return false;
    }
  }
  return !segmentStart;  // no trailing "/"
}

PicturePtr LoadResource(const std::string& path) {
  if (!IsValidResourcePath(path)) return nullptr;
  Store& store = TheStore();
  std::string file;
  {
    std::lock_guard lock(store.mutex);
    if (auto it = store.cache.find(path); it != store.cache.end()) return it->second;
    file = store.dir + "/" + path + ".png";
  }
  PicturePtr pic = LoadPictureFile(file);
  if (!pic) return nullptr;  // not cached: a missing picture is looked for again next time
  std::lock_guard lock(store.mutex);
  // Another thread may have stored the same path meanwhile; emplace keeps the first, and both
  // callers get that picture.
  return store.cache.emplace(path, std::move(pic)).first->second;
}

void SetAssetDir(std::string dir) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.dir = std::move(dir);
  // Otherwise pictures from the former directory would still be served.
  store.cache.clear();
}

const std::string& AssetDir() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  return store.dir;
}

}  // namespace engine
