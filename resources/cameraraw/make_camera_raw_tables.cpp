// Writes the develop filter's two table files: "CameraRawTables.bin" (763
// colour tables on a 17³ lattice, magic "CRT3", xz-compressed deltas) and
// "CameraRawShadows.bin" (the shadows model, magic "CRS2"). Every number is
// computed here from the rules written beside it; the build runs this
// program and embeds its output as resources.
//
// Usage: make_camera_raw_tables <colour tables path> <shadow tables path>

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Colour = std::array<double, 3>;
using Rule = std::function<Colour(const Colour&)>;

constexpr int lattice = 17;
constexpr int tableCount = 763;
constexpr int deltaScale = 2;
constexpr std::size_t planeBytes = lattice * lattice * lattice;

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

double toLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double toEncoded(double c) {
  c = clamp01(c);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

double luma(const Colour& c) {
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

double smoothstep(double lo, double hi, double x) {
  const double t = clamp01((x - lo) / (hi - lo));
  return t * t * (3 - 2 * t);
}

/// Hue in degrees, HSL saturation and lightness.
void toHSL(const Colour& c, double& h, double& s, double& l) {
  const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  const double d = mx - mn;
  l = (mx + mn) / 2;
  if (d < 1e-9) {
    h = s = 0;
    return;
  }
  s = d / (1 - std::fabs(2 * l - 1));
  if (mx == c[0])
    h = std::fmod((c[1] - c[2]) / d + 6, 6);
  else if (mx == c[1])
    h = (c[2] - c[0]) / d + 2;
  else
    h = (c[0] - c[1]) / d + 4;
  h *= 60;
}

double hslChannel(double p, double q, double t) {
  t -= std::floor(t);
  if (t < 1.0 / 6)
    return p + (q - p) * 6 * t;
  if (t < 0.5)
    return q;
  if (t < 2.0 / 3)
    return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

Colour fromHSL(double h, double s, double l) {
  s = clamp01(s);
  l = clamp01(l);
  if (s <= 1e-9)
    return {l, l, l};
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  const double t = h / 360;
  return {hslChannel(p, q, t + 1.0 / 3), hslChannel(p, q, t), hslChannel(p, q, t - 1.0 / 3)};
}

/// The angular distance of two hues in degrees, 0 … 180.
double hueDistance(double a, double b) {
  const double d = std::fabs(std::fmod(a - b + 720, 360.0));
  return d > 180 ? 360 - d : d;
}

Colour perChannel(const Colour& c, const std::function<double(double)>& f) {
  return {f(c[0]), f(c[1]), f(c[2])};
}

// ---- The rules ----

/// White balance: linear gains, red × 2^(0.6 t), blue × 2^(−0.6 t), green ×
/// 2^(−0.4 n) for temperature t and tint n on −1 … 1.
Rule whiteBalance(double t, double n) {
  const double gain[3] = {std::exp2(0.6 * t), std::exp2(-0.4 * n), std::exp2(-0.6 * t)};
  return [=](const Colour& c) {
    return Colour{toEncoded(toLinear(c[0]) * gain[0]), toEncoded(toLinear(c[1]) * gain[1]),
                  toEncoded(toLinear(c[2]) * gain[2])};
  };
}

/// Exposure: linear × 2^e; brightening rolls off above 0.75 into a soft
/// shoulder, mixed in by min(e, 1).
Rule exposure(double e) {
  return [=](const Colour& c) {
    return perChannel(c, [&](double x) {
      const double y = toLinear(x) * std::exp2(e);
      if (e <= 0)
        return toEncoded(y);
      const double shoulder = y <= 0.75 ? y : 0.75 + 0.25 * (1 - std::exp(-(y - 0.75) / 0.25));
      const double s = std::min(e, 1.0);
      return toEncoded((1 - s) * std::min(y, 1.0) + s * shoulder);
    });
  };
}

/// Whites: x (1 + 0.3 a x²). Blacks: x + 0.12 a (1 − x)³.
Rule whites(double a) {
  return [=](const Colour& c) { return perChannel(c, [&](double x) { return x * (1 + 0.3 * a * x * x); }); };
}

Rule blacks(double a) {
  return [=](const Colour& c) {
    return perChannel(c, [&](double x) { return x + 0.12 * a * std::pow(1 - x, 3); });
  };
}

/// Saturation: the distance from the luma scaled by 1 + a; vibrance by
/// 1 + a (1 − chroma), so muted colours move most.
Rule saturation(double a, bool vibrance) {
  return [=](const Colour& c) {
    const double l = luma(c);
    const double chroma = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
    const double k = 1 + a * (vibrance ? 1 - chroma : 1);
    return perChannel(c, [&](double x) { return l + k * (x - l); });
  };
}

/// Contrast about the pivot p: x + a (x − p) x (1 − x).
Rule contrast(double p, double a) {
  return [=](const Colour& c) {
    return perChannel(c, [&](double x) { return x + a * (x - p) * x * (1 - x); });
  };
}

/// Highlights above a knee that rises with the picture's brightness t:
/// lowered by 0.3 a x, or raised toward 1 by 0.3 a (1 − x).
Rule highlights(double t, double a) {
  const double knee = 0.35 + 0.3 * t;
  return [=](const Colour& c) {
    return perChannel(c, [&](double x) {
      return x + a * 0.3 * smoothstep(knee, 1, x) * (a < 0 ? x : 1 - x);
    });
  };
}

/// Mixer bands (hue centres 0, 30, 60, 120, 180, 240, 270, 300), each
/// reaching 40°, weighted by saturation: luminance + 0.2 a w, saturation ×
/// (1 + a w), hue + 20 a w degrees.
Rule mixer(int group, double centre, double a, double reach, double hueShift,
           double satGain) {
  return [=](const Colour& c) {
    double h, s, l;
    toHSL(c, h, s, l);
    const double w = std::max(0.0, 1 - hueDistance(h, centre) / reach) * std::min(1.0, 2 * s);
    if (group == 0)
      l += 0.2 * a * w;
    else if (group == 1)
      s *= 1 + satGain * a * w;
    else
      h += hueShift * a * w;
    return fromHSL(std::fmod(h + 360, 360), s, l);
  };
}

/// The parametric curve with one region at value a (−1 … 1) and the splits
/// 25, 50, 75: exponents 2^(∓1.66 a) bend the tones below the split
/// (shadows, darks) or above it (lights, highlights).
Rule curveRegion(int region, double a) {
  const double p = std::exp2((region < 2 ? -a : a) * 1.66);
  return [=](const Colour& c) {
    return perChannel(c, [&](double h) {
      double y = h;
      if (region == 0 && h < 0.25)
        y = 0.25 * std::pow(h / 0.25, p);
      if (region == 3 && h > 0.75)
        y = 1 - 0.25 * std::pow((1 - h) / 0.25, p);
      if (region == 1 && y < 0.5)
        y = 0.5 * std::pow(y / 0.5, p);
      if (region == 2 && y > 0.5)
        y = 1 - 0.5 * std::pow((1 - y) / 0.5, p);
      return y;
    });
  };
}

/// The tone weight of a grading wheel (0 shadows, 1 highlights, 2
/// midtones, 3 global) at luma l; the blend level (0 … 2) widens the
/// shadow and highlight ranges (0.35, 0.6, 0.9).
double wheelWeight(int wheel, int level, double l) {
  const double range = level == 0 ? 0.35 : level == 1 ? 0.6 : 0.9;
  switch (wheel) {
  case 0:
    return 1 - smoothstep(0, range, l);
  case 1:
    return smoothstep(1 - range, 1, l);
  case 2:
    return 4 * l * (1 - l);
  default:
    return 1;
  }
}

/// A grading tint: the colour moves by 0.2 × e × weight along the hue's
/// chroma (its colour less its luma).
Rule gradingTint(int wheel, int level, double hue, double e) {
  const Colour hc = fromHSL(hue, 1, 0.5);
  const double hl = luma(hc);
  return [=](const Colour& c) {
    const double w = 0.2 * e * wheelWeight(wheel, level, luma(c));
    return Colour{c[0] + w * (hc[0] - hl), c[1] + w * (hc[1] - hl), c[2] + w * (hc[2] - hl)};
  };
}

/// A grading luminance: + 0.2 a × weight on every channel.
Rule gradingLuminance(int wheel, double a) {
  return [=](const Colour& c) {
    const double w = 0.2 * a * wheelWeight(wheel, 1, luma(c));
    return Colour{c[0] + w, c[1] + w, c[2] + w};
  };
}

/// Calibration primaries (red 0°, green 120°, blue 240°, reach 60°): hue +
/// 15 a w degrees or saturation × (1 + 0.5 a w).
Rule calibration(double centre, bool hue, double a) {
  return mixer(hue ? 2 : 1, centre, a, 60, 15, 0.5);
}

Rule identity() {
  return [](const Colour& c) { return c; };
}

/// Value of position q of a run of `count` on −1 … 1.
double runValue(int q, int count) {
  return 2.0 * q / (count - 1) - 1;
}

std::vector<Rule> allRules() {
  std::vector<Rule> rules(tableCount, identity());
  for (int i = 0; i < 81; ++i)
    rules[i] = whiteBalance(runValue(i / 9, 9), runValue(i % 9, 9));
  for (int i = 0; i < 21; ++i)
    rules[81 + i] = exposure(i / 2.0 - 5);
  for (int i = 0; i < 9; ++i) {
    const double a = runValue(i, 9);
    rules[102 + i] = whites(a);
    rules[111 + i] = blacks(a);
    rules[120 + i] = saturation(a, false);
    rules[129 + i] = saturation(a, true);
  }
  const double levels[7] = {53, 80, 104, 130, 160, 190, 224};
  const double amounts[7] = {-1, -0.5, -0.25, 0, 0.25, 0.5, 1};
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 7; ++column) {
      rules[138 + 7 * row + column] = contrast(levels[row] / 255, amounts[column]);
      rules[187 + 7 * row + column] = highlights(levels[row] / 255, amounts[column]);
    }
  const double centres[8] = {0, 30, 60, 120, 180, 240, 270, 300};
  for (int group = 0; group < 3; ++group)
    for (int band = 0; band < 8; ++band)
      for (int q = 0; q < 5; ++q)
        rules[285 + 5 * (8 * group + band) + q] =
            mixer(group, centres[band], runValue(q, 5), 40, 20, 1);
  for (int primary = 0; primary < 3; ++primary)
    for (int q = 0; q < 5; ++q) {
      rules[405 + 10 * primary + q] = calibration(120.0 * primary, true, runValue(q, 5));
      rules[410 + 10 * primary + q] = calibration(120.0 * primary, false, runValue(q, 5));
    }
  for (int region = 0; region < 4; ++region)
    for (int q = 0; q < 5; ++q)
      rules[435 + 5 * region + q] = curveRegion(region, runValue(q, 5));
  const double effective[3] = {0.25, 0.5, 1.0};
  for (int wheel = 0; wheel < 4; ++wheel)
    for (int level = 0; level < 3; ++level) {
      if (wheel >= 2 && level != 1)
        continue;
      const int first = (level == 0 ? 455 : level == 1 ? 527 : 671) + 36 * wheel;
      for (int sector = 0; sector < 12; ++sector)
        for (int s = 0; s < 3; ++s)
          rules[first + 3 * sector + s] = gradingTint(wheel, level, 30.0 * sector, effective[s]);
    }
  const int luminanceWheels[4] = {0, 2, 1, 3}; // shadows, midtones, highlights, global
  for (int k = 0; k < 4; ++k)
    for (int q = 0; q < 5; ++q)
      rules[743 + 5 * k + q] = gradingLuminance(luminanceWheels[k], runValue(q, 5));
  return rules;
}

// ---- Writing ----

int base(int k) {
  return int(std::lround(k * 255.0 / 16.0));
}

void putU16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t(v >> 8));
}

