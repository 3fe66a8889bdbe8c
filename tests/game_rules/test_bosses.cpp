// The boss routines: the firing timetable of each kind over a whole cycle, the first
// volleys of a stage, the moves at the edges, kind 3's faster fire when wounded, kind 7's
// fan direction, its bomb and the burst.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/game_rules/rules_fixture.h"

namespace zenti::testing {
namespace {

class BossTest : public RulesTest {
 protected:
  // A boss that has just finished its entrance: its next call is its first.
  void Entered(int32_t round, int32_t kind) {
    BeginStage(round, kind);
    v().BossY = 16;
    wavesBefore = WaveCount();
  }
  // One routine call with an empty bullet table; the bullets it placed.
  int Call() {
    ClearBullets();
    v().BulletsThisFrame = 0;
    form->BossStep();
    return v().BulletsThisFrame;
  }
  // Bullets placed, in slot order: (x, y, direction) for effective speed s.
  std::vector<std::string> Placed(int s) {
    std::vector<std::string> out;
    for (int i = 0; i < form->BulletSlotsInUse(); ++i) {
      if (v().BulletY[i] == 256) continue;
      out.push_back(std::to_string(v().BulletX[i] - v().BossX) + "," + std::to_string(v().BulletY[i] - v().BossY) +
                    " d" + std::to_string(DirectionOf(v(), i, s)));
    }
    return out;
  }
};

bool Every4(int c, int first, int last) { return c >= first && c <= last && c % 4 == 0; }
bool In(int c, std::initializer_list<int> list) {
  for (int x : list)
    if (x == c) return true;
  return false;
}

struct Schedule {
  const char* name;
  int32_t round, kind, hp, calls;
  std::function<int(int call)> bullets;  // bullets the call places (OniMode off)
};

TEST_F(BossTest, EachKindFiresItsTimetable) {
  const std::vector<Schedule> schedules = {
      {"kind 0", 1, 0, 300, 256,
       [](int c) { return Every4(c, 36, 156) ? 1 : In(c, {192, 224}) ? 5 : In(c, {208, 240}) ? 7 : 0; }},
      {"kind 1 round 1", 1, 1, 300, 384 * 2, [](int c) { return c % 16 == 0 ? 4 : 0; }},
      {"kind 1 round 2", 2, 1, 300, 192 * 2, [](int c) { return c % 8 == 0 ? 4 : 0; }},
      {"kind 2 round 1", 1, 2, 300, 256,
       [](int c) { return In(c, {0, 60, 120, 180}) ? 8 : In(c, {210, 218, 226}) ? 2 : 0; }},
      {"kind 2 round 2", 2, 2, 300, 256,
       [](int c) { return In(c, {0, 60, 120, 180}) ? 8 : In(c, {210, 218, 226}) ? 6 : 0; }},
      {"kind 3", 1, 3, 300, 96, [](int c) { return c % 32 == 0 ? 2 : 0; }},
      {"kind 3 at 100", 2, 3, 100, 96, [](int c) { return c % 32 == 0 ? 2 : 0; }},
      {"kind 3 below 100", 1, 3, 99, 96, [](int c) { return c % 16 == 0 ? 2 : 0; }},
      {"kind 3 below 100 round 2", 2, 3, 99, 96, [](int c) { return c % 8 == 0 ? 2 : 0; }},
      // Emitters middle, right, left, ...: only the middle one fires a fan.
      {"kind 4 round 1", 1, 4, 300, 160, [](int c) { return c % 16 ? 0 : (c / 16) % 3 == 0 ? 3 : 1; }},
      {"kind 4 round 2", 2, 4, 300, 160, [](int c) { return c % 16 ? 0 : (c / 16) % 3 == 0 ? 5 : 1; }},
      {"kind 5 round 1", 1, 5, 300, 256,
       [](int c) { return (c % 8 == 0 ? 2 : 0) + (In(c, {208, 224, 240}) ? 2 : 0); }},
      {"kind 5 round 2", 2, 5, 300, 256,
       [](int c) { return (c % 8 == 0 ? 2 : 0) + (In(c, {208, 224}) ? 2 : c == 240 ? 6 : 0); }},
      {"kind 6 round 1", 1, 6, 300, 384,
       [](int c) {
         return In(c, {0, 32, 64, 96, 16, 48, 80}) ? 3 : c == 160 ? 10 : Every4(c, 224, 320) ? 2 : 0;
       }},
      {"kind 6 round 2", 2, 6, 300, 384,
       [](int c) {
         return In(c, {0, 32, 64, 96, 16, 48, 80}) ? 5 : c == 160 ? 14 : Every4(c, 224, 320) ? 2 : 0;
       }},
      {"kind 7", 2, 7, 420, 620, [](int c) {
         if (In(c, {32, 112})) return 9;
         if (In(c, {48, 96})) return 8;
         if (Every4(c, 164, 196)) return 3;
         if (In(c, {232, 296})) return 6;
         if (In(c, {248, 312})) return 10;
         if (Every4(c, 348, 436)) return 1;
         return c == 550 ? 16 : 0;
       }},
  };
  for (const auto& s : schedules) {
    SCOPED_TRACE(s.name);
    Entered(s.round, s.kind);
    v().BossHP = s.hp;
    int mismatches = 0;
    for (int call = 0; call < s.calls; ++call) {
      const int expected = s.bullets(call % (s.kind == 3 ? 32 : s.calls));
      const int placed = Call();
      if (placed != expected && ++mismatches < 5) ADD_FAILURE() << "call " << call << ": " << placed << " bullets, expected " << expected;
      ASSERT_GE(v().BossX, 0);
      ASSERT_LE(v().BossX, 148);
      ASSERT_GE(v().BossY, 16);
      ASSERT_LE(v().BossY, 112);
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// One row of a timetable as a volley: launch point (relative to the boss, or absolute
// from the top edge), centre direction (kAim = aimed), spread and base speed.  Ranges
// stand for the random parts: kind 0's launch x, kind 4's speed, kind 7's rain.
struct VolleyRow {
  int32_t x0, x1, y, dir0, dir1, spread, speed0, speed1;
  bool fromTop = false;
};
constexpr int32_t kAim = 256;
VolleyRow At(int32_t x, int32_t y, int32_t dir, int32_t spread, int32_t speed) {
  return {x, x, y, dir, dir, spread, speed, speed};
}

// Every kind of timetable row, both rounds: each bullet placed must come from the listed
// volleys, in order, with the launch point, direction and speed of its row.
TEST_F(BossTest, TimetableRowsLaunchWhereWhichWayAndHowFast) {
  struct Case {
    const char* name;
    int32_t round, kind, clock, varA, varB, varC, varD;
    std::vector<VolleyRow> volleys;
  };
  const std::vector<Case> cases = {
      {"kind 0 aimed fan", 1, 0, 192, 0, 1, 0, 0, {At(46, 56, kAim, 2, 1)}},
      {"kind 0 downward fan", 1, 0, 240, 0, 1, 0, 0, {At(46, 56, 16, 3, 3)}},
      {"kind 0 rain", 1, 0, 36, 0, 1, 0, 0, {{24, 83, 100, 16, 16, 0, 3, 3}}},
      {"kind 1 cross", 1, 1, 16, 5, 1, 0, 1,
       {At(45, 60, 6, 0, 2), At(45, 60, 14, 0, 2), At(45, 60, 22, 0, 2), At(45, 60, 30, 0, 2)}},
      {"kind 1 cross round 2", 2, 1, 8, 0, 1, 0, -1,
       {At(45, 60, 31, 0, 2), At(45, 60, 7, 0, 2), At(45, 60, 15, 0, 2), At(45, 60, 23, 0, 2)}},
      {"kind 2 streams", 1, 2, 210, 1, 1, 0, 0, {At(20, 8, 16, 0, 2), At(60, 8, 16, 0, 2)}},
      {"kind 2 streams round 2", 2, 2, 226, 1, 1, 0, 0, {At(20, 8, 16, 1, 2), At(60, 8, 16, 1, 2)}},
      {"kind 2 right ring, fast phase", 1, 2, 180, 1, 1, 1, 3,
       {At(84, 70, 2, 0, 1), At(84, 70, 6, 0, 1), At(84, 70, 10, 0, 1), At(84, 70, 14, 0, 1),
        At(84, 70, 18, 0, 1), At(84, 70, 22, 0, 1), At(84, 70, 26, 0, 1), At(84, 70, 30, 0, 1)}},
      {"kind 3 pair", 2, 3, 0, 1, 1, 0, 0, {At(24, 48, kAim, 0, 1), At(72, 48, kAim, 0, 1)}},
      {"kind 4 middle", 1, 4, 0, 0, 1, 0, 0, {{42, 42, 50, kAim, kAim, 1, 0, 2}}},
      {"kind 4 middle round 2", 2, 4, 0, 0, 1, 0, 0, {{42, 42, 50, kAim, kAim, 2, 0, 2}}},
      {"kind 4 right", 2, 4, 0, 1, 1, 0, 0, {{84, 84, 70, kAim, kAim, 0, 0, 2}}},
      {"kind 4 left", 1, 4, 0, 2, 1, 0, 0, {{0, 0, 70, kAim, kAim, 0, 0, 2}}},
      {"kind 5 spirals and aimed pair", 1, 5, 208, 1, 1, 3, 10,
       {At(24, 48, 4, 0, 1), At(72, 48, 9, 0, 2), At(24, 48, kAim, 0, 1), At(72, 48, kAim, 0, 1)}},
      {"kind 5 last pair", 1, 5, 240, 1, 1, 31, 0,
       {At(24, 48, 0, 0, 1), At(72, 48, 31, 0, 2), At(24, 48, kAim, 0, 2), At(72, 48, kAim, 0, 2)}},
      {"kind 5 last pair round 2", 2, 5, 240, 1, 1, 0, 0,
       {At(24, 48, 1, 0, 1), At(72, 48, 31, 0, 2), At(24, 48, kAim, 1, 2), At(72, 48, kAim, 1, 2)}},
      {"kind 6 left fan", 1, 6, 32, 0, 1, 0, 0, {At(32, 64, kAim, 1, 1)}},
      {"kind 6 right fan round 2", 2, 6, 80, 0, 1, 0, 0, {At(56, 64, kAim, 2, 1)}},
      {"kind 6 wide fans round 2", 2, 6, 160, 0, 1, 0, 0, {At(0, 70, kAim, 3, 2), At(84, 70, kAim, 3, 2)}},
      {"kind 6 streams, phase 0", 1, 6, 224, 0, 1, 2, 0, {At(20, 8, 15, 0, 2), At(60, 8, 17, 0, 2)}},
      {"kind 6 streams, phase 1", 1, 6, 228, 0, 1, 0, 0, {At(20, 8, 16, 0, 2), At(60, 8, 16, 0, 2)}},
      {"kind 6 streams, phase 2", 1, 6, 320, 0, 1, 1, 0, {At(20, 8, 17, 0, 2), At(60, 8, 15, 0, 2)}},
      {"kind 7 aimed", 2, 7, 196, 0, 1, 0, 0, {At(46, 56, kAim, 1, 3)}},
      {"kind 7 low pair", 2, 7, 296, 0, 1, 0, 0, {At(36, 112, kAim, 1, 0), At(76, 112, kAim, 1, 0)}},
      {"kind 7 high pair", 2, 7, 248, 0, 1, 0, 0, {At(26, 40, kAim, 2, 3), At(66, 40, kAim, 2, 3)}},
      {"kind 7 rain", 2, 7, 436, 0, 1, 0, 0, {{0, 239, 0, 14, 18, 0, 2, 2, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entered(c.round, c.kind);
    v().BossX = 60;
    v().BossY = 40;
    v().FighterX = 30;
    v().FighterY = 200;
    v().BossClock = c.clock - 1;
    v().BossVarA = c.varA;
    v().BossVarB = c.varB;
    v().BossVarC = c.varC;
    v().BossVarD = c.varD;
    Call();
    int slot = 0;
    for (const auto& r : c.volleys) {
      const int32_t originX = r.fromTop ? 0 : v().BossX, originY = r.fromTop ? 0 : v().BossY;
      const int32_t x = v().BulletX[slot] - originX, y = v().BulletY[slot] - originY;
      EXPECT_GE(x, r.x0) << "slot " << slot;
      EXPECT_LE(x, r.x1) << "slot " << slot;
      EXPECT_EQ(y, r.y) << "slot " << slot;
      int32_t centre = r.dir0;
      if (r.dir0 == kAim) {
        v().LaunchX = originX + x;
        v().LaunchY = originY + y;
        form->HOUKOU();
        centre = v().LaunchDir;
      }
      for (int32_t k = -r.spread; k <= r.spread; ++k, ++slot) {
        ASSERT_LT(slot, GameVariables::kBulletSlots);
        EXPECT_EQ(v().BulletX[slot] - originX, x) << "slot " << slot;
        EXPECT_EQ(v().BulletY[slot] - originY, r.y) << "slot " << slot;
        int found = -1;
        for (int32_t s = r.speed0; s <= r.speed1 && found < 0; ++s) {
          const int d = DirectionOf(v(), slot, s + c.round);
          if (d >= 0 && ((d - k - centre) & 31) <= r.dir1 - r.dir0) found = d;
        }
        EXPECT_GE(found, 0) << "slot " << slot << ": no direction near " << centre + k << " at speed "
                            << r.speed0 << ".." << r.speed1;
      }
    }
    EXPECT_EQ(BusyBullets(), slot);
  }
}

// The random parts of the timetables, drawn often enough to reach both ends of their
// ranges: the observed smallest and largest values are the ends, nothing beyond.
TEST_F(BossTest, RandomPartsSpanExactlyTheirRanges) {
  struct Case {
    const char* name;
    int32_t round, kind, clock;
    std::function<int32_t(const GameVariables&)> value;  // read after the call
    int32_t lo, hi;
  };
  const Case cases[] = {
      {"kind 0 rain x", 1, 0, 100, [](const GameVariables& g) { return g.BulletX[0] - g.BossX; }, 24, 83},
      {"kind 4 speed", 1, 4, 0, [](const GameVariables& g) { return g.BulletRateY[0] / 64 - g.Round; }, 0, 2},
      {"kind 7 rain x", 2, 7, 400, [](const GameVariables& g) { return g.BulletX[0]; }, 0, 239},
      {"kind 7 rain direction", 2, 7, 348,
       [](const GameVariables& g) { return DirectionOf(g, 0, 2 + g.Round); }, 14, 18},
      {"kind 7 bomb x", 2, 7, 510, [](const GameVariables& g) { return g.BulletX[0]; }, 48, 191},
      {"bullet look", 1, 3, 0, [](const GameVariables& g) { return g.BulletLook[1]; }, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entered(c.round, c.kind);
    int32_t lo = 1 << 20, hi = -(1 << 20);
    for (int i = 0; i < 3000; ++i) {
      v().BossX = 60;
      v().BossY = 40;
      v().FighterX = 60;
      v().FighterY = 40 + 48 + 100;  // straight below kind 4's side emitters: aimed down
      v().BossVarA = 2;               // kind 4: the left emitter fires next, a single bullet
      v().BossClock = c.clock - 1;
      Call();
      const int32_t value = c.value(v());
      lo = std::min(lo, value);
      hi = std::max(hi, value);
    }
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
}

TEST_F(BossTest, FirstCallVolleys) {
  struct Case {
    int32_t round, kind, speed;  // speed: effective speed of the bullets checked
    std::vector<std::string> placed;
  };
  const Case cases[] = {
      {1, 0, 2, {}},
      {1, 1, 3, {"45,60 d31", "45,60 d7", "45,60 d15", "45,60 d23"}},
      {1, 2, 1, {"0,70 d0", "0,70 d4", "0,70 d8", "0,70 d12", "0,70 d16", "0,70 d20", "0,70 d24", "0,70 d28"}},
      {2, 7, 2, {}},
  };
  for (const auto& c : cases) {
    Entered(c.round, c.kind);
    Call();
    EXPECT_EQ(Placed(c.speed), c.placed) << "kind " << c.kind;
  }
  // Kind 5's two spirals: the left one at speed 2 turning clockwise, the right one at
  // speed 3 the other way.
  Entered(1, 5);
  ASSERT_EQ(Call(), 2);
  EXPECT_EQ(v().BulletX[0] - v().BossX, 24);
  EXPECT_EQ(DirectionOf(v(), 0, 2), 1);
  EXPECT_EQ(v().BulletX[1] - v().BossX, 72);
  EXPECT_EQ(DirectionOf(v(), 1, 3), 31);
}

TEST_F(BossTest, FirstCallAimedVolleysOfKinds3To6) {
  // The fighter straight below each launch point makes every aimed bullet fly down (16).
  struct Case {
    int32_t kind, launchX, launchY, bullets;
  };
  const Case cases[] = {{3, 24, 48, 2}, {4, 42, 50, 3}, {6, 32, 64, 3}};
  for (const auto& c : cases) {
    Entered(1, c.kind);
    // Steps chosen: the boss moves right (and kind 3 down); kind 4's BossVarA is its emitter.
    v().BossVarB = 1;
    if (c.kind == 3) v().BossVarA = 1;
    const int32_t x = v().BossX + 1, y = v().BossY + (c.kind == 3 ? 1 : 0);
    v().FighterX = x + c.launchX;
    v().FighterY = 200;
    EXPECT_EQ(Call(), c.bullets) << "kind " << c.kind;
    EXPECT_EQ(v().BulletX[0], x + c.launchX) << "kind " << c.kind;
    EXPECT_EQ(v().BulletY[0], y + c.launchY) << "kind " << c.kind;
    // The middle bullet of the volley flies straight down (kind 4's speed is random).
    const int middle = c.bullets == 2 ? 0 : c.bullets / 2;
    EXPECT_EQ(v().BulletSignX[middle], 0) << "kind " << c.kind;
    EXPECT_EQ(v().BulletSignY[middle], 1) << "kind " << c.kind;
    EXPECT_EQ(v().BulletRateX[middle], 0) << "kind " << c.kind;
  }
}

TEST_F(BossTest, RingsAlternateSidesAndSpeedPhases) {
  Entered(1, 2);
  const struct {
    int call, x, dir0, speed;
  } rings[] = {{0, 0, 0, 1}, {60, 84, 2, 1}, {120, 0, 0, 2}, {180, 84, 2, 2}};
  int call = 0;
  for (const auto& r : rings) {
    while (call < r.call) {
      Call();
      ++call;
    }
    ASSERT_EQ(Call(), 8);
    ++call;
    EXPECT_EQ(v().BulletX[0] - v().BossX, r.x);
    EXPECT_EQ(DirectionOf(v(), 0, r.speed), r.dir0) << "ring at " << r.call;
    EXPECT_EQ(DirectionOf(v(), 7, r.speed), r.dir0 + 28) << "ring at " << r.call;
  }
}

TEST_F(BossTest, EdgesTurnTheBossWithoutMoving) {
  struct Case {
    int32_t pos, step, afterPos, afterStep;
    bool vertical;
  };
  const Case cases[] = {{0, -1, 0, 1, false},    {148, 1, 148, -1, false}, {5, 1, 6, 1, false},
                        {17, -1, 17, 1, true},   {112, 1, 112, -1, true},  {50, 0, 51, 1, true}};
  for (const auto& c : cases) {
    int32_t step = c.step;
    if (c.vertical) {
      v().BossY = c.pos;
      form->MoveBossY(step);
      EXPECT_EQ(v().BossY, c.afterPos);
    } else {
      v().BossX = c.pos;
      form->MoveBossX(step);
      EXPECT_EQ(v().BossX, c.afterPos);
    }
    EXPECT_EQ(step, c.afterStep) << c.pos;
  }
  // The first horizontal move of a stage picks a side at random.
  std::set<int32_t> steps;
  for (int i = 0; i < 32; ++i) {
    int32_t step = 0;
    v().BossX = 74;
    form->MoveBossX(step);
    steps.insert(step);
    EXPECT_EQ(v().BossX, 74 + step);
  }
  EXPECT_EQ(steps, (std::set<int32_t>{-1, 1}));
}

TEST_F(BossTest, Kind7FanOpensTowardsTheFighter) {
  struct Case {
    int32_t clock, fighterBelowTop;
    std::vector<int> dirs;
  };
  const Case cases[] = {
      {32, 50, {8, 10, 12, 14, 16, 18, 20, 22, 24}},     // on the line: downward fan
      {32, 49, {24, 26, 28, 30, 0, 2, 4, 6, 8}},         // above it: upward
      {48, 120, {9, 11, 13, 15, 17, 19, 21, 23}},
      {96, 0, {25, 27, 29, 31, 1, 3, 5, 7}},
  };
  for (const auto& c : cases) {
    Entered(2, 7);
    v().BossClock = c.clock - 1;
    v().BossVarB = 1;
    v().FighterY = v().BossY + c.fighterBelowTop;
    ASSERT_EQ(Call(), static_cast<int>(c.dirs.size()));
    std::vector<int> dirs;
    for (size_t i = 0; i < c.dirs.size(); ++i) {
      EXPECT_EQ(v().BulletX[i], v().BossX + 46);
      dirs.push_back(DirectionOf(v(), static_cast<int>(i), 5));
    }
    EXPECT_EQ(dirs, c.dirs) << "clock " << c.clock;
  }
}

TEST_F(BossTest, Kind7BombFallsSilentlyAndBursts) {
  Entered(2, 7);
  v().BossClock = 509;
  v().BossVarB = 1;
  ClearBullets();
  v().BulletY[0] = 100;  // whatever slot 0 held is taken over
  v().BulletLook[0] = 3;
  v().BulletsThisFrame = 0;
  form->BossStep();
  EXPECT_EQ(v().BulletY[0], 0);
  EXPECT_GE(v().BulletX[0], 48);
  EXPECT_LT(v().BulletX[0], 48 + 144);
  EXPECT_EQ(v().BulletRateY[0], 128);
  EXPECT_EQ(v().BulletLook[0], 3);
  EXPECT_EQ(v().BulletsThisFrame, 0);
  EXPECT_EQ(WaveCount(), wavesBefore);
  const int32_t bombX = v().BulletX[0];
  for (int clock = 510; clock < 550; ++clock) {
    form->MoveBullets();
    v().BulletsThisFrame = 0;
    form->BossStep();
    if (clock < 549) {
      EXPECT_EQ(v().BulletY[0], 2 * (clock - 509));
    }
  }
  EXPECT_EQ(v().BossVarC, bombX);
  EXPECT_EQ(v().BossVarD, 80);
  EXPECT_EQ(v().BulletsThisFrame, 16);
  std::vector<int> dirs;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(v().BulletX[i], bombX);
    EXPECT_EQ(v().BulletY[i], 80);
    dirs.push_back(DirectionOf(v(), i, 5));
  }
  EXPECT_EQ(dirs, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}));
  EXPECT_EQ(Count("mullo.wav"), 1);
}

// Kind 7's bomb removed by a loss: the ring is requested at the free marker, so nothing is
// placed that could ever show, but the launch sound plays.
TEST_F(BossTest, Kind7BurstAfterTheBombWasRemoved) {
  Entered(2, 7);
  v().BossClock = 549;
  v().BulletX[0] = 100;
  v().BulletY[0] = 256;
  v().BulletsThisFrame = 0;
  form->BossStep();
  EXPECT_EQ(v().BossVarD, 256);
  EXPECT_EQ(v().BulletsThisFrame, 16);
  EXPECT_EQ(BusyBullets(), 0);
  EXPECT_EQ(Count("mullo.wav"), 1);
}

TEST_F(BossTest, OniModeWidensVolleysButNotTheBomb) {
  Entered(1, 1);
  v().OniMode = 1;
  EXPECT_EQ(Call(), 12);  // a cross of four fans of three
  Entered(2, 7);
  v().OniMode = 1;
  v().BossClock = 509;
  EXPECT_EQ(Call(), 0);
  EXPECT_EQ(v().BulletY[0], 0);
  EXPECT_EQ(BusyBullets(), 1);
}

TEST_F(BossTest, EntranceTakes144FramesBeforeTheFirstCall) {
  BeginStage(1, 1);
  int frames = 0;
  while (v().BossClock == -1) {
    ClearBullets();
    form->BossStep();
    ++frames;
  }
  EXPECT_EQ(frames, 145);  // 144 frames of descent, then the first call
  EXPECT_EQ(v().BossClock, 0);
}

}  // namespace
}  // namespace zenti::testing
