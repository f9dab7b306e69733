#pragma once
// Facilities without the machine: for a build that links no native library (the
// engine's own check, the web build's tests) and for tests that need no peer.
#include <memory>
#include <string>

#include "engine/Device.h"
#include "engine/Http.h"
#include "engine/Prefs.h"
#include "engine/QrReader.h"

namespace doubles {

// Every request ends at once with this status and body; status 0 ends it as a
// network error.
std::unique_ptr<engine::Http> MakeCannedHttp(long status, std::string body);
// A store in memory, gone with the object.
std::unique_ptr<engine::Prefs> MakeMemoryPrefs();
// A device of the given id, reachable unless overridden.
std::unique_ptr<engine::Device> MakeFixedDevice(std::string id);
// Readers that never read a code.
std::unique_ptr<engine::QrReaders> MakeBlindQrReaders();

}  // namespace doubles
