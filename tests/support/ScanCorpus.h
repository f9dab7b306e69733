#pragma once
// Camera-like frames of QR codes as phones meet them, generated from a seed so
// that every run sees the same pictures: one still scene per sample, and each
// frame of it with fresh sensor noise, as a phone held still delivers them.
// Shared by the frame tests and the corpus benchmark.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/Picture.h"
#include "native/ZxingQr.h"

namespace scan_corpus {

// The standard library's distributions differ between implementations; these do not.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : engine_(seed) {}
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }
  int Int(int lo, int hi) {
    return lo + static_cast<int>(engine_() % static_cast<std::uint32_t>(hi - lo + 1));
  }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  // Close to a standard normal: the sum of four uniforms, rescaled.
  double Normal() {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += Uniform(0, 1);
    return (s - 2.0) * 1.7320508;
  }
  std::uint32_t Next() { return engine_(); }

 private:
  std::mt19937 engine_;
};

struct Rgb {
  double r, g, b;
};

// A worn spot (paper showing) or a stain, in module units of the code.
struct Patch {
  double u, v, radius;
  bool stain;
};
// A scratch down to the paper, in module units.
struct Scratch {
  double u0, v0, u1, v1, halfWidth;
};

struct CodeLook {
  std::string text;
  double cx = 0, cy = 0;  // centre in pixels
  double module = 6;      // pixels a module (at the centre, for a curved code)
  double angle = 0;       // radians
  double keystone = 1;    // the far edge shortened to this fraction: the code seen at a slant
  double curve = 0;       // half the angle the code wraps round a bottle, radians; 0 flat
  bool inverted = false;  // light modules on a dark ground
  int solid = 0;          // 1 every module dark, -1 every module light: the scene's levels, for measuring
  Rgb ink{35, 33, 38}, paper{226, 223, 214};
  std::vector<Patch> patches;
  std::vector<Scratch> scratches;
};

struct Look {
  int width = 1280, height = 720;
  bool busy = false;  // a textured background: posters, bricks, print
  std::vector<CodeLook> codes;
  double blur = 0.7;  // optical blur, sigma in pixels
  double light = 1;   // scene brightness
  double shadow = 0;  // depth of a soft shadow edge across the first code (uneven light)
  double shadowAngle = 0;
  double glare = 0;                                    // brightness of a light spot on the first code
  double glareU = 0.5, glareV = 0.5, glareRadius = 3;  // its place (fractions of the code) and size (modules)
  int noise = 4;                                       // sensor noise, sigma in grey levels, fresh each frame
};

// A rendered still scene; frames add the sensor noise.
class Sample {
 public:
  std::string category;
  Look look;
  std::vector<std::string> payloads;  // the codes in view

  Sample(std::string cat, Look l, std::uint32_t seed);
  // The `index`th frame: the scene with its own noise.
  engine::Picture Frame(unsigned index) const;
  // The same scene with another look (no noise, solid codes), for measuring it.
  Sample With(Look other) const { return Sample(category, std::move(other), seed_); }
  bool Holds(const std::string& text) const {
    return std::find(payloads.begin(), payloads.end(), text) != payloads.end();
  }

 private:
  std::vector<std::uint8_t> rgb_;
  std::uint32_t seed_;
};

inline const std::vector<std::string>& Categories() {
  static const std::vector<std::string> names = {
      "nominal", "small",    "large",  "rotated", "perspective", "blurred", "low_light", "uneven_light",
      "glare",   "inverted", "curved", "damaged", "busy",        "several", "no_code"};
  return names;
}

namespace detail {

constexpr double kPi = 3.14159265358979323846;

// Modules of `text` with a quiet zone of four, true for dark.
inline std::vector<std::vector<bool>> Modules(const std::string& text) {
  const engine::Picture pic = native::EncodeQr(text, 1);
  std::vector<std::vector<bool>> m(static_cast<std::size_t>(pic.height),
                                   std::vector<bool>(static_cast<std::size_t>(pic.width)));
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          pic.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.width) +
                    static_cast<std::size_t>(x)) *
                   4] < 128;
  return m;
}

