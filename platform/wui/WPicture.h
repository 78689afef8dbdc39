// Pictures held by drawings: a pixmap (JPEG) and an enhanced metafile (EMF). Both keep the raw bytes after a
// check of the format's signature; nothing here decodes the picture itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WError.h"
#include "wrl/WObject.h"

class W_Picture : public IObject {
  public:
    enum class Kind : uint8_t { Pixmap = 1, EnhancedMetaFile = 2 };

    virtual Kind GetKind() const = 0;
    // The media type of the bytes ("image/jpeg", "image/emf").
    virtual const char* GetMediaType() const = 0;
    virtual std::unique_ptr<W_Picture> CreateCopy() const = 0;

    const std::vector<uint8_t>& GetBytes() const { return bytes_; }
    bool IsEmpty() const { return bytes_.empty(); }

    // Archive form: kind, byte count, bytes. Load gives null (and a report) for a damaged entry.
    void StoreToArchive(W_Archive& archive) const;
    static std::unique_ptr<W_Picture> LoadFromArchive(W_Archive& archive, W_Error& error);

  protected:
    // Takes the bytes when `valid` says the signature fits, else reports `what` and keeps what it had.
    bool Take(bool valid, const uint8_t* bytes, int count, const char* what, W_Error& error);

    std::vector<uint8_t> bytes_;
};

class W_Pixmap : public W_Picture {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_Pixmap)
    Kind GetKind() const override { return Kind::Pixmap; }
    const char* GetMediaType() const override { return "image/jpeg"; }
    std::unique_ptr<W_Picture> CreateCopy() const override { return std::unique_ptr<W_Picture>(Copy()); }
    // Takes a JPEG file's bytes (they must begin with FF D8 FF). False, with a report, otherwise.
    bool LoadFromFileBuffer(W_Error& error, const uint8_t* bytes, int count);
    static bool HasSignature(const uint8_t* bytes, int count);

  private:
    W_Pixmap* Copy() const;
};

class W_EnhancedMetaFile : public W_Picture {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_EnhancedMetaFile)
    Kind GetKind() const override { return Kind::EnhancedMetaFile; }
    const char* GetMediaType() const override { return "image/emf"; }
    std::unique_ptr<W_Picture> CreateCopy() const override { return std::unique_ptr<W_Picture>(Copy()); }
    // Takes an EMF's bytes: the header record (type 1, size at least 88, " EMF" at offset 40) and a total
    // size (offset 48) that fits the bytes given. False, with a report, otherwise.
    bool LoadFromBuffer(W_Error& error, const uint8_t* bytes, int count);
    static bool HasSignature(const uint8_t* bytes, int count);

  private:
    W_EnhancedMetaFile* Copy() const;
};
