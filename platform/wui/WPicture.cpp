/*
 * Checks, stores and archives the raw bytes of pictures. Each loader tests its format's signature
 * and passes the verdict to Take, which either copies the bytes or reports an error.
 * LoadFromArchive reads the kind byte, creates the matching class and goes through the same
 * loaders, so archived bytes meet the same test as fresh ones.
 */
#include "wui/WPicture.h"

bool W_Picture::Take(bool valid, const uint8_t* bytes, int count, const char* what, W_Error& error) {
    if (!valid) {
        error.AddTailDetailError(W_LStringW("not a valid ") + what + " picture");
        return false;
    }
    bytes_.assign(bytes, bytes + count);
    return true;
}

void W_Picture::StoreToArchive(W_Archive& archive) const {
    archive.StoreUInt8(static_cast<uint8_t>(GetKind()));
    archive.StoreUInt32(static_cast<uint32_t>(bytes_.size()));
    archive.StoreBytes(bytes_.data(), bytes_.size());
}

std::unique_ptr<W_Picture> W_Picture::LoadFromArchive(W_Archive& archive, W_Error& error) {
    uint8_t kind = 0;
    uint32_t count = 0;
    // The count is compared with the bytes left before it serves as a length, and with INT32_MAX
    // because the loaders take an int.
    if (!archive.LoadUInt8(kind) || !archive.LoadUInt32(count) || count > archive.Remaining() ||
        count > static_cast<uint32_t>(INT32_MAX)) {
        error.AddTailDetailError(u"damaged picture in drawing archive");
        return nullptr;
    }
    const uint8_t* bytes = archive.pBuffer() + archive.GetPosition();
    std::unique_ptr<W_Picture> picture;
    bool ok = false;
    if (kind == static_cast<uint8_t>(Kind::Pixmap)) {
        std::unique_ptr<W_Pixmap> pixmap(new W_Pixmap());
        ok = pixmap && pixmap->LoadFromFileBuffer(error, bytes, static_cast<int>(count));
        picture = std::move(pixmap);
    } else if (kind == static_cast<uint8_t>(Kind::EnhancedMetaFile)) {
        std::unique_ptr<W_EnhancedMetaFile> emf(new W_EnhancedMetaFile());
        ok = emf && emf->LoadFromBuffer(error, bytes, static_cast<int>(count));
        picture = std::move(emf);
    } else {
        error.AddTailDetailError(W_LStringW(u"unknown picture kind ") + MakeString(static_cast<int>(kind)));
    }
    // The bytes are skipped even when the picture was refused or its kind is unknown, so that the
    // archive stands at the following entry.
    archive.SkipBytes(count);
    return ok ? std::move(picture) : nullptr;
}

bool W_Pixmap::HasSignature(const uint8_t* bytes, int count) {
    return bytes && count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool W_Pixmap::LoadFromFileBuffer(W_Error& error, const uint8_t* bytes, int count) {
    return Take(HasSignature(bytes, count), bytes, count, "JPEG", error);
}

// The caller owns the returned object; CreateCopy wraps it in a unique_ptr at once.
W_Pixmap* W_Pixmap::Copy() const {
    auto* copy = new W_Pixmap();
    if (copy) copy->bytes_ = bytes_;
    return copy;
}

bool W_EnhancedMetaFile::HasSignature(const uint8_t* bytes, int count) {
    // The minimum of 88 also keeps the reads below, which end at byte 52, inside the buffer.
    if (!bytes || count < 88) return false;
    uint32_t type = W_LE::U32(bytes);
    uint32_t headerSize = W_LE::U32(bytes + 4);
    uint32_t signature = W_LE::U32(bytes + 40);
    uint32_t total = W_LE::U32(bytes + 48);
    // Extra bytes after the metafile are accepted: a total of 100 passes with 120 bytes given, but
    // not with 90.
    return type == 1 && headerSize >= 88 && headerSize <= total && signature == 0x464D4520u &&
           total <= static_cast<uint32_t>(count);
}

bool W_EnhancedMetaFile::LoadFromBuffer(W_Error& error, const uint8_t* bytes, int count) {
    return Take(HasSignature(bytes, count), bytes, count, "EMF", error);
}

W_EnhancedMetaFile* W_EnhancedMetaFile::Copy() const {
    auto* copy = new W_EnhancedMetaFile();
    if (copy) copy->bytes_ = bytes_;
    return copy;
}
