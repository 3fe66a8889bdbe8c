// The screen zone (starfield, title, status lines, panels, messages, glyphs, credit line)
// and the assembly of the whole atlas.
#include <string>
#include <vector>

#include "tools/atlasgen/atlas.h"

namespace atlasgen {
namespace {

constexpr int kScreenX = 256;
constexpr int kStripX = 512;

const uint8_t kTextYellow = Shade(kYellow, 11);
const uint8_t kTextCyan = Shade(kCyan, 11);
const uint8_t kTextMagenta = Shade(kMagenta, 10);
const uint8_t kTextGreen = Shade(kGreen, 11);

Region Grown(const Region& r, int by) {
  Region out(r.w, r.h);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      bool hit = false;
      for (int dy = -by; dy <= by && !hit; ++dy)
        for (int dx = -by; dx <= by && !hit; ++dx) hit = r.has(x + dx, y + dy);
      out.put(x, y, hit);
    }
  return out;
}

Region Shifted(const Region& r, int dx, int dy) {
  Region out(r.w, r.h);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      if (r.has(x, y)) out.put(x + dx, y + dy);
  return out;
}

// Unifont text in one colour, with a black ring so that stars never touch the letters.
void Text(Layer& l, const Unifont& font, std::string_view s, int x, int y, uint8_t colour, bool bold = true) {
  Region r(l.w, l.h);
  font.Draw(r, s, x, y, bold);
  PaintFlat(l, Grown(r, 1), kBlack);
  PaintFlat(l, r, colour);
}

// Large letters from the small face: drop shadow, dark outline, a ramp gradient and a lit top edge.
// The shadow is a deep shade of the letters' own ramp, offset down and right.
void BigText(Layer& l, std::string_view s, int x, int y, int sx, int sy, Ramp ramp, int top = 15, int bottom = 5,
             int shadow_offset = 2) {
  Region r(l.w, l.h);
  DrawSmall(r, s, x, y, sx, sy, sx / 2);
  Region shadow = Shifted(Grown(r, 1), shadow_offset, shadow_offset);
  PaintFlat(l, shadow, Shade(ramp == kCyan ? kBlue : ramp, 3));
  PaintFlat(l, Grown(r, 1), kOutline);
  PaintGradient(l, r, ramp, top, bottom, y, y + 7 * sy - 1);
  for (int yy = 0; yy < r.h; ++yy)
    for (int xx = 0; xx < r.w; ++xx)
      if (r.has(xx, yy) && !r.has(xx, yy - 1)) l.set(xx, yy, Shade(ramp, 15));
}

Layer Starfield() {
  Layer sky(256, 256, kBlack);
  Rng rng(0x5eed57a2);
  const Ramp colours[] = {kGrey, kGrey, kGrey, kCyan, kYellow, kRed, kBlue, kMagenta, kGreen, kOrange};
  for (int placed = 0; placed < 230;) {
    const int x = rng.Below(256), y = rng.Below(256);
    bool crowded = false;  // every star stays a single pixel: no star touches another
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) crowded = crowded || sky.at((x + dx) & 255, (y + dy) & 255) != kBlack;
    if (crowded) continue;
    ++placed;
    const Ramp ramp = colours[rng.Below(10)];
    const int shade = rng.Below(10) < 8 ? 6 + rng.Below(5) : 12 + rng.Below(4);
    sky.at(x, y) = Shade(ramp, shade);
  }
  return sky;
}

// A piece of the starfield as the background of a panel shown at window row `window_y`.
Layer OverStars(const Layer& sky, int w, int h, int window_y) {
  Layer l(w, h, kBlack);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) l.at(x, y) = sky.at(x % 256, (window_y + y) % 256);
  return l;
}

Layer GlyphRow(const Unifont& font, uint8_t colour) {
  Layer l(168, 16, kBlack);
  Region r(l.w, l.h);
  for (int d = 0; d < 10; ++d) font.Draw(r, std::string(1, static_cast<char>('0' + d)), 8 * d, 0, true);
  font.Draw(r, "-", 80, 0, true);
  font.Draw(r, "Off", 88, 0, true);
  font.Draw(r, " On", 112, 0, true);
  font.Draw(r, "PRAC", 136, 0, true);
  PaintFlat(l, r, colour);
  return l;
}

// A boss at half size for the title screen's decoration: each 2x2 block keeps one of its
// pixels, so outlines survive; blocks mostly outside the creature stay transparent.
Layer HalfSize(const Layer& boss) {
  Layer half(boss.w / 2, boss.h / 2, kWhite);
  for (int y = 0; y < half.h; ++y)
    for (int x = 0; x < half.w; ++x) {
      int solid = 0;
      uint8_t outline = kWhite, any = kWhite;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t c = boss.at(2 * x + dx, 2 * y + dy);
          if (c == kWhite) continue;
          ++solid;
          if (c == kOutline) outline = c;
          if (any == kWhite) any = c;
        }
      if (solid < 2) continue;
      const uint8_t centre = boss.at(2 * x + 1, 2 * y + 1);
      half.at(x, y) = solid < 4 && outline != kWhite ? outline : centre != kWhite ? centre : any;
    }
  return half;
}

