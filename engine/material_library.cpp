/*
 * A named material library for rendering. TGLMaterialLibrary owns a TGLLibMaterials collection of
 * TGLLibMaterial entries. Each entry wraps a TGLMaterial with a texture offset/scale matrix, an
 * optional shader, and an optional second-texture material found by name. Users registered with an
 * entry hear of its changes through WalkUsers, which blocks re-entry. Apply and UnApply must be
 * paired, and a true result from UnApply is passed up so the caller calls it again. The library
 * resolves relative texture file names against semicolon-separated paths. It also saves and loads
 * names, pictures and front-face colours in a versioned binary archive, which is read in full
 * before the collection is replaced.
 */
#include "engine/material_library.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "engine/engine_errors.h"
#include "engine/gl_api.h"
#include "engine/gl_state_cache.h"
#include "engine/matrix_geometry.h"
#include "engine/multitexture.h"
#include "engine/vector_geometry.h"
#include "platform/base/assertion.h"
#include "platform/base/path_resolve.h"

CLIENT_DEFINE_CLASS(TGLShader, TGLUpdateAbleComponent)
CLIENT_DEFINE_CLASS(TGLLibMaterial, TPersistent)
CLIENT_DEFINE_CLASS(TGLLibMaterials, TPersistent)
CLIENT_DEFINE_CLASS(TGLMaterialLibrary, TGLCadenceAbleComponent)

namespace {

// The scale that counts as "no scaling" in the identity check, and the value SetTextureScale falls
// back to for a null source.
constexpr TVector4f kDefaultTextureScale{1, 1, 1, 0};

// Ends the multitexture mapping update however the apply ends.
struct MappingUpdate {
  MappingUpdate() { xgl::BeginUpdate(); }
  ~MappingUpdate() {
    // EndUpdate failures are swallowed because an exception leaving a destructor during unwinding
    // would terminate the program.
    try {
      xgl::EndUpdate();
    } catch (...) {
    }
  }
  MappingUpdate(const MappingUpdate&) = delete;
  MappingUpdate& operator=(const MappingUpdate&) = delete;
};

// The second unit is used only when ARB_multitexture is present and xgl has not forbidden it.
bool SecondUnitAvailable() {
  return GL().Extensions.ARB_multitexture && !xgl::SecondTextureUnitForbidden();
}

// Writes the first count components as raw float bits in little-endian byte order whatever the
// host order, e.g. 1.0f (0x3F800000) becomes 00 00 80 3F. count must not exceed 4, the size of the
// 16-byte buffer.
void WriteSingles(TVirtualWriter& writer, const TVector4f& v, int count) {
  std::uint8_t bytes[16];
  for (int i = 0; i < count; ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v[i], 4);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  writer.Write(bytes, static_cast<std::size_t>(4 * count));
}

// Reads count components in the same byte order. Components past count keep their value from v, so
// callers pass defaults: a 3-component read keeps the default alpha.
TVector4f ReadSingles(TVirtualReader& reader, int count, TVector4f v) {
  std::uint8_t bytes[16];
  reader.Read(bytes, static_cast<std::size_t>(4 * count));
  for (int i = 0; i < count; ++i) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= std::uint32_t(bytes[4 * i + b]) << (8 * b);
    std::memcpy(&v[i], &bits, 4);
  }
  return v;
}

// Strips spaces, tabs, CR and LF from both ends; an all-blank input gives an empty string.
std::string TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// Starts at the length, then doubles and adds each byte, wrapping modulo 2^32. For "ab": 2, then
// 2*2+97=101, then 2*101+98=300. It is only a quick filter before the full string comparison in
// GetLibMaterialByName, so collisions are harmless.
std::int32_t ComputeNameHashKey(const std::string& name) {
  std::uint32_t h = static_cast<std::uint32_t>(name.size());
  for (unsigned char c : name) h = 2 * h + c;
  return static_cast<std::int32_t>(h);
}

// ------------------------------------------------------------------- TGLShader