// A projective map from the unit square onto a quadrilateral, and back.
struct Homography {
  double m[9];
  static Homography SquareTo(const double x[4], const double y[4]) {
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dx3 = x[0] - x[1] + x[2] - x[3];
    const double dy1 = y[1] - y[2], dy2 = y[3] - y[2], dy3 = y[0] - y[1] + y[2] - y[3];
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (dx3 * dy2 - dx2 * dy3) / den, h = (dx1 * dy3 - dx3 * dy1) / den;
    return {{x[1] - x[0] + g * x[1], x[3] - x[0] + h * x[3], x[0], y[1] - y[0] + g * y[1],
             y[3] - y[0] + h * y[3], y[0], g, h, 1}};
  }
  Homography Inverse() const {
    const double* a = m;
    Homography r{{a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                  a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                  a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]}};
    return r;
  }
  void Map(double x, double y, double& u, double& v) const {
    const double w = m[6] * x + m[7] * y + m[8];
    u = (m[0] * x + m[1] * y + m[2]) / w;
    v = (m[3] * x + m[4] * y + m[5]) / w;
  }
};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {}
  int w() const { return w_; }
  int h() const { return h_; }
  float* At(int x, int y) {
    return px_.data() +
           (static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 3;
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) Set(x, y, c);
  }
  void Set(int x, int y, Rgb c) {
    float* p = At(x, y);
    p[0] = static_cast<float>(c.r), p[1] = static_cast<float>(c.g), p[2] = static_cast<float>(c.b);
  }
  // Separable [1 2 1] passes over a rectangle: each pass adds half a pixel of variance.
  void Soften(int passes, int x0, int y0, int x1, int y1) {
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(w_, x1), y1 = std::min(h_, y1);
    if (x1 - x0 < 3 || y1 - y0 < 3) return;
    std::vector<float> line(static_cast<std::size_t>(std::max(x1 - x0, y1 - y0)) * 3);
    // One line of `count` pixels from `first`, `stride` floats apart.
    auto soften = [&](float* first, int count, std::size_t stride) {
      for (int i = 0; i < count; ++i)
        for (std::size_t c = 0; c < 3; ++c) line[static_cast<std::size_t>(i) * 3 + c] = first[i * stride + c];
      for (int i = 0; i < count; ++i) {
        const auto before = static_cast<std::size_t>(std::max(0, i - 1)) * 3;
        const auto at = static_cast<std::size_t>(i) * 3;
        const auto after = static_cast<std::size_t>(std::min(count - 1, i + 1)) * 3;
        for (std::size_t c = 0; c < 3; ++c)
          first[i * stride + c] = 0.25f * (line[before + c] + 2 * line[at + c] + line[after + c]);
      }
    };
    for (int p = 0; p < passes; ++p) {
      for (int y = y0; y < y1; ++y) soften(At(x0, y), x1 - x0, 3);
      for (int x = x0; x < x1; ++x) soften(At(x, y0), y1 - y0, static_cast<std::size_t>(w_) * 3);
    }
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out(px_.size());
    for (std::size_t i = 0; i < px_.size(); ++i)
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(px_[i]), 0L, 255L));
    return out;
  }

 private:
  int w_, h_;
  std::vector<float> px_;
};

