// The main window's stored scene, built without GL or a window: the objects
// the client core finds by name, their order, the library's materials and
// the values the core and the start-up rely on.
#include "shell/core/stored_scene.h"

#include "engine/cadencer.h"
#include "engine/camera.h"
#include "engine/light_source.h"
#include "engine/material.h"
#include "engine/material_library.h"
#include "engine/scene.h"
#include "engine/scene_buffer.h"
#include "engine/texture.h"
#include "objects/dummy_cube.h"
#include "objects/extrusion_geometry.h"
#include "objects/extrusion_solid.h"
#include "objects/fire_effect.h"
#include "objects/frustum.h"
#include "objects/height_data_bitmap.h"
#include "objects/height_field.h"
#include "objects/lines.h"
#include "objects/plane.h"
#include "objects/sky_dome.h"
#include "objects/sphere.h"
#include "objects/terrain_renderer.h"
#include "platform/base/exception.h"
#include "platform/picture/picture.h"
#include "tests/objects/batch_measure.h"
#include "tests/support/large_pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Collects only the direct children's names, in index order, so comparing with a list checks order
// and count as well as names; grandchildren are left out.
std::vector<std::string> ChildNames(const TGLBaseSceneObject& parent) {
  std::vector<std::string> names;
  for (int i = 0; i < parent.GetCount(); ++i) names.push_back(parent.GetChild(i)->GetName());
  return names;
}

TEST(StoredScene, ObjectsStandInTheStoredOrder) {
  StoredScene stored;
  TGL3DScene& scene = *stored.GetScene();
  // The whole top-level list is compared, so adding, dropping or reordering a stored object fails
  // here; only parents holding children are checked below.
  EXPECT_EQ(ChildNames(*scene.GetObjects()),
            (std::vector<std::string>{"SkyDome", "Intermediatecube2", "Intermediatecube3", "Staticcube",
                                      "Intermediatecube", "Mobsquare", "Nullcube", "Sprite1", "gllight",
                                      "eshousebase", "Sprite2", "Disk1", "Raincube", "Frustrum1", "GLSphere3"}));
  EXPECT_EQ(ChildNames(*scene.FindSceneObject("Staticcube")),
            (std::vector<std::string>{"pnclouds", "pnsea", "pnundersea", "HeightField", "TerrainRenderer"}));
  EXPECT_EQ(ChildNames(*scene.FindSceneObject("Nullcube")), (std::vector<std::string>{"spnull", "pnnullplane"}));
  EXPECT_EQ(ChildNames(*scene.FindSceneObject("Raincube")), (std::vector<std::string>{"rainline"}));
}

TEST(StoredScene, RainLineIsOneInvisibleNodedStreak) {
  StoredScene stored;
  // The name rainline belongs to a child of Raincube, so the lookup reaches below the top level;
  // dynamic_cast yields null for an object of another class, which the ASSERT catches as well as a
  // missing one.
  auto* line = dynamic_cast<TGLLines*>(stored.GetScene()->FindSceneObject("rainline"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->GetAntiAliased());
  EXPECT_EQ(line->GetLineColor()->GetAlpha(), 0.1f);
  EXPECT_EQ(line->GetNodesAspect(), lnaInvisible);
  // ASSERT rather than EXPECT, because the next line reads node 1 and a shorter list would be
  // indexed past its end.
  ASSERT_EQ(line->GetNodes()->GetCount(), 2);
  EXPECT_EQ(line->GetNodes()->GetItems(1)->GetY(), 1);
}

TEST(StoredScene, HouseBaseIsANotchedSlabAndTheFrustumIsHidden) {
  StoredScene stored;
  auto* house = dynamic_cast<TGLExtrusionSolid*>(stored.GetScene()->FindSceneObject("eshousebase"));
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->GetContours()->GetCount(), 2);
  EXPECT_EQ(house->GetHeight(), 0.1f);
  EXPECT_EQ(house->GetMaterial()->GetFrontProperties()->GetEmission()->GetGreen(), 0.858824f);
  // The notch (0.3 x 0.8 from the bottom edge) cut from the unit square
  // leaves an eight-cornered outline: each cap is six triangles of 0.76.
  const auto outline = house->GetOutline().Paths();
  // The caps below are built from this single path, so a second path would make the counts
  // meaningless.
  ASSERT_EQ(outline.size(), 1u);
  // Caps are built for both ends with the {0, 0, 1} normal, so the expected figures double one
  // cap: 2 × 6 triangles, and 2 × (1 − 0.24) = 1.52 in area.
  const GeometryBatches caps = BuildExtrusionCaps(outline, house->Shape(), {0, 0, 1});
  EXPECT_EQ(TriangleCount(caps), 2 * 6);
  EXPECT_NEAR(TotalArea(caps), 2 * (1 - 0.3 * 0.8), 1e-5);
  // The solid's volume is one cap's area times the slab height: 0.76 × 0.1 = 0.076, within 1e-5.
  EXPECT_NEAR(EnclosedVolume(house->Geometry()), (1 - 0.3 * 0.8) * 0.1, 1e-5);
  auto* frustum = dynamic_cast<TGLFrustrum*>(stored.GetScene()->FindSceneObject("Frustrum1"));
  ASSERT_NE(frustum, nullptr);
  EXPECT_FALSE(frustum->GetVisible());
}

