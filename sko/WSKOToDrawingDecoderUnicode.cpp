/*
 * Builds a main drawing from Unicode records and sorts their elements by the part numbers that
 * groups and fills carry. A glass number swaps main_ for the pane's drawing and parks the real one
 * in savedMain_, so those elements do not reach the main drawing; frame, sash and fitting numbers
 * set part_, which receives elements in addition. Group and fill starts choose these targets,
 * AddOutsideGroups reads them, and DecodeStart, DecodeFinish and ReadDrawing put main_ back. A
 * type 240 fill opens the group that picture records fill.
 */
#include "sko/WSKOToDrawingDecoderUnicode.h"

#include <climits>

#include "wrl/WMisc.h"
#include "wui/WPicture.h"

W_SKO_To_Drawing_Decoder_Unicode::W_SKO_To_Drawing_Decoder_Unicode(
    const ISKODecoder_Unicode::W_Options& options, const W_ArchiveContainer* pictures, bool splitParts)
    : W_SKODrawingBuilder<ISKODecoder_Unicode>(6, options, pictures) {
    split_ = splitParts;
}

W_SKO_To_Drawing_Decoder_Unicode::~W_SKO_To_Drawing_Decoder_Unicode() = default;

void W_SKO_To_Drawing_Decoder_Unicode::RestoreMainDrawing() {
    // With no pane active savedMain_ is null and main_ must stay as it is, so a repeated call does
    // no harm.
    if (savedMain_) main_ = savedMain_;
    savedMain_ = nullptr;
    glasNr_ = 0;
}

bool W_SKO_To_Drawing_Decoder_Unicode::ReadDrawing(W_Drawing& drawing, const unsigned char* buffer,
                                                   int length, W_Error& error, IWorkerThread* worker) {
    W_PerformanceStatistics* statistics = W_PerformanceStatistics::GetInstance();
    W_HighResTimer timer;
    if (statistics) timer.Start();
    ownDrawing_.reset();
    // Has to run before main_ is set: DecodeStart restores again, and a savedMain_ left from an
    // earlier run would then replace the caller's drawing.
    RestoreMainDrawing();
    main_ = &drawing;
    bool ok = DoDecode(buffer, length, error, worker) && NoPictureLost(error);
    RestoreMainDrawing();
    main_ = nullptr;
    ResetGroups();
    if (statistics) {
        timer.Stop();
        statistics->AddTime(u"SKO", u"ReadDrawing", timer.GetTime() / 1000.0);  // the timer answers ms
    }
    return ok;
}

