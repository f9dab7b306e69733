# The header-only libraries of the page build, from the system's include folder:
# only nlohmann/ and stb/, since the rest of /usr/include is glibc's.
find_path(HUNT_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(HUNT_STB_DIR stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(HUNT_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${HUNT_WEB_INCLUDE})
file(CREATE_LINK ${HUNT_NLOHMANN_DIR}/nlohmann ${HUNT_WEB_INCLUDE}/nlohmann SYMBOLIC)
file(CREATE_LINK ${HUNT_STB_DIR}/stb ${HUNT_WEB_INCLUDE}/stb SYMBOLIC)
set(STB_INCLUDE_DIR ${HUNT_WEB_INCLUDE})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${HUNT_WEB_INCLUDE})
# The page runs on one thread: the engine's locks need no thread library there.
add_library(Threads::Threads INTERFACE IMPORTED)

# Clang 14 turns the tasks' symmetric transfer into tail calls, which WebAssembly
# has as an extension; its libc++ keeps the coroutine names in std::experimental
# (engine/Coro.h) and warns of that at every coroutine. Exceptions are WebAssembly's
# own: no JavaScript wrapper around every call that may throw, so the module is about
# a fifth smaller and starts sooner.
add_compile_options(-fwasm-exceptions -mtail-call -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions -mtail-call)
# Built for size: the page's module is its first download on a phone network, and its
# work (screens, requests) is light. The scanner's steps keep -O3 (page/CMakeLists.txt).
add_compile_options(-Oz)
# Optimised across the libraries at the link: the module is smaller by what no call
# reaches and what inlines away across them.
add_compile_options(-flto)
add_link_options(-flto)
