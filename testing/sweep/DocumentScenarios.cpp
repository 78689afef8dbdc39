// Roads of the documents: a document created, filled and closed, opened and read; the construction data
// moved into a document and out of it; the file-less document; the type extractors.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "documents/W6erBinBeleg.h"
#include "documents/W6erHXBeleg.h"
#include "documents/W6erTypExtractor.h"
#include "documents/WBelegFileBuffer.h"
#include "testing/ItemBuilder.h"
#include "testing/RecordBuilders.h"
#include "testing/sweep/Roads.h"
#include "waf/WSettings.h"

namespace hxtest {

namespace {

using Archives = std::vector<std::pair<std::u16string, std::string>>;

// The construction data of one position: every kind the move into a document knows, several records of
// the multiple ones.
Archives Construction() {
    return {{u"KD|1|1", "d1"}, {u"KD|1|2", "d2"}, {u"KF|1|1", "f1"}, {u"KV|1|0", "v0"},
            {u"KV|1|1", "v1"}, {u"Kb|1|1", "b"},  {u"ZE|1|1", "ze"}, {u"KJ|1|1", "picture"},
            {u"KH|1|1", "h1"}, {u"KH|1|2", "h2"}, {u"PH|1|1", "ph"}, {u"PK|1|1", "pk"}};
}

// A sketch page: a head, the item count, the number of the first page to join, and 52-byte items.
std::string SketchPage(uint16_t items, uint16_t firstPage, char fill) {
    std::string page(24, 'h');
    PutU16(page, items);
    PutU16(page, firstPage);
    page.append(static_cast<size_t>(items) * 52, fill);
    return page;
}

W_RefBasis_SC<W_Archive> Pack(const Archives& archives) {
    W_ArchiveContainer container;
    for (const auto& [name, bytes] : archives)
        container.AddArchive(W_LStringW(name), new W_Archive(bytes.data(), bytes.size()));
    auto packed = W_RefBasis_SC<W_Archive>(new W_Archive());
    container.StoreToArchive(*packed);
    return packed;
}

W_RefBasis_SC<W_Archive> Archive(const std::string& bytes) {
    return W_RefBasis_SC<W_Archive>(new W_Archive(bytes.data(), bytes.size()));
}

// Every set of a buffer in its order, with each entry's index and bytes.
std::string Describe(const W_BelegFileBuffer& buffer) {
    std::string out;
    for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(buffer); pos.IsValid(); pos.pNext()) {
        const W_BelegFileBufferSet& set = **pos.pValue();
        out += Utf8(*pos.pKey()) + " (" + std::to_string(set.GetSetWord()) + "):";
        for (int i = 0; i < set.GetCount(); ++i) {
            const W_BelegFileBufferEntry& entry = *set.GetAt(i);
            out += " " + std::to_string(entry.GetIndex()) + "=" +
                   std::string(reinterpret_cast<const char*>(entry.GetData()),
                               static_cast<size_t>(entry.GetDataSize()));
        }
        out += "\n";
    }
    return out;
}

// A road over documents: the settings set up in a Unicode installation of a known product version.
class DocumentRoad : public Road {
  public:
    explicit DocumentRoad(Environment& env) : env_(env) {}
    ~DocumentRoad() override { W_V6Settings::ReleaseInstance(); }
    bool Prepare(W_Error& error) override {
        env_.EnterRoot();
        env_.WriteFile("Wlayer32U.dll", "");
        WGetSettings().VersionManager().SetProductVersion(u"6.4.1");
        base_ = Archive("base data");
        fittings_ = Archive("fittings data");
        construction_ = Pack(Construction());
        return W_V6Settings::InitInstance(error);
    }

