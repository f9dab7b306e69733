#include "window/PhoneView.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "window/QtCameras.h"
#include "style/Readable.h"
#include "style/Surfaces.h"
#include "window/StyleSheet.h"
#include "engine/Forms.h"
#include "engine/Resources.h"

namespace window {

using engine::Element;
using engine::ElementKind;

namespace {

QColor ToQColor(const engine::Color& c) {
  auto ch = [](float v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
  return QColor(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}
using window::ToQColor;  // and the look table's colours

style::Ink InkOf(const QColor& c) { return {c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }
QColor ToQColor(const style::Ink& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

double Luminance(const QColor& c) { return style::Luminance(InkOf(c)); }
double Contrast(const QColor& a, const QColor& b) { return style::Contrast(InkOf(a), InkOf(b)); }
bool IsDark(const QColor& c) { return style::IsDark(InkOf(c)); }

const QColor kPreviewBackground = ToQColor(style::colour::kPreview);

// Shown in a field whose keyboard opens in capitals, while it is empty.
const QString kCapitals = QStringLiteral("CAPITALS");

void Surface(QPainter& p, const QRectF& r, const Look& look, QColor fill, QColor border) {
  if (look.shadow && fill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(style::colour::kShadowNear));
    p.drawRoundedRect(r.translated(0, 2), look.radius, look.radius);
    p.setBrush(ToQColor(style::colour::kShadowFar));
    p.drawRoundedRect(r.adjusted(-1, 0, 1, 4), look.radius + 1, look.radius + 1);
  }
  p.setBrush(fill.alpha() > 0 ? QBrush(fill) : Qt::NoBrush);
  if (look.borderWidth > 0 && border.alpha() > 0) {
    QPen pen(border, look.borderWidth);
    p.setPen(pen);
    const float inset = look.borderWidth / 2;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), look.radius, look.radius);
  } else if (fill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, look.radius, look.radius);
  }
}

// The largest font size (down to a readable floor) at which the text fits the box.
QFont FittingFont(const QString& text, const QRectF& box, const Look& look, int flags) {
  float px = static_cast<float>(look.fontPx);
  const float floor = std::min(11.0f, px);
  for (;;) {
    QFont f = AppFont(px, look.weight);
    f.setUnderline(look.underline);
    QFontMetricsF fm(f);
    QRectF need = fm.boundingRect(box, flags, text);
    if ((need.height() <= box.height() + 0.5 && need.width() <= box.width() + 0.5) || px <= floor) return f;
    px -= 1;
  }
}

// Text in its colour; where that colour would not stand out from what lies under
// it, a thin outline of the opposite lightness keeps it readable.
void DrawText(QPainter& p, const QRectF& box, int flags, const QString& text, const QColor& ink,
              const QColor& backdrop) {
  if (Contrast(ink, backdrop) < 2.2) {
    const QColor halo =
        ToQColor(Luminance(ink) > 0.35 ? style::colour::kHaloDark : style::colour::kHaloLight);
    p.setPen(halo);
    for (QPointF d : {QPointF(-0.8, 0), QPointF(0.8, 0), QPointF(0, -0.8), QPointF(0, 0.8), QPointF(0.6, 0.6),
                      QPointF(-0.6, -0.6), QPointF(0.6, -0.6), QPointF(-0.6, 0.6)})
      p.drawText(box.translated(d), flags, text);
  }
  p.setPen(ink);
  p.drawText(box, flags, text);
}

QRectF Fit(const QSizeF& content, const QRectF& box) {
  if (content.isEmpty()) return box;
  QSizeF s = content.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

const engine::AspectFitter* FitterFor(const Element& e) {
  auto asFitter = [](const Element* x) {
    return x && x->kind() == ElementKind::Aspect ? static_cast<const engine::AspectFitter*>(x) : nullptr;
  };
  for (const Element* c : e.children())
    if (auto* f = asFitter(c)) return f;
  for (const Element* a = e.parent(); a; a = a->parent())
    if (auto* f = asFitter(a)) return f;
  if (e.parent())
    for (const Element* c : e.parent()->children())
      if (auto* f = asFitter(c)) return f;
  return nullptr;
}

// A label that shows nothing but a percentage also gets a bar: the loading panel.
std::optional<double> Percentage(const QString& text) {
  static const QRegularExpression re(R"(^\s*(\d{1,3}(?:\.\d+)?)\s*%\s*$)");
  auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return std::clamp(m.captured(1).toDouble() / 100.0, 0.0, 1.0);
}

}  // namespace

PhoneView::PhoneView(engine::Runtime& rt, FrameSource* frames, QWidget* parent)
    : QWidget(parent), rt_(rt), frames_(frames) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(195, 422);
  clock_.start();
  rt_.onSceneChanged = [this](engine::Scene&) { SceneSwapped(); };

