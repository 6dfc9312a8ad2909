// Houses seen from outside on a real off-screen context: their rooms, the
// floor lifted by the world's room offset clear of the ground, stand behind
// the walls, and nothing of them shows above the top edge of the walls, in
// a small world's house one cell deep and in the sample world's village
// from the places where it once did.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/mud.h"
#include "client/object_catalog.h"
#include "objects/dummy_cube.h"
#include "tests/client/mud_fixture.h"
#include "tests/client_gl/batched_world.h"

namespace {

using batched_world::kHeight;
using batched_world::kWidth;

// Shows or hides the rooms the cell windows hold.
void ShowRooms(TMud& mud, bool visible) {
  for (TCellWindow& window : mud.CellWindows)
    for (auto& column : window.grid)
      for (TCellSlot& slot : column)
        if (slot.object && !mud.ObjectCatalog->Find(slot.colour, "").rooms.empty()) slot.object->SetVisible(visible);
}

// Shows or hides the walls of the static map.
void ShowWalls(TMud& mud, bool visible) {
  for (size_t x = 0; x < mud.StaticObjects.size(); ++x)
    for (size_t y = 0; y < mud.StaticObjects[x].size(); ++y) {
      TGLBaseSceneObject* object = mud.StaticObjects[x][y];
      if (object && mud.ObjectCatalog->Find(mud.GetPixel(1, int32_t(x), int32_t(y)), "").wall)
        object->SetVisible(visible);
    }
}

bool Differs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
  return a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
}

// What the rooms draw against the walls' top edge in one view.
struct RoomsAndWalls {
  int wallColumns = 0;  // columns where a wall shows
  int roomsAlone = 0;   // pixels the rooms draw with the walls hidden
  int above = 0;        // pixels the rooms draw above the walls' top edge
  std::string first;    // where the first of those lies
};

std::ostream& operator<<(std::ostream& out, const RoomsAndWalls& r) {
  return out << r.above << " pixels of the rooms above the walls' top edge, first " << r.first;
}

// A view of a world's houses. Measure() draws frames with everything,
// without the rooms, without rooms and walls, and with the rooms alone. The
// walls' top edge in a column is the highest pixel the walls change there;
// the rooms' pixels are those the rooms change with the walls standing.
template <class WorldT>
class HousesFromOutside : public batched_world::BatchedWorld<WorldT> {
protected:
  RoomsAndWalls Measure() {
    TMud& mud = *this->mud;
    this->Frame();
    const std::vector<std::uint8_t> all = this->Frame();
    ShowRooms(mud, false);
    const std::vector<std::uint8_t> withoutRooms = this->Frame();
    ShowWalls(mud, false);
    const std::vector<std::uint8_t> bare = this->Frame();
    ShowRooms(mud, true);
    const std::vector<std::uint8_t> roomsAlone = this->Frame();
    ShowWalls(mud, true);

    RoomsAndWalls r;
    for (int x = 0; x < kWidth; ++x) {
      int top = -1;  // rows count from the bottom
      for (int y = 0; y < kHeight; ++y) {
        if (Differs(withoutRooms, bare, x, y)) top = y;
        r.roomsAlone += Differs(roomsAlone, bare, x, y);
      }
      if (top < 0) continue;
      ++r.wallColumns;
      for (int y = top + 1; y < kHeight; ++y) {
        if (!Differs(all, withoutRooms, x, y)) continue;
        if (r.above++ == 0)
          r.first = "column " + std::to_string(x) + " row " + std::to_string(y) + ", the wall's top at row " +
                    std::to_string(top);
      }
    }
    return r;
  }
};

constexpr int32_t kHouseWall = 0xff0000;  // "0000ff": sided, outer brick, inner plaster, 1 high
constexpr int32_t kRoom = 0x00ff00;       // "00ff00": rooms 1 high

// A house one cell deep on flat ground: two rooms side by side at
// (100, 100) and (101, 100), walled north and south, with a floor and a
// ceiling. The room offset is larger than the sample world's 0.04, so that
// a room lifted whole would rise many pixels above the walls.
std::string HouseConfig() {
  std::string config = mud_fixture::DefaultConfig();
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = config.find(from);
    if (at == std::string::npos) throw std::runtime_error("not in the fixture's world: " + from);
    config.replace(at, from.size(), to);
  };
  replace(R"(roomoffset="0")", R"(roomoffset="0.2")");
  replace("<MAPS><MAP x=\"98\" y=\"103\">A-A\n| .\nA.A</MAP></MAPS>",
          "<MAPS><MAP x=\"99\" y=\"99\">. . . .\n       \n. A-A .\n       \n. . . .</MAP></MAPS>");
  replace(R"(<OBJECT objecttype="plane" roomtype="wall" texture="textures\plaster.bmp"/></OBJECT></ROOMS>)",
          R"(<OBJECT objecttype="plane" roomtype="wall" texture="textures\plaster.bmp"/>
    <OBJECT objecttype="plane" direction="up" texture="textures\stone.bmp"/>
    <OBJECT objecttype="plane" direction="down" texture="textures\roof.bmp"/></OBJECT></ROOMS>)");
  return config;
}

struct HouseWorld : mud_fixture::World {
  HouseWorld() : World(HouseConfig()) {
    for (int x : {100, 101}) {
      Paint(1, x, 100, kHouseWall);
      Paint(2, x, 100, kRoom);
    }
  }
};

using HouseOneCellDeep = HousesFromOutside<HouseWorld>;

// From each side two and a half cells off, at noon and at dusk.
TEST_F(HouseOneCellDeep, RoomsShowNowhereAboveTheWallsTopEdge) {
  const struct {
    const char* what;
    float x, y, dx, dy;
  } views[] = {{"from the south", 100.5f, 97.5f, 0, 1},
               {"from the north", 100.5f, 102.5f, 0, -1},
               {"from the west", 97, 100, 1, 0},
               {"from the east", 104, 100, -1, 0}};
  for (const auto& v : views)
    for (double time : {12.0, 19.0}) {
      SCOPED_TRACE(testing::Message() << v.what << " at " << time);
      StandAt(v.x, v.y, v.dx, v.dy, 0, time);
      const RoomsAndWalls r = Measure();
      EXPECT_EQ(r.above, 0) << r;
      EXPECT_GT(r.wallColumns, kWidth / 8) << "the walls are in view";
      EXPECT_GT(r.roomsAlone, 100) << "and the rooms behind them";
    }
}

using SampleHouses = HousesFromOutside<mud_fixture::SampleWorld>;

// The sample world's houses, whose rooms are as high as their walls, from
// outside: before two houses facing north, beside a third facing west, and
// facing east at dusk.
TEST_F(SampleHouses, RoomsShowNowhereAboveTheWallsTopEdge) {
  const struct {
    float x, y, dx, dy;
    double time;
  } views[] = {{186, 180, 0, 1, 12}, {184, 186, 0, 1, 12}, {165, 181, -1, 0, 12}, {181, 189, 1, 0, 19}};
  for (const auto& v : views) {
    SCOPED_TRACE(testing::Message() << "at " << v.x << "," << v.y << " facing " << v.dx << "," << v.dy);
    StandAt(v.x, v.y, v.dx, v.dy, 0, v.time);
    const RoomsAndWalls r = Measure();
    EXPECT_EQ(r.above, 0) << r;
    EXPECT_GT(r.wallColumns, kWidth / 8) << "a house's walls are in view";
    EXPECT_GT(r.roomsAlone, 100) << "and its rooms behind them";
  }
}

}  // namespace