  protected:
    W_FileName Path() const { return W_FileName(Environment::Text(env_.Root() / "pos")); }
    std::string Document() const { return Environment::ReadFile(env_.Root() / "pos.ang"); }
    // Fails the road with the document's entries added to its report.
    static bool Failed(W_Error& error, const W_6erAgent& agent) {
        error.Append(agent.GetError());
        return false;
    }
    // A document with base data, fittings data, single and multiple sets, closed (written).
    bool Fill(W_6erBinBeleg& doc, int& size) {
        return doc.Create() && doc.InsertGrunddaten(base_, 1000.0, 500.0) &&
               doc.InsertBeschlagdaten(fittings_) && doc.InsertSet(u"KD", "kd one", 6, 1) &&
               doc.InsertSet(u"KD", "kd two", 6, 2) && doc.InsertSet(u"Kb", "kb", 2, -1) && doc.Close(size);
    }

    Environment& env_;
    // What the host hands over, made before the road.
    W_RefBasis_SC<W_Archive> base_, fittings_, construction_;
};

// A document created, filled and closed over an older one at the same name.
class DocumentWrite : public DocumentRoad {
  public:
    using DocumentRoad::DocumentRoad;
    bool Prepare(W_Error& error) override {
        if (!DocumentRoad::Prepare(error)) return false;
        W_6erBinBeleg old(Path());
        int size = 0;
        return old.Create() && old.InsertSet(u"KD", "old", 3, 1) && old.Close(size);
    }
    bool Run(std::string& full, W_Error& error) override {
        doc_.emplace(Path());
        if (!Fill(*doc_, size_)) return Failed(error, *doc_);
        full = std::to_string(size_) + "\n" + Document();
        return true;
    }
    // The data the host hands over is copied into the document and stays the host's; a failed close
    // leaves the size as it was.
    std::optional<std::string> CallerView() override {
        return std::to_string(size_) + "|" + Bytes(base_) + "|" + Bytes(fittings_);
    }

  private:
    int size_ = -1;
    // Kept beyond the run: a document in write mode that a failed close did not write is written when it
    // ends, and what it then leaves is part of what the road leaves.
    std::optional<W_6erBinBeleg> doc_;
};

// A document opened and read: every set, and entries taken by position.
class DocumentRead : public DocumentRoad {
  public:
    using DocumentRoad::DocumentRoad;
    bool Prepare(W_Error& error) override {
        if (!DocumentRoad::Prepare(error)) return false;
        W_6erBinBeleg doc(Path());
        int size = 0;
        return Fill(doc, size);
    }
    bool Run(std::string& full, W_Error& error) override {
        W_6erBinBeleg doc(Path());
        if (!doc.Open(true)) return Failed(error, doc);
        full = Describe(doc.GetBuffer());
        const void* data = nullptr;
        int size = 0, index = 0;
        if (!doc.GetSet(u"KD", 1, data, size, index) || doc.GetSetCount(u"KD") != 2)
            return Failed(error, doc);
        full += std::string(static_cast<const char*>(data), static_cast<size_t>(size)) + " at " +
                std::to_string(index) + "\n";
        return true;
    }
};

// The construction data of the call parameters moved into a new document, which is written.
class ConstructionDataIn : public DocumentRoad {
  public:
    using DocumentRoad::DocumentRoad;
    bool Prepare(W_Error& error) override {
        if (!DocumentRoad::Prepare(error)) return false;
        param_.GetTechnikdaten() = construction_;
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        W_6erBinBeleg doc(Path());
        if (!doc.Create() || !doc.InsertKonstruktionsdaten(param_) || !doc.Close(size_)) {
            doc.Open(false);  // a failed road writes nothing more
            return Failed(error, doc);
        }
        full = std::to_string(size_) + "\n" + Document();
        return true;
    }
    // The move reads the call parameters and keeps the sets it wrote before a failure in the document; a
    // failed close leaves the size as it was.
    std::optional<std::string> CallerView() override {
        return std::to_string(size_) + "\n" + Bytes(construction_) + "\n" + DescribeCallParams(param_);
    }

