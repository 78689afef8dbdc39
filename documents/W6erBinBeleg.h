// The document file of one window position ("ang"): a record-set buffer, the file's path, and a mode.
// A document is opened to read its sets, or created, filled and closed, which writes the file once.
#pragma once

#include "agents/W6erAgent.h"
#include "documents/WBelegFileBuffer.h"
#include "wrl/WArchive.h"
#include "wrl/WFile.h"

class W_WexlaHXHxCtrlErfParameter;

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
    // Moves the construction-data container of the call parameters into the document's sets (write mode).
    virtual bool InsertKonstruktionsdaten(W_WexlaHXHxCtrlErfParameter& param);
    // Collects the document's construction sets into a new container and makes it the call parameters'
    // construction data (read mode). On failure the call parameters stay unchanged.
    virtual bool ReadKonstruktionsdaten(W_WexlaHXHxCtrlErfParameter& param);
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

    // Record kinds and their archives (W6erBinBelegTechnik.cpp). A single kind's record is the set's entry
    // of index -1 and the archive kind + "|1|1"; a multiple kind's record n is the entry of index n and the
    // archive kind + "|1|" + n, numbered without gaps from `first`.
    bool ReadOneSet(W_ArchiveContainer& container, const W_LStringW& kind);
    bool ReadMultipleSets(W_ArchiveContainer& container, const W_LStringW& kind, int first);
    bool WriteOneSet(W_ArchiveContainer& container, const W_LStringW& archiveName, const W_LStringW& kind);
    bool WriteMultipleSets(W_ArchiveContainer& container, const W_LStringW& prefix, const W_LStringW& kind,
                           int first);

    bool ReadCBSatz(W_ArchiveContainer& container);
    bool ReadDTSatz(W_ArchiveContainer& container);
    bool ReadFMSatz(W_ArchiveContainer& container);
    bool ReadGBSatz(W_ArchiveContainer& container);
    bool ReadJBSatz(W_ArchiveContainer& container);
    bool ReadKDSaetze(W_ArchiveContainer& container);
    bool ReadKFSaetze(W_ArchiveContainer& container);
    bool ReadKHSaetze(W_ArchiveContainer& container);
    bool ReadKJSaetze(W_ArchiveContainer& container);
    bool ReadKTSatz(W_ArchiveContainer& container);
    bool ReadKVSaetze(W_ArchiveContainer& container);
    bool ReadKWSaetze(W_ArchiveContainer& container);
    bool ReadKbSatz(W_ArchiveContainer& container);
    bool ReadPBSatz(W_ArchiveContainer& container);
    bool ReadPHSatz(W_ArchiveContainer& container);
    bool ReadPKSatz(W_ArchiveContainer& container);
    bool ReadPLSatz(W_ArchiveContainer& container);
    bool ReadPaSatz(W_ArchiveContainer& container);
    bool ReadPrSatz(W_ArchiveContainer& container);
    bool ReadRBSatz(W_ArchiveContainer& container);
    bool ReadZESatz(W_ArchiveContainer& container);

    // The sketch pages joined into one archive "KX" of 52-byte items; or each page as "KXO|1|" + n.
    bool ReadKXSaetze(W_ArchiveContainer& container);
    bool ReadKXSaetzeOriginal(W_ArchiveContainer& container);
    bool WriteKXSaetze(W_ArchiveContainer& container);

    bool WriteCBSatz(W_ArchiveContainer& container);
    bool WriteDTSatz(W_ArchiveContainer& container);
    bool WriteFMSatz(W_ArchiveContainer& container);
    bool WriteGBSatz(W_ArchiveContainer& container);
    bool WriteJBSatz(W_ArchiveContainer& container);
    bool WriteKDSaetze(W_ArchiveContainer& container);
    bool WriteKFSaetze(W_ArchiveContainer& container);
    bool WriteKHSaetze(W_ArchiveContainer& container);
    bool WriteKJSaetze(W_ArchiveContainer& container);
    bool WriteKTSatz(W_ArchiveContainer& container);
    bool WriteKVSaetze(W_ArchiveContainer& container);
    bool WriteKWSaetze(W_ArchiveContainer& container);
    bool WriteKbSatz(W_ArchiveContainer& container);
    bool WritePBSatz(W_ArchiveContainer& container);
    bool WritePHSatz(W_ArchiveContainer& container);
    bool WritePKSatz(W_ArchiveContainer& container);
    bool WritePLSatz(W_ArchiveContainer& container);
    bool WritePaSatz(W_ArchiveContainer& container);
    bool WritePrSatz(W_ArchiveContainer& container);
    bool WriteRBSatz(W_ArchiveContainer& container);
    bool WriteZESatz(W_ArchiveContainer& container);

    bool ContainsCBSatz() const;
    bool ContainsDTSatz() const;
    bool ContainsFMSatz() const;
    bool ContainsGBSatz() const;
    bool ContainsJBSatz() const;
    bool ContainsKHSaetze() const;
    bool ContainsKJSaetze() const;
    bool ContainsKTSatz() const;
    bool ContainsKWSaetze() const;
    bool ContainsPBSatz() const;
    bool ContainsPLSatz() const;
    bool ContainsPrSatz() const;
    bool ContainsRBSatz() const;

  private:
    // Before the first Open or Create a document is in neither mode and writes nothing.
    enum class Mode { None, Read, Write };

    // Reports an archive the heap could not give into the error object; false.
    bool NoArchive(const W_LStringW& name);

    // The record reads, into whatever takes the records found: a container (an archive per record) or the
    // pack of the construction data made from the document's bytes at once (W6erBinBelegTechnik.cpp).
    template <class Sink>
    bool ReadOneSetInto(Sink& sink, const W_LStringW& kind);
    template <class Sink>
    bool ReadMultipleSetsInto(Sink& sink, const W_LStringW& kind, int first);
    template <class Sink>
    bool ReadKXSaetzeInto(Sink& sink);
    // Every record kind in the order of the construction data, as ReadKonstruktionsdaten reads them.
    template <class Sink>
    bool ReadConstructionSets(Sink& sink);
    // The record writes, from whatever holds the records by archive name: a container, or the pack of the
    // construction data itself (W6erBinBelegTechnik.cpp).
    template <class Source>
    bool WriteOneSetFrom(Source& source, const W_LStringW& archiveName, const W_LStringW& kind);
    template <class Source>
    bool WriteMultipleSetsFrom(Source& source, const W_LStringW& prefix, const W_LStringW& kind, int first);
    // The move of InsertKonstruktionsdaten once the records are at hand; `own` holds the call parameters'
    // archives among them.
    template <class Source>
    bool MoveConstruction(Source& source, W_ArchiveContainer& own, W_WexlaHXHxCtrlErfParameter& param);

    W_BelegFileBuffer buffer_;
    Mode mode_ = Mode::None;
    bool written_ = false;
    W_FileName fileName_;
    W_LStringW productVersion_;
};