Layer TitleScreen(const Unifont& font, const Layer& sky) {
  Layer l = sky;
  l.blitOver(HalfSize(DrawBoss(1)), 6, 150, kWhite);
  l.blitOver(HalfSize(DrawBoss(3)), 196, 150, kWhite);
  Region tag(l.w, l.h);
  const std::string tagline = "ATTACK & DESTROY THE GALAXY MULLO FORCE!";
  DrawSmall(tag, tagline, (256 - SmallWidth(tagline)) / 2, 22);
  PaintFlat(l, Grown(tag, 1), kBlack);
  PaintFlat(l, tag, kTextMagenta);
  // Thin rules framing the logo.
  for (int x = 12; x < 244; ++x) {
    l.at(x, 40) = Shade(kBlue, 6 + (x / 4) % 2 * 3);
    l.at(x, 112) = Shade(kBlue, 6 + (x / 4) % 2 * 3);
  }
  const std::string logo = "ZentiMullo";
  BigText(l, logo, (256 - SmallWidth(logo, 4)) / 2 - 1, 51, 4, 6, kCyan, 15, 4, 3);
  Text(l, font, "Ver 2.03", 184, 97, Shade(kGrey, 13), false);
  const char* items[] = {"Start", "Continue", "Option", "Exit"};
  for (int i = 0; i < 4; ++i) Text(l, font, items[i], 104, 144 + 16 * i, kTextYellow);
  return l;
}

Layer TopStatus(const Unifont& font, const Layer& glyphs_white, const Layer& strip) {
  Layer l(256, 16, kBlack);
  Text(l, font, "HI:", 0, 0, kTextCyan);
  Text(l, font, "SC:", 80, 0, kTextCyan);
  Text(l, font, "AREA:", 160, 0, kTextCyan);
  l.copyFrom(glyphs_white, 0, 0, 8, 16, 64, 0);
  l.copyFrom(glyphs_white, 0, 0, 8, 16, 144, 0);
  l.copyFrom(glyphs_white, 80, 0, 8, 16, 208, 0);
  for (int y = 0; y < 16; ++y)  // the fighter, on black
    for (int x = 0; x < 16; ++x) {
      const uint8_t c = strip.at(x, 6 * 16 + y);
      l.at(232 + x, y) = c == kWhite ? kBlack : c;
    }
  return l;
}

Layer BottomStatus(const Unifont& font) {
  Layer l(256, 16, kBlack);
  Text(l, font, "TIME:", 64, 0, kTextCyan);
  for (int k = 0; k < 30; ++k) {
    const Ramp ramp = k < 10 ? kRed : k < 20 ? kYellow : kGreen;
    for (int y = 0; y < 16; ++y) {
      const int lift = (y >= 3 && y <= 6) ? 3 : 0;  // a lit band near the top
      l.at(104 + 3 * k, y) = Shade(ramp, 11 + lift);
      l.at(105 + 3 * k, y) = Shade(ramp, 9 + lift);
    }
  }
  return l;
}

Layer ClearPanel(const Unifont& font, const Layer& sky) {
  Layer l = OverStars(sky, 256, 224, 16);
  BigText(l, "CLEAR!", (256 - SmallWidth("CLEAR!", 5)) / 2, 44, 5, 5, kGreen, 15, 4);
  Text(l, font, "Clear Bonus", 32, 144, kTextCyan);
  Text(l, font, "Time Bonus", 32, 176, kTextCyan);
  return l;
}

Layer OptionScreen(const Unifont& font, const Layer& sky, const Layer& glyphs_white) {
  Layer l = sky;
  BigText(l, "OPTION", (256 - SmallWidth("OPTION", 3)) / 2, 18, 3, 3, kYellow, 15, 6);
  const char* items[] = {"FIGHTER", "ROUND", "ONI MODE", "PRACTICE", "EXIT"};
  for (int i = 0; i < 5; ++i) Text(l, font, items[i], 64, 64 + 32 * i, kTextMagenta);
  Text(l, font, "Today's Hiscore", 40, 224, kTextYellow);
  l.copyFrom(glyphs_white, 0, 0, 8, 16, 200, 224);
  return l;
}

