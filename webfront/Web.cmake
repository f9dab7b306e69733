# The client built to WebAssembly: huntclient.js, huntclient.wasm, huntclient.data
# (the packaged pictures) and the page around them, all in the build folder.
#   hunt_web    the browser's facilities (platform/web/), on hunt_engine
#   huntclient  the page's front end (webfront/), on hunt_app and hunt_web
file(GLOB HUNT_WEB_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} platform/web/*.cpp platform/web/*.h)
set(HUNT_WEB_SOURCES ${HUNT_WEB_FILES})
list(FILTER HUNT_WEB_SOURCES INCLUDE REGEX "\\.cpp$")
add_library(hunt_web STATIC ${HUNT_WEB_SOURCES})
target_link_libraries(hunt_web PUBLIC hunt_engine)
hunt_layer_check(hunt_web FILES ${HUNT_WEB_FILES}
  FORBID ${HUNT_NATIVE_ONLY} ${HUNT_SCREEN_INCLUDES} "^q:app/" "^q:frontend/")

file(GLOB HUNT_WEBFRONT_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} webfront/*.cpp webfront/*.h)
set(HUNT_WEBFRONT_SOURCES ${HUNT_WEBFRONT_FILES})
list(FILTER HUNT_WEBFRONT_SOURCES INCLUDE REGEX "\\.cpp$")
add_executable(huntclient ${HUNT_WEBFRONT_SOURCES})
target_link_libraries(huntclient PRIVATE hunt_app hunt_web)
# The window's style table is plain data, shared by both front ends.
hunt_layer_check(huntclient FILES ${HUNT_WEBFRONT_FILES} ALLOW q:frontend/StyleTable.h q:frontend/Readable.h
  FORBID ${HUNT_NATIVE_ONLY} ${HUNT_SCREEN_INCLUDES} "^q:app/NativeApp\\.h$" "^q:frontend/")
target_link_options(huntclient PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=ccall,FS
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/platform/web/library_web.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/webfront/library_page.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/platform/web/library_media.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets")
set_target_properties(huntclient PROPERTIES SUFFIX ".js")
file(GLOB HUNT_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*/*.png)
set_property(TARGET huntclient APPEND PROPERTY LINK_DEPENDS ${HUNT_ASSET_FILES}
  ${CMAKE_SOURCE_DIR}/platform/web/library_web.js ${CMAKE_SOURCE_DIR}/webfront/library_page.js
  ${CMAKE_SOURCE_DIR}/platform/web/library_media.js)

foreach(page index.html page.js page.css boot.js)
  configure_file(webfront/${page} ${CMAKE_BINARY_DIR}/${page} COPYONLY)
endforeach()

# The QR worker, the service worker, the manifest and its icons; the decoder from
# the npm package the lock file pins (scripts/install-deps), never from a CDN.
foreach(page qr-worker.js sw.js home-screen.js manifest.webmanifest icons/icon-192.png icons/icon-512.png)
  configure_file(webfront/${page} ${CMAKE_BINARY_DIR}/${page} COPYONLY)
endforeach()
set(HUNT_ZXING ${CMAKE_SOURCE_DIR}/webfront/node_modules/zxing-wasm/dist)
if(NOT EXISTS ${HUNT_ZXING}/reader/zxing_reader.wasm OR NOT EXISTS ${HUNT_ZXING}/iife/reader/index.js)
  message(FATAL_ERROR "zxing-wasm is not installed (cd webfront && npm ci): without it the page reads no QR code")
endif()
configure_file(${HUNT_ZXING}/iife/reader/index.js ${CMAKE_BINARY_DIR}/zxing/zxing-reader.js COPYONLY)
configure_file(${HUNT_ZXING}/reader/zxing_reader.wasm ${CMAKE_BINARY_DIR}/zxing/zxing_reader.wasm COPYONLY)

# The QR worker's frame steps (qr-scan.js, .wasm): scan/ built to WebAssembly with
# SIMD, reading through zxing-wasm, loaded by qr-worker.js beside it. With -msse2
# the steps' hand-written SSE2 loops (the native build's) are Emscripten's SIMD
# too: a 1280x720 frame in 1.2 ms median rather than 1.6.
target_compile_options(hunt_scan PRIVATE -msimd128 -msse2)
add_executable(qr-scan webfront/worker/QrWorker.cpp)
target_compile_options(qr-scan PRIVATE -msimd128)
target_link_libraries(qr-scan PRIVATE hunt_scan)
hunt_layer_check(qr-scan FILES webfront/worker/QrWorker.cpp ALLOW q:platform/Picture.h
  FORBID ${HUNT_NATIVE_ONLY} ${HUNT_SCREEN_INCLUDES} "^q:platform/" "^q:app/" "^q:frontend/")
target_link_options(qr-scan PRIVATE
  -sENVIRONMENT=worker
  -sMODULARIZE=1
  -sEXPORT_NAME=HuntScan
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_malloc,_free,_hunt_qr_room,_hunt_qr_read,_hunt_qr_close
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/webfront/worker/library_qr_worker.js")
set_target_properties(qr-scan PROPERTIES SUFFIX ".js")
set_property(TARGET qr-scan APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/webfront/worker/library_qr_worker.js)
