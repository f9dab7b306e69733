/*
 * Parses JSON text once into a tree and hands out small nodes that point into it. Each node shares
 * ownership of the whole tree, so a child may outlive the node it was taken from. A missing member
 * or unreadable text gives the empty node, whose own lookups give empty nodes again, so chained
 * lookups need no checks between steps. The tree is not changed after parsing; member lists are
 * built when first asked for.
 */
#include "engine/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace engine {
namespace {

using Doc = nlohmann::ordered_json;

// Replies nested deeper than any real one are refused before the parser sees them.
constexpr int kMaxDepth = 512;

// Counts open brackets outside strings and refuses at the 513th level. Brackets that do not match
// are left for the parser to reject.
bool NestedTooDeep(const std::string& text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The shortest text that reads back as the same number.
std::string ShortestText(double v) {
#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return Doc(v).dump();
  return std::string(buf, end);
#else
  // libc++ before 17 has no floating-point to_chars: the fewest significant digits
  // that read back, written plain or with an exponent, whichever is shorter.
  char buf[64];
  int digits = 1;
  // 17 significant digits identify any double, so the loop stops there without testing them.
  for (; digits < 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
  std::string scientific = buf;
  const auto e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  // Exponents as to_chars writes them: a sign and at least two digits.
  const std::string mantissa = scientific.substr(0, e);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  scientific = mantissa + exp;
  // Decimals needed: 1234.5 has 5 digits and exponent 3, so 5 - 1 - 3 = 1. A plain form too long
  // for the buffer is cut to 63 characters, which is still longer than the scientific one, so the
  // cut text is never returned.
  std::snprintf(buf, sizeof buf, "%.*f", std::max(0, digits - 1 - exponent), v);
  const std::string plain = buf;
  // A tie goes to the plain form: 10000 and 1e+04 both have 5 characters, so 10000 is returned;
  // 100000 loses to 1e+05.
  return plain.size() <= scientific.size() ? plain : scientific;
#endif
}

std::string NumberText(double v) {
  std::string s = ShortestText(v);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

}  // namespace

struct JsonNode::Impl {
  std::shared_ptr<const Doc> doc;  // keeps the parsed tree alive for every node taken from it
  const Doc* value = nullptr;      // null: the empty node
  // Mutable because Members is const. Copies of a node share one Impl, and so the list as well.
  mutable std::once_flag membersBuilt;
  mutable std::vector<Member> members;
};

JsonNode::JsonNode() {
  static const std::shared_ptr<const Impl> empty = std::make_shared<Impl>();
  impl_ = empty;
}
JsonNode::JsonNode(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
JsonNode::~JsonNode() = default;
JsonNode::JsonNode(const JsonNode&) = default;
JsonNode& JsonNode::operator=(const JsonNode&) = default;

JsonNode JsonNode::Parse(const std::string& text) {
  if (NestedTooDeep(text)) return {};
  auto doc = std::make_shared<Doc>(Doc::parse(text, nullptr, /*allow_exceptions=*/false));
  // With exceptions off, a failed parse shows only as a discarded value.
  if (doc->is_discarded()) return {};
  auto impl = std::make_shared<Impl>();
  // Must come before the move, which leaves doc null.
  impl->value = doc.get();
  impl->doc = std::move(doc);
  return JsonNode(std::move(impl));
}

bool JsonNode::IsObject() const { return !impl_->value || impl_->value->is_object(); }
bool JsonNode::Exists() const { return impl_->value != nullptr; }

// Builds the list at the first call; call_once lets threads that share the node ask together. The
// reference lasts as long as some copy of this node, so keep the node in a variable while walking
// its members.
const std::vector<JsonNode::Member>& JsonNode::Members() const {
  const Impl& self = *impl_;
  if (!self.value || !self.value->is_object()) {
    static const std::vector<Member> none;
    return none;
  }
  std::call_once(self.membersBuilt, [&self] {
    self.members.reserve(self.value->size());
    for (const auto& [key, value] : self.value->items()) {
      auto child = std::make_shared<Impl>();
      child->doc = self.doc;
      // value refers to the element inside the tree, so its address holds for as long as
      // child->doc does.
      child->value = &value;
      self.members.push_back(Member{key, JsonNode(std::move(child))});
    }
  });
  return self.members;
}

JsonNode JsonNode::operator[](const std::string& key) const {
  const Impl& self = *impl_;
  if (!self.value || !self.value->is_object()) return {};
  auto it = self.value->find(key);
  if (it == self.value->end()) return {};
  auto child = std::make_shared<Impl>();
  child->doc = self.doc;
  child->value = &*it;
  return JsonNode(std::move(child));
}

std::string JsonNode::Text() const {
  const Doc* v = impl_->value;
  if (!v) return {};
  switch (v->type()) {
    case Doc::value_t::string:
      return v->get_ref<const std::string&>();
    case Doc::value_t::number_integer:
      return std::to_string(v->get<std::int64_t>());
    case Doc::value_t::number_unsigned:
      return std::to_string(v->get<std::uint64_t>());
    case Doc::value_t::number_float:
      // Goes through the shortest form, so 2.0 in the body reads as 2 and 1.50 as 1.5.
      return NumberText(v->get<double>());
    case Doc::value_t::boolean:
      return v->get<bool>() ? "True" : "False";
    case Doc::value_t::null:
      return "null";
    case Doc::value_t::array:
    case Doc::value_t::object:
      return v->dump(-1, ' ', false, Doc::error_handler_t::replace);
    default:
      return {};
  }
}

}  // namespace engine
