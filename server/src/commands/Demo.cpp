/*
 * Fills a store with a small demo hunt: player accounts with fixed ids and one shared password,
 * four teams at different stages, a riddle for each level from 4 to 10, and trial play switched
 * on. Accounts are made first, and the teams then take their phone numbers and names from the same
 * table. Ids are given explicitly, so they are the same in every demo store.
 */
#include "commands/Demo.h"

namespace server {

void SeedDemo(HuntStore& store, const std::string& password) {
  store.SetEvent({{"live_url", "/live"}});
  struct P {
    long long id;
    const char *phone, *name, *email;
  };
  // Captains' ids end in 1, 2, 7 and 0, so each team gets other built-in riddles.
  const P players[] = {
      {101, "9000000101", "Asha Rao", "asha@example.org"},
      {102, "9000000102", "Vikram Sen", "vikram@example.org"},
      {107, "9000000107", "Priya Das", "priya@example.org"},
      {110, "9000000110", "Arjun Nair", "arjun@example.org"},
      {120, "9000000120", "Sana Iqbal", "sana@example.org"},
      {121, "9000000121", "Dev Joshi", "dev@example.org"},
      {201, "9000000201", "Ravi Kumar", ""},
      {202, "9000000202", "Meera Pillai", ""},
      {203, "9000000203", "Kiran Shah", ""},
      {204, "9000000204", "Zoya Khan", ""},
      {205, "9000000205", "Rahul Bose", ""},
      {206, "9000000206", "Neha Gupta", ""},
      {207, "9000000207", "Imran Ali", ""},
      {208, "9000000208", "Lata Menon", ""},
      {209, "9000000209", "Tara Singh", ""},
      {210, "9000000210", "Omar Sheikh", ""},
  };
  // Rows with an empty email are passed on as they are. Players 120 and 121 get accounts but
  // appear in no team below.
  for (auto& p : players) store.AddPlayer(p.phone, p.name, p.email, password, p.id);
  // Looks each id up in the table and builds the roster in the order of `ids`, so the captain's id
  // comes first. An id that is not in the table would add nobody.
  auto team = [&](const char* name, std::vector<long long> ids, int level) {
    std::vector<PlayerSpec> roster;
    for (long long id : ids)
      for (auto& p : players)
        if (p.id == id) roster.push_back({p.phone, p.name});
    store.AddTeam(name, roster);
    // Level 1 is taken as where a new team stands, so only the teams at 4 and 9 are moved.
    if (level != 1) store.SetTeamLevel(name, level);
  };
  team("Red Foxes", {101, 201, 202}, 1);
  team("Blue Whales", {102, 203, 204, 205}, 4);
  team("Green Owls", {107, 206}, 9);
  team("Night Hawks", {110, 207, 208, 209, 210}, 1);

  struct R {
    int level;
    const char *answer, *question;
  };
  const R riddles[] = {
      {4, "TWR4K9QZ",
       "Four faces, two hands each, and it never sleeps. Find the code under the tower that keeps the "
       "market on time."},
      {5, "LIB5M2XA",
       "Shelves of stories stand in silent rows. Ask the keeper of the quiet hall for page five."},
      {6, "PRK6B7NE",
       "Where the fountain sings to the pigeons, count the benches and look beneath the sixth."},
      {7, "BRG7C3WU",
       "Seven arches carry the road across the water. The code waits where the river first meets "
       "the stone."},
      {8, "FNT8D5RY",
       "Hot tea, hotter gossip. The oldest stall on the lane keeps your next clue by the kettle."},
      {9, "MKT9E1HS", "Spices, silk and shouting. In the covered market, find the gate with nine lamps."},
      {10, "STN0F8JV", "Last stop! Trains come and go, but the clock on platform one holds the final code."},
  };
  // Numbered after the eighteen riddles built into the app.
  long long id = 19;
  // The ids run on in table order: level 4 gets 19 and level 10 gets 25. A row put in the middle
  // would shift the ids after it.
  for (auto& r : riddles) store.AddRiddle(r.level, r.question, r.answer, {}, id++);
  // A demo hunt is for trying the app, its trial screens too; an event's own database starts with trial play
  // off.
  store.SetTrialPlay(true);
}

}  // namespace server