TGLShader::TGLShader(TComponent* owner)
    : TGLUpdateAbleComponent(owner), FVirtualHandle(std::make_unique<TGLVirtualHandle>()) {
  // A nonzero handle marks the shader as initialised, so Apply does not allocate again until the
  // handle is destroyed.
  FVirtualHandle->OnAllocate = [this](TGLVirtualHandle*, GLuint& handle) {
    handle = 1;
    DoInitialize();
  };
  // Resetting to 0 after DoFinalize makes the next enabled Apply initialise again.
  FVirtualHandle->OnDestroy = [this](TGLVirtualHandle*, GLuint& handle) {
    DoFinalize();
    handle = 0;
  };
}

TGLShader::~TGLShader() {
  // Descendants are gone by now: their finalisation cannot run from here.
  FVirtualHandle->OnAllocate = nullptr;
  FVirtualHandle->OnDestroy = nullptr;
  // Clears each registered material's back pointer so none keeps referring to this shader.
  for (TGLLibMaterial* user : std::vector<TGLLibMaterial*>(FLibMatUsers)) user->FShader = nullptr;
}

void TGLShader::SetEnabled(bool value) {
  // Changing Enabled between Apply and UnApply would unbalance the pair, since UnApply consults
  // FEnabled.
  CLIENT_ASSERT(!FShaderActive, material_messages::kShaderIsActive);
  if (value == FEnabled) return;
  FEnabled = value;
  NotifyChange(this);
}

void TGLShader::Apply(TRenderContextInfo& rci, TObject* sender) {
  CLIENT_ASSERT(!FShaderActive, material_messages::kUnbalancedShader);
  // The active flag is set even when disabled, so UnApply's assertion still balances.
  FShaderActive = true;
  if (!FEnabled) return;
  if (FVirtualHandle->GetHandle() == 0) FVirtualHandle->AllocateHandle();
  DoApply(rci, sender);
}

bool TGLShader::UnApply(TRenderContextInfo& rci) {
  CLIENT_ASSERT(FShaderActive, material_messages::kUnbalancedShader);
  // A disabled shader never calls DoUnApply and reports false. While DoUnApply asks for another
  // pass, the shader stays active.
  const bool again = FEnabled && DoUnApply(rci);
  if (!again) FShaderActive = false;
  return again;
}

void TGLShader::NotifyChange(TObject* sender) {
  // The loop runs over a copy because a user's notification may register or unregister materials.
  for (TGLLibMaterial* user : std::vector<TGLLibMaterial*>(FLibMatUsers)) user->NotifyUsers();
  TGLUpdateAbleComponent::NotifyChange(sender);
}

void TGLShader::RegisterUser(TGLLibMaterial* libMaterial) {
  // Duplicates are ignored; UnRegisterUser removes every occurrence.
  if (std::find(FLibMatUsers.begin(), FLibMatUsers.end(), libMaterial) == FLibMatUsers.end())
    FLibMatUsers.push_back(libMaterial);
}

void TGLShader::UnRegisterUser(TGLLibMaterial* libMaterial) {
  FLibMatUsers.erase(std::remove(FLibMatUsers.begin(), FLibMatUsers.end(), libMaterial), FLibMatUsers.end());
}

// Destroying the handle runs DoFinalize through OnDestroy, and the next enabled Apply initialises
// again.
void TGLShader::FinalizeShader() { FVirtualHandle->DestroyHandle(); }

// -------------------------------------------------------------- TGLLibMaterial

TGLLibMaterial::TGLLibMaterial(TGLLibMaterials* collection)
    : FCollection(collection),
      FName(collection ? collection->MakeUniqueName(material_messages::kDefaultLibMaterialName)
                       : material_messages::kDefaultLibMaterialName),
      FNameHashKey(ComputeNameHashKey(FName)),
      FMaterial(std::make_unique<TGLMaterial>(this)),
      FTextureOffset(std::make_unique<TGLCoordinates>(this, NullHmgVector, csUnknown)),
      FTextureScale(std::make_unique<TGLCoordinates>(this, kDefaultTextureScale, csUnknown)) {
  // The name is made unique within the collection before this entry joins it.
  FMaterial->GetTexture();  // made now, so its images resolve through the library
  // A change to either coordinate set recomputes the texture matrix and tells the users.
  FTextureOffset->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
  FTextureScale->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
}