  editor_ = new QLineEdit(this);
  editor_->hide();
  editor_->setFrame(false);
  editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editing_) editing_->SetText(t.toStdString());
  });
  connect(editor_, &QLineEdit::returnPressed, this, [this] { ActionKey(); });
}

PhoneView::~PhoneView() { rt_.onSceneChanged = nullptr; }

void PhoneView::SceneSwapped() {
  // Every element of the old scene is gone: forget all pointers into it.
  ++sceneSerial_;
  pressed_ = hovered_ = nullptr;
  dragging_ = nullptr;
  editing_ = nullptr;
  if (editor_) editor_->hide();
  pictures_.clear();
  sparkles_.clear();
  opening_.Clear();
  revision_ = ~0ull;
}

QRectF PhoneView::ScreenRect() const {
  const float s = Scale();
  const double w = kWidth * s, h = kHeight * s;
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

float PhoneView::Scale() const { return std::max(0.1f, std::min(width() / kWidth, height() / kHeight)); }

QPointF PhoneView::ToScreen(QPointF widgetPoint) const {
  const QRectF r = ScreenRect();
  return (widgetPoint - r.topLeft()) / Scale();
}

void PhoneView::Sync() {
  engine::Scene* scene = rt_.activeScene();
  if (!scene) return;
  bool changed = scene->revision() != revision_;
  revision_ = scene->revision();

  // New sparkles where the touch effect played since the last frame.
  for (const engine::Sparkle& played : scene->TakeSparkles())
    sparkles_.push_back({QPointF(played.x, played.y), clock_.elapsed() / 1000.0});
  if (sparkles_.size() > 64) sparkles_.erase(sparkles_.begin(), sparkles_.end() - 64);

  // Camera previews change without the model changing.
  bool live = !sparkles_.empty();
  for (const auto& e : scene->elements())
    if (e->kind() == ElementKind::RawImage && !static_cast<const engine::RawImage&>(*e).texture().empty() &&
        e->Visible())
      live = true;

  if (changed) FocusOpenedPanels();
  if (editing_) {
    if (!Reachable(editing_)) {
      EndEdit();
    } else {
      editor_->setEchoMode(editing_->masked() ? QLineEdit::Password : QLineEdit::Normal);
      const QString model = QString::fromStdString(editing_->text());
      if (editor_->text() != model) editor_->setText(model);
    }
  }
  if (hovered_ && !hovered_->Visible()) hovered_ = nullptr;
  if (changed || live || animating_) update();
  animating_ = live;
}

// ---- drawing ----

void PhoneView::paintEvent(QPaintEvent*) {
  QElapsedTimer t;
  t.start();
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  const QRectF screen = ScreenRect();
  p.fillRect(rect(), palette::kOutside);
  p.translate(screen.topLeft());
  p.scale(Scale(), Scale());
  p.setClipRect(QRectF(0, 0, kWidth, kHeight));
  p.fillRect(QRectF(0, 0, kWidth, kHeight), palette::kScreen);
  if (auto* scene = rt_.activeScene()) {
    DrawTree(p, *scene->root(), QPointF(0, 0));
    DrawSparkles(p);
    if (drawnSerial_ != sceneSerial_ + 1) {
      drawnSerial_ = sceneSerial_ + 1;
      if (onFirstPaintOfScene) onFirstPaintOfScene();
    }
  }
  if (onPainted) onPainted(t.nsecsElapsed() / 1e6);
}

void PhoneView::DrawTree(QPainter& p, const Element& e, QPointF origin) {
  if (!e.activeSelf()) return;
  const QRectF r(origin.x() + e.rect.x, origin.y() + e.rect.y, e.rect.w, e.rect.h);
  switch (e.kind()) {
    case ElementKind::Panel:
      DrawPanel(p, static_cast<const engine::Panel&>(e), r);
      break;
    case ElementKind::Label:
      DrawLabel(p, static_cast<const engine::Label&>(e), r);
      break;
    case ElementKind::Button:
      DrawButton(p, static_cast<const engine::Button&>(e), r);
      break;
    case ElementKind::Input:
      DrawInput(p, static_cast<const engine::InputField&>(e), r);
      break;
    case ElementKind::Image:
      DrawImage(p, static_cast<const engine::Image&>(e), r);
      break;
    case ElementKind::RawImage:
      DrawRawImage(p, static_cast<const engine::RawImage&>(e), r);
      break;
    case ElementKind::Scrollbar:
      DrawScrollbar(p, static_cast<const engine::Scrollbar&>(e), r);
      break;
    case ElementKind::Aspect:
      break;
  }
  // What sits on a button that cannot be pressed is greyed with it; its caption is
  // drawn in the greyed ink instead, so that it still reads.
  const bool dim = e.kind() == ElementKind::Button && !static_cast<const engine::Button&>(e).interactable();
  const double opacity = p.opacity();
  for (const Element* c : e.children()) {
    p.setOpacity(dim && c->kind() != ElementKind::Label ? opacity * 0.55 : opacity);
    DrawTree(p, *c, r.topLeft());
  }
  p.setOpacity(opacity);
}

void PhoneView::DrawPanel(QPainter& p, const engine::Panel& e, const QRectF& r) {
  const Look& look = LookOf(ElementKind::Panel, e.style);
  QColor fill = e.color.a > 0 ? ToQColor(e.color) : look.fill;
  Surface(p, r, look, fill, look.border);
}

QColor PhoneView::BackdropOf(const Element& e) const {
  auto* scene = rt_.activeScene();
  return scene ? ToQColor(style::BackdropOf(e, *scene->root())) : palette::kScreen;
}

void PhoneView::DrawLabel(QPainter& p, const engine::Label& e, const QRectF& r) {
  if (e.text().empty()) return;
  Look look = LookOf(ElementKind::Label, e.style);
  if (const Element* up = e.parent(); up && up->kind() == ElementKind::Button) {
    // A label on a button is the button's caption: it takes the button's type and ink.
    auto& button = static_cast<const engine::Button&>(*up);
    const Look& face = LookOf(ElementKind::Button, up->style);
    look.fill = look.border = Qt::transparent;
    look.fontPx = face.fontPx;
    look.weight = face.weight;
    look.align = Qt::AlignCenter;
    look.underline = face.underline;
    look.ink = button.interactable() ? face.ink : palette::kDisabledInk;
  } else if (up && up->kind() == ElementKind::Image && up->style == "icon") {
    look.align = Qt::AlignCenter;  // a number on a map point
  }
  const QString text = QString::fromStdString(e.text());
  Surface(p, r, look, look.fill, look.border);
  const QColor backdrop = BackdropOf(e);
  auto* scene = rt_.activeScene();
  const QColor ink = scene ? ToQColor(style::LabelInk(e, *scene->root())) : QColor(look.ink);
  const float pad = look.fill.alpha() > 0 ? 10 : 0;
  const QRectF box = r.adjusted(pad, pad / 3, -pad, -pad / 3);
  const int flags = static_cast<int>(look.align) | Qt::TextWordWrap;
  p.setFont(FittingFont(text, box, look, flags));
  DrawText(p, box, flags, text, ink, backdrop);

  if (auto pct = Percentage(text)) {
    const double w = std::min<double>(box.width(), 240);
    QRectF track(box.center().x() - w / 2, r.bottom() + 6, w, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(IsDark(backdrop) ? style::colour::kTrackOnDark : style::colour::kTrackOnLight));
    p.drawRoundedRect(track, 3, 3);
    p.setBrush(palette::kGold);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * *pct, track.height()), 3, 3);
  }
}

