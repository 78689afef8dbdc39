// A vector drawing: an ordered list of drawing objects with its measure system and dimensioning level.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WError.h"
#include "wui/WDrawingObjects.h"

class W_Drawing {
  public:
    // The one file type of the drawing's own archive form.
    static constexpr int32_t kFileType = 1;
    // Measure systems: units are tenths of millimetres (metric) or hundredths of an inch (inch).
    enum MeasureSystem : int32_t { msMetric = 0, msInch = 1 };

    W_Drawing() = default;
    // `owner` false: a drawing that shows elements which belong to another drawing as well. Elements are
    // shared, so either kind keeps what it shows valid for as long as it lives.
    explicit W_Drawing(bool owner) : owner_(owner) {}
    W_Drawing(const W_Drawing&) = delete;
    W_Drawing& operator=(const W_Drawing&) = delete;
    ~W_Drawing() = default;

    bool IsOwner() const { return owner_; }

    // Takes the object and appends it (null is ignored).
    void AddTail(W_DrawingObjectPtr object) { objects_.AddTail(std::move(object)); }
    void AddTail(IDrawingObject* object) { objects_.AddTail(object); }
    int GetCount() const { return objects_.GetCount(); }
    bool IsEmpty() const { return objects_.IsEmpty(); }
    IDrawingObject* GetAt(int index) const { return objects_.GetAt(index); }
    const W_DrawingObjectList& GetObjects() const { return objects_; }
    W_DrawingObjectList& GetObjects() { return objects_; }

    // Removes every object; measure system and level stay. Objects made from now on take fresh storage.
    void Clear() {
        objects_.RemoveAll();
        arena_ = W_DrawingArena::Owner();
    }
    // Removes every group that holds nothing to show, also groups that become empty that way.
    void RemoveEmptyObjects() { RemoveEmptyObjectsBefore(GetCount()); }
    // The same among the first `end` objects and what they hold; the objects from `end` on stay as they are.
    void RemoveEmptyObjectsBefore(int end);

    // The storage for objects made for this drawing, created on first use; null when the heap cannot give
    // it. Its objects keep it alive, wherever they go, for as long as they live.
    W_DrawingArena* Arena();

    void SetDefaultDimensioningLevel(uint8_t level) { dimensioningLevel_ = level; }
    uint8_t GetDefaultDimensioningLevel() const { return dimensioningLevel_; }

    // The extent of every drawn object (dimensionings excluded); false when there is none.
    bool GetBoundingRect(W_Rect& bounds) const;
    // Moves everything so that the extent starts at the origin.
    void NormalizeGeo();
    // Every object below the drawing, groups included, in drawing order.
    int CountAllObjects() const;

    // Archive form with a head (signature and file type) and the raw form without it. Store answers false
    // only for a failure of the archive; Load replaces the contents, or reports damage or a heap that cannot
    // hold the objects into `error` and leaves the drawing as it was.
    int32_t GetFileType() const { return kFileType; }
    size_t GetArchiveSize() const;
    bool StoreToArchive(W_Error& error, W_Archive& archive) const;
    bool LoadFromArchive(W_Error& error, W_Archive& archive);
    size_t GetArchiveSizeRaw() const;
    bool StoreToArchiveRaw(W_Error& error, W_Archive& archive) const;
    bool LoadFromArchiveRaw(W_Error& error, int32_t fileType, W_Archive& archive);

    // Written directly by the builders: the measure system and the changed flag (set by nothing here; a
    // builder clears it when it starts to fill the drawing).
    int32_t measureSystem = msMetric;
    bool changed = false;

  private:
    bool owner_ = true;
    uint8_t dimensioningLevel_ = 0;
    W_DrawingArena::Owner arena_;  // before objects_, which release into it
    W_DrawingObjectList objects_;
};

// A list of drawings it owns, counted from 0.
class W_DrawingList {
  public:
    int GetCount() const { return static_cast<int>(drawings_.size()); }
    bool IsEmpty() const { return drawings_.empty(); }
    W_Drawing* GetAt(int index) const {
        return index >= 0 && index < GetCount() ? drawings_[static_cast<size_t>(index)].get() : nullptr;
    }
    void AddTail(std::unique_ptr<W_Drawing> drawing) {
        if (drawing) drawings_.push_back(std::move(drawing));
    }
    auto begin() const { return drawings_.begin(); }
    auto end() const { return drawings_.end(); }

  private:
    std::vector<std::unique_ptr<W_Drawing>> drawings_;
};
