/*
 * Checks the organiser's side at two levels. The AdminCommands tests call the command function in
 * this process on a store, mostly one a TestServer is using, so a change made by a command can be
 * seen at once through HTTP; pictures are decoded again and judged by their pixels. The Binary
 * tests start the real server program as a child, read its port from its first line of output and
 * talk to it as a client would, which also covers its command-line flags.
 */
#include "Device.h"
#include "ServerFixture.h"
#include "commands/Admin.h"
#include "pages/Pictures.h"
#include "support/Child.h"

#include <fstream>
#include <set>
#include <sstream>

#ifdef HUNTSERVER_HAVE_ZXING
// Has to stand before the ZXing header, which looks for it: result.text() is then UTF-8 in a
// std::string and can be compared with a plain literal.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace server::test {
namespace {

// What a shell would see of one command: its exit status and its two output streams, kept apart so
// that errors can be checked on their own.
struct Run {
  int status;
  std::string out, err;
};

// The input stands in for what is typed at the command. Only add-player is given any here; the
// other commands run with an empty stream.
Run Admin(HuntStore& store, std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int status = RunAdminCommand(store, args, in, out, err);
  return {status, out.str(), err.str()};
}

TEST(AdminCommands, SetUpAnEventWithoutSql) {
  TestServer s({}, TestServer::FastStore(), false);
  HuntStore& st = *s.store;
  // The password comes as a line of input, not among the arguments. The number is typed with
  // blanks here and used without them in the commands and the sign-in that follow.
  EXPECT_EQ(
      Admin(st, {"add-player", "+91 98000 00001", "Captain Kirk", "k@example.org"}, "bridge-pass\n").status,
      0);
  EXPECT_EQ(Admin(st, {"add-player", "9800000002", "Spock"}, "logic-pass\n").status, 0);
  EXPECT_EQ(Admin(st, {"add-player", "98000", "Bad"}, "whatever-pass\n").status, 1);
  EXPECT_EQ(Admin(st, {"add-player", "9800000003", "Short"}, "abc\n").status, 1) << "too short a password";
  EXPECT_EQ(Admin(st, {"add-team", "Enterprise", "9800000001", "Kirk", "9800000002", "Spock"}).status, 0);
  // The first number is already in Enterprise, and one such player is enough to refuse the whole
  // team.
  auto again = Admin(st, {"add-team", "Other", "9800000001", "Kirk", "9800000004", "Bones"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already in a team"), std::string::npos) << again.err;
  // One player does not make a team. The status is 2 here, against 1 where a value itself is
  // refused.
  EXPECT_EQ(Admin(st, {"add-team", "Solo", "9800000005", "Alone"}).status, 2);
  // The code is given in small letters and stored in capitals; sendRiddle later returns the same
  // "WARP9ABC" as the answer.
  auto riddle = Admin(st, {"add-riddle", "4", "warp9abc", "Where the engines hum."});
  EXPECT_EQ(riddle.status, 0) << riddle.err;
  EXPECT_NE(riddle.out.find("WARP9ABC"), std::string::npos);
  // Both fail with status 1: level 3 takes no added riddle, and the second code has a blank and an
  // exclamation mark.
  EXPECT_EQ(Admin(st, {"add-riddle", "3", "ABCDEFGH", "Level three is built in."}).status, 1);
  EXPECT_EQ(Admin(st, {"add-riddle", "5", "bad code!", "Q"}).status, 1);

  Device kirk(s);
  auto login = kirk.SignIn("+919800000001", "bridge-pass");
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.body["user"]["Team_name"], "Enterprise");
  EXPECT_EQ(login.body["user"]["Email"], "k@example.org");
  // Has to come before the riddle is asked for below: the level moves the team to where the new
  // riddle is.
  EXPECT_EQ(Admin(st, {"set-level", "Enterprise", "4"}).status, 0);
  const auto list = Admin(st, {"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("level 4  riddle "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("team Enterprise  level 4\n"), std::string::npos) << list.out;
  auto r = kirk.Post("sendRiddle", {{"id", login.body["team"]["id"]}, {"level", "4"}});
  EXPECT_EQ(r.body["Riddles"]["Answer"], "WARP9ABC");

  EXPECT_EQ(Admin(st, {"set-clock", "2022-12-15 10:00:00"}).status, 0);
  EXPECT_EQ(st.Setting("clock_start"), "2022-12-15 10:00:00");
  EXPECT_EQ(Admin(st, {"set-clock", "soon"}).status, 1);
  // "real" removes the stored start, so the setting is absent afterwards and not merely empty.
  EXPECT_EQ(Admin(st, {"set-clock", "real"}).status, 0);
  EXPECT_FALSE(st.Setting("clock_start"));
}

// A riddle added without a picture gets a card like the built-in ones: their size, and
// text drawn smooth (many shades along the letters' edges), not in blocks of one colour.
TEST(AdminCommands, RiddleCardsAreDrawnWithSmoothText) {
  const std::vector<unsigned char> png =
      RenderRiddlePicture(7, "Where the old clock tower looks over the market, find the bell's code.");
  int w = 0, h = 0, n = 0;
  // The last argument asks for three channels whatever the PNG holds, so each pixel below is three
  // bytes; n only reports the file's own count.
  unsigned char* px = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 960);
  std::set<int> shades;
  int dark = 0;
  // Looks only at the part of the card 600 pixels wide and 440 high where the question is
  // expected, so a title or border elsewhere cannot satisfy the checks.
  for (int y = 396; y < 836; ++y)
    for (int x = 60; x < 660; ++x) {
      const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
      // Packs red, green and blue into one number, so the set's size is the count of different
      // colours. Flat letters on a flat ground would give only a few, far below 200.
      shades.insert(p[0] << 16 | p[1] << 8 | p[2]);
      // Counts a pixel as dark by its red value alone, below 64 of 255.
      dark += p[0] < 0x40;
    }
  stbi_image_free(px);
  EXPECT_GT(dark, 2000) << "the question is written";
  EXPECT_GT(shades.size(), 200u);
}

TEST(AdminCommands, ExportQrWritesAPrintableCodeOfThePayload) {
  TestServer s;
  std::string file = (s.dir.Path() / "level7.png").string();
  auto run = Admin(*s.store, {"export-qr", "7", file});
  ASSERT_EQ(run.status, 0) << run.err;
  int w, h, n;
  // One channel is asked for, so the buffer holds one grey byte per pixel, as the Lum format below
  // expects.
  unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 1);
  ASSERT_NE(px, nullptr);
  EXPECT_GE(w, 200) << "large enough to print";
#ifdef HUNTSERVER_HAVE_ZXING
  // The view only points at the pixels, so they may be freed only after the code has been read. In
  // a build without ZXing just the picture's size is checked.
  ZXing::ImageView view(px, w, h, ZXing::ImageFormat::Lum);
  auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  EXPECT_TRUE(result.isValid());
  EXPECT_EQ(result.text(), "R22_BRG7C3WU");
#endif
  stbi_image_free(px);
  EXPECT_EQ(Admin(*s.store, {"export-qr", "3", file}).status, 1);
}

TEST(Binary, DemoServerAnswersAndStopsOnSignal) {
  TempDir dir;
  // Port 0 lets the system pick a free port, so runs side by side do not collide; the server tells
  // which one in its first line.
  testing_support::Child server({HUNTSERVER_BIN, "--demo", "--port", "0", "--db",
                                 (dir.Path() / "d.db").string(), "--clock", "2022-12-18 12:30:00",
                                 "--kdf-iterations", "1000"});
  std::string line = server.ReadLine();
  // rfind with start 0 can match only at the very beginning, so this asks whether the line starts
  // with "port ". The number follows from position 5.
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  int port = std::stoi(line.substr(5));
  httplib::Client c("127.0.0.1", port);
  auto t = c.Get("/zindra2_0_test/public/api/getCurrentTime");
  ASSERT_TRUE(t);
  // Compares the first 13 characters, date and hour, because the minutes and seconds may have
  // moved on since the start.
  EXPECT_EQ(Json::parse(t->body)["time"].get<std::string>().substr(0, 13), "2022-12-18 12");
  auto login =
      c.Post((apiPath + "loginUnity").c_str(),
             httplib::Params{{"Phone", "+919000000110"}, {"Password", "hunt2022"}, {"DeviceID", "x"}});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_EQ(Json::parse(login->body)["team"]["User_id"], "110");
  EXPECT_EQ(server.Stop(), 0);
}

// One password tried on several numbers from one address: the organiser's
// per-address limit holds the next number whichever it is.
TEST(Binary, WrongPasswordsPerAddressAreLimitedAsTheFlagSays) {
  TempDir dir;
  testing_support::Child server({HUNTSERVER_BIN, "--demo", "--port", "0", "--db",
                                 (dir.Path() / "d.db").string(), "--clock", "2022-12-18 12:30:00",
                                 "--kdf-iterations", "1000", "--login-failures-per-address", "2"});
  std::string line = server.ReadLine();
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  httplib::Client c("127.0.0.1", std::stoi(line.substr(5)));
  // Gives -1 when no reply came at all, so a lost connection shows as a wrong status and not as a
  // crash.
  auto signIn = [&](const std::string& phone, const std::string& password) {
    auto r = c.Post((apiPath + "loginUnity").c_str(),
                    httplib::Params{{"Phone", phone}, {"Password", password}, {"DeviceID", "guess"}});
    return r ? r->status : -1;
  };
  // Two failures on two numbers use up the address's limit of 2. The third number has no failure
  // of its own and is still held, and so is the right password after it.
  EXPECT_EQ(signIn("+919000000101", "guess"), 401);
  EXPECT_EQ(signIn("+919000000102", "guess"), 401);
  EXPECT_EQ(signIn("+919000000103", "guess"), 429);
  EXPECT_EQ(signIn("+919000000110", "hunt2022"), 429) << "the limit is the address's, not the number's";
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace server::test