void PhoneView::DrawButton(QPainter& p, const engine::Button& e, const QRectF& r) {
  const Look& look = LookOf(ElementKind::Button, e.style);
  const bool live = e.interactable();
  QColor fill = look.fill, border = look.border, ink = look.ink;
  if (!live) {
    if (fill.alpha() > 0) fill = palette::kDisabledFill;
    if (border.alpha() > 0) border = palette::kDisabledInk;
    ink = palette::kDisabledInk;
  } else if (&e == pressed_) {
    if (fill.alpha() > 0)
      fill = fill == palette::kCard ? ToQColor(style::colour::kCardPressed) : fill.darker(125);
    else
      fill = ToQColor(style::colour::kLinkPressed);
  } else if (&e == hovered_) {
    if (fill.alpha() > 0)
      fill = fill == palette::kCard ? ToQColor(style::colour::kCardHovered) : fill.lighter(118);
    else
      fill = ToQColor(style::colour::kLinkHovered);
  }
  Look shape = look;
  shape.shadow = look.shadow && live && &e != pressed_;
  Surface(p, r, shape, fill, border);

  QRectF content = r.adjusted(8, 4, -8, -4);
  if (!e.picture().empty()) {
    if (const QImage* img = PictureImage(ResourcePicture(e.picture()), engine::kWhite))
      p.drawImage(Fit(img->size(), content.adjusted(4, 4, -4, -4)), *img);
  }
  if (!e.caption.empty()) {
    const QString text = QString::fromStdString(e.caption);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    p.setFont(FittingFont(text, content, look, flags));
    if (auto* scene = rt_.activeScene(); scene && !(live && &e == pressed_))
      ink = ToQColor(style::ButtonInk(e, *scene->root()));
    p.setPen(ink);
    p.drawText(content, flags, text);
  }
}