inline Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A wall with uneven light, or with `busy` a wall covered in posters, bricks and print.
inline void Background(Canvas& c, bool busy, Rng& rng) {
  const Rgb base{rng.Uniform(110, 190), rng.Uniform(110, 190), rng.Uniform(100, 180)};
  const double gx = rng.Uniform(-60, 60), gy = rng.Uniform(-60, 60);
  for (int y = 0; y < c.h(); ++y)
    for (int x = 0; x < c.w(); ++x) {
      const double t = gx * (x - c.w() / 2.0) / c.w() + gy * (y - c.h() / 2.0) / c.h();
      c.Set(x, y, {base.r + t, base.g + t, base.b + t});
    }
  if (!busy) return;
  const double scale = c.h() / 720.0;
  auto colour = [&] { return Rgb{rng.Uniform(0, 255), rng.Uniform(0, 255), rng.Uniform(0, 255)}; };
  // Bricks or tiles over part of the wall.
  const int bw = static_cast<int>(rng.Uniform(30, 90) * scale), bh = bw / 2 + 1;
  const int tx0 = rng.Int(0, c.w() / 2), ty0 = rng.Int(0, c.h() / 2);
  const Rgb mortar{rng.Uniform(40, 90), rng.Uniform(40, 90), rng.Uniform(40, 90)};
  for (int y = ty0; y < std::min(c.h(), ty0 + c.h() / 2); ++y)
    for (int x = tx0; x < std::min(c.w(), tx0 + c.w() / 2); ++x) {
      const int row = (y - ty0) / bh;
      const int xx = x - tx0 + (row % 2) * bw / 2;
      if ((y - ty0) % bh < 2 || xx % bw < 2) c.Set(x, y, mortar);
    }
  // Posters and print: blocks of colour, bars of text, stripes and checks.
  const int shapes = rng.Int(25, 45);
  for (int i = 0; i < shapes; ++i) {
    const int x = rng.Int(-50, c.w()), y = rng.Int(-50, c.h());
    const int w = static_cast<int>(rng.Uniform(10, 260) * scale),
              h = static_cast<int>(rng.Uniform(6, 200) * scale);
    switch (rng.Int(0, 4)) {
      case 0:
        c.Fill(x, y, x + w, y + h, colour());
        break;
      case 1: {  // lines of text: short dark dashes
        const Rgb ink = rng.Chance(0.5) ? Rgb{20, 20, 20} : colour();
        const int size = std::max(2, static_cast<int>(rng.Uniform(3, 9) * scale));
        for (int ly = y; ly < y + h; ly += 2 * size)
          for (int lx = x; lx < x + w; lx += size + rng.Int(1, size * 2))
            c.Fill(lx, ly, lx + size, ly + size, ink);
        break;
      }
      case 2: {  // stripes
        const Rgb a = colour(), b = colour();
        const int period = std::max(2, static_cast<int>(rng.Uniform(2, 14) * scale));
        for (int sx = x; sx < x + w; sx += period)
          c.Fill(sx, y, sx + period / 2, y + h, rng.Chance(0.5) ? a : b);
        break;
      }
      case 3: {  // checks, the texture most like a code
        const int cell = std::max(2, static_cast<int>(rng.Uniform(2, 10) * scale));
        const Rgb a = colour(), b = colour();
        for (int cy = y; cy < y + h; cy += cell)
          for (int cx = x; cx < x + w; cx += cell)
            c.Fill(cx, cy, cx + cell, cy + cell, rng.Chance(0.5) ? a : b);
        break;
      }
      default: {  // a ring
        const double r = w / 2.0, thick = std::max(1.5, r / 5);
        const Rgb ink = colour();
        for (int yy = y - w; yy < y + w; ++yy)
          for (int xx = x - w; xx < x + w; ++xx) {
            if (xx < 0 || yy < 0 || xx >= c.w() || yy >= c.h()) continue;
            const double d = std::hypot(xx - x, yy - y);
            if (std::abs(d - r) < thick) c.Set(xx, yy, ink);
          }
      }
    }
  }
}

// Where the code's corners fall in the frame (top-left, top-right, bottom-right,
// bottom-left), after slant and turn; a curved code's view is narrower.
inline void Corners(const CodeLook& k, int n, double qx[4], double qy[4]) {
  const double side = n * k.module;
  // The flat code's corners, before any slant or turn, round its centre.
  double x[4] = {-side / 2, side / 2, side / 2, -side / 2}, y[4] = {-side / 2, -side / 2, side / 2, side / 2};
  // The bottom edge stays, the top edge shrinks: the top is further away.
  x[0] *= k.keystone, x[1] *= k.keystone;
  const double lift = side * (1 - k.keystone) * 0.25;
  y[0] += lift, y[1] += lift;
  // A curved code keeps its flat width along the bottle: the view is narrower.
  const double wrap = k.curve > 0 ? side / 2 / k.curve : 0;  // the bottle's radius
  const double halfView = k.curve > 0 ? wrap * std::sin(k.curve) : side / 2;
  if (k.curve > 0)
    for (double& xi : x) xi *= halfView / (side / 2);
  const double ca = std::cos(k.angle), sa = std::sin(k.angle);
  for (int i = 0; i < 4; ++i) {
    qx[i] = k.cx + ca * x[i] - sa * y[i];
    qy[i] = k.cy + sa * x[i] + ca * y[i];
  }
}