bool W_SKO_To_Drawing_Decoder_Unicode::Decode(const unsigned char* buffer, int length, W_Archive& output,
                                              W_Error& error, IWorkerThread* worker) {
    if (!DoDecode(buffer, length, error, worker) || !NoPictureLost(error)) return false;
    if (!main_) {
        ReportNoDrawing(error);
        return false;
    }
    StoreDrawing(*main_, output, error);
    return true;
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeStart() {
    RestoreMainDrawing();
    // Forgets the picture group and the lost picture of an earlier run, so neither can affect this
    // one.
    pictureGroup_.reset();
    lostPicture_.Empty();
    if (!main_) {
        ownDrawing_ = std::make_unique<W_Drawing>();
        main_ = ownDrawing_.get();
    }
    if (!PrepareDrawing(*main_)) return false;
    for (const auto* list : {glas_.get(), blendrahmen_.get(), fluegel_.get(), beschlag_.get()}) {
        if (!list) continue;
        for (const auto& drawing : *list)
            NotePruned(*drawing);
    }
    return true;
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeFinish() {
    // Leaves the last pane, so that Decode stores the main drawing and not a glass drawing.
    SwitchDrawingFuerGlas(0);
    RemoveEmptyGroups();
    return true;
}

void W_SKO_To_Drawing_Decoder_Unicode::AddOutsideGroups(W_DrawingObjectPtr&& element, Placement& placement) {
    // The part gets the element whether or not it is visible, and it must come first because the
    // second hand-over moves the pointer away. Each place is noted in `placement`, so an element
    // can have two.
    if (part_) {
        part_->AddTail(element);
        placement.Add(part_->GetObjects());
    }
    // Hidden elements go to the scratch drawing instead of being dropped, which still gives them a
    // place.
    W_Drawing* target = visible_ ? main_ : &scratch_;
    // Outside a run there is no main drawing and the element is dropped.
    if (!target) return;
    target->AddTail(std::move(element));
    placement.Add(target->GetObjects());
}

// Numbers count from 1 and gaps are filled: asking an empty list for drawing 3 creates 1, 2 and 3
// and returns the one at index 2. Asking again returns the same drawing, so a part can be
// continued later.
W_Drawing* W_SKO_To_Drawing_Decoder_Unicode::PartDrawing(std::unique_ptr<W_DrawingList>& list, int n,
                                                         bool owner) {
    if (n < 1) return nullptr;
    if (!list) list = std::make_unique<W_DrawingList>();
    while (list->GetCount() < n) {
        auto drawing = owner ? std::make_unique<W_Drawing>() : std::make_unique<W_Drawing>(false);
        drawing->changed = false;
        list->AddTail(std::move(drawing));
    }
    return list->GetAt(n - 1);
}

void W_SKO_To_Drawing_Decoder_Unicode::SwitchDrawingFuerGlas(int n) {
    // Going from pane 2 to pane 3 first restores the main drawing and sets glasNr_ to 0. Without
    // that step savedMain_ would receive pane 2 and the main drawing would be lost. The same
    // number again changes nothing, and 0 only restores.
    if (n != glasNr_ && savedMain_) RestoreMainDrawing();
    if (n > 0 && n != glasNr_) {
        savedMain_ = main_;
        main_ = GetGlasDrawing(n);
        glasNr_ = n;
    }
}

void W_SKO_To_Drawing_Decoder_Unicode::SwitchPart(int& current, int n, std::unique_ptr<W_DrawingList>& list) {
    // Glass drawings do not depend on this switch; frames, sashes and fittings are collected only
    // when it is set.
    if (!split_) return;
    // part_ is one slot shared by three kinds, while each kind has its own number. A kind's number
    // therefore has to go back to 0 when its part is left, or the next request for the same number
    // would be taken as already active.
    if (n != current && part_) {
        part_ = nullptr;
        current = 0;
    }
    if (n > 0 && n != current) {
        part_ = PartDrawing(list, n, false);
        current = n;
    }
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeGroupStart(const W_ColorValue& colour, const W_LStringW& name,
                                                        const TSKOSatzArtGruppe_U* record) {
    SwitchDrawingFuerGlas(record->glasNr);
    // All three kinds are closed before one is opened. Closing a kind afterwards could clear the
    // part_ just chosen, since they share that pointer.
    SwitchDrawingFuerBlendrahmen(0);
    SwitchDrawingFuerFluegel(0);
    SwitchDrawingFuerBeschlag(0);
    if (record->typ == 971)
        SwitchDrawingFuerBlendrahmen(record->blendrahmenNr);
    else if (record->typ == 961)
        SwitchDrawingFuerFluegel(record->fluegelOderBeschlagNr);
    else if (record->typ == 200)
        SwitchDrawingFuerBeschlag(record->fluegelOderBeschlagNr);
    // Comes last, so that the group is started with the targets chosen above.
    return W_SKODrawingBuilder<ISKODecoder_Unicode>::DecodeGroupStart(colour, name, record);
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeFuellungStart(const W_ColorValue& fillColour,
                                                           const W_ColorValue& lineColour,
                                                           const W_LStringW& name,
                                                           const TSKOSatzArtProfilFuellung_U* record) {
    // Unlike a group, a fill leaves the pane first whatever its type; only type 231 selects one
    // again, possibly the same.
    SwitchDrawingFuerGlas(0);
    SwitchDrawingFuerBlendrahmen(0);
    SwitchDrawingFuerFluegel(0);
    SwitchDrawingFuerBeschlag(0);
    const int type = record->typ;
    if (type == 231)
        SwitchDrawingFuerGlas(record->glasNr);
    else if (type >= 100 && type <= 132)
        SwitchDrawingFuerBlendrahmen(record->blendrahmenNr);
    else if ((type >= 140 && type <= 152) || type == 170)
        SwitchDrawingFuerFluegel(record->fluegelNr);
    // Such a fill becomes a group without colours. Only a weak reference is kept, so the group's
    // lifetime stays with those that hold it and AttachPicture can tell when it is gone.
    if (type == 240) {
        auto group = NewGroup<W_DrawingGroup>(name, SKO::FillNameConstant(type, true));
        pictureGroup_ = group;
        OpenGroup(std::move(group));
        return true;
    }
    // The last argument is false only while a pane is selected, which here means type 231 with a
    // glass number above 0.
    OpenFill(fillColour, lineColour, name, type, glasNr_ == 0);
    return true;
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeSchraffurStart(const TSKOSatzArtProfilFuellung_U* fill) {
    // Ends the pane that a 231 fill selected; a frame, sash or fitting part stays active.
    SwitchDrawingFuerGlas(0);
    return W_SKODrawingBuilder<ISKODecoder_Unicode>::DecodeSchraffurStart(fill);
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeDrawingDimensioning(AT_VermassungsPos position, int start,
                                                                 int length, int level, int variant,
                                                                 const W_LStringW& text) {
    // Inside a pane the variant passed in is overridden, whatever the options led to.
    if (glasNr_ != 0) variant = 4;
    return W_SKODrawingBuilder<ISKODecoder_Unicode>::DecodeDrawingDimensioning(position, start, length, level,
                                                                               variant, text);
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeJPG(int pictureNumber) {
    return AttachPicture(pictureNumber, true);
}

bool W_SKO_To_Drawing_Decoder_Unicode::DecodeEMF(int pictureNumber) {
    return AttachPicture(pictureNumber, false);
}

bool W_SKO_To_Drawing_Decoder_Unicode::AttachPicture(int pictureNumber, bool jpeg) {
    // Picture archives begin with a head of this many bytes that the decoder skips.
    constexpr size_t kHeadLength = 24;
    std::shared_ptr<W_DrawingGroupBase> group = pictureGroup_.lock();
    if (!group || !pictures_) return false;
    // Numbers below 1 count as 1: both 0 and 1 ask for "KJ|1|1", while 7 asks for "KJ|1|7".
    W_LStringW name = W_LStringW(u"KJ|1|") + MakeString(pictureNumber < 1 ? 1 : pictureNumber);
    W_RefBasis_SC<W_Archive> archive = pictures_->GetArchive(name);
    // The size is compared with the head before the subtraction, which in unsigned arithmetic
    // would wrap for a shorter archive. 24 bytes are refused, 25 leave one byte to load. The upper
    // limit keeps the cast to int below from overflowing.
    if (archive.IsNull() || archive->Bufsize() <= kHeadLength ||
        archive->Bufsize() - kHeadLength > static_cast<size_t>(INT_MAX))
        return false;
    const uint8_t* bytes = archive->pBuffer() + kHeadLength;
    const int count = static_cast<int>(archive->Bufsize() - kHeadLength);
    std::unique_ptr<W_Picture> picture;
    if (jpeg) {
        std::unique_ptr<W_Pixmap> pixmap(new W_Pixmap());
        if (!pixmap) return LosePicture(name);
        if (!pixmap->LoadFromFileBuffer(NoError(), bytes, count)) return false;
        picture = std::move(pixmap);
    } else {
        std::unique_ptr<W_EnhancedMetaFile> emf(new W_EnhancedMetaFile());
        if (!emf) return LosePicture(name);
        if (!emf->LoadFromBuffer(NoError(), bytes, count)) return false;
        picture = std::move(emf);
    }
    group->SetFillPicture(std::move(picture));
    return true;
}

bool W_SKO_To_Drawing_Decoder_Unicode::LosePicture(const W_LStringW& name) {
    // Only the first lost picture is remembered; later ones do not replace its name.
    if (lostPicture_.IsEmpty()) lostPicture_ = name;
    return false;
}

bool W_SKO_To_Drawing_Decoder_Unicode::NoPictureLost(W_Error& error) {
    if (lostPicture_.IsEmpty()) return true;
    error.AddTailError(W_LStringW(u"W_SKO_To_Drawing_Decoder_Unicode: no memory for the picture \"") +
                       lostPicture_ + u"\"");
    // Emptied once reported, so the same loss is not added to the error of a later call.
    lostPicture_.Empty();
    return false;
}

namespace {
// The archive form of a drawing that the heap could not give: null, reported to the active error handler.
std::unique_ptr<W_Archive> NoRawArchive() {
    W_Error error;
    error.AddTailError(u"W_SKO_To_Drawing_Decoder_Unicode: no memory for the archive form of a drawing", 0);
    WGetActiveErrorHandler().ReportError(error);
    return nullptr;
}
}  // namespace

// Normalising works on a copy made by storing and reloading the drawing, because the one passed in
// is const and must keep its position. Without `normalize` the first archive is returned directly
// and the reload is saved.
std::unique_ptr<W_Archive> W_SKO_To_Drawing_Decoder_Unicode::GetArchiveFromDrawing(const W_Drawing* drawing,
                                                                                   bool normalize) {
    if (!drawing) return nullptr;
    std::unique_ptr<W_Archive> archive(new W_Archive(drawing->GetArchiveSizeRaw()));
    if (!archive) return NoRawArchive();
    drawing->StoreToArchiveRaw(NoError(), *archive);
    if (!normalize) return archive;
    archive->Reset();
    W_Drawing normalized;
    // The archive was stored just now: only the heap can keep it from loading whole.
    W_Error loaded;
    if (!normalized.LoadFromArchiveRaw(loaded, normalized.GetFileType(), *archive)) return NoRawArchive();
    normalized.NormalizeGeo();
    // Sized from the normalised copy rather than from the source drawing, since that copy is what
    // gets stored.
    std::unique_ptr<W_Archive> result(new W_Archive(normalized.GetArchiveSizeRaw()));
    if (!result) return NoRawArchive();
    normalized.StoreToArchiveRaw(NoError(), *result);
    return result;
}