TGLLibMaterial::~TGLLibMaterial() {
  // Quietly: the users hear of the going below, not of a shader change.
  if (FShader) FShader->UnRegisterUser(this);
  FShader = nullptr;
  ForgetTexture2();
  FTexture2Name.clear();
  // Materials drop their library link. Library materials that use this one as second texture drop
  // both the pointer and the name, so they never look it up again.
  for (TObject* user : FUserList.Items()) {
    if (auto* material = dynamic_cast<TGLMaterial*>(user)) {
      material->ForgetLibMaterial();
    } else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user)) {
      libMaterial->FLibMatTexture2 = nullptr;
      libMaterial->FTexture2Resolved = false;
      libMaterial->FUsingTexture2 = false;
      libMaterial->FTexture2Name.clear();
    }
  }
  FUserList.Clear();
  FTextureOffset->OnNotifyChange = nullptr;
  FTextureScale->OnNotifyChange = nullptr;
}

TGLMaterialLibrary* TGLLibMaterial::GetLibrary() const { return FCollection ? FCollection->GetLibrary() : nullptr; }

TPersistent* TGLLibMaterial::GetOwner() const { return FCollection; }

int TGLLibMaterial::GetIndex() const { return FCollection ? FCollection->IndexOf(this) : -1; }

void TGLLibMaterial::SetName(const std::string& name) {
  // While the library is loading, a clashing name is kept as given. Otherwise a clash gets a
  // numbered suffix. The hash is recomputed because lookups depend on it. Users are not notified,
  // and second-texture references by the old name are not updated.
  if (name == FName) return;
  const TGLMaterialLibrary* library = GetLibrary();
  if (FCollection && !(library && library->IsLoading()) && FCollection->GetLibMaterialByName(name))
    FName = FCollection->MakeUniqueName(name);
  else
    FName = name;
  FNameHashKey = ComputeNameHashKey(FName);
}

void TGLLibMaterial::SetTextureOffset(const TGLCoordinates* value) {
  // A null source resets the offset to zero; the matrix is then recomputed explicitly.
  FTextureOffset->Initialize(value ? value->AsVector() : NullHmgVector);
  CalculateTextureMatrix();
}

void TGLLibMaterial::SetTextureScale(const TGLCoordinates* value) {
  FTextureScale->Initialize(value ? value->AsVector() : kDefaultTextureScale);
  CalculateTextureMatrix();
}

// The matrix is the identity only while the offset is zero and the scale equals
// kDefaultTextureScale. An offset of (0.5,0,0) yields a scale-and-translation matrix instead.
// Users are told in either case.
void TGLLibMaterial::CalculateTextureMatrix() {
  if (VectorEquals(FTextureOffset->AsVector(), NullHmgVector) &&
      VectorEquals(FTextureScale->AsVector(), kDefaultTextureScale)) {
    FTextureMatrixIsIdentity = true;
    FTextureMatrix = IdentityHmgMatrix;
  } else {
    FTextureMatrixIsIdentity = false;
    FTextureMatrix = CreateScaleAndTranslationMatrix(FTextureScale->AsVector(), FTextureOffset->AsVector());
  }
  NotifyUsersOfTextureMatrix();
}

void TGLLibMaterial::ForgetTexture2() {
  // Only the resolved link is dropped; the name stays, so the next ResolveTexture2 looks it up
  // again.
  if (FLibMatTexture2) FLibMatTexture2->UnregisterUser(this);
  FLibMatTexture2 = nullptr;
  FTexture2Resolved = false;
}

void TGLLibMaterial::SetTexture2Name(const std::string& name) {
  if (name == FTexture2Name) return;
  // The lookup of the new name is deferred to the next Apply.
  ForgetTexture2();
  FTexture2Name = name;
  NotifyUsers();
}