void PhoneView::DrawInput(QPainter& p, const engine::InputField& e, const QRectF& r) {
  const Look& look = LookOf(ElementKind::Input, e.style);
  const bool focused = &e == editing_;
  Surface(p, r, look, look.fill, focused ? palette::kNavy : look.border);
  if (focused) {
    p.setPen(QPen(ToQColor(style::colour::kFocusRing), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), look.radius + 2, look.radius + 2);
    return;  // the editor over it shows the text and the cursor
  }
  const QRectF box = r.adjusted(12, 0, -12, 0);
  QString text = QString::fromStdString(e.text());
  auto* scene = rt_.activeScene();
  QColor ink = scene ? ToQColor(style::InputInk(e, *scene->root(), text.isEmpty())) : QColor(look.ink);
  if (text.isEmpty()) {
    text = QString::fromStdString(e.placeholder);
  } else if (e.masked()) {
    text = QString(text.size(), QChar(0x2022));
  }
  QFont f = AppFont(static_cast<float>(look.fontPx), look.weight);
  QRectF textBox = box;
  if (e.text().empty() && e.keyboard == engine::KeyboardHint::Capitals) {
    const QFont tagFont = AppFont(11, QFont::Bold);
    const double w = QFontMetricsF(tagFont).horizontalAdvance(kCapitals) + 12;
    const QRectF tag(box.right() - w, box.center().y() - 10, w, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(style::colour::kTag));
    p.drawRoundedRect(tag, 6, 6);
    p.setFont(tagFont);
    p.setPen(palette::kNavy);
    p.drawText(tag, Qt::AlignCenter, kCapitals);
    textBox.setRight(tag.left() - 6);
  }
  p.setFont(f);
  p.setPen(ink);
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(f).elidedText(text, Qt::ElideRight, textBox.width()));
}