Layer Message(const Unifont& font, const Layer& sky, const std::vector<std::string>& lines) {
  Layer l = sky;
  BigText(l, "CONGRATULATIONS!", (256 - SmallWidth("CONGRATULATIONS!", 2)) / 2, 22, 2, 2, kMagenta, 15, 6);
  for (size_t i = 0; i < lines.size(); ++i)
    Text(l, font, lines[i], 24, 62 + 20 * static_cast<int>(i), kTextCyan, false);
  Text(l, font, "Hit Button!", 256 - 8 - font.Width("Hit Button!"), 228, kWhite);
  return l;
}

// After round 2: well done, you fought splendidly, the enemy is in ruins and victory is near;
// leave the rest to the others and rest.
const std::vector<std::string> kMessageA = {
    "よくぞやった！",
    "君の戦いぶりは",
    "実に見事であった。",
    "敵軍はもはや壊滅状態だ。",
    "勝利は目前にある。",
    "あとは他の者にまかせて",
    "ゆっくりと休んでくれ。",
};

// After a continued round 1: well done, but the second loop is barred; to fight the real boss
// clear the first loop without continuing; I will be waiting.
const std::vector<std::string> kMessageB = {
    "よくぞここまで来た！",
    "だが２周目へ進む事は",
    "許されない。",
    "真のボスと戦いたければ",
    "コンティニューせずに",
    "１周目をクリアせよ。",
    "私はそこで待っている。",
};

Layer AllClearPanel(const Unifont& font, const Layer& sky) {
  Layer l = OverStars(sky, 256, 150, 48);
  BigText(l, "ALL STAGE CLEAR!", (256 - SmallWidth("ALL STAGE CLEAR!", 2)) / 2, 12, 2, 3, kYellow, 15, 6);
  const uint8_t white = Shade(kGrey, 15);
  Text(l, font, "You lost", 48, 80, white);
  Text(l, font, "fighter(s)", 136, 80, white);
  Text(l, font, "Bonus", 48, 112, white);
  Text(l, font, "50000 -", 56, 128, white);
  Text(l, font, "0000 =", 120, 128, white);
  Text(l, font, "0000", 184, 128, kTextYellow);
  return l;
}

Layer GameOver(const Layer& sky) {
  Layer l = OverStars(sky, 256, 40, 108);
  BigText(l, "GAME OVER", (256 - SmallWidth("GAME OVER", 4)) / 2, 5, 4, 4, kMagenta, 15, 5);
  return l;
}

Layer CreditLine(const Unifont& font, const Layer& sky) {
  Layer l = OverStars(sky, 256, 16, 113);
  Layer line(156, 16, kBlack);
  line.copyFrom(l, 48, 0, 156, 16, 0, 0);  // the stars the line covers at window (48, 113)
  const std::string credit = "Drax Team presents.";
  Text(line, font, credit, (156 - font.Width(credit)) / 2, 0, kTextCyan);
  return line;
}

}  // namespace

Layer MaskOf(const Layer& picture) {
  Layer mask(picture.w, picture.h, kWhite);
  for (size_t i = 0; i < picture.px.size(); ++i) mask.px[i] = picture.px[i] == kWhite ? kWhite : kBlack;
  return mask;
}

Layer DrawAtlas(const Unifont& font) {
  Layer atlas(kAtlasWidth, kAtlasHeight, kWhite);
  for (int e = 0; e < kBossCount; ++e) {
    const Layer boss = DrawBoss(e);
    atlas.blit(boss, 0, kBossRow[e]);
    atlas.blit(MaskOf(boss), 128, kBossRow[e]);
  }
  const Layer strip = DrawStrip();
  atlas.blit(strip, kStripX, 0);
  atlas.blit(MaskOf(strip), kStripX, 256);

  const Layer sky = Starfield();
  const Layer white = GlyphRow(font, kWhite);
  atlas.blit(sky, kScreenX, 0);
  atlas.blit(TitleScreen(font, sky), kScreenX, 256);
  atlas.blit(TopStatus(font, white, strip), kScreenX, 512);
  atlas.blit(BottomStatus(font), kScreenX, 528);
  atlas.blit(ClearPanel(font, sky), kScreenX, 544);
  atlas.blit(OptionScreen(font, sky, white), kScreenX, 768);
  atlas.blit(Message(font, sky, kMessageA), kScreenX, 1024);
  atlas.blit(Message(font, sky, kMessageB), kScreenX, 1280);
  atlas.blit(AllClearPanel(font, sky), kScreenX, 1536);
  atlas.blit(GameOver(sky), kScreenX, 1686);
  atlas.blit(GlyphRow(font, kTextYellow), kScreenX, 1748);
  atlas.blit(GlyphRow(font, kTextCyan), kScreenX, 1764);
  atlas.blit(white, kScreenX, 1780);
  atlas.blit(CreditLine(font, sky), kScreenX, 1796);
  return atlas;
}

}  // namespace atlasgen