void putFloat(std::vector<std::uint8_t>& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i)
    out.push_back(std::uint8_t(bits >> (8 * i)));
}

std::vector<std::uint8_t> encodedTables() {
  const std::vector<Rule> rules = allRules();
  std::vector<std::uint8_t> payload;
  payload.reserve(std::size_t(tableCount) * planeBytes * 3);
  std::vector<double> outputs(planeBytes * 3);
  for (const Rule& rule : rules) {
    for (std::size_t n = 0; n < planeBytes; ++n) {
      const int k[3] = {int(n / 289), int(n / 17 % 17), int(n % 17)};
      const Colour out = rule({k[0] / 16.0, k[1] / 16.0, k[2] / 16.0});
      for (int c = 0; c < 3; ++c)
        outputs[std::size_t(c) * planeBytes + n] = clamp01(out[c]) * 255;
    }
    for (int c = 0; c < 3; ++c) {
      int previous = 0;
      for (std::size_t n = 0; n < planeBytes; ++n) {
        const int k = c == 0 ? int(n / 289) : c == 1 ? int(n / 17 % 17) : int(n % 17);
        const double offset = outputs[std::size_t(c) * planeBytes + n] - base(k);
        const int q = std::clamp(int(std::lround(offset / deltaScale)), -128, 127);
        payload.push_back(std::uint8_t((q - previous) & 0xFF));
        previous = q;
      }
    }
  }
  return payload;
}

