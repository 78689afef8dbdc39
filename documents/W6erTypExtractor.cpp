#include "documents/W6erTypExtractor.h"

#include <cstring>

#include "wrl/WFile.h"

W_6erTypExtractor::W_6erTypExtractor(W_Archive* archive) {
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

void W_6erTypExtractor::CopyFrom(const uint8_t* bytes, int32_t count) {
    bytes_.reset();
    count_ = 0;
    if (!bytes || count <= 0) return;
    bytes_.reset(new uint8_t[static_cast<size_t>(count)]);
    std::memcpy(bytes_.get(), bytes, static_cast<size_t>(count));
    count_ = count;
}

bool W_6erTypExtractor::WriteToFile(const W_LStringW& path, W_Error& error) const {
    W_BinaryFile file;
    if (file.Open(W_FSPathName(path), W_File::modeWrite | W_File::modeCreateAlways, W_File::shareReadWrite,
                  error) != W_SUCCESS)
        return false;
    if (count_ > 0 && file.WriteData(bytes_.get(), static_cast<size_t>(count_), error) != W_SUCCESS)
        return false;
    return file.Flush(error) == W_SUCCESS;
}

void W_6erTypExtractorContainer::Append(const W_RefBasis_SC<W_Archive>& archive) {
    AddTail(new W_6erTypExtractor(archive.Get()));
}

bool W_6erTypExtractorContainer::Extract(W_RefBasis_SC<W_Archive>& constructionData, const W_LStringW& kind,
                                         bool single) {
    if (constructionData.IsNull()) return false;
    constructionData->Reset();
    if (constructionData->IsEmpty()) return true;
    W_ArchiveContainer container;
    if (!container.LoadFromArchive(*constructionData, NoError()) || container.IsEmpty()) return true;
    if (ExtractMultiple(container, kind)) return true;
    return ExtractSingle(container, kind, single);
}

bool W_6erTypExtractorContainer::ExtractMultiple(W_ArchiveContainer& container, const W_LStringW& kind) {
    const W_LStringW prefix = kind + u"|1|";
    if (!container.HasArchive(prefix + u"1")) return false;
    for (int n = 1;; ++n) {
        W_RefBasis_SC<W_Archive> archive = container.GetArchive(prefix + MakeString(n));
        if (archive.IsNull()) break;
        Append(archive);
    }
    return true;
}

bool W_6erTypExtractorContainer::ExtractSingle(W_ArchiveContainer& container, const W_LStringW& kind,
                                               bool single) {
    W_RefBasis_SC<W_Archive> archive = container.GetArchive(single ? kind + u"|1|1" : kind);
    if (archive.IsNull()) return false;
    Append(archive);
    return true;
}
