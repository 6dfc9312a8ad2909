/*
 * Tests the world's lookup lists. The static cube and wall face lists are keyed by map cell: Find
 * returns the first record added for a cell, or a record with x and y of -1 when none matches. The
 * doorway list keys scene objects by colour and sets their visibility. A door may carry a covered
 * wall face, which the test expects to show only while its door is hidden.
 */
#include "client/world_lists.h"

#include <gtest/gtest.h>

#include "client/room_maps.h"
#include "objects/dummy_cube.h"

namespace {

TEST(StaticCubeList, FindGivesTheFirstRecordOfTheCellOrAnEmptyRecord) {
  TStaticCubeList cubes;
  cubes.Add(3, 4, 2.0, -1.0);
  cubes.Add(4, 3, 1.5, 0.7);
  cubes.Add(3, 4, 9.0, 9.0);
  cubes.Add(-1, 1, 5.0, 5.0);
  EXPECT_EQ(cubes.GetCount(), 4);
  // Case (1, -1) swaps the coordinates of the record at (-1, 1), and (4, 4) shares one coordinate
  // with each of the first two cells. Both must miss, so Find has to match x and y together.
  struct Case {
    int32_t x, y, foundX, foundY;
    double height, width;
  } cases[] = {
      {3, 4, 3, 4, 2.0, -1.0},  // the first of two records wins
      {4, 3, 4, 3, 1.5, 0.7},
      {-1, 1, -1, 1, 5.0, 5.0},
      {1, -1, -1, -1, 0.0, 0.0},  // no record: x = y = -1, nothing left unset
      {4, 4, -1, -1, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const TStaticCube found = cubes.Find(c.x, c.y);
    EXPECT_EQ(found.x, c.foundX);
    EXPECT_EQ(found.y, c.foundY);
    EXPECT_EQ(found.height, c.height);
    EXPECT_EQ(found.width, c.width);
  }
}

TEST(WallFaceList, FindGivesTheFirstRecordOfTheCellOrNoWalls) {
  TWallFaceList walls;
  walls.Add(10, 20, kSideNorth | kSideWest, "textures\\plaster.bmp");
  // A second record for the same cell, so Find must keep returning the first one's walls and
  // texture.
  walls.Add(10, 20, kSideSouth, "other");
  const TWallFaces found = walls.Find(10, 20);
  EXPECT_EQ(found.wallSet, kSideNorth | kSideWest);
  EXPECT_EQ(found.texture, "textures\\plaster.bmp");
  // The swapped cell (20, 10) must not match (10, 20).
  const TWallFaces missing = walls.Find(20, 10);
  EXPECT_EQ(missing.x, -1);
  EXPECT_EQ(missing.y, -1);
  EXPECT_EQ(missing.wallSet, 0);
  EXPECT_EQ(missing.texture, "");
}

TEST(DoorwayList, ShowsTheFirstDoorOfAColourAndHidesOrShowsByColour) {
  TGLDummyCube parent;
  // This unused first child shifts the doors to child places 1 to 3, which is why the second
  // door's index is 2.
  parent.AddNewChild<TGLDummyCube>();
  TGLBaseSceneObject* doors[] = {parent.AddNewChild<TGLDummyCube>(), parent.AddNewChild<TGLDummyCube>(),
                                 parent.AddNewChild<TGLDummyCube>()};
  // The doors start hidden, so each later check shows what a call changed.
  for (TGLBaseSceneObject* door : doors) door->SetVisible(false);
  TDoorwayList list;
  EXPECT_TRUE(list.IsEmpty());
  list.Add(0xff, doors[0]);
  list.Add(0xff, doors[1]);
  list.Add(0xff00, doors[2]);
  EXPECT_EQ(list.GetItem(1).index, 2);  // its place among the parent's children
  EXPECT_EQ(list.GetItem(2).key, 0xff00);

  // Only the first door of colour 0xff is shown; doors[1] shares the colour but stays hidden.
  EXPECT_EQ(list.ShowDoorway(0xff), doors[0]);
  EXPECT_EQ(list.ShowDoorway(0x1234), nullptr);
  EXPECT_TRUE(doors[0]->GetVisible());
  EXPECT_FALSE(doors[1]->GetVisible());

  // ShowOnly shows every door whose colour is in the set, including both 0xff doors below, and
  // hides all the others. Unknown colours change nothing.
  list.ShowOnly({0xff00, 0x1234});
  EXPECT_FALSE(doors[0]->GetVisible());
  EXPECT_FALSE(doors[1]->GetVisible());
  EXPECT_TRUE(doors[2]->GetVisible());
  list.ShowOnly({0xff});
  EXPECT_TRUE(doors[0]->GetVisible());
  EXPECT_TRUE(doors[1]->GetVisible());
  EXPECT_FALSE(doors[2]->GetVisible());

  list.HideAll();
  for (TGLBaseSceneObject* door : doors) EXPECT_FALSE(door->GetVisible());
}

// A door and the wall face in its place lie in one plane: whichever shows,
// the other is hidden.
TEST(DoorwayList, TheWallFaceInADoorsPlaceShowsOnlyWhileTheDoorIsHidden) {
  TGLDummyCube parent;
  TGLBaseSceneObject* door = parent.AddNewChild<TGLDummyCube>();
  TGLBaseSceneObject* face = parent.AddNewChild<TGLDummyCube>();
  TGLBaseSceneObject* other = parent.AddNewChild<TGLDummyCube>();
  // The face starts hidden, so HideAll must be what shows it.
  face->SetVisible(false);
  TDoorwayList list;
  list.Add(0xff, door, face);
  list.Add(0xff00, other);
  EXPECT_EQ(list.GetItem(0).covered, face);
  EXPECT_EQ(list.GetItem(1).covered, nullptr);

  list.HideAll();
  EXPECT_FALSE(door->GetVisible());
  EXPECT_TRUE(face->GetVisible());
  EXPECT_EQ(list.ShowDoorway(0xff), door);
  EXPECT_TRUE(door->GetVisible());
  EXPECT_FALSE(face->GetVisible());
  list.ShowOnly({0xff00});
  EXPECT_FALSE(door->GetVisible());
  EXPECT_TRUE(face->GetVisible());
  EXPECT_TRUE(other->GetVisible());
  list.ShowOnly({0xff, 0xff00});
  EXPECT_TRUE(door->GetVisible());
  EXPECT_FALSE(face->GetVisible());
}

}  // namespace