std::vector<std::uint8_t> colourTablesFile() {
  const std::vector<std::uint8_t> payload = encodedTables();
  std::vector<std::uint8_t> file{'C', 'R', 'T', '3'};
  putU16(file, lattice);
  putU16(file, tableCount);
  putU16(file, deltaScale);
  std::vector<std::uint8_t> packed(lzma_stream_buffer_bound(payload.size()));
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC32, nullptr, payload.data(), payload.size(),
                              packed.data(), &size, packed.size()) != LZMA_OK)
    return {};
  file.insert(file.end(), packed.begin(), packed.begin() + std::ptrdiff_t(size));
  return file;
}

/// The shadows model: amounts ±50 and ±100; columns are the neighbourhood's
/// brightness against the picture's, −4 … +4 stops; rows the picture's
/// brightness, −10 … 0 stops. The base gain lifts (or lowers) the darker
/// neighbourhoods by up to 1.2 stops × amount / 100, fading out as the
/// neighbourhood reaches the picture's level, a little more in dark
/// pictures; the gain per stop above the base is 0 and below it −0.1 ×
/// amount / 100, which keeps local detail. Large pictures (from 3000
/// pixels) take 0.95 of it.
std::vector<std::uint8_t> shadowTablesFile() {
  const int columns = 9, rows = 5;
  const float amounts[4] = {-100, -50, 50, 100};
  std::vector<std::uint8_t> file{'C', 'R', 'S', '2'};
  putU16(file, 2);
  putU16(file, 4);
  putU16(file, columns);
  putU16(file, rows);
  putU16(file, 3);
  putFloat(file, 3000);
  putFloat(file, -4);
  putFloat(file, 1);
  putFloat(file, -10);
  putFloat(file, 2.5f);
  for (float a : amounts)
    putFloat(file, a);
  for (int block = 0; block < 2; ++block)
    for (float amount : amounts) {
      const double a = amount / 100.0 * (block == 1 ? 0.95 : 1.0);
      for (int plane = 0; plane < 3; ++plane)
        for (int row = 0; row < rows; ++row)
          for (int column = 0; column < columns; ++column) {
            const double local = -4 + column;
            const double scene = -10 + 2.5 * row;
            double v = 0;
            if (plane == 0)
              v = 1.2 * a * clamp01(-local / 4 + 0.25) * (1 + 0.1 * clamp01(-scene / 10));
            else if (plane == 2)
              v = -0.1 * a;
            putFloat(file, float(v));
          }
    }
  return file;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty())
    return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <colour tables> <shadow tables>\n", argv[0]);
    return 2;
  }
  if (!write(argv[1], colourTablesFile()) || !write(argv[2], shadowTablesFile())) {
    std::fprintf(stderr, "could not write the tables\n");
    return 1;
  }
  return 0;
}