TEST(StoredScene, TheCoreFindsItsObjectsWhateverTheCase) {
  StoredScene stored;
  TGL3DScene& scene = *stored.GetScene();
  struct Case {
    const char* asked;
    const char* stored;
  } cases[] = {{"glCamera", "GLCamera"},           {"pnClouds", "pnclouds"},
               {"raincube", "Raincube"},           {"TerrainRenderer", "TerrainRenderer"},
               {"intermediatecube2", "Intermediatecube2"}, {"staticcube", "Staticcube"},
               {"mobsquare", "Mobsquare"},         {"nullcube", "Nullcube"},
               {"skydome", "SkyDome"},             {"PNSEA", "pnsea"}};
  for (const Case& c : cases) {
    TGLBaseSceneObject* found = scene.FindSceneObject(c.asked);
    ASSERT_NE(found, nullptr) << c.asked;
    EXPECT_EQ(found->GetName(), c.stored);
  }
  // Pointer equality shows the scene holds the very camera and light the StoredScene hands out,
  // not objects that merely share their names.
  EXPECT_EQ(scene.FindSceneObject("glCamera"), stored.GetCamera());
  EXPECT_EQ(scene.FindSceneObject("GLLIGHT"), stored.GetLight());
  // An unknown name yields null rather than throwing.
  EXPECT_EQ(scene.FindSceneObject("no such object"), nullptr);
}

