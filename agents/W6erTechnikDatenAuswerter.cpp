/*
 * Turns a position's stored archives into readable classes under a result root. SetTechnikData
 * fills the container, then DoWork reads from it and writes into root_, which points either to
 * ownRoot_ or to a class of the caller's; the latter must outlive its use here. The sketch
 * evaluator decodes the "KX" bytes into a drawing, stores that as a picture and hangs the finished
 * class into the root as its last step.
 */
#include "agents/W6erTechnikDatenAuswerter.h"

#include <climits>

#include "agents/WTechnikVersionInfo.h"
#include "settings/W6erSettings.h"
#include "sko/WSKOToDrawingDecoder.h"
#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "waf/WPictureHolder.h"
#include "wrl/WContainers.h"
#include "wrl/WFile.h"
#include "wui/WDrawing.h"

namespace {

const char16_t kRootName[] = u"technikdaten_im_lesbaren_format";

bool ReportNoMemory(const char16_t* what) {
    return WReportNoMemory(W_LStringW(u"W_6erAllgemeineDatenAuswerter - picture"), W_LStringW(what));
}

}  // namespace

W_ExchangeItemClass* W_6erTechnikDatenAuswerter::NewRoot() {
    W_ExchangeItemClass* root = new W_ExchangeItemClass(W_LStringW(kRootName));
    if (!root) {  // DoWork then fails; the host learns why here
        W_Error error;
        error.AddTailDetailError(W_LStringW(u"No memory for the result root \"") + kRootName + u"\"", 0);
        WGetActiveErrorHandler().ReportError(error);
    }
    return root;
}

W_6erTechnikDatenAuswerter::W_6erTechnikDatenAuswerter() : ownRoot_(NewRoot()) {
    // Assigned in the body because root_ is declared ahead of ownRoot_: in the initializer list it
    // would be set first, from a pointer not yet constructed.
    root_ = ownRoot_.get();
}

W_6erTechnikDatenAuswerter::W_6erTechnikDatenAuswerter(W_ExchangeItemClass* root) : root_(root) {}

W_6erTechnikDatenAuswerter::W_6erTechnikDatenAuswerter(const W_6erTechnikDatenAuswerter& other)
    : W_6erAgent(other), ownRoot_(NewRoot()) {
    root_ = ownRoot_.get();
}

W_6erTechnikDatenAuswerter::~W_6erTechnikDatenAuswerter() = default;

bool W_6erTechnikDatenAuswerter::SetResultData(W_ExchangeItemClass* root) {
    // This test must come first: with a borrowed root ownRoot_ is empty, and the comparison below
    // would accept a null root with true.
    if (!root) return false;
    // Handing back the root it created keeps it owned: deleting it would leave the root dangling.
    if (root == ownRoot_.get()) return true;
    ownRoot_.reset();
    root_ = root;
    return true;
}

bool W_6erTechnikDatenAuswerter::SetTechnikData(W_RefBasis_SC<W_Archive>& technikData) {
    if (technikData.IsNull()) return false;
    technikData->Reset();
    technikDaten_.LoadFromArchive(*technikData, GetError());
    // Tells whether the container holds anything, not whether loading went without error; a
    // damaged pack that still yields an archive gives true, with its report in GetError().
    return !technikDaten_.IsEmpty();
}

W_ExchangeItemClass* W_6erTechnikDatenAuswerter::AddAnbauKey(W_ExchangeItemSequence* sequence) {
    if (!sequence) return nullptr;
    // Entries that are no classes give null and are passed over. As an existing class is reused,
    // repeated calls return the same one instead of adding a second.
    for (int i = 0; i < sequence->GetCount(); ++i) {
        if (W_ExchangeItemClass* anbau = sequence->GetItemClassByIdx(i)) return anbau;
    }
    return sequence->AddItem(std::unique_ptr<W_ExchangeItemClass>(new W_ExchangeItemClass(u"anbaute")));
}