const QImage* PhoneView::PictureImage(const engine::PicturePtr& pic, const engine::Color& tint) {
  if (!pic || pic->Empty()) return nullptr;
  auto it = pictures_.find(pic.get());
  if (it != pictures_.end() && it->second.source.lock() == pic && it->second.tint == tint)
    return &it->second.image;
  std::erase_if(pictures_, [](const auto& kv) { return kv.second.source.expired(); });
  QImage img = ToImage(*pic).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (!(tint == engine::kWhite)) {
    // The tint multiplies every pixel, as a tinted picture does on the phone.
    QImage tinted = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tinted.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
      for (int x = 0; x < tinted.width(); ++x) {
        QRgb c = row[x];
        row[x] = qRgba(static_cast<int>(qRed(c) * tint.r), static_cast<int>(qGreen(c) * tint.g),
                       static_cast<int>(qBlue(c) * tint.b), static_cast<int>(qAlpha(c) * tint.a));
      }
    }
    img = tinted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  auto& slot = pictures_[pic.get()];
  slot = {pic, tint, std::move(img)};
  return &slot.image;
}

const engine::PicturePtr& PhoneView::ResourcePicture(const std::string& path) {
  auto it = resources_.find(path);
  if (it == resources_.end()) it = resources_.emplace(path, engine::LoadResource(path)).first;
  return it->second;
}

void PhoneView::DrawImage(QPainter& p, const engine::Image& e, const QRectF& r) {
  const Look& look = LookOf(ElementKind::Image, e.style);
  // A picture the controller named without loading it is one of the app's own.
  const engine::PicturePtr& pic =
      e.picture() || e.source().empty() || e.source().find("://") != std::string::npos
          ? e.picture()
          : ResourcePicture(e.source());
  const engine::Color tint = e.style == "icon" ? DrawnTint(e.color()) : e.color();
  if (const QImage* img = PictureImage(pic, tint)) {
    p.drawImage(Fit(img->size(), r), *img);
    return;
  }
  // No picture: a plain tinted surface, as a picture-less image is; untinted, a soft placeholder.
  if (e.style == "icon") {
    // A picture-less icon is a dot in its tint, ringed so that a white one shows.
    const double d = std::min(r.width(), r.height()) - 2;
    p.setPen(QPen(palette::kNavy, 2));
    p.setBrush(ToQColor(tint));
    p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    return;
  }
  QColor fill =
      e.color() == engine::kWhite ? ToQColor(style::colour::kPictureMissing) : ToQColor(e.color());
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, std::min<float>(look.radius, std::min(r.width(), r.height()) / 2),
                    std::min<float>(look.radius, std::min(r.width(), r.height()) / 2));
}

void PhoneView::DrawRawImage(QPainter& p, const engine::RawImage& e, const QRectF& r) {
  p.fillRect(r, kPreviewBackground);
  QImage frame = frames_ && !e.texture().empty() ? frames_->Frame(e.texture()) : QImage();
  if (frame.isNull()) return;
  double ratio = static_cast<double>(frame.width()) / frame.height();
  if (auto* fitter = FitterFor(e); fitter && fitter->ratio() > 0) ratio = fitter->ratio();
  // The picture at the fitter's ratio, turned as the model says, as large as fits the element.
  const double rad = e.rotation() * M_PI / 180.0;
  const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad));
  const double h = std::min(r.width() / (ratio * c + s), r.height() / (ratio * s + c));
  const double w = ratio * h;
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  p.translate(r.center());
  p.rotate(-e.rotation());  // the model turns counter-clockwise for positive angles
  p.drawImage(QRectF(-w / 2, -h / 2, w, h), frame);
  p.restore();
}