// The code drawn into the canvas; returns its bounding box (x0, y0, x1, y1).
inline std::array<int, 4> DrawCode(Canvas& c, const CodeLook& k) {
  const auto modules = Modules(k.text);
  const int n = static_cast<int>(modules.size());
  double qx[4], qy[4];
  Corners(k, n, qx, qy);
  const Homography back = Homography::SquareTo(qx, qy).Inverse();
  const int x0 = static_cast<int>(std::floor(*std::min_element(qx, qx + 4))) - 1;
  const int x1 = static_cast<int>(std::ceil(*std::max_element(qx, qx + 4))) + 2;
  const int y0 = static_cast<int>(std::floor(*std::min_element(qy, qy + 4))) - 1;
  const int y1 = static_cast<int>(std::ceil(*std::max_element(qy, qy + 4))) + 2;
  const Rgb dark = k.inverted ? k.paper : k.ink, ground = k.inverted ? k.ink : k.paper;
  const Rgb stain{70, 52, 30};
  constexpr int kSub = 3;
  for (int py = std::max(0, y0); py < std::min(c.h(), y1); ++py)
    for (int px = std::max(0, x0); px < std::min(c.w(), x1); ++px) {
      Rgb sum{0, 0, 0};
      int inside = 0;
      double shade = 1;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          double u, v;
          back.Map(px + (sx + 0.5) / kSub, py + (sy + 0.5) / kSub, u, v);
          if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
          if (k.curve > 0) {
            // Across the view, the position on the bottle: sin of its angle.
            const double s = std::clamp((u - 0.5) * 2, -1.0, 1.0) * std::sin(k.curve);
            const double a = std::asin(s);
            u = 0.5 + a / k.curve / 2;
            shade = 0.55 + 0.45 * std::cos(a);
          }
          const double mu = u * n, mv = v * n;
          bool isDark = k.solid ? k.solid > 0
                                : modules[static_cast<std::size_t>(std::min(n - 1, static_cast<int>(mv)))]
                                         [static_cast<std::size_t>(std::min(n - 1, static_cast<int>(mu)))];
          Rgb colourHere = isDark ? dark : ground;
          for (const Patch& p : k.patches)
            if (std::hypot(mu - p.u, mv - p.v) < p.radius) colourHere = p.stain ? stain : ground;
          for (const Scratch& s : k.scratches) {
            const double dx = s.u1 - s.u0, dy = s.v1 - s.v0, len2 = dx * dx + dy * dy;
            const double t = std::clamp(((mu - s.u0) * dx + (mv - s.v0) * dy) / len2, 0.0, 1.0);
            if (std::hypot(mu - s.u0 - t * dx, mv - s.v0 - t * dy) < s.halfWidth) colourHere = k.paper;
          }
          sum.r += colourHere.r * shade, sum.g += colourHere.g * shade, sum.b += colourHere.b * shade;
          ++inside;
        }
      if (inside == 0) continue;
      float* p = c.At(px, py);
      const double cover = static_cast<double>(inside) / (kSub * kSub);
      const Rgb was{p[0], p[1], p[2]};
      c.Set(px, py, Mix(was, {sum.r / inside, sum.g / inside, sum.b / inside}, cover));
    }
  return {x0, y0, x1, y1};
}

// A table of standard normal noise in 64ths, read from a fresh place each frame.
inline const std::vector<std::int16_t>& NoiseTable() {
  static const std::vector<std::int16_t> table = [] {
    std::vector<std::int16_t> t(1u << 20);
    Rng rng(20261230);
    for (auto& v : t) v = static_cast<std::int16_t>(std::lround(std::clamp(rng.Normal(), -4.0, 4.0) * 64));
    return t;
  }();
  return table;
}

}  // namespace detail

