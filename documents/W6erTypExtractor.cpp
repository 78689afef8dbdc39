/*
 * Copies the archives of one record kind out of a construction-data container into a list of byte
 * copies that can be written to files. Extract unpacks the container and tries the numbered
 * archives first, then a single one; ExtractMultiple and ExtractSingle each do one of these on a
 * container already unpacked. They note the list length before they start and end in Settle, which
 * turns the outcome into the result and takes back a half-done extraction.
 */
#include "documents/W6erTypExtractor.h"

#include <cstring>

#include "documents/WBelegFileBuffer.h"
#include "wrl/WFile.h"

W_6erTypExtractor::W_6erTypExtractor(W_Archive* archive) {
    // A buffer too long for the 32-bit count leaves the extractor empty instead of storing a
    // cut-off length.
    if (!archive || archive->IsEmpty() || archive->Bufsize() > static_cast<size_t>(INT32_MAX)) return;
    archive->Reset();
    CopyFrom(archive->pBuffer(), static_cast<int32_t>(archive->Bufsize()));
}

W_6erTypExtractor::W_6erTypExtractor(const W_6erTypExtractor& other) : IObject(other) {
    CopyFrom(other.bytes_.get(), other.count_);
}

W_6erTypExtractor& W_6erTypExtractor::operator=(const W_6erTypExtractor& other) {
    if (this != &other) CopyFrom(other.bytes_.get(), other.count_);
    return *this;
}

// Empties the object first and sets the count last, so the count never promises bytes that are not
// there. The source must not be this object's own buffer, which the first line frees; the
// assignment operator checks for that.
void W_6erTypExtractor::CopyFrom(const uint8_t* bytes, int32_t count) {
    bytes_.reset();
    count_ = 0;
    if (!bytes || count <= 0) return;
    bytes_.reset(new uint8_t[static_cast<size_t>(count)]);
    std::memcpy(bytes_.get(), bytes, static_cast<size_t>(count));
    count_ = count;
}

bool W_6erTypExtractor::WriteToFile(const W_LStringW& path, W_Error& error) const {
    // Written beside and renamed over the old file: a failed write leaves that file as it was.
    return W_WriteFileAtomically(W_FileName(path, false), bytes_.get(), static_cast<size_t>(count_), error) ==
           W_SUCCESS;
}

bool W_6erTypExtractorContainer::Append(const W_RefBasis_SC<W_Archive>& archive, const W_LStringW& name) {
    if (AddTail(new W_6erTypExtractor(archive.Get()))) return true;
    W_Error error;
    W_AddNoMemory(error, W_LStringW(u"the extractor of \"") + name + u"\"");
    WGetActiveErrorHandler().ReportError(error);
    return false;
}

bool W_6erTypExtractorContainer::Settle(Outcome outcome, int kept) {
    if (outcome != Outcome::kFailed) return outcome == Outcome::kFound;
    // With 2 extractors kept and a failure at the fourth archive, the list holds 5 and the last 3
    // go.
    while (GetCount() > kept)
        RemoveTail();
    return false;
}

bool W_6erTypExtractorContainer::Extract(W_RefBasis_SC<W_Archive>& constructionData, const W_LStringW& kind,
                                         bool single) {
    if (constructionData.IsNull()) return false;
    constructionData->Reset();
    if (constructionData->IsEmpty()) return true;
    W_ArchiveContainer container;
    W_Error error;
    if (!container.LoadFromArchive(*constructionData, error)) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    if (container.IsEmpty()) return true;
    const int kept = GetCount();
    // Only a kind without a first numbered archive falls back to the single one.
    Outcome outcome = Multiple(container, kind);
    if (outcome == Outcome::kMissing) outcome = Single(container, kind, single);
    return Settle(outcome, kept);
}

bool W_6erTypExtractorContainer::ExtractMultiple(W_ArchiveContainer& container, const W_LStringW& kind) {
    const int kept = GetCount();
    return Settle(Multiple(container, kind), kept);
}

bool W_6erTypExtractorContainer::ExtractSingle(W_ArchiveContainer& container, const W_LStringW& kind,
                                               bool single) {
    const int kept = GetCount();
    return Settle(Single(container, kind, single), kept);
}

W_6erTypExtractorContainer::Outcome W_6erTypExtractorContainer::Multiple(W_ArchiveContainer& container,
                                                                         const W_LStringW& kind) {
    const W_LStringW prefix = kind + u"|1|";
    // Checked apart from the loop because a missing first archive must come back as kMissing,
    // which lets Extract try the single archive.
    if (!container.HasArchive(prefix + u"1")) return Outcome::kMissing;
    // The run ends at the first gap: with KD|1|1, KD|1|2 and KD|1|4 only two are taken.
    for (int n = 1;; ++n) {
        const W_LStringW name = prefix + MakeString(n);
        W_RefBasis_SC<W_Archive> archive = container.GetArchive(name);
        if (archive.IsNull()) break;
        if (!Append(archive, name)) return Outcome::kFailed;
    }
    return Outcome::kFound;
}

W_6erTypExtractorContainer::Outcome W_6erTypExtractorContainer::Single(W_ArchiveContainer& container,
                                                                       const W_LStringW& kind, bool single) {
    // For the kind KD this looks for KD|1|1 when `single` is set and for plain KD otherwise.
    const W_LStringW name = single ? kind + u"|1|1" : kind;
    W_RefBasis_SC<W_Archive> archive = container.GetArchive(name);
    if (archive.IsNull()) return Outcome::kMissing;
    return Append(archive, name) ? Outcome::kFound : Outcome::kFailed;
}
