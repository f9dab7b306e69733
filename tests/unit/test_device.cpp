/*
 * Tests the device id and the reachability switch of the native device. Each test writes its own
 * machine-id file into a temporary directory and passes that path in, so the id results do not
 * depend on the host. The id is derived from an application key together with the file's contents.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native/Facilities.h"

namespace fs = std::filesystem;
using native::MakeSystemDevice;

namespace {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/device-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns the path of the written file. Use a different name for each content within a test,
  // since a repeated name overwrites the earlier file.
  std::string MachineIdFile(const std::string& name, const std::string& contents) {
    const fs::path file = root_ / name;
    std::ofstream(file) << contents;
    return file.string();
  }

  fs::path root_;
};

}  // namespace

TEST_F(DeviceTest, IdIsStableKeyedAndHidesTheMachineId) {
  const std::string raw = "0123456789abcdef0123456789abcdef";
  const std::string file = MachineIdFile("machine-id", raw + "\n");
  const std::string id = MakeSystemDevice("app-key-1", file)->UniqueId();

  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(id.find(raw), std::string::npos);
  // Even the first eight characters of the machine id must not show up in the result.
  EXPECT_EQ(id.find(raw.substr(0, 8)), std::string::npos);

  EXPECT_EQ(MakeSystemDevice("app-key-1", file)->UniqueId(), id);
  EXPECT_EQ(MakeSystemDevice("app-key-1", MachineIdFile("same-id-no-newline", raw))->UniqueId(), id);
  EXPECT_NE(MakeSystemDevice("app-key-2", file)->UniqueId(), id);
  EXPECT_NE(
      MakeSystemDevice("app-key-1", MachineIdFile("other", "fedcba9876543210fedcba9876543210"))->UniqueId(),
      id);
}

TEST_F(DeviceTest, MissingOrEmptyMachineIdStillGivesAStableId) {
  const std::string missing = (root_ / "none").string();
  const std::string a = MakeSystemDevice("k", missing)->UniqueId();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(MakeSystemDevice("k", missing)->UniqueId(), a);
  // A file holding just whitespace counts as empty and gives the same id as a missing file.
  EXPECT_EQ(MakeSystemDevice("k", MachineIdFile("blank", " \n"))->UniqueId(), a);
}

TEST_F(DeviceTest, ReachabilityOverride) {
  auto device = MakeSystemDevice("k", (root_ / "none").string());
  device->SetReachableOverride(false);
  EXPECT_FALSE(device->IsReachable());
  device->SetReachableOverride(true);
  EXPECT_TRUE(device->IsReachable());
  device->SetReachableOverride(std::nullopt);
  (void)device->IsReachable();  // the real answer depends on the machine
}