void TGLLibMaterial::SetShader(TGLShader* shader) {
  if (shader == FShader) return;
  // Keeps the shader's user list in step, so the shader's own changes reach this material's users.
  if (FShader) FShader->UnRegisterUser(this);
  FShader = shader;
  if (FShader) FShader->RegisterUser(this);
  NotifyUsers();
}

void TGLLibMaterial::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TGLLibMaterial*>(source)) {
    if (other == this) return;
    // The source may sit in the same collection, so the copied name usually gets a numbered suffix
    // here. The collection and user list are not copied.
    FName = FCollection ? FCollection->MakeUniqueName(other->FName) : other->FName;
    FNameHashKey = ComputeNameHashKey(FName);
    FMaterial->Assign(other->FMaterial.get());
    FTextureOffset->Initialize(other->FTextureOffset->AsVector());
    FTextureScale->Initialize(other->FTextureScale->AsVector());
    SetTexture2Name(other->FTexture2Name);
    SetShader(other->FShader);
    FTag = other->FTag;
    CalculateTextureMatrix();
    return;
  }
  TPersistent::Assign(source);
}

template <class F>
void TGLLibMaterial::WalkUsers(F&& visit) {
  // FNotifying stops loops in the user graph: a chain A→B→A ends when it comes back to A. The flag
  // is reset on an exception so later notifications are not blocked. Only users that pass IsUsedBy
  // are visited.
  if (FNotifying) return;
  FNotifying = true;
  try {
    for (TObject* user : FUserList.Items())
      if (IsUsedBy(user)) visit(user);
  } catch (...) {
    FNotifying = false;
    throw;
  }
  FNotifying = false;
}

void TGLLibMaterial::NotifyUsers() {
  // Library-material users pass the notice on to their own users.
  WalkUsers([this](TObject* user) {
    if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(user))
      object->NotifyChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(user))
      component->NotifyChange(this);
    else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user))
      libMaterial->NotifyUsers();
    else
      CLIENT_ASSERT(false, "Unsupported user of a library material");
  });
}

void TGLLibMaterial::NotifyUsersOfTextureMatrix() {
  // Materials are tested before the generic update-able types, so they get the texture-matrix
  // notice rather than a plain change.
  WalkUsers([this](TObject* user) {
    if (auto* material = dynamic_cast<TGLMaterial*>(user))
      material->NotifyTextureMatrixChange();
    else if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(user))
      object->NotifyChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(user))
      component->NotifyChange(this);
    else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user))
      libMaterial->NotifyUsersOfTextureMatrix();
    else
      CLIENT_ASSERT(false, "Unsupported user of a library material");
  });
}

void TGLLibMaterial::NotifyUsersOfTexMapChange() {
  // Library materials are tested before the generic types here, so the mapping notice travels down
  // the chain.
  WalkUsers([this](TObject* user) {
    if (auto* material = dynamic_cast<TGLMaterial*>(user))
      material->NotifyTexMappingChange();
    else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user))
      libMaterial->NotifyUsersOfTexMapChange();
    else if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(user))
      object->NotifyChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(user))
      component->NotifyChange(this);
    else
      CLIENT_ASSERT(false, "Unsupported user of a library material");
  });
}

void TGLLibMaterial::PrepareBuildList() { FMaterial->PrepareBuildList(); }

void TGLLibMaterial::DestroyHandles() {
  FMaterial->DestroyHandles();
  // Along the second-texture chain, each material once (names may loop).
  std::set<const TGLLibMaterial*> seen{this};
  for (TGLLibMaterial* next = FCollection ? FCollection->GetLibMaterialByName(FTexture2Name) : nullptr;
       next && seen.insert(next).second;
       next = next->FCollection ? next->FCollection->GetLibMaterialByName(next->FTexture2Name) : nullptr)
    next->FMaterial->DestroyHandles();
}

void TGLLibMaterial::DoOnTextureNeeded(TObject* sender, std::string& textureFileName) {
  // Without a library the file name is left unchanged.
  if (TGLMaterialLibrary* library = GetLibrary()) library->ResolveTextureFileName(textureFileName);
}

