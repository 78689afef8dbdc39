// Extractors of one record kind: the archives of that kind out of a packed construction-data container,
// each kept as a copy of its bytes that can be written unchanged to a file.
#pragma once

#include <cstdint>
#include <memory>

#include "wrl/WArchive.h"
#include "wrl/WContainers.h"
#include "wrl/WError.h"
#include "wrl/WObject.h"

class W_6erTypExtractor : public IObject {
  public:
    W_DECLARE_HEAP

    // Copies the archive's whole buffer; none for a null or empty archive.
    explicit W_6erTypExtractor(W_Archive* archive);
    W_6erTypExtractor(const W_6erTypExtractor& other);
    W_6erTypExtractor& operator=(const W_6erTypExtractor& other);
    ~W_6erTypExtractor() override = default;

    W_LStringW ClassName() const override { return StaticClassName(); }
    virtual W_LStringW LowerClassName() const { return StaticLowerClassName(); }

    int GetCount() const { return count_; }
    // The bytes (borrowed), null when there are none.
    const uint8_t* GetBuffer() const { return bytes_.get(); }

    // Writes the bytes to a new or emptied file at `path`, whole or not at all; false with the reason in
    // `error`, the old file then as it was.
    bool WriteToFile(const W_LStringW& path, W_Error& error) const;

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erTypExtractor"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().MakeLower(); }

  private:
    void CopyFrom(const uint8_t* bytes, int32_t count);

    int32_t count_ = 0;
    std::unique_ptr<uint8_t[]> bytes_;
};

// The extractors in the order they were extracted; owns them.
class W_6erTypExtractorContainer : public W_DList<W_6erTypExtractor, W_ListGrundTyp> {
  public:
    W_6erTypExtractorContainer() { SetMultiTyp(false); }
    ~W_6erTypExtractorContainer() override = default;

    // Appends the archives of `kind` out of the packed container: kind|1|1, kind|1|2, ... when the first
    // is there, otherwise the single archive kind|1|1 (`single`) or the archive named by the bare kind.
    // False for a null handle or when nothing of the kind is found; true with nothing added for an empty
    // archive or container. A damaged pack, and an extractor the heap cannot give, are reported to the
    // active error handler and give false with nothing added.
    bool Extract(W_RefBasis_SC<W_Archive>& constructionData, const W_LStringW& kind, bool single);
    bool ExtractMultiple(W_ArchiveContainer& container, const W_LStringW& kind);
    bool ExtractSingle(W_ArchiveContainer& container, const W_LStringW& kind, bool single);

  private:
    enum class Outcome { kFound, kMissing, kFailed };
    Outcome Multiple(W_ArchiveContainer& container, const W_LStringW& kind);
    Outcome Single(W_ArchiveContainer& container, const W_LStringW& kind, bool single);
    // Drops what a failed extraction appended after the first `kept` extractors.
    bool Settle(Outcome outcome, int kept);
    // False (reported) when the extractor cannot be had.
    bool Append(const W_RefBasis_SC<W_Archive>& archive, const W_LStringW& name);
};
