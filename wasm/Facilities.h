#pragma once
// The facilities of the page build: the browser's fetch, storage, network state and tabs.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/Browser.h"
#include "engine/Device.h"
#include "engine/Http.h"
#include "engine/Prefs.h"

namespace wasm {

struct WebHttpOptions {
  // A reply body beyond this many bytes fails the transfer as a network error.
  std::size_t maxBodyBytes = 64u << 20;
  // A peer that stops sending for this long fails the transfer as a network error.
  double stallSeconds = 30;
};

std::unique_ptr<engine::Http> MakeWebHttp(const WebHttpOptions& options = {});
// The store in the page origin's local storage, all values under `storageKey`.
std::unique_ptr<engine::Prefs> OpenWebPrefs(const std::string& storageKey = "huntclient.prefs");
std::unique_ptr<engine::Device> MakeWebDevice();
std::unique_ptr<engine::Browser> MakeWebBrowser();
// How the browser's language writes the decimal point.
char WebDecimalSeparator();

}  // namespace wasm