TEST(StoredScene, HeightFieldLiesFlatOverItsSamples) {
  StoredScene stored;
  auto* field = dynamic_cast<TGLHeightField*>(stored.GetScene()->FindSceneObject("HeightField"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetScale()->GetX(), 256.0f);
  EXPECT_EQ(field->GetScale()->GetZ(), 1.0f);
  EXPECT_EQ(field->GetDirection()->GetY(), 1.0f);
  EXPECT_EQ(field->GetUp()->GetZ(), 1.0f);
  EXPECT_EQ(field->GetOptions(), THeightFieldOptions{hfoTextureCoordinates});
  // Both sampling scales must carry the same bounds and step, so one loop body checks the X and
  // the Y scale.
  for (const TGLSamplingScale* scale : {field->GetXSamplingScale(), field->GetYSamplingScale()}) {
    EXPECT_EQ(scale->GetMin(), 0.0f);
    EXPECT_EQ(scale->GetMax(), 1.0f);
    EXPECT_EQ(scale->GetStep(), 0.01f);
  }
  // An event of its own (answering nothing), so the built-in ripple is not drawn.
  EXPECT_TRUE(field->GetOnGetHeight());
}

TEST(StoredScene, LibraryHoldsTheFiveMaterialsTheStartUpUses) {
  StoredScene stored;
  const TGLLibMaterials& materials = *stored.GetMaterialLibrary()->GetMaterials();
  // ASSERT on the count guards the loop below, which reads items 0 to 4 by position.
  ASSERT_EQ(materials.GetCount(), 5);
  const char* names[] = {"elevation", "aerial", "details", "big", "small"};
  // Names are checked by index, so a reordered library fails even with the same five names; items
  // 0, 2 and 4 below are elevation, details and small.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(materials.GetItems(i)->GetName(), names[i]);
  EXPECT_EQ(materials.GetItems(0)->GetMaterial()->GetTexture()->GetTextureMode(), tmBlend);
  EXPECT_EQ(materials.GetItems(2)->GetTextureScale()->GetX(), 0.001f);
  EXPECT_EQ(materials.GetItems(4)->GetMaterial()->GetTexture()->GetImageAlpha(), tiaSuperBlackTransparent);
}

TEST(StoredScene, TerrainDrawsTheHeightSourceWithTheAerialMaterial) {
  StoredScene stored;
  auto* terrain = dynamic_cast<TGLTerrainRenderer*>(stored.GetScene()->FindSceneObject("TerrainRenderer"));
  ASSERT_NE(terrain, nullptr);
  // The terrain must share the StoredScene's own height source and library objects, checked by
  // pointer.
  EXPECT_EQ(terrain->GetHeightDataSource(), stored.GetHeightSource());
  EXPECT_EQ(terrain->GetMaterialLibrary(), stored.GetMaterialLibrary());
  // The material is linked by name to the library entry, which the previous test puts at index 1.
  EXPECT_EQ(terrain->GetMaterial()->GetLibMaterialName(), "aerial");
  EXPECT_EQ(terrain->GetTileSize(), 256);
  EXPECT_EQ(terrain->GetScale()->GetZ(), 0.05f);
  // The cadencer drives this scene but starts disabled, and the fire manager is tied to that same
  // cadencer rather than one of its own.
  EXPECT_EQ(stored.GetCadencer()->GetScene(), stored.GetScene());
  EXPECT_FALSE(stored.GetCadencer()->GetEnabled());
  EXPECT_EQ(stored.GetFireFXManager()->GetCadencer(), stored.GetCadencer());
  EXPECT_EQ(stored.GetFireFXManager()->GetMaxParticles(), 16);
}

TEST(StoredScene, SkyDomeHasSixBandsTheFirstTwoStored) {
  StoredScene stored;
  auto* sky = dynamic_cast<TGLSkyDome*>(stored.GetScene()->FindSceneObject("skydome"));
  ASSERT_NE(sky, nullptr);
  // ASSERT guards the reads of bands 0 and 1; band 1 starts at 20, where band 0 stops.
  ASSERT_EQ(sky->GetBands()->GetCount(), 6);
  EXPECT_EQ(sky->GetBands()->GetItems(0)->GetStopAngle(), 20);
  EXPECT_EQ(sky->GetBands()->GetItems(1)->GetStartAngle(), 20);
  EXPECT_EQ(sky->GetBands()->GetItems(1)->GetStopAngle(), 90);
  EXPECT_EQ(sky->GetBands()->GetItems(1)->GetStacks(), 4);
  EXPECT_EQ(sky->GetStars()->GetCount(), 0);
  EXPECT_EQ(sky->GetOptions(), sdoTwinkle);
}

TEST(StoredScene, ViewerSettingsGiveFogAndCamera) {
  StoredScene stored;
  TGL3DSceneBuffer buffer;
  // A fresh buffer is used, so its camera and fog can only have come from this call.
  ApplyStoredViewerSettings(buffer, stored.GetCamera());
  EXPECT_EQ(buffer.GetCamera(), stored.GetCamera());
  EXPECT_TRUE(buffer.GetFogEnable());
  // A clear sky's fog until the world sets its own: beyond the whole world.
  EXPECT_EQ(buffer.GetFogEnvironment()->GetFogStart(), 500);
  EXPECT_EQ(buffer.GetFogEnvironment()->GetFogEnd(), 512);
  EXPECT_EQ(stored.GetCamera()->GetFocalLength(), 25);
}

TEST(StoredScene, HeightPictureComesFromTheWorldsFolder) {
  StoredScene stored;
  // The file is looked for at the folder plus maps/elevation.bmp, which is why each folder given
  // ends in a slash; a missing file returns false without throwing and records the full path.
  EXPECT_FALSE(stored.LoadHeightPicture("/nonexistent/"));
  EXPECT_TRUE(stored.GetHeightSource()->GetPicture().GetEmpty());
  EXPECT_EQ(stored.GetHeightSource()->GetPicture().GetLoadFailure(),
            "Picture \"/nonexistent/maps/elevation.bmp\" cannot be read: there is no such file");
  // The same StoredScene loads again after the failure; the empty failure text checked below shows
  // a successful load clears it.
  ASSERT_TRUE(stored.LoadHeightPicture(std::string(CLIENT_SOURCE_DIR) + "/data/sample-world/"));
  const Picture& heights = stored.GetHeightSource()->GetPicture();
  EXPECT_EQ(heights.GetWidth(), 179);
  // A picture within the bound keeps its 24-bit format, whereas the oversized one in the next test
  // comes out 8-bit.
  EXPECT_EQ(heights.GetBitmap().GetPixelFormat(), pf24bit) << "as the file holds it";
  EXPECT_EQ(heights.GetLoadFailure(), "");
}

// The terrain samples the height picture at most at the height source's
// largest grey bitmap: a wider picture is read at that size, grey; a
// damaged one stays empty and says which file and why.
TEST(StoredScene, HeightPictureIsReadAtMostAtTheSizeTheTerrainSamples) {
  // Writes into the test output folder; create_directories also makes the maps folder the load
  // looks in.
  const std::filesystem::path folder = std::filesystem::path(CLIENT_TEST_OUTPUT_DIR) / "stored_scene_heights";
  std::filesystem::create_directories(folder / "maps");
  const std::filesystem::path file = folder / "maps" / "elevation.bmp";
  StoredScene stored;
  // The picture is 808 pixels wider than the bound and 9 rows high, so the load has to shrink it.
  std::ofstream(file, std::ios::binary) << OneBitBmp(TGLBitmapHDS::kMaxBitmapSize + 808, 9, 3, 0x000000, 0xFFFFFF);
  ASSERT_TRUE(stored.LoadHeightPicture(folder.string() + "/"));
  const Picture& heights = stored.GetHeightSource()->GetPicture();
  // The width is clamped to the bound and the height shrinks in the same proportion; the height
  // source's bitmap size matches the bound.
  EXPECT_EQ(heights.GetWidth(), TGLBitmapHDS::kMaxBitmapSize);
  EXPECT_EQ(heights.GetHeight(), 8);  // Round(9 / 9000 x 8192)
  EXPECT_EQ(heights.GetBitmap().GetPixelFormat(), pf8bit);
  EXPECT_EQ(stored.GetHeightSource()->GetBitmapSize(), TGLBitmapHDS::kMaxBitmapSize);

  // Half of a valid 64 × 64 file: the header can still be read, but the pixel data runs short.
  std::string damaged = OneBitBmp(64, 64, 8, 0x000000, 0xFFFFFF);
  damaged.resize(damaged.size() / 2);
  // trunc replaces the earlier file rather than appending to it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
  // A new StoredScene, so the empty picture checked afterwards cannot be left over from the
  // earlier successful load.
  StoredScene again;
  // Unlike a missing file, a damaged one throws, yet the picture still records which file failed
  // and why.
  EXPECT_THROW(again.LoadHeightPicture(folder.string() + "/"), Exception);
  EXPECT_TRUE(again.GetHeightSource()->GetPicture().GetEmpty());
  EXPECT_EQ(again.GetHeightSource()->GetPicture().GetLoadFailure(),
            "Picture \"" + file.string() + "\" cannot be read: Invalid bitmap file: truncated pixel data");
  // Leaves no file behind for the next run; it is reached only if no ASSERT above has failed.
  std::filesystem::remove_all(folder);
}

}  // namespace
