#pragma once
// The app's look as plain data: colours, sizes and type of every style hint of the
// element model, for any front end (the window converts it to Qt types; a web front
// end can turn it into CSS). Sizes are logical pixels of the 390x844 phone screen.
#include <cstdint>
#include <string_view>

namespace style {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;  // a = 0: nothing drawn
};
constexpr Rgba Opaque(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb), 255};
}
constexpr Rgba WithAlpha(std::uint32_t rgb, std::uint8_t a) {
  Rgba c = Opaque(rgb);
  c.a = a;
  return c;
}

namespace colour {
inline constexpr Rgba kNone{};
inline constexpr Rgba kWhite = Opaque(0xffffff);
inline constexpr Rgba kScreen = Opaque(0xf6f2ea);   // the app's background
inline constexpr Rgba kOutside = Opaque(0x141824);  // around the phone when the window is wider
inline constexpr Rgba kNavy = Opaque(0x22315e);     // primary surfaces and headings
inline constexpr Rgba kNavyPressed = Opaque(0x162144);
inline constexpr Rgba kGold = Opaque(0xf2b82e);  // accents: focus ring, progress
inline constexpr Rgba kInk = Opaque(0x1e1e28);
inline constexpr Rgba kMuted = Opaque(0x5d6270);
inline constexpr Rgba kPlaceholder = Opaque(0x6b7080);
inline constexpr Rgba kLine = Opaque(0xd9d2c3);
inline constexpr Rgba kCard = Opaque(0xffffff);
inline constexpr Rgba kDisabledFill = Opaque(0xd4d6dc);
inline constexpr Rgba kDisabledInk = Opaque(0x555a66);
inline constexpr Rgba kDanger = Opaque(0xb3261e);
inline constexpr Rgba kSuccess = Opaque(0x2e7d4f);
inline constexpr Rgba kDim =
    WithAlpha(0x0d1224, 0xe4);  // dark enough that what lies under it does not read through
inline constexpr Rgba kToast = WithAlpha(0x1e2436, 0xf0);

// States and details of drawing.
inline constexpr Rgba kShadowNear = WithAlpha(0x141828, 28), kShadowFar = WithAlpha(0x141828, 14);
inline constexpr Rgba kHaloDark = WithAlpha(0x141828, 200), kHaloLight = WithAlpha(0xffffff, 220);
inline constexpr Rgba kMutedOnDark = Opaque(0xc9cfdd);  // captions on a dark surface
inline constexpr Rgba kCardPressed = Opaque(0xe8ebf3), kCardHovered = Opaque(0xf1f3f8);
inline constexpr Rgba kLinkPressed = WithAlpha(0x22315e, 0x22), kLinkHovered = WithAlpha(0x22315e, 0x10);
inline constexpr Rgba kFocusRing = WithAlpha(0xf2b82e, 0x90);
inline constexpr Rgba kTag = WithAlpha(0x22315e, 0x18);    // the "CAPITALS" tag of a field
inline constexpr Rgba kPictureMissing = Opaque(0xece7dc);  // an image without its picture
inline constexpr Rgba kPreview = Opaque(0x0b0d14);         // a camera preview before its first frame
inline constexpr Rgba kTrackOnDark = WithAlpha(0xffffff, 60), kTrackOnLight = WithAlpha(0x000000, 30);

// Messages: a note, an error, work under way, a success; each its own fill, border and ink.
inline constexpr Rgba kNoteFill = Opaque(0xfff3d6), kNoteBorder = Opaque(0xf0d58c);
inline constexpr Rgba kErrorFill = Opaque(0xfdeceb), kErrorBorder = Opaque(0xe3a19b),
                      kErrorInk = Opaque(0x9b1c14);
inline constexpr Rgba kProgressFill = Opaque(0xe9eef9), kProgressBorder = Opaque(0xb6c3e2);
inline constexpr Rgba kSuccessFill = Opaque(0xe5f3e9), kSuccessBorder = Opaque(0x98cda8),
                      kSuccessInk = Opaque(0x1b5e34);
}  // namespace colour

// CSS weights, which Qt 6 uses too.
enum Weight : int { kNormal = 400, kMedium = 500, kDemiBold = 600, kBold = 700 };
enum class Align { Left, Center };

struct Look {
  Rgba fill;  // surface behind the element
  Rgba border;
  float borderWidth = 0;
  float radius = 0;
  Rgba ink;  // text drawn in the model's default colour (black) is drawn in this
  int fontPx = 16;
  int weight = kNormal;
  Align align = Align::Left;
  bool shadow = false;
  bool blocksPointer = false;  // a surface that catches presses meant for what lies under it
  bool underline = false;
};

// Element kinds as the element model names them (engine::KindName).
struct Entry {
  std::string_view kind;
  std::string_view style;
  Look look;
};

