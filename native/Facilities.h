#pragma once
// The desktop's facilities: libcurl, SQLite, the machine's id, the desktop's URL
// opener and ZXing. Only the native binaries link them (target hunt_native); the
// engine, the screens and the app reach them through the interfaces alone.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/Browser.h"
#include "engine/Device.h"
#include "engine/Http.h"
#include "engine/Prefs.h"
#include "engine/QrReader.h"
#include "engine/Runtime.h"

namespace native {

struct HttpOptions {
  std::string caBundle;  // PEM file of trusted authorities; empty = the system's
  // A reply body beyond this many bytes fails the transfer as a network error
  // instead of filling the memory.
  std::size_t maxBodyBytes = 64u << 20;
  // A peer that takes the connection but then sends nothing would hold a screen's
  // request panel up for good: such a transfer fails as a network error.
  long connectTimeoutSeconds = 20;
  long stallSeconds = 30;  // no byte for this long
  // Cookies are kept per origin and shared by every transfer, as a phone's web
  // stack keeps them. With a file they outlive the process: it is read at start
  // and rewritten (private to the user) after each transfer that changed them.
  std::string cookieJar;  // empty = cookies in memory only
};

std::unique_ptr<engine::Http> MakeCurlHttp(const HttpOptions& options);

// Opens (creating if needed) the store in `dir`; throws std::runtime_error when it cannot.
std::unique_ptr<engine::Prefs> OpenSqlitePrefs(const std::string& dir);

// The decimal separator of a locale by name ("" = the one the environment sets);
// '.' when the locale is not known.
char LocaleDecimalSeparator(const std::string& localeName = "");

// `appKey` is the secret the id is derived with (a setting, not built in).
std::unique_ptr<engine::Device> MakeSystemDevice(const std::string& appKey,
                                         const std::string& machineIdPath = "/etc/machine-id");

// The desktop's URL opener, started without a shell.
std::unique_ptr<engine::Browser> MakeDesktopBrowser();

// Camera frames read with ZXing, a fresh reader for each scanning run.
std::unique_ptr<engine::QrReaders> MakeFrameQrReaders();

struct NativeChoice {
  std::string dataDir;            // the preference store's folder
  std::string caBundle;           // for HTTPS; empty = the system's authorities
  std::string deviceIdKey;        // what the device id is derived with
  bool recordingBrowser = false;  // record the pages opened instead of opening them
};

// Fills every facility left null in `fx` with the desktop's own, and the locale's
// decimal separator. Throws std::runtime_error naming what could not be had.
void CompleteNativeFacilities(engine::Facilities& fx, const NativeChoice& choice);

}  // namespace native