inline Sample::Sample(std::string cat, Look l, std::uint32_t seed)
    : category(std::move(cat)), look(std::move(l)), seed_(seed) {
  using namespace detail;
  Rng rng(seed);
  Canvas c(look.width, look.height);
  Background(c, look.busy, rng);
  c.Soften(1, 0, 0, c.w(), c.h());
  std::array<int, 4> first{0, 0, 0, 0};
  for (std::size_t i = 0; i < look.codes.size(); ++i) {
    const auto box = DrawCode(c, look.codes[i]);
    if (i == 0) first = box;
    payloads.push_back(look.codes[i].text);
    const int passes = static_cast<int>(std::lround(2 * look.blur * look.blur));
    const int margin = static_cast<int>(3 * look.blur) + 2;
    c.Soften(passes, box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin);
  }
  const double cx = (first[0] + first[2]) / 2.0, cy = (first[1] + first[3]) / 2.0;
  const double size = std::max(1, first[2] - first[0]);
  const double ca = std::cos(look.shadowAngle), sa = std::sin(look.shadowAngle);
  const double moduleSize = look.codes.empty() ? 6 : look.codes[0].module;
  const double gx = first[0] + look.glareU * size, gy = first[1] + look.glareV * (first[3] - first[1]);
  const double gr = look.glareRadius * moduleSize;
  for (int y = 0; y < c.h(); ++y)
    for (int x = 0; x < c.w(); ++x) {
      double gain = look.light;
      if (look.shadow > 0) {
        // A soft shadow edge through the code's middle.
        const double d = ((x - cx) * ca + (y - cy) * sa) / (0.08 * size);
        gain *= 1 - look.shadow / (1 + std::exp(-d));
      }
      double add = 0;
      if (look.glare > 0) {
        const double r2 = ((x - gx) * (x - gx) + (y - gy) * (y - gy)) / (gr * gr);
        if (r2 < 9) add = look.glare * std::exp(-r2 * r2 / 2);  // a flat bright core, a short fall
      }
      if (gain == 1 && add == 0) continue;
      float* p = c.At(x, y);
      for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<float>(p[ch] * gain + add);
    }
  rgb_ = c.Bytes();
}

inline engine::Picture Sample::Frame(unsigned index) const {
  const auto& table = detail::NoiseTable();
  Rng rng(seed_ * 2654435761u + index * 40503u + 1);
  const std::size_t mask = table.size() - 1;
  std::size_t at = rng.Next() & mask;
  const std::size_t step = (rng.Next() % 7) * 2 + 1;
  engine::Picture f;
  f.width = look.width;
  f.height = look.height;
  const std::size_t pixels = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
  f.rgba.resize(pixels * 4);
  const int sigma = look.noise;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Most noise is shared by the channels, as a sensor's is after demosaicing.
    const int common = table[at] * sigma;
    at = (at + step) & mask;
    for (int ch = 0; ch < 3; ++ch) {
      const int own = table[(at + static_cast<std::size_t>(ch) * 7919) & mask] * sigma / 2;
      const int v = rgb_[i * 3 + static_cast<std::size_t>(ch)] + (common + own) / 64;
      f.rgba[i * 4 + static_cast<std::size_t>(ch)] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
    f.rgba[i * 4 + 3] = 255;
  }
  return f;
}

// A payload in the riddles' form.
inline std::string Payload(Rng& rng) {
  static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string s = "R" + std::to_string(rng.Int(1, 30)) + "_";
  for (int i = 0; i < 8; ++i) s += kChars[rng.Int(0, 31)];
  return s;
}

