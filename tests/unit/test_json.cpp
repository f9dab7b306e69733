/*
 * Pins down how JsonNode turns reply bodies into text and members. Parse gives a node, indexing by
 * key gives further nodes, and Text and Members read them. Nothing here reports an error by
 * itself: a missing member or an unreadable body gives a node for which Exists is false, and
 * reading on from it yields empty text and no members. The tests cover values as text, the order
 * of members, the lifetime of nodes, absent nodes and bad input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Json.h"

using engine::JsonNode;

namespace {

// Lists the keys in the order Members gives them, so a comparison checks the order as well as the
// names.
std::vector<std::string> Keys(const JsonNode& node) {
  std::vector<std::string> keys;
  for (const auto& m : node.Members()) keys.push_back(m.key);
  return keys;
}

// A body whose member "v" is read, and the text it must give.
struct TextCase {
  const char* body;
  const char* expected;
};

}  // namespace

TEST(JsonText, EveryKindOfValueReadsAsText) {
  // Text follows fixed spellings that callers compare against. Booleans are capitalised, 3.0 loses
  // its fraction, and 1e20 gets a capital E and a plus sign. The largest unsigned 64-bit number
  // keeps every digit. Objects and arrays come back as compact JSON in their original order, with
  // the quotes of inner strings kept.
  const TextCase cases[] = {
      {R"({"v":"abc"})", "abc"},
      {R"({"v":"l\u00e9vel \"2\"\n"})", "l\xC3\xA9vel \"2\"\n"},
      {R"({"v":""})", ""},
      {R"({"v":3})", "3"},
      {R"({"v":-17})", "-17"},
      {R"({"v":0})", "0"},
      {R"({"v":18446744073709551615})", "18446744073709551615"},
      {R"({"v":2.5})", "2.5"},
      {R"({"v":-0.125})", "-0.125"},
      {R"({"v":0.1})", "0.1"},
      {R"({"v":3.0})", "3"},
      {R"({"v":1e20})", "1E+20"},
      {R"({"v":true})", "True"},
      {R"({"v":false})", "False"},
      {R"({"v":null})", "null"},
      {R"({"v":{"b":1, "a":[1, "x"]}})", R"({"b":1,"a":[1,"x"]})"},
      {R"({"v":[ ]})", "[]"},
      {R"({"v":[1, 2.5, "s", null]})", R"([1,2.5,"s",null])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonNode::Parse(c.body)["v"].Text(), c.expected) << c.body;
  }
}

TEST(JsonText, FlagSentAsBooleanIsNotTheTextOne) {
  const auto reply = JsonNode::Parse(R"({"loginStatus":true,"other":1})");
  // A true reads as "True", so code that compares a flag with "1" accepts the number 1 but not a
  // boolean.
  EXPECT_NE(reply["loginStatus"].Text(), "1");
  EXPECT_EQ(reply["other"].Text(), "1");
}

TEST(JsonMembers, KeepTextOrder) {
  const auto reply = JsonNode::Parse(R"({"zeta":1,"alpha":2,"Mid":3,"beta":{"y":1,"x":2}})");
  // Sorted keys would not begin with "zeta", so this fails if the reader ever orders members by
  // name.
  EXPECT_EQ(Keys(reply), (std::vector<std::string>{"zeta", "alpha", "Mid", "beta"}));
  EXPECT_EQ(Keys(reply["beta"]), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(reply.Members()[1].value.Text(), "2");
  EXPECT_EQ(reply["beta"].Text(), R"({"y":1,"x":2})");
}

TEST(JsonMembers, KeysAreCaseSensitive) {
  const auto reply = JsonNode::Parse(R"({"Name":"A"})");
  EXPECT_EQ(reply["Name"].Text(), "A");
  EXPECT_FALSE(reply["name"].Exists());
}

// The reader keeps one member per key: the last value, at the place of the first.
TEST(JsonMembers, DuplicateKeyKeepsLastValueAtFirstPlace) {
  const auto reply = JsonNode::Parse(R"({"a":"1","b":"2","a":"3"})");
  EXPECT_EQ(Keys(reply), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(reply["a"].Text(), "3");
}

TEST(JsonMembers, NestedMembersOutliveTheirParentNode) {
  // Declared outside the block, so that reply is destroyed before user is read. The node has to
  // keep its data alive without its parent.
  JsonNode user;
  {
    const auto reply = JsonNode::Parse(R"({"user":{"Name":"Asha","Phone":"+919800000000"}})");
    user = reply["user"];
  }
  ASSERT_EQ(user.Members().size(), 2u);
  EXPECT_EQ(user.Members()[0].key, "Name");
  EXPECT_EQ(user.Members()[0].value.Text(), "Asha");
}

TEST(JsonEmptyNode, AbsentMemberAndNonObjectsBehaveAsEmptyObject) {
  const auto reply = JsonNode::Parse(R"({"user":{"Name":"A"},"list":[1,2],"n":5})");
  // Five ways to reach nothing: a missing member, one missing a level down, a key asked of an
  // array, a key asked of a number, and a chain of missing members. Each acts as an empty object,
  // so callers can index on without checking at every step.
  for (const JsonNode& node : {reply["team"], reply["user"]["missing"], reply["list"]["x"], reply["n"]["x"],
                               reply["team"]["deeper"]["still"]}) {
    EXPECT_FALSE(node.Exists());
    EXPECT_TRUE(node.IsObject());
    EXPECT_TRUE(node.Members().empty());
    EXPECT_EQ(node.Text(), "");
  }
  // An array exists but has no members, so a loop over Members simply does nothing.
  EXPECT_TRUE(reply["list"].Members().empty());
  EXPECT_FALSE(reply["list"].IsObject());
  EXPECT_FALSE(reply["n"].IsObject());
}

TEST(JsonParse, BodiesThatAreNotJsonGiveNoMembers) {
  using namespace std::string_literals;
  // A body is refused as a whole, even when its beginning is valid, as with the trailing text. The
  // last entry needs the s suffix: without it the string would end at the zero byte and test a
  // cut-off body instead.
  const std::string bodies[] = {
      "",
      "   ",
      "<html><body>502 Bad Gateway</body></html>",
      R"({"a":1)",
      R"({"a":1}})",
      R"({"a":1} trailing)",
      R"({'a':1})",
      R"({"a":1,})",
      "{\"a\":\"\xff\xfe\"}",  // not UTF-8
      "{\"a\":\"x\0y\"}"s,     // raw control character in a string
  };
  for (const std::string& body : bodies) {
    const auto node = JsonNode::Parse(body);
    EXPECT_FALSE(node.Exists()) << body;
    EXPECT_TRUE(node.Members().empty()) << body;
    EXPECT_EQ(node["a"].Text(), "") << body;
  }
}

TEST(JsonParse, TopLevelValueThatIsNotAnObject) {
  EXPECT_EQ(JsonNode::Parse("3").Text(), "3");
  EXPECT_EQ(JsonNode::Parse(R"("text")").Text(), "text");
  EXPECT_TRUE(JsonNode::Parse("[1,2]").Members().empty());
}

TEST(JsonParse, DeepNestingIsRefusedWithoutHarm) {
  // The brackets are balanced, so only the depth can be the reason for refusing the body.
  const std::string bomb = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(JsonNode::Parse(bomb).Exists());
  const std::string objects = [] {
    std::string s;
    for (int i = 0; i < 50000; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(50000, '}');
    return s;
  }();
  EXPECT_FALSE(JsonNode::Parse(objects).Exists());

  // Brackets inside strings do not count, and ordinary depth still parses.
  const auto quoted = JsonNode::Parse("{\"s\":\"" + std::string(5000, '[') + "\\\"{\"}");
  EXPECT_EQ(quoted["s"].Text(), std::string(5000, '[') + "\"{");
  // A depth of 100 inside an object still parses and comes back unchanged, so the limit lies
  // somewhere above that and below the 50,000 refused before.
  const std::string fine = std::string(100, '[') + "7" + std::string(100, ']');
  EXPECT_EQ(JsonNode::Parse("{\"d\":" + fine + "}")["d"].Text(), fine);
}