  private:
    W_WexlaHXHxCtrlErfParameter param_;
    int size_ = -1;
};

// The construction sets of a document collected into the call parameters, over what they held.
class ConstructionDataOut : public DocumentRoad {
  public:
    using DocumentRoad::DocumentRoad;
    bool Prepare(W_Error& error) override {
        if (!DocumentRoad::Prepare(error)) return false;
        W_WexlaHXHxCtrlErfParameter param;
        param.GetTechnikdaten() = construction_;
        W_6erBinBeleg doc(Path());
        const std::string page1 = SketchPage(2, 1, 'a'), page2 = SketchPage(1, 0, 'b');
        param_.GetTechnikdaten() = base_;
        return doc.Create() && doc.InsertKonstruktionsdaten(param) &&
               doc.InsertSet(u"KX", page1.data(), static_cast<int>(page1.size()), 1) &&
               doc.InsertSet(u"KX", page2.data(), static_cast<int>(page2.size()), 2) && doc.Close();
    }
    bool Run(std::string& full, W_Error& error) override {
        W_6erBinBeleg doc(Path());
        if (!doc.Open(true) || !doc.ReadKonstruktionsdaten(param_)) return Failed(error, doc);
        full = Bytes(param_.GetTechnikdaten());
        return true;
    }
    // A failed move leaves the call parameters holding the archive they held.
    std::optional<std::string> CallerView() override {
        return std::string(param_.GetTechnikdaten().Get() == base_.Get() ? "own archive"
                                                                         : "another archive") +
               "\n" + Bytes(base_) + "\n" + DescribeCallParams(param_);
    }

  private:
    W_WexlaHXHxCtrlErfParameter param_;
};

// A document that is held in memory only: the in-memory roads write no file.
class MemoryDocument : public W_6erBinBeleg {
  public:
    ~MemoryDocument() override { Open(false); }
};

W_ExchangeItemClass* HXRecord(int32_t index, const std::string& bytes) {
    return ItemBuilder("satz")
        .Int("satzzaehler", index)
        .Blob("technikblob", W_Archive(bytes.data(), bytes.size()))
        .Release();
}

W_ExchangeItemClass* HXSet(const char16_t* key, std::initializer_list<W_ExchangeItem*> records) {
    ItemBuilder set("set");
    set.Str("satzkey", key);
    set.Sequence("satzliste", records);
    return set.Release();
}

// The file-less document: record sets read from a sequence, a record taken out, the core construction
// sets copied into a document.
class FileLessDocument : public Road {
  public:
    explicit FileLessDocument(Environment&) {}
    bool Prepare(W_Error&) override {
        sets_ = std::make_unique<W_ExchangeItemSequence>(W_LStringW(u"saetze"));
        for (W_ExchangeItem* set : {HXSet(u"KD", {HXRecord(1, "kd one"), HXRecord(2, "kd two")}),
                                    HXSet(u"KF", {HXRecord(1, "kf")}), HXSet(u"KT", {HXRecord(-1, "kt")}),
                                    HXSet(u"KV", {HXRecord(0, "kv")}), HXSet(u"Kb", {HXRecord(-1, "kb")})})
            sets_->AddItem(set);
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        W_6erHXBeleg beleg;
        if (!beleg.ReadHXSets(sets_.get())) return Failed(error, beleg);
        W_RefBasis_SC<W_Archive> record;
        if (!beleg.GetHXSatz(u"KD", record, 2)) return Failed(error, beleg);
        MemoryDocument doc;
        doc.Create();
        if (!beleg.InsertKonstruktionsdaten(doc)) {
            error.Append(doc.GetError());
            return Failed(error, beleg);
        }
        full = Describe(beleg.GetBuffer()) + "record: " + Bytes(record) + "\ndocument:\n" +
               Describe(doc.GetBuffer());
        return true;
    }
    // The record sets the host hands over are read, not taken.
    std::optional<std::string> CallerView() override { return Xml(sets_.get()); }

