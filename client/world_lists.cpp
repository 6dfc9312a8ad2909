/*
 * Keeps the door list, the lazily built grid of static areas under the static cube, and the pass
 * that builds a static object for every non-background cell of the map. TDoorwayList stores
 * records in insertion order, with a map from each key to its first record. PlaceStaticObjects
 * walks every map cell, places each object in the area that StaticAreaAt returns, and fills
 * StaticObjects, StaticCubes and WallFaces. Each cell records at most one cube and one wall face.
 */
#include "client/world_lists.h"

#include <algorithm>

#include "client/config_xml.h"
#include "client/mud.h"
#include "client/object_catalog.h"
#include "client/static_area.h"
#include "client/static_batches.h"
#include "engine/scene_node.h"
#include "objects/dummy_cube.h"

namespace {

// The door shown or hidden, and its wall face the other way; an object is
// touched only where its visibility changes.
void ShowDoor(const TDoorway& door, bool show) {
  // Each object is null-checked on its own, so a door without a wall face, or a face without a
  // door, still works.
  if (door.object != nullptr && door.object->GetVisible() != show) door.object->SetVisible(show);
  if (door.covered != nullptr && door.covered->GetVisible() == show) door.covered->SetVisible(!show);
}

}  // namespace

void TDoorwayList::Add(int32_t key, TGLBaseSceneObject* object, TGLBaseSceneObject* covered) {
  // The index is -1 when there is no object or the object has no parent.
  const int32_t index = object != nullptr && object->HasParent() ? object->GetIndex() : -1;
  // emplace keeps the first index for a repeated key; later doors with that key stay in FItems but
  // ShowDoorway never finds them.
  FFirstByKey.emplace(key, FItems.size());
  FItems.push_back({key, object, index, covered});
}

TGLBaseSceneObject* TDoorwayList::ShowDoorway(int32_t key) {
  const auto found = FFirstByKey.find(key);
  if (found == FFirstByKey.end()) return nullptr;
  const TDoorway& door = FItems[found->second];
  ShowDoor(door, true);
  return door.object;
}

void TDoorwayList::HideAll() {
  // Doors with a null object are still visited, so their wall faces are shown.
  for (const TDoorway& door : FItems) ShowDoor(door, false);
}

void TDoorwayList::ShowOnly(const std::vector<int32_t>& keys) {
  for (const TDoorway& door : FItems) {
    // Here, unlike HideAll, doors without an object are skipped, and their wall faces are left as
    // they are.
    if (door.object == nullptr) continue;
    // Each door is searched for linearly in keys, so the cost is the number of doors times the
    // number of keys.
    ShowDoor(door, std::find(keys.begin(), keys.end(), door.key) != keys.end());
  }
}

// --- the static-object map ---------------------------------------------------

TStaticArea* TMud::StaticAreaAt(int32_t x, int32_t y) {
  // Areas per side, rounded up, so that a partial last block of cells still has an area.
  constexpr size_t kAreas = (kMapSize + TStaticArea::kCells - 1) / TStaticArea::kCells;
  // The grid is allocated on first use. x and y must lie in [0, kMapSize) for the indices below to
  // be inside it.
  if (StaticAreas.empty()) StaticAreas.assign(kAreas, std::vector<TStaticArea*>(kAreas, nullptr));
  TStaticArea*& area =
      StaticAreas[static_cast<size_t>(x / TStaticArea::kCells)][static_cast<size_t>(y / TStaticArea::kCells)];
  if (!area) {
    // Appended: the static cube's other children keep their matrices.
    if (!StaticBatches) {
      auto batches = std::make_unique<TStaticBatches>();
      batches->SetOwnerComponent(StaticCube);
      StaticBatches = static_cast<TStaticBatches*>(StaticCube->Insert(StaticCube->GetCount(), std::move(batches)));
    }
    auto made = std::make_unique<TStaticArea>();
    made->SetOwnerComponent(StaticCube);
    area = static_cast<TStaticArea*>(StaticCube->Insert(StaticCube->GetCount(), std::move(made)));
    // Each new area is registered with the one batches object.
    StaticBatches->AddArea(area);
  }
  return area;
}

void TMud::PlaceStaticObjects() {
  for (int32_t x = 0; x < kMapSize; ++x) {
    for (int32_t y = 0; y < kMapSize; ++y) {
      const int32_t colour = GetPixel(1, x, y);
      if (IsBackgroundColour(colour)) {
        // Background cells are cleared, so an object from a previous pass does not remain.
        StaticObjects[static_cast<size_t>(x)][static_cast<size_t>(y)] = nullptr;
        continue;
      }
      StaticObjects[static_cast<size_t>(x)][static_cast<size_t>(y)] =
          BuildObject(StaticAreaAt(x, y), colour, "", x, y, true, nullptr, -1);
      const TObjectEntries& entries = ObjectCatalog->Find(colour, "");
      // Only the catalog's first cube description is recorded, and only when the cell has no cube
      // yet.
      if (!entries.cubes.empty() && StaticCubes->Find(x, y).x == -1) {
        const TCubeDescription& cube = entries.cubes.front();
        StaticCubes->Add(x, y, cube.height, cube.width);
      }
      // Only a wall with an inner face is recorded, once per cell, with the wall sides the
      // configuration gives for that cell.
      if (entries.wall && entries.wall->inner && WallFaces->Find(x, y).x == -1)
        WallFaces->Add(x, y, Config->MapsGetWallsAt(x, y), entries.wall->innerTexture);
    }
  }
}
