// The document file of one window position ("ang"): a record-set buffer, the file's path, and a mode.
// A document is opened to read its sets, or created, filled and closed, which writes the file once.
#pragma once

#include "agents/W6erAgent.h"
#include "documents/WBelegFileBuffer.h"
#include "wrl/WArchive.h"
#include "wrl/WFile.h"

class W_6erBinBeleg : public W_6erAgent {
  public:
    // The path's extension becomes "ang"; the product version is the installation's.
    explicit W_6erBinBeleg(const W_FileName& path);
    W_6erBinBeleg();
    // A document in write mode that was not written yet is closed (written) first.
    ~W_6erBinBeleg() override;

    W_LStringW ClassName() const override { return StaticClassName(); }

    // Enters read mode; with `read` the file is read into the buffer (which is not emptied first).
    virtual bool Open(bool read);
    // Close(), then the size of the file written last.
    virtual bool Close(int& fileSize);
    // Writes the file once (adding "hxversion" when missing); nothing in read mode or when written already.
    virtual bool Close();
    // Enters write mode with an empty buffer.
    virtual bool Create();
    // Inserts the position record "PD" with width and height, then the base data as "GD".
    virtual bool InsertGrunddaten(W_RefBasis_SC<W_Archive>& baseData, double width, double height);
    virtual bool InsertGrunddaten(W_RefBasis_SC<W_Archive>& baseData);
    // Inserts the fittings data as "BS".
    virtual bool InsertBeschlagdaten(W_RefBasis_SC<W_Archive>& fittingsData);
    // Copies one whole set out of another buffer.
    virtual bool InsertSets(const W_BelegFileBuffer& source, const W_LStringW& key);
    virtual bool InsertSet(const W_LStringW& key, const void* data, int size, int index);
    // The entry at position i of the set (from 0): its bytes, size and index.
    virtual bool GetSet(const W_LStringW& key, int i, const void*& data, int& size, int& index);
    virtual int GetSetCount(const W_LStringW& key);
    virtual bool ContainsSingleSet(const W_LStringW& key) const;
    // Is there a set under the archive-style name key + "|1|1"?
    virtual bool ContainsMultipleSets(const W_LStringW& key) const;
    virtual void SetProductVersion(const W_LStringW& version);
    virtual W_LStringW LowerClassName() const { return StaticLowerClassName(); }

    const W_FileName& GetFileName() const { return fileName_; }
    const W_BelegFileBuffer& GetBuffer() const { return buffer_; }
    const W_LStringW& GetProductVersion() const { return productVersion_; }
    bool IsReadMode() const { return mode_ == Mode::Read; }
    bool IsWriteMode() const { return mode_ == Mode::Write; }
    bool IsWritten() const { return written_; }

    static W_LStringW StaticClassName() { return W_LStringW(u"W_6erBinBeleg"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    static W_LStringW StaticLowerClassName() { return StaticClassName().MakeLower(); }

  protected:
    // Documents are not copied: a copy starts empty, assignment changes nothing.
    W_6erBinBeleg(const W_6erBinBeleg& other);
    const W_6erBinBeleg& operator=(const W_6erBinBeleg&) { return *this; }

    W_BelegFileBuffer& Buffer() { return buffer_; }

  private:
    // Before the first Open or Create a document is in neither mode and writes nothing.
    enum class Mode { None, Read, Write };

    W_BelegFileBuffer buffer_;
    Mode mode_ = Mode::None;
    bool written_ = false;
    W_FileName fileName_;
    W_LStringW productVersion_;
};
