#pragma once
// The phone screen: draws the active scene's element model, scaled to the window,
// and hands input back to the engine. It keeps no state a controller needs: what
// it remembers (the pressed button, the field being typed in, pictures already
// converted, sparkles fading out) is about drawing and pointing only.
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/Forms.h"
#include "engine/Runtime.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace window {

class FrameSource;
struct Look;

class PhoneView : public QWidget {
  Q_OBJECT
 public:
  static constexpr float kWidth = 390, kHeight = 844;

  PhoneView(engine::Runtime& rt, FrameSource* frames, QWidget* parent = nullptr);
  ~PhoneView() override;

  // After every frame: follows the model, repaints when it changed.
  void Sync();
  // The phone screen inside the widget, in widget pixels.
  QRectF ScreenRect() const;
  float Scale() const;
  // An element's place on the phone screen, in screen pixels.
  static QRectF AbsoluteRect(const engine::Element& e);

  std::function<void()> onGeometryChanged;
  std::function<void()> onFirstPaintOfScene;  // the active scene has been drawn once
  std::function<void(double ms)> onPainted;   // after every paint, with its time

  engine::Runtime& runtime() const { return rt_; }

  // A short note over the screen when the device's browser could not be opened:
  // the address to open by hand, selectable, with a button that copies it.
  void ShowBrowserNote(const std::string& url);
  struct BrowserNote {
    bool visible = false;
    std::string text, address;
    QRectF copy, close;  // the note's buttons, in phone screen pixels
  };
  BrowserNote browserNote() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;
  bool focusNextPrevChild(bool next) override;

 private:
  struct Sparkle {
    QPointF at;
    double born;
  };

  void SceneSwapped();
  QPointF ToScreen(QPointF widgetPoint) const;

  void DrawTree(QPainter& p, const engine::Element& e, QPointF origin);
  void DrawPanel(QPainter& p, const engine::Panel& e, const QRectF& r);
  void DrawLabel(QPainter& p, const engine::Label& e, const QRectF& r);
  void DrawButton(QPainter& p, const engine::Button& e, const QRectF& r);
  void DrawInput(QPainter& p, const engine::InputField& e, const QRectF& r);
  void DrawImage(QPainter& p, const engine::Image& e, const QRectF& r);
  void DrawRawImage(QPainter& p, const engine::RawImage& e, const QRectF& r);
  void DrawScrollbar(QPainter& p, const engine::Scrollbar& e, const QRectF& r);
  void DrawSparkles(QPainter& p);

  // What the element's text is drawn on: its nearest ancestor with a surface.
  QColor BackdropOf(const engine::Element& e) const;
  const QImage* PictureImage(const engine::PicturePtr& pic, const engine::Color& tint);
  const engine::PicturePtr& ResourcePicture(const std::string& path);

  // The element a press at `p` (screen pixels) reaches, or null when a surface catches it.
  engine::Element* Target(QPointF p) const;

  void BeginEdit(engine::InputField* input);
  void EndEdit();
  void PlaceEditor();
  void PlaceNote();
  // Enter in a field: on to the form's next field, or a press of its main button.
  void ActionKey();
  // Can the player reach the element where it is (shown, not covered)?
  bool Reachable(const engine::Element* e) const;
  // Puts the cursor in the field of a panel that has just come into view.
  void FocusOpenedPanels();

  engine::Runtime& rt_;
  FrameSource* frames_;
  std::uint64_t sceneSerial_ = 0;
  std::uint64_t drawnSerial_ = 0;
  std::uint64_t revision_ = ~0ull;
  bool animating_ = false;

  engine::Button* pressed_ = nullptr;
  engine::Button* hovered_ = nullptr;
  engine::Scrollbar* dragging_ = nullptr;
  engine::InputField* editing_ = nullptr;
  QPointer<QLineEdit> editor_;
  QPointer<QFrame> note_;
  QLabel* noteText_ = nullptr;
  QLineEdit* noteAddress_ = nullptr;
  QPushButton* noteCopy_ = nullptr;
  QPushButton* noteClose_ = nullptr;

  struct Cached {
    std::weak_ptr<const engine::Picture> source;
    engine::Color tint;
    QImage image;
  };
  std::map<const engine::Picture*, Cached> pictures_;
  std::map<std::string, engine::PicturePtr> resources_;
  engine::OpeningFocus opening_;
  std::vector<Sparkle> sparkles_;
  QElapsedTimer clock_;
};

}  // namespace window
