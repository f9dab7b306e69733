/*
 * Derives a stable device id, tells whether the machine has a network interface up, and looks up
 * the locale's decimal separator. The id is computed once, when the device is built: the machine's
 * identifier is run through HMAC-SHA256 under the caller's key, so the same machine and key give
 * the same id and another key gives a different one. The network state is instead looked up afresh
 * on each question.
 */
#include "native/Facilities.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <locale>
#include <stdexcept>

namespace native {
using namespace engine;
namespace {

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  // Without this, a text of blanks alone would make substr throw. For " ab\n" the first kept index
  // is 1 and the last 2, so two characters are taken.
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string MachineId(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string id =
        Trim(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    if (!id.empty()) return id;
  }
  char host[HOST_NAME_MAX + 1] = {};
  // The buffer starts zeroed and its last byte is withheld from the call, so a truncated name
  // still ends in a zero. An id resting on the host name changes when the host is renamed.
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
  return "unknown-machine";
}

std::string HmacHex(const std::string& key, const std::string& data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // HMAC takes the key length as an int, so a longer key is refused before the cast could cut it.
  if (key.size() > static_cast<std::size_t>(INT_MAX) ||
      !HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len))
    throw std::runtime_error("device id: HMAC-SHA256 failed");
  static const char* digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: the byte 0xAF becomes "af", and the 32 bytes of a SHA-256 digest become 64
    // characters.
    hex += digits[mac[i] >> 4];
    hex += digits[mac[i] & 0xF];
  }
  return hex;
}

bool AnyInterfaceUp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* it = list; it && !up; it = it->ifa_next) {
    // Interfaces without an address are listed with a null pointer here.
    if (!it->ifa_addr) continue;
    const int family = it->ifa_addr->sa_family;
    up = (family == AF_INET || family == AF_INET6) && (it->ifa_flags & IFF_UP) &&
         !(it->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return up;
}

class SystemDevice : public MeasuredDevice {
 public:
  SystemDevice(const std::string& appKey, const std::string& machineIdPath)
      : MeasuredDevice(HmacHex(appKey, MachineId(machineIdPath))) {}

 private:
  bool Measured() const override { return AnyInterfaceUp(); }
};

}  // namespace

char LocaleDecimalSeparator(const std::string& localeName) {
  try {
    // The std::locale constructor throws std::runtime_error for an unknown name, which the handler
    // turns into '.'.
    return std::use_facet<std::numpunct<char>>(std::locale(localeName.c_str())).decimal_point();
  } catch (const std::runtime_error&) {
    return '.';
  }
}

std::unique_ptr<Device> MakeSystemDevice(const std::string& appKey, const std::string& machineIdPath) {
  return std::make_unique<SystemDevice>(appKey, machineIdPath);
}

}  // namespace native