namespace detail {
constexpr Look Text(int px, int weight, Rgba ink, Align align) {
  Look l;
  l.fontPx = px;
  l.weight = weight;
  l.ink = ink;
  l.align = align;
  return l;
}
constexpr Look Message(Rgba fill, Rgba border, Rgba ink, int weight) {
  Look l = Text(15, weight, ink, Align::Center);
  l.fill = fill;
  l.border = border;
  l.borderWidth = 1;
  l.radius = 10;
  return l;
}
constexpr Look Surface(Rgba fill, Rgba ink, float radius, bool shadow, bool blocks) {
  Look l;
  l.fill = fill;
  l.ink = ink;
  l.radius = radius;
  l.shadow = shadow;
  l.blocksPointer = blocks;
  return l;
}
constexpr Look Card() {
  Look l = Surface(colour::kCard, colour::kInk, 16, true, true);
  l.border = colour::kLine;
  l.borderWidth = 1;
  return l;
}
constexpr Look Primary() {
  Look l = Surface(colour::kNavy, colour::kWhite, 12, true, true);
  l.fontPx = 17;
  l.weight = kDemiBold;
  l.align = Align::Center;
  return l;
}
constexpr Look Secondary() {
  Look l = Primary();
  l.fill = colour::kCard;
  l.border = colour::kNavy;
  l.borderWidth = 1.5f;
  l.ink = colour::kNavy;
  l.shadow = false;
  return l;
}
constexpr Look Danger() {
  Look l = Primary();
  l.fill = colour::kDanger;
  return l;
}
constexpr Look Link(bool underline) {
  Look l = Primary();
  l.fill = colour::kNone;
  l.ink = colour::kNavy;
  l.fontPx = 15;
  l.shadow = false;
  l.underline = underline;
  return l;
}
constexpr Look DangerLink() {
  Look l = Link(true);
  l.ink = colour::kDanger;
  return l;
}
constexpr Look Input() {
  Look l = Surface(colour::kCard, colour::kInk, 10, false, true);
  l.border = colour::kLine;
  l.borderWidth = 1.5f;
  l.fontPx = 17;
  return l;
}
constexpr Look Marker() {
  Look l = Text(16, kBold, colour::kInk, Align::Center);
  return l;
}
}  // namespace detail

// The first entry of a kind is its plain look, used for a style hint the table does not know.
inline constexpr Entry kLooks[] = {
    {"panel", "panel", detail::Surface(colour::kNone, colour::kInk, 0, false, false)},
    {"panel", "sheet", detail::Surface(colour::kScreen, colour::kInk, 0, false, true)},
    {"panel", "overlay", detail::Surface(colour::kDim, colour::kWhite, 0, false, true)},
    {"panel", "card", detail::Card()},
    {"panel", "toast", detail::Surface(colour::kToast, colour::kWhite, 30, true, true)},

    {"label", "body", detail::Text(16, kNormal, colour::kInk, Align::Left)},
    {"label", "title", detail::Text(28, kBold, colour::kNavy, Align::Center)},
    {"label", "subtitle", detail::Text(18, kDemiBold, colour::kInk, Align::Center)},
    {"label", "caption", detail::Text(13, kMedium, colour::kMuted, Align::Left)},
    {"label", "toast", detail::Text(15, kDemiBold, colour::kWhite, Align::Center)},
    // The number on a map point: bold, its ink picked against the point's colour.
    {"label", "marker", detail::Marker()},
    // Messages sit on a callout of their own so that a player sees them at once.
    {"label", "message", detail::Message(colour::kNoteFill, colour::kNoteBorder, colour::kInk, kDemiBold)},
    {"label", "message.error",
     detail::Message(colour::kErrorFill, colour::kErrorBorder, colour::kErrorInk, kBold)},
    {"label", "message.progress",
     detail::Message(colour::kProgressFill, colour::kProgressBorder, colour::kNavy, kMedium)},
    {"label", "message.success",
     detail::Message(colour::kSuccessFill, colour::kSuccessBorder, colour::kSuccessInk, kBold)},

    {"button", "primary", detail::Primary()},
    {"button", "secondary", detail::Secondary()},
    {"button", "danger", detail::Danger()},
    {"button", "link", detail::Link(true)},
    {"button", "link-danger", detail::DangerLink()},
    {"button", "icon", detail::Link(false)},

    {"input", "input", detail::Input()},
    {"image", "image", detail::Surface(colour::kNone, colour::kInk, 12, false, true)},
    {"scrollbar", "scrollbar", detail::Surface(WithAlpha(0x000000, 0x18), colour::kNavy, 4, false, true)},
    {"rawimage", "rawimage", detail::Surface(colour::kNone, colour::kInk, 0, false, false)},
    {"aspect", "aspect", detail::Surface(colour::kNone, colour::kInk, 0, false, false)},
};

// The look of a style hint for an element kind; an unknown hint gets the kind's plain look.
constexpr const Look& LookOf(std::string_view kind, std::string_view hint) {
  const Entry* plain = nullptr;
  for (const Entry& e : kLooks) {
    if (e.kind != kind) continue;
    if (e.style == hint) return e.look;
    if (!plain) plain = &e;
  }
  return plain ? plain->look : kLooks[0].look;
}

// Model tints the map's points are given, drawn in the palette's colours instead.
struct Tint {
  Rgba model;
  Rgba drawn;
};
inline constexpr Tint kPointTints[] = {
    {Opaque(0x00ff00), colour::kSuccess},  // a finished level
    {Opaque(0xff0000), colour::kDanger},
};

// The colour a model tint is drawn in, channels from 0 to 1: a point tint's
// palette colour, any other tint as it is.
struct TintColour {
  float r, g, b;
};
constexpr TintColour DrawnTint(float r, float g, float b) {
  auto channel = [](float v) { return static_cast<std::uint8_t>((v < 0 ? 0 : v > 1 ? 1 : v) * 255 + 0.5f); };
  for (const auto& t : kPointTints)
    if (channel(r) == t.model.r && channel(g) == t.model.g && channel(b) == t.model.b)
      return {t.drawn.r / 255.0f, t.drawn.g / 255.0f, t.drawn.b / 255.0f};
  return {r, g, b};
}

// The shortest side of anything that can be pressed: a thumb's width.
inline constexpr float kMinTarget = 44;

}  // namespace style