void TGLLibMaterial::ResolveTexture2() {
  if (FTexture2Resolved || FTexture2Name.empty()) return;
  // Resolution happens once per name. A failed lookup clears the name, so Apply stops trying the
  // second unit.
  FTexture2Resolved = true;
  FLibMatTexture2 = FCollection ? FCollection->GetLibMaterialByName(FTexture2Name) : nullptr;
  if (FLibMatTexture2)
    FLibMatTexture2->RegisterUser(this);
  else
    FTexture2Name.clear();
}

void TGLLibMaterial::Apply(TRenderContextInfo& rci) {
  // Ends the mapping update on every return and on exceptions.
  MappingUpdate mapping;
  if (FShader && FShader->GetShaderStyle() == ssHighLevel) FShader->Apply(rci, this);
  // A replace-style shader takes over completely: no material or second texture is applied. A
  // high-level shader runs before the material, and a low-level one after it.
  if (FShader && FShader->GetShaderStyle() == ssReplace) {
    FShader->Apply(rci, this);
    return;
  }
  TGLLibMaterial* texture2 = nullptr;
  if (!FTexture2Name.empty() && SecondUnitAvailable()) {
    ResolveTexture2();
    if (FLibMatTexture2 && FLibMatTexture2->FMaterial->HasTexture() &&
        FLibMatTexture2->FMaterial->GetTexture()->GetEnabled())
      texture2 = FLibMatTexture2;
  }
  // Remembered so UnApply undoes exactly what was applied.
  FUsingTexture2 = texture2 != nullptr;
  TGLTexture* texture = FMaterial->GetTexture();
  if (texture2) {
    // With a second texture the matrix is loaded even if the first texture is disabled, matching
    // the check in UnApply.
    if (!FTextureMatrixIsIdentity) SetGLTextureMatrix(FTextureMatrix);
    FMaterial->Apply(rci);
    TGLTexture* second = texture2->FMaterial->GetTexture();
    second->ApplyOnSecondUnit(rci, texture2->FTextureMatrixIsIdentity ? nullptr : &texture2->FTextureMatrix);
    // If the second texture is not user-mapped, coordinates go to the main unit. If it is
    // user-mapped and the first is disabled or not user-mapped, they go to the second unit. If
    // both are user-mapped, they go to both.
    if (second->GetMappingMode() != tmmUser)
      xgl::MapTexCoordToMain();
    else if (texture->GetDisabled() || texture->GetMappingMode() != tmmUser)
      xgl::MapTexCoordToSecond();
    else
      xgl::MapTexCoordToDual();
  } else {
    if (texture->GetEnabled() && !FTextureMatrixIsIdentity) SetGLTextureMatrix(FTextureMatrix);
    FMaterial->Apply(rci);
  }
  if (FShader && FShader->GetShaderStyle() == ssLowLevel) FShader->Apply(rci, this);
}

bool TGLLibMaterial::UnApply(TRenderContextInfo& rci) {
  bool again = false;
  // Steps run in the reverse of Apply. A low-level shader asking for another pass returns true
  // before the material is undone.
  if (FShader && FShader->GetShaderStyle() == ssLowLevel) again = FShader->UnApply(rci);
  // A replace-style shader's result is returned as it is, since nothing else was applied.
  if (FShader && FShader->GetShaderStyle() == ssReplace) return FShader->UnApply(rci);
  if (again) return true;
  TGLTexture* texture = FMaterial->GetTexture();
  if (FUsingTexture2 && FLibMatTexture2) {
    FLibMatTexture2->FMaterial->GetTexture()->UnApplyOnSecondUnit(rci, !FLibMatTexture2->FTextureMatrixIsIdentity);
    xgl::MapTexCoordToMain();
  }
  FMaterial->UnApply(rci);
  // The matrix was loaded for an enabled texture, or for any with a second one.
  if (!FTextureMatrixIsIdentity && (texture->GetEnabled() || FUsingTexture2)) ResetGLTextureMatrix();
  FUsingTexture2 = false;
  // The high-level shader is undone last, after the material and texture matrix.
  if (FShader && FShader->GetShaderStyle() == ssHighLevel) return FShader->UnApply(rci);
  return false;
}

