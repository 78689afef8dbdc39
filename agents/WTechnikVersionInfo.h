// Layout versions of the record kinds of a position's construction data, stored with the data as the
// archive "Versioninfo".
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "wrl/WArchive.h"
#include "wrl/WContainers.h"
#include "wrl/WObject.h"

// The version of one record kind, named by the kind in lower case followed by "_satz_version".
class W_TechnikVersionInfo : public IObject {
  public:
    W_TechnikVersionInfo() = default;
    W_TechnikVersionInfo(W_LStringW name, int32_t version);
    // A copy is an entry of its own: it keeps the name and the version, not where the source was made.
    W_TechnikVersionInfo(const W_TechnikVersionInfo& other);
    W_TechnikVersionInfo& operator=(const W_TechnikVersionInfo& other);
    ~W_TechnikVersionInfo() override = default;

    // An entry is made on the heap or, by its list, together with the others of a load in one block of
    // them; deleting an entry of a block gives its place back to the block, which goes when its last entry
    // does.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(W_TechnikVersionInfo* entry, std::destroying_delete_t) noexcept;
    // For a constructor that throws after the allocation.
    static void operator delete(void* memory) noexcept;
    static void operator delete(void*, void*) noexcept {}

    static W_LStringW StaticClassName() { return W_LStringW(u"W_TechnikVersionInfo"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

    const W_LStringW& GetName() const { return key_ ? *key_ : name_; }
    int32_t GetVersion() const { return version_; }
    void SetVersion(int32_t version) { version_ = version; }

    // Archive form: the name as a string, then the version as a 32-bit integer.
    virtual size_t ArchiveSize() const;
    // False (entry unchanged) when the bytes are not all there.
    virtual bool LoadFromArchive(W_Archive& archive);
    virtual void StoreToArchive(W_Archive& archive) const;

  private:
    friend class W_TechnikVersionInfoListe;
    class Block;
    // An entry made by its list in `home`: named by the default key `key`, which it refers to instead of
    // holding a copy, or, without a key, by `name`.
    W_TechnikVersionInfo(const W_LStringW* key, W_LStringW&& name, int32_t version, Block* home) noexcept
        : name_(std::move(name)), key_(key), version_(version), home_(home) {}

    W_LStringW name_;                  // the name, unless it is a default key
    const W_LStringW* key_ = nullptr;  // the default key that is the name, if it is one
    int32_t version_ = 0;
    Block* home_ = nullptr;  // the block the entry was made in; null for an entry of the heap
};

// The record versions of one position, one entry per record kind, in the order they were added.
class W_TechnikVersionInfoListe : public W_PtrArray<W_TechnikVersionInfo, W_ListSingleTyp> {
  public:
    static constexpr int kSatzVersionCount = 23;

    W_TechnikVersionInfoListe();
    W_TechnikVersionInfoListe(const W_TechnikVersionInfoListe& other);
    W_TechnikVersionInfoListe& operator=(const W_TechnikVersionInfoListe& other);
    ~W_TechnikVersionInfoListe() override;

    static W_LStringW StaticClassName() { return W_LStringW(u"W_TechnikVersionInfoListe"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    virtual W_LStringW ClassName() const { return StaticClassName(); }
    W_LStringW LowerClassName() const { return ClassName().Lower(); }

    // The key of the record kind at `index` (0 to 22) in the default order: "kd_satz_version" ...
    // "ze_satz_version".
    static const W_LStringW& SatzVersionKey(int index);

    // The version of the entry of that name (case ignored); 0 when there is none.
    int GetSatzVersion(const W_LStringW& name) const;
    // Loads the list from the container first when it is not loaded; 0 when that fails.
    int GetSatzVersion(const W_ArchiveContainer& container, const W_LStringW& name);
    // Sets the version of the entry of that name (a negative version becomes 0), appending a new entry when
    // there is none. An unloaded list is given its defaults first.
    void SetSatzVersion(const W_LStringW& name, int version);
    // Are the sketch records in the Unicode layout ("pa_satz_version" 10 or more)?
    bool IsUnicodeBeleg() const;
    // What a new list loaded from the container (LoadFromContainer) would answer to IsUnicodeBeleg, reports
    // of a damaged "Versioninfo" included; the stored form is read where it lies when it is whole.
    static bool IsUnicodeBeleg(const W_ArchiveContainer& container);

    // Loads the list from the archive "Versioninfo" of the container. A container without it gives the
    // defaults (a loaded list keeps its versions). A damaged archive or a format byte other than 1 is
    // reported and leaves the list as it was. A successful load replaces the entries.
    bool LoadFromContainer(const W_ArchiveContainer& container);
    // The same from a packed container; false for an empty handle or an empty archive.
    bool LoadFromContainer(const W_RefBasis_SC<W_Archive>& packed);
    // Stores the list as "Versioninfo" into the container (an unloaded list as its defaults).
    bool StoreToContainer(W_ArchiveContainer& container);
    // Gives the record kind `name` at least the version `lowest` (0 or more) in the container's
    // "Versioninfo": as a list loaded from the container, given that version with SetSatzVersion when its
    // own is lower and stored back, would. A container whose versions cannot be loaded is left as it is
    // (true); false when the raised versions cannot be stored (reported).
    static bool RaiseStoredSatzVersion(W_ArchiveContainer& container, const W_LStringW& name, int lowest);

  protected:
    bool InitTechnikVersionInfo();
    W_TechnikVersionInfo* GetEntry(const W_LStringW& name);
    const W_TechnikVersionInfo* GetEntry(const W_LStringW& name) const;
    bool IsLoaded() const { return loaded_; }
    void SetIsLoaded() { loaded_ = true; }

    size_t ArchiveSizeElement(const W_TechnikVersionInfo& element) const override;
    void StoreElementToArchive(W_Archive& archive, const W_TechnikVersionInfo& element) const override;
    bool LoadElementFromArchive(W_Archive& archive, W_TechnikVersionInfo& element) override;

  private:
    // Replaces the entries with those stored in the archive (from its start), made in one block; false (the
    // list as it was) when the stored form is not whole.
    bool LoadStored(W_Archive& archive);
    // Notes that the entries were all made in `block`, and how many from the first on are the default keys in
    // their order: while the entries stay as they are, such a key is found at its place without a walk, and
    // the entries go with their block at once.
    void NoteKeysInPlace(W_TechnikVersionInfo::Block* block);
    // Do the keys noted stand where they were noted?
    bool KeysInPlace() const;
    // The entry of a default key found at its place, or null when that cannot be told so.
    const W_TechnikVersionInfo* KeyInPlace(const W_LStringW* key) const;

    bool loaded_ = false;
    W_TechnikVersionInfo::Block* keysBlock_ = nullptr;  // where the entries were made; null: unknown
    size_t keysInPlace_ = 0;
    uint64_t keysChanges_ = 0;
    size_t blockEntries_ = 0;
};
