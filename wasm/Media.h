#pragma once
// The page build's camera, QR reader and in-app web view: getUserMedia, a Worker
// running the QR decoder, and an iframe over the screen (library_media.js).
#include <memory>

#include "engine/Camera.h"
#include "engine/QrReader.h"
#include "engine/WebView.h"

namespace wasm {

std::unique_ptr<engine::Cameras> MakeWebCameras();
// Decodes in a Worker: a frame handed over now is answered in a following frame.
std::unique_ptr<engine::QrReaders> MakeWebQrReaders();
// Keeps a record of every view, as the recording host does, so the automation
// driver reads and fires them the same way.
std::unique_ptr<engine::WebViewHost> MakeWebViewHost();

}  // namespace wasm