// ------------------------------------------------------------- TGLLibMaterials

TGLLibMaterials::TGLLibMaterials(TGLMaterialLibrary* owner) : FOwner(owner) {}

// Clearing through Delete also unhooks each item from the library's last-applied pointer.
TGLLibMaterials::~TGLLibMaterials() { Clear(); }

TPersistent* TGLLibMaterials::GetOwner() const { return FOwner; }

TGLLibMaterial* TGLLibMaterials::GetItems(int index) const {
  // Out-of-range indices throw EListError.
  if (index < 0 || index >= GetCount()) throw EListError(engine_messages::kInvalidListIndex);
  return FItems[static_cast<std::size_t>(index)].get();
}

TGLLibMaterial* TGLLibMaterials::Add() {
  // The new entry's constructor gives it a unique default name before it is stored.
  FItems.push_back(std::make_unique<TGLLibMaterial>(this));
  return FItems.back().get();
}

void TGLLibMaterials::Delete(int index) {
  TGLLibMaterial* item = GetItems(index);
  // Prevents UnApplyMaterial from using a destroyed entry.
  if (FOwner && FOwner->FLastAppliedMaterial == item) FOwner->FLastAppliedMaterial = nullptr;
  // Taken out first, so that lookups made while it goes do not find it.
  std::unique_ptr<TGLLibMaterial> gone = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  gone.reset();
}

void TGLLibMaterials::Clear() {
  while (!FItems.empty()) Delete(GetCount() - 1);
}

int TGLLibMaterials::IndexOf(const TGLLibMaterial* item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

TGLLibMaterial* TGLLibMaterials::GetLibMaterialByName(const std::string& name) const {
  // Linear scan comparing the hash first and the string only on a match. The first match in order
  // wins, which matters when loading has let duplicates in.
  const std::int32_t hash = ComputeNameHashKey(name);
  for (const auto& item : FItems)
    if (item->FNameHashKey == hash && item->FName == name) return item.get();
  return nullptr;
}

// If "Tex" and "Tex1" exist, the result is "Tex2". Suffixes are tried from 1 upward until one is
// free.
std::string TGLLibMaterials::MakeUniqueName(const std::string& base) const {
  if (!GetLibMaterialByName(base)) return base;
  for (int i = 1;; ++i) {
    std::string candidate = base + std::to_string(i);
    if (!GetLibMaterialByName(candidate)) return candidate;
  }
}

void TGLLibMaterials::PrepareBuildList() {
  for (const auto& item : FItems) item->PrepareBuildList();
}

void TGLLibMaterials::DestroyHandles() {
  for (const auto& item : FItems) item->DestroyHandles();
}

void TGLLibMaterials::Loaded() {
  // Recomputes each matrix after loading so entries and their users match the loaded offset and
  // scale.
  for (const auto& item : FItems) item->CalculateTextureMatrix();
}

// ---------------------------------------------------------- TGLMaterialLibrary

TGLMaterialLibrary::TGLMaterialLibrary(TComponent* owner)
    : TGLCadenceAbleComponent(owner), FMaterials(std::make_unique<TGLLibMaterials>(this)) {}

TGLMaterialLibrary::~TGLMaterialLibrary() {
  // Entries go first; then every material still referring to the library is told to forget it.
  FMaterials->Clear();
  for (TGLMaterial* material : FReferencingMaterials.Items()) material->ForgetLibMaterial();
  FReferencingMaterials.Clear();
}

// For "a; b/ ;;c" the list becomes "a\", "b/", "c\". Blank pieces are skipped, and a separator is
// added when missing. The <= condition handles the piece after the last ';'.
void TGLMaterialLibrary::SetTexturePaths(const std::string& paths) {
  FTexturePaths = paths;
  FTexturePathList.clear();
  std::size_t start = 0;
  while (start <= paths.size()) {
    std::size_t end = paths.find(';', start);
    if (end == std::string::npos) end = paths.size();
    std::string piece = TrimBlanks(std::string_view(paths).substr(start, end - start));
    if (!piece.empty()) {
      if (piece.back() != '\\' && piece.back() != '/') piece += '\\';
      FTexturePathList.push_back(std::move(piece));
    }
    start = end + 1;
  }
}

void TGLMaterialLibrary::ResolveTextureFileName(std::string& textureFileName) {
  // The callback may rewrite the name first. Empty names, names with ':', and names starting with
  // a slash are kept as given. Otherwise the paths are tried in order, the first existing file
  // wins, and with no match the name is unchanged.
  if (OnTextureNeeded) OnTextureNeeded(this, textureFileName);
  if (textureFileName.empty() || textureFileName.find(':') != std::string::npos ||
      textureFileName.front() == '\\' || textureFileName.front() == '/')
    return;
  for (const std::string& path : FTexturePathList) {
    std::string candidate = path + textureFileName;
    if (FindExistingPath(candidate)) {
      textureFileName = std::move(candidate);
      return;
    }
  }
}

// SetName may add a suffix to a clashing name. The texture is enabled with trilinear mipmap
// filtering and modulate mode.
TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const std::string& name, const Bitmap& picture) {
  TGLLibMaterial* libMaterial = FMaterials->Add();
  libMaterial->SetName(name);
  TGLTexture* texture = libMaterial->GetMaterial()->GetTexture();
  texture->SetMinFilter(miLinearMipmapLinear);
  texture->SetMagFilter(maLinear);
  texture->SetTextureMode(tmModulate);
  texture->SetDisabled(false);
  texture->AssignBitmap(picture);
  return libMaterial;
}

TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const std::string& name, const std::string& fileName,
                                                       bool persistent) {
  TGLLibMaterial* libMaterial = AddTextureMaterial(name, Bitmap());
  TGLTexture* texture = libMaterial->GetMaterial()->GetTexture();
  try {
    // A persistent entry loads the image data now. Otherwise only the file name is stored in a
    // picture-file image.
    if (persistent) {
      texture->GetImage()->LoadFromFile(fileName);
    } else {
      texture->SetImageClassName(TGLPicFileImage::StaticClass().ClassName());
      static_cast<TGLPicFileImage*>(texture->GetImage())->SetPictureFileName(fileName);
    }
  } catch (...) {
    // On failure the half-made entry is removed before the exception goes on.
    FMaterials->Delete(libMaterial->GetIndex());
    throw;
  }
  return libMaterial;
}

bool TGLMaterialLibrary::ApplyMaterial(const std::string& name, TRenderContextInfo& rci) {
  TGLLibMaterial* libMaterial = LibMaterialByName(name);
  if (!libMaterial) return false;
  // Remembered for UnApplyMaterial. An unknown name returns false and applies nothing.
  FLastAppliedMaterial = libMaterial;
  libMaterial->Apply(rci);
  return true;
}

bool TGLMaterialLibrary::UnApplyMaterial(TRenderContextInfo& rci) {
  if (!FLastAppliedMaterial) return false;
  const bool again = FLastAppliedMaterial->UnApply(rci);
  // The entry is kept while UnApply asks for another pass, so repeated calls reach the same
  // material.
  if (!again) FLastAppliedMaterial = nullptr;
  return again;
}

void TGLMaterialLibrary::Loaded() {
  FMaterials->Loaded();
  TGLCadenceAbleComponent::Loaded();
}

void TGLMaterialLibrary::DestroyHandles() { FMaterials->DestroyHandles(); }