void PhoneView::DrawScrollbar(QPainter& p, const engine::Scrollbar& e, const QRectF& r) {
  const Look& look = LookOf(ElementKind::Scrollbar, e.style);
  p.setPen(Qt::NoPen);
  p.setBrush(look.fill);
  const double radius = std::min(r.width(), r.height()) / 2;
  p.drawRoundedRect(r, radius, radius);
  const double v = std::clamp<double>(e.value(), 0, 1);
  QRectF handle;
  if (r.height() >= r.width()) {
    const double len = std::max(r.height() * 0.2, r.width());
    handle = QRectF(r.left(), r.top() + (1 - v) * (r.height() - len), r.width(), len);  // 1 is the top end
  } else {
    const double len = std::max(r.width() * 0.2, r.height());
    handle = QRectF(r.left() + v * (r.width() - len), r.top(), len, r.height());
  }
  p.setBrush(look.ink);
  p.drawRoundedRect(handle, radius, radius);
}

void PhoneView::DrawSparkles(QPainter& p) {
  const double now = clock_.elapsed() / 1000.0;
  std::erase_if(sparkles_, [now](const Sparkle& s) { return now - s.born > 0.6; });
  for (const auto& s : sparkles_) {
    const double age = (now - s.born) / 0.6;
    const double radius = 6 + 18 * age;
    QColor gold = palette::kGold;
    gold.setAlphaF(0.85 * (1 - age));
    p.setPen(QPen(gold, 2));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
      const double a = i * M_PI / 2 + age * 1.2;
      p.drawLine(s.at + QPointF(std::cos(a), std::sin(a)) * radius * 0.4,
                 s.at + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    p.drawEllipse(s.at, radius * 0.25, radius * 0.25);
  }
}

// ---- pointing and typing ----

QRectF PhoneView::AbsoluteRect(const Element& e) {
  const engine::Rect r = engine::ScreenRect(e);
  return QRectF(r.x, r.y, r.w, r.h);
}

Element* PhoneView::Target(QPointF pt) const {
  const engine::Scene* scene = rt_.activeScene();
  return scene ? engine::PressTarget(*scene, static_cast<float>(pt.x()), static_cast<float>(pt.y()),
                                     style::TakesPresses)
               : nullptr;
}

void PhoneView::mousePressEvent(QMouseEvent* ev) {
  const QPointF pt = ToScreen(ev->position());
  if (ev->button() != Qt::LeftButton) return;
  rt_.SetPointer(true, static_cast<float>(pt.x()), static_cast<float>(pt.y()));
  Element* target = Target(pt);
  if (editing_ && target != editing_) EndEdit();
  if (!target) return;
  switch (target->kind()) {
    case ElementKind::Button: {
      auto* b = static_cast<engine::Button*>(target);
      if (b->interactable()) pressed_ = b;
      break;
    }
    case ElementKind::Input:
      BeginEdit(static_cast<engine::InputField*>(target));
      break;
    case ElementKind::Scrollbar:
      dragging_ = static_cast<engine::Scrollbar*>(target);
      mouseMoveEvent(ev);
      break;
    default:
      break;
  }
  update();
}

void PhoneView::mouseMoveEvent(QMouseEvent* ev) {
  const QPointF pt = ToScreen(ev->position());
  if (ev->buttons() & Qt::LeftButton)
    rt_.SetPointer(true, static_cast<float>(pt.x()), static_cast<float>(pt.y()));
  if (dragging_) {
    const QRectF r = AbsoluteRect(*dragging_);
    const double v = r.height() >= r.width() ? 1 - (pt.y() - r.top()) / std::max(1.0, r.height())
                                             : (pt.x() - r.left()) / std::max(1.0, r.width());
    dragging_->SetValue(static_cast<float>(std::clamp(v, 0.0, 1.0)));
    return;
  }
  Element* target = Target(pt);
  auto* b =
      target && target->kind() == ElementKind::Button ? static_cast<engine::Button*>(target) : nullptr;
  if (b && !b->interactable()) b = nullptr;
  if (b != hovered_) {
    hovered_ = b;
    setCursor(b || (target && target->kind() == ElementKind::Input) ? Qt::PointingHandCursor
                                                                    : Qt::ArrowCursor);
    update();
  }
}

void PhoneView::mouseReleaseEvent(QMouseEvent* ev) {
  if (ev->button() != Qt::LeftButton) return;
  const QPointF pt = ToScreen(ev->position());
  rt_.SetPointer(false, static_cast<float>(pt.x()), static_cast<float>(pt.y()));
  dragging_ = nullptr;
  if (pressed_) {
    // A press counts when it is let go over the same live button, as a tap does.
    if (Target(pt) == pressed_ && pressed_->Visible() && pressed_->interactable()) rt_.QueueClick(pressed_);
    pressed_ = nullptr;
    update();
  }
}

void PhoneView::leaveEvent(QEvent*) {
  if (hovered_) {
    hovered_ = nullptr;
    update();
  }
}

void PhoneView::keyPressEvent(QKeyEvent* ev) {
  if (ev->key() == Qt::Key_Escape || ev->key() == Qt::Key_Back) {
    rt_.QueueBackKey();
    return;
  }
  QWidget::keyPressEvent(ev);
}

bool PhoneView::focusNextPrevChild(bool next) {
  // Tab moves between the visible text fields of the screen, in their order on it.
  auto* scene = rt_.activeScene();
  if (!scene) return false;
  const std::vector<engine::InputField*> fields = engine::ReachableFields(*scene, style::TakesPresses);
  if (fields.empty()) return false;
  auto it = std::find(fields.begin(), fields.end(), editing_);
  size_t i = 0;
  if (it != fields.end()) {
    i = static_cast<size_t>(it - fields.begin());
    i = next ? (i + 1) % fields.size() : (i + fields.size() - 1) % fields.size();
  }
  BeginEdit(fields[i]);
  return true;
}

bool PhoneView::Reachable(const Element* e) const {
  const engine::Scene* scene = rt_.activeScene();
  return scene && engine::Reachable(*scene, e, style::TakesPresses);
}

void PhoneView::FocusOpenedPanels() {
  auto* scene = rt_.activeScene();
  if (!scene) return;
  engine::InputField* focus = opening_.Update(*scene, style::TakesPresses);
  if (focus && focus != editing_) BeginEdit(focus);
}

void PhoneView::ActionKey() {
  engine::InputField* field = editing_;
  auto* scene = rt_.activeScene();
  if (!field || !scene) return;
  const engine::ActionKeyStep step = engine::ActionKey(*scene, *field, style::TakesPresses);
  if (step.focus) return BeginEdit(step.focus);
  EndEdit();
  // The form's last field: its main button, pressed as a tap presses it.
  if (step.press) rt_.QueueClick(step.press);
}

void PhoneView::BeginEdit(engine::InputField* input) {
  editing_ = input;
  const bool capitals = input->keyboard == engine::KeyboardHint::Capitals;
  editor_->setInputMethodHints(capitals ? Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText : Qt::ImhNone);
  editor_->setPlaceholderText(capitals ? kCapitals : QString());
  editor_->setEchoMode(input->masked() ? QLineEdit::Password : QLineEdit::Normal);
  editor_->setText(QString::fromStdString(input->text()));
  PlaceEditor();
  editor_->show();
  editor_->setFocus();
  editor_->end(false);
  update();
}

void PhoneView::EndEdit() {
  editing_ = nullptr;
  if (editor_->isVisible()) {
    editor_->hide();
    setFocus();
  }
  update();
}

void PhoneView::PlaceEditor() {
  if (!editing_) return;
  const float s = Scale();
  const QRectF screen = ScreenRect();
  const QRectF r = AbsoluteRect(*editing_);
  editor_->setGeometry(
      QRectF(screen.left() + r.left() * s, screen.top() + r.top() * s, r.width() * s, r.height() * s)
          .toAlignedRect());
  const Look& look = LookOf(ElementKind::Input, editing_->style);
  editor_->setFont(AppFont(look.fontPx * s, look.weight));
  editor_->setStyleSheet(EditorStyleSheet(s));
}

void PhoneView::ShowBrowserNote(const std::string& url) {
  if (!note_) {
    note_ = new QFrame(this);
    note_->setObjectName("browserNote");
    auto* column = new QVBoxLayout(note_);
    noteText_ = new QLabel("No browser could be opened here. Open this address yourself:", note_);
    noteText_->setWordWrap(true);
    noteAddress_ = new QLineEdit(note_);
    noteAddress_->setReadOnly(true);
    auto* row = new QHBoxLayout;
    noteCopy_ = new QPushButton("Copy address", note_);
    noteClose_ = new QPushButton("Close", note_);
    row->addWidget(noteCopy_);
    row->addWidget(noteClose_);
    column->addWidget(noteText_);
    column->addWidget(noteAddress_);
    column->addLayout(row);
    connect(noteCopy_, &QPushButton::clicked, this, [this] {
      QGuiApplication::clipboard()->setText(noteAddress_->text());
      noteAddress_->selectAll();
    });
    connect(noteClose_, &QPushButton::clicked, this, [this] { note_->hide(); });
  }
  noteAddress_->setText(QString::fromStdString(url));
  noteAddress_->setCursorPosition(0);
  PlaceNote();
  note_->show();
  note_->raise();
}

void PhoneView::PlaceNote() {
  if (!note_) return;
  const float s = Scale();
  const QRectF screen = ScreenRect();
  // Low on the screen, clear of the titles, as wide as the screen's cards.
  note_->setGeometry(
      QRectF(screen.left() + 16 * s, screen.top() + 600 * s, 358 * s, 196 * s).toAlignedRect());
  note_->setStyleSheet(
      QString("QFrame#browserNote { background: %1; border: 1px solid %2; border-radius: %3px; }"
              "QLabel { color: %4; font-size: %5px; font-weight: 600; }"
              "QLineEdit { background: white; color: %4; border: 1px solid %2;"
              " border-radius: %6px; padding: %6px; font-size: %5px; }"
              "QPushButton { background: %7; color: white; border: none; border-radius: %6px;"
              " min-height: %8px; font-size: %5px; font-weight: 600; }")
          .arg(ToQColor(style::colour::kNoteFill).name(), ToQColor(style::colour::kNoteBorder).name())
          .arg(qRound(12 * s))
          .arg(palette::kInk.name())
          .arg(qRound(15 * s))
          .arg(qRound(6 * s))
          .arg(palette::kNavy.name())
          .arg(qRound(style::kMinTarget * s)));
}

PhoneView::BrowserNote PhoneView::browserNote() const {
  BrowserNote n;
  if (!note_) return n;
  n.visible = note_->isVisible();
  n.text = noteText_->text().toStdString();
  n.address = noteAddress_->text().toStdString();
  auto phone = [this](const QWidget* w) {
    const QRectF r(w->mapTo(this, QPoint(0, 0)), w->size());
    const QRectF screen = ScreenRect();
    return QRectF((r.left() - screen.left()) / Scale(), (r.top() - screen.top()) / Scale(),
                  r.width() / Scale(), r.height() / Scale());
  };
  n.copy = phone(noteCopy_);
  n.close = phone(noteClose_);
  return n;
}

void PhoneView::resizeEvent(QResizeEvent*) {
  PlaceNote();
  PlaceEditor();
  if (onGeometryChanged) onGeometryChanged();
  update();
}

}  // namespace window