// The `index`th sample of a category in frames of `width` x `height`.
inline Sample MakeSample(const std::string& category, unsigned index, int width = 1280, int height = 720) {
  // Seeded from the name's letters: std::hash differs between libraries.
  std::uint32_t nameSeed = 17;
  for (const char ch : category) nameSeed = nameSeed * 31 + static_cast<unsigned char>(ch);
  Rng rng(nameSeed * 7919u + index);
  const double scale = height / 720.0;
  Look look;
  look.width = width;
  look.height = height;
  auto code = [&](double moduleLo, double moduleHi) {
    CodeLook k;
    k.text = Payload(rng);
    k.module = rng.Uniform(moduleLo, moduleHi) * scale;
    const double side = 29 * k.module;
    const double room = std::max(0.0, (std::min(width, height) - side) / 2 - 4);
    k.cx = width / 2.0 + rng.Uniform(-room, room) * 0.8 * (width > height ? 1.5 : 1);
    k.cx = std::clamp(k.cx, side / 2 + 4, width - side / 2 - 4);
    k.cy = height / 2.0 + rng.Uniform(-room, room) * 0.8;
    k.angle = rng.Uniform(-0.25, 0.25);
    k.keystone = rng.Uniform(0.88, 1.0);
    const double inkGrey = rng.Uniform(20, 60), paperGrey = rng.Uniform(195, 240);
    k.ink = {inkGrey, inkGrey * 0.95, inkGrey * 1.05};
    k.paper = {paperGrey, paperGrey * 0.98, paperGrey * 0.94};
    return k;
  };
  look.noise = rng.Int(3, 6);
  if (category == "nominal") {
    look.codes.push_back(code(4, 8));
  } else if (category == "small") {
    look.codes.push_back(code(2.2, 3.2));
    look.codes[0].angle = rng.Uniform(-0.12, 0.12);
  } else if (category == "large") {
    look.codes.push_back(code(14, 22));
  } else if (category == "rotated") {
    look.codes.push_back(code(4, 8));
    look.codes[0].angle = rng.Uniform(0, 2 * detail::kPi);
  } else if (category == "perspective") {
    look.codes.push_back(code(4, 8));
    look.codes[0].keystone = rng.Uniform(0.5, 0.75);
    look.codes[0].angle = rng.Uniform(0, 2 * detail::kPi);
  } else if (category == "blurred") {
    look.codes.push_back(code(4, 8));
    look.blur = look.codes[0].module * rng.Uniform(0.3, 0.46);
    look.noise = rng.Int(4, 8);
  } else if (category == "low_light") {
    look.codes.push_back(code(4, 8));
    look.light = rng.Uniform(0.16, 0.28);
    look.noise = rng.Int(5, 8);
    look.blur = 1.0 * scale;
  } else if (category == "uneven_light") {
    look.codes.push_back(code(4, 8));
    look.shadow = rng.Uniform(0.6, 0.82);
    look.shadowAngle = rng.Uniform(0, 2 * detail::kPi);
  } else if (category == "glare") {
    look.codes.push_back(code(5, 8));
    look.glare = rng.Uniform(110, 220);
    look.glareU = rng.Uniform(0.2, 0.8), look.glareV = rng.Uniform(0.2, 0.8);
    look.glareRadius = rng.Uniform(1.2, 2.2);
  } else if (category == "inverted") {
    look.codes.push_back(code(4, 8));
    look.codes[0].inverted = true;
  } else if (category == "curved") {
    look.codes.push_back(code(5, 8));
    look.codes[0].curve = rng.Uniform(1.4, 1.56);
    look.codes[0].angle = rng.Uniform(-0.1, 0.1);
    look.codes[0].keystone = 1;
  } else if (category == "damaged") {
    look.codes.push_back(code(4, 8));
    CodeLook& k = look.codes[0];
    // Anywhere but on the corner marks, which no reader does without.
    auto place = [&](double& u, double& v) {
      do u = rng.Uniform(5, 24), v = rng.Uniform(5, 24);
      while ((v < 13 && (u < 13 || u > 16)) || (v > 16 && u < 13));
    };
    const int spots = rng.Int(2, 4);
    for (int i = 0; i < spots; ++i) {
      double u, v;
      place(u, v);
      k.patches.push_back({u, v, rng.Uniform(0.7, 1.6), rng.Chance(0.4)});
    }
    const int scratches = rng.Int(0, 2);
    for (int i = 0; i < scratches; ++i) {
      double u, v;
      place(u, v);
      k.scratches.push_back({u, v, u + rng.Uniform(-6, 6), v + rng.Uniform(-6, 6), rng.Uniform(0.12, 0.3)});
    }
  } else if (category == "busy") {
    look.busy = true;
    look.codes.push_back(code(3.5, 7));
    look.noise = rng.Int(7, 11);
  } else if (category == "several") {
    const int count = rng.Int(2, 3);
    for (int i = 0; i < count; ++i) {
      CodeLook k = code(3, 5.5);
      // Side by side in slots across the frame.
      const double slot = static_cast<double>(width) / count;
      const double side = 29 * k.module;
      k.cx = slot * (i + 0.5) + rng.Uniform(-1, 1) * std::max(0.0, (slot - side) / 2 - 6);
      k.cy = height / 2.0 + rng.Uniform(-1, 1) * std::max(0.0, (height - side) / 2 - 6);
      look.codes.push_back(k);
    }
  } else {  // no_code: strong noise on texture
    look.busy = true;
    look.noise = rng.Int(10, 14);
  }
  return Sample(category, look, nameSeed * 104729u + index);
}

}  // namespace scan_corpus