W_ExchangeItemSequence* W_6erTechnikDatenAuswerter::AddAnbautenKey(W_ExchangeItemClass* item) {
    if (!item) return nullptr;
    if (W_ExchangeItemSequence* anbauten = item->GetItemSequence(u"anbauten")) return anbauten;
    return item->AddItem(std::unique_ptr<W_ExchangeItemSequence>(new W_ExchangeItemSequence(u"anbauten")));
}

bool W_6erTechnikDatenAuswerter::ClearAllTempAuswertFiles() {
    W_FileNameList files;
    if (!W_V6Settings::Instance().GetTempKalkFileNames(files)) return false;
    W_FS_Session session;
    W_Error error;
    for (const W_FileName& file : files) {
        if (!file.Exists()) continue;
        // The files before the failing one stay deleted and those after it are not tried: if the
        // second of three fails, the first is gone and the third untouched.
        if (session.DeleteFileW(W_FSPathName(file), error) != W_SUCCESS) {
            WGetActiveErrorHandler().ReportError(error);
            return false;
        }
    }
    return true;
}

bool W_6erAllgemeineDatenAuswerter::DoWork() {
    Init();
    return BereiteSkizzeAuf(GetResult());
}

bool W_6erAllgemeineDatenAuswerter::BereiteSkizzeAuf(W_ExchangeItemClass* root) {
    if (!root) return false;
    W_RefBasis_SC<W_Archive> sketch = GetTechnikDaten().GetArchive(u"KX");
    if (sketch.IsNull()) return false;

    const bool unicode = W_TechnikVersionInfoListe::IsUnicodeBeleg(GetTechnikDaten());
    sketch->Reset();

    W_PictureHolder pictures;
    // An empty "KX" is no failure: decoding is skipped and the root gets a "picture" class without
    // "technik", whereas a missing "KX" ended above with false.
    if (sketch->Bufsize() != 0) {
        // The decoders take an int length; a larger sketch cannot be decoded.
        if (sketch->Bufsize() > static_cast<size_t>(INT_MAX)) return false;
        // The check above keeps the cast exact; without it a size of 2147483648 would become
        // -2147483648 where int has 32 bits.
        const int length = static_cast<int>(sketch->Bufsize());
        W_Drawing drawing;
        // Messages gather here and move to GetError() on the failing branches alone; what a
        // decoder notes while succeeding is dropped.
        W_Error error;
        error.SetSammelModus(true);
        bool decoded = false;
        if (unicode) {
            ISKODecoder_Unicode::W_Options options(ISKODecoder_Unicode::W_Options::MS_METRIC,
                                                   ISKODecoder_Unicode::W_Options::VS_EBENE_1);
            W_SKO_To_Drawing_Decoder_Unicode decoder(options, &GetTechnikDaten(), false);
            decoded = decoder.ReadDrawing(drawing, sketch->pBuffer(), length, error, nullptr);
        } else {
            ISKODecoder::W_Options options(ISKODecoder::W_Options::MS_METRIC,
                                           ISKODecoder::W_Options::VS_EBENE_1);
            W_SKO_To_Drawing_Decoder decoder(options);
            decoded = decoder.ReadDrawing(drawing, sketch->pBuffer(), length, error, nullptr);
        }
        if (!decoded) {
            GetError().Append(error);
            return false;
        }
        W_RefBasis_SC<W_Archive> drawingArchive(new W_Archive());
        if (drawingArchive.IsNull()) return ReportNoMemory(u"the drawing archive");
        if (!drawing.StoreToArchive(error, *drawingArchive)) {
            GetError().Append(error);
            return false;
        }
        pictures.SetPicture(u"technik", drawingArchive);
    }

    std::unique_ptr<W_ExchangeItemClass> picture(new W_ExchangeItemClass(u"picture"));
    if (!picture) return ReportNoMemory(u"the class \"picture\"");
    // A holder that could not write itself has reported why; the root stays as it was.
    if (!pictures.ToExchangeItem(picture.get(), nullptr)) return false;
    // The one write to the root, made when nothing more can fail, so the failing paths above have
    // nothing to take back.
    root->AddItem(std::move(picture));
    return true;
}
