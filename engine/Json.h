#pragma once
// JSON reading as the screens need it: members in text order, every value as text.
#include <memory>
#include <string>
#include <vector>

namespace engine {

class JsonNode {
 public:
  struct Member;
  JsonNode();
  ~JsonNode();
  JsonNode(const JsonNode&);
  JsonNode& operator=(const JsonNode&);

  // Parses a body; anything that is not JSON yields an empty node (no members).
  static JsonNode Parse(const std::string& text);

  // An object, or the empty node (an absent member or a body that is not JSON).
  bool IsObject() const;
  // False for the empty node: the member was absent or the body was not JSON.
  bool Exists() const;
  // Members of an object in text order; empty for anything else.
  const std::vector<Member>& Members() const;
  // The named member of an object; an absent member is an empty object.
  JsonNode operator[](const std::string& key) const;
  // String content, a number's invariant decimal form, "True"/"False", "null";
  // arrays and objects as compact JSON; the empty node gives "".
  std::string Text() const;

 private:
  struct Impl;
  explicit JsonNode(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

struct JsonNode::Member {
  std::string key;
  JsonNode value;
};

}  // namespace engine