  private:
    static bool Failed(W_Error& error, const W_6erAgent& agent) {
        error.Append(agent.GetError());
        return false;
    }
    std::unique_ptr<W_ExchangeItemSequence> sets_;
};

// The type extractors: a multiple kind, a single kind and the joined sketch out of one pack, each
// extractor's bytes written to a file of its own.
class TypeExtractors : public Road {
  public:
    explicit TypeExtractors(Environment& env) : env_(env) {}
    bool Prepare(W_Error&) override {
        Archives archives = Construction();
        archives.emplace_back(u"KX", "joined sketch");
        data_ = Pack(archives);
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        // A failed extraction adds nothing to the container (reported to the active error handler).
        for (auto [kind, single] : {std::pair{u"KD", false}, {u"ZE", true}, {u"KX", false}}) {
            StepBegins();
            if (!extractors_.Extract(data_, kind, single)) return false;
        }
        StepBegins();
        for (int i = 0; i < extractors_.GetCount(); ++i) {
            const W_6erTypExtractor& e = *extractors_.GetAt(i);
            const auto path = env_.Root() / ("record" + std::to_string(i) + ".bin");
            if (!e.WriteToFile(Environment::Text(path), error)) return false;
            full +=
                std::string(reinterpret_cast<const char*>(e.GetBuffer()), static_cast<size_t>(e.GetCount())) +
                " | " + Environment::ReadFile(path) + "\n";
        }
        return true;
    }
    // Each extractor's records, and the pack they came from.
    std::optional<std::string> CallerView() override {
        std::string view = Bytes(data_) + "\n";
        for (int i = 0; i < extractors_.GetCount(); ++i) {
            const W_6erTypExtractor& e = *extractors_.GetAt(i);
            view +=
                std::string(reinterpret_cast<const char*>(e.GetBuffer()), static_cast<size_t>(e.GetCount())) +
                "\n";
        }
        return view;
    }

  private:
    Environment& env_;
    W_RefBasis_SC<W_Archive> data_;
    W_6erTypExtractorContainer extractors_;
};

// Whole sets copied out of one buffer into another that holds a set of its own.
class InsertSets : public Road {
  public:
    explicit InsertSets(Environment&) {}
    bool Prepare(W_Error& error) override {
        return source_.Insert(u"KD", "kd one", 6, 1, error) && source_.Insert(u"KD", "kd two", 6, 2, error) &&
               source_.Insert(u"KD", "kd three", 8, 3, error) && source_.Insert(u"Kb", "kb", 2, -1, error) &&
               source_.Insert(u"PB", "pb", 2, 1, error) && target_.Insert(u"ZE", "ze", 2, 1, error);
    }
    bool Run(std::string& full, W_Error& error) override {
        for (const char16_t* key : {u"KD", u"Kb"}) {
            StepBegins();
            if (!target_.InsertSets(source_, key, error)) return false;
        }
        full = Describe(target_);
        return true;
    }
    // The source is only read; a failed copy leaves the target as it was before it.
    std::optional<std::string> CallerView() override { return Describe(source_) + "\n" + Describe(target_); }

  private:
    W_BelegFileBuffer source_, target_;
};

}  // namespace

std::vector<Scenario> DocumentScenarios() {
    return {
        {"DocumentCreateFillClose", MakeRoad<DocumentWrite>(), true},
        Scenario("DocumentOpenAndRead", MakeRoad<DocumentRead>(), true)
            .NothingToKeep("the road reads the document's file, which the file sweep checks, into objects of "
                           "its own"),
        {"DocumentConstructionDataIn", MakeRoad<ConstructionDataIn>(), true},
        {"DocumentConstructionDataOut", MakeRoad<ConstructionDataOut>(), true},
        {"DocumentFileLess", MakeRoad<FileLessDocument>()},
        {"DocumentTypeExtractors", MakeRoad<TypeExtractors>(), true},
        {"DocumentInsertSets", MakeRoad<InsertSets>()},
    };
}

}  // namespace hxtest