void TGLMaterialLibrary::WriteToFiler(TVirtualWriter& writer) const {
  // Layout: version 0, then the count. Each entry holds its name, a picture flag, the bitmap bytes
  // as a string when present, then ambient RGB, diffuse RGBA, emission RGB and specular RGB as
  // little-endian floats. Only front-face colours are stored; shader, second texture, offset and
  // scale are not.
  writer.WriteInteger(0);
  writer.WriteInteger(FMaterials->GetCount());
  for (int i = 0; i < FMaterials->GetCount(); ++i) {
    TGLLibMaterial* libMaterial = FMaterials->GetItems(i);
    TGLMaterial* material = libMaterial->GetMaterial();
    writer.WriteString(libMaterial->GetName());
    const Picture* picture = nullptr;
    // A picture is written only for an enabled texture whose persistent image is not empty.
    if (material->HasTexture() && material->GetTexture()->GetEnabled())
      if (auto* image = dynamic_cast<TGLPersistentImage*>(material->GetTexture()->GetImage()))
        if (!image->GetPicture().GetEmpty()) picture = &image->GetPicture();
    writer.WriteBoolean(picture != nullptr);
    if (picture) {
      std::ostringstream bytes(std::ios::binary);
      picture->GetBitmap().SaveToStream(bytes);
      writer.WriteString(bytes.str());
    }
    const TGLFaceProperties* front = material->GetFrontProperties();
    WriteSingles(writer, front->GetAmbient()->GetColor(), 3);
    WriteSingles(writer, front->GetDiffuse()->GetColor(), 4);
    WriteSingles(writer, front->GetEmission()->GetColor(), 3);
    WriteSingles(writer, front->GetSpecular()->GetColor(), 3);
  }
}

void TGLMaterialLibrary::ReadFromFiler(TVirtualReader& reader) {
  const int version = reader.ReadInteger();
  // Any version other than 0 is rejected.
  if (version != 0) RaiseFilerException(ClassName(), version);
  struct Entry {
    std::string name;
    bool hasPicture = false;
    Bitmap picture;
    TVector4f ambient, diffuse, emission, specular;
  };
  // Everything is read before the library changes: a damaged archive
  // leaves the materials as they were.
  const int count = reader.ReadInteger();
  if (count < 0) throw EFilerException("Broken material library archive");
  std::vector<Entry> entries;
  // Default face properties supply the alpha that 3-component colours do not store.
  const TGLFaceProperties defaults;
  for (int i = 0; i < count; ++i) {
    Entry entry;
    entry.name = reader.ReadString();
    entry.hasPicture = reader.ReadBoolean();
    if (entry.hasPicture) {
      std::istringstream bytes(reader.ReadString(), std::ios::binary);
      entry.picture.LoadFromStream(bytes);
    }
    entry.ambient = ReadSingles(reader, 3, defaults.GetAmbient()->GetColor());
    entry.diffuse = ReadSingles(reader, 4, defaults.GetDiffuse()->GetColor());
    entry.emission = ReadSingles(reader, 3, defaults.GetEmission()->GetColor());
    entry.specular = ReadSingles(reader, 3, defaults.GetSpecular()->GetColor());
    entries.push_back(std::move(entry));
  }
  // Existing entries are replaced only once every entry has been read.
  FMaterials->Clear();
  for (Entry& entry : entries) {
    TGLLibMaterial* libMaterial = nullptr;
    if (entry.hasPicture) {
      libMaterial = AddTextureMaterial(entry.name, entry.picture);
    } else {
      libMaterial = FMaterials->Add();
      // Names pass through SetName, so duplicates get suffixes unless the library is loading.
      libMaterial->SetName(entry.name);
    }
    TGLFaceProperties* front = libMaterial->GetMaterial()->GetFrontProperties();
    front->GetAmbient()->SetColor(entry.ambient);
    front->GetDiffuse()->SetColor(entry.diffuse);
    front->GetEmission()->SetColor(entry.emission);
    front->GetSpecular()->SetColor(entry.specular);
  }
}

void TGLMaterialLibrary::SaveToStream(TStream& stream) const {
  // A binary writer over the stream carries the same format as WriteToFiler.
  TBinaryWriter writer(stream);
  WriteToFiler(writer);
}

void TGLMaterialLibrary::LoadFromStream(TStream& stream) {
  TBinaryReader reader(stream);
  ReadFromFiler(reader);
}
