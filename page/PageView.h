#pragma once
// The phone screen in the page: sends the active scene's element model to the
// page's DOM when it changes, and hands the page's input back to the engine. Like
// the window's view it keeps nothing a controller needs.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/Forms.h"
#include "engine/Runtime.h"

namespace page {

class PageView {
 public:
  explicit PageView(engine::Runtime& rt);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Delivers what the player did since the last call (taps, typing, the back key).
  void TakeInput();
  // After every frame: redraws the page when the model changed.
  void Sync();
  // The keyboard's action key in the field of element `index` of the scene drawn as
  // `serial`: the index of the field to move on to (0 or more), of the button to press
  // as -2 - index, or -1 when the field only gives up the cursor.
  int ActionKey(double serial, int index);
  // The pictures fetched after the start (the riddles' package) are in: a picture not
  // found before is looked for again, and the page is drawn again.
  void PicturesArrived();

 private:
  int PictureId(const engine::PicturePtr& pic);
  const engine::PicturePtr& ResourcePicture(const std::string& path);

  engine::Runtime& rt_;
  std::uint64_t serial_ = 0;
  std::uint64_t revision_ = ~0ull;
  struct Sent {
    std::weak_ptr<const engine::Picture> source;
    int id;
  };
  std::map<const engine::Picture*, Sent> pictures_;
  std::map<std::string, engine::PicturePtr> resources_;
  int nextPicture_ = 1;
  std::optional<std::pair<float, float>> heldRelease_;
  engine::OpeningFocus opening_;  // where a finger let go, for the next frame
};

}  // namespace page
