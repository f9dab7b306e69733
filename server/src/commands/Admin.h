#pragma once
#include "store/HuntStore.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

// True when args[0] names an organiser's command.
bool IsAdminCommand(const std::string& name);
// Runs one organiser's command on the store; returns the exit status.
int RunAdminCommand(HuntStore& store, const std::vector<std::string>& args, std::istream& in,
                    std::ostream& out, std::ostream& err);

// Backs the store up into DIR as huntserver-YYYYMMDD-HHMMSSZ.db (the time in
// UTC) and removes all but the newest `keep` such files there; returns the file.
std::filesystem::path TakeSnapshot(HuntStore& store, const std::filesystem::path& dir,
                                   std::chrono::system_clock::time_point at, int keep);

// Takes a snapshot every `every` while the service runs; a failed one is reported on `err`
// and the next is tried at its time.
class PeriodicSnapshots {
 public:
  PeriodicSnapshots(HuntStore& store, std::filesystem::path dir, std::chrono::minutes every, int keep,
                    std::ostream& err);
  ~PeriodicSnapshots();  // stops; a snapshot being written is finished first
  PeriodicSnapshots(const PeriodicSnapshots&) = delete;
  PeriodicSnapshots& operator=(const PeriodicSnapshots&) = delete;

 private:
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

}  // namespace server
