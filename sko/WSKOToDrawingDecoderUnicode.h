// The Unicode SKO drawing builder: a vector drawing with pictures, and on request separate drawings of the
// numbered parts of a window (glass panes, frames, sashes, fittings).
#pragma once

#include <memory>

#include "sko/WSKODecoderUnicode.h"
#include "sko/WSKODrawingBuilder.h"
#include "wui/WDrawing.h"

class W_SKO_To_Drawing_Decoder_Unicode : public W_SKODrawingBuilder<ISKODecoder_Unicode> {
  public:
    W_DECLARE_HEAP
    // `pictures` is borrowed and may be null. With `splitParts` the elements of hidden groups are decoded
    // too and frame, sash and fittings drawings are made.
    W_SKO_To_Drawing_Decoder_Unicode(const ISKODecoder_Unicode::W_Options& options,
                                     const W_ArchiveContainer* pictures, bool splitParts);
    ~W_SKO_To_Drawing_Decoder_Unicode() override;
    W_SKO_To_Drawing_Decoder_Unicode(const W_SKO_To_Drawing_Decoder_Unicode&) = delete;
    W_SKO_To_Drawing_Decoder_Unicode& operator=(const W_SKO_To_Drawing_Decoder_Unicode&) = delete;

    using ISKODecoder_Unicode::Decode;
    bool Decode(const unsigned char* buffer, int length, W_Archive& output, W_Error& error,
                IWorkerThread* worker) override;
    // Decodes into the caller's drawing, appending to what it holds; timed in the performance statistics.
    virtual bool ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length, W_Error& error,
                             IWorkerThread* worker);
    W_Drawing* GetDrawing() const { return main_; }

    // The part drawings: the lists (null before the first drawing of their kind), their sizes, and drawing
    // n counted from 1 (the list is filled up to n; n below 1 gives null).
    const W_DrawingList* GetGlasDrawings() const { return glas_.get(); }
    const W_DrawingList* GetBlendrahmenDrawings() const { return blendrahmen_.get(); }
    const W_DrawingList* GetFluegelDrawings() const { return fluegel_.get(); }
    const W_DrawingList* GetBeschlagDrawings() const { return beschlag_.get(); }
    int GetNumGlasDrawings() const { return glas_ ? glas_->GetCount() : 0; }
    int GetNumBlendrahmenDrawings() const { return blendrahmen_ ? blendrahmen_->GetCount() : 0; }
    int GetNumFluegelDrawings() const { return fluegel_ ? fluegel_->GetCount() : 0; }
    int GetNumBeschlagDrawings() const { return beschlag_ ? beschlag_->GetCount() : 0; }
    W_Drawing* GetGlasDrawing(int n) { return PartDrawing(glas_, n, true); }
    W_Drawing* GetBlendrahmenDrawing(int n) { return PartDrawing(blendrahmen_, n, false); }
    W_Drawing* GetFluegelDrawing(int n) { return PartDrawing(fluegel_, n, false); }
    W_Drawing* GetBeschlagDrawing(int n) { return PartDrawing(beschlag_, n, false); }

    // The raw archive form of a drawing, normalised (moved to the origin) on request; null for no drawing.
    static std::unique_ptr<W_Archive> GetArchiveFromDrawing(const W_Drawing* drawing, bool normalize);

    bool DecodeStart() override;
    bool DecodeFinish() override;
    bool DecodeGroupStart(const W_ColorValue& colour, const W_LStringW& name,
                          const TSKOSatzArtGruppe_U* record) override;
    bool DecodeFuellungStart(const W_ColorValue& fillColour, const W_ColorValue& lineColour,
                             const W_LStringW& name, const TSKOSatzArtProfilFuellung_U* record) override;
    bool DecodeSchraffurStart(const TSKOSatzArtProfilFuellung_U* fill) override;
    bool DecodeDrawingDimensioning(AT_VermassungsPos position, int start, int length, int level, int variant,
                                   const W_LStringW& text) override;
    bool DecodeJPG(int pictureNumber) override;
    bool DecodeEMF(int pictureNumber) override;

  protected:
    void AddOutsideGroups(W_DrawingObjectPtr&& element, Placement& placement) override;
    void SwitchDrawingFuerGlas(int n);
    void SwitchDrawingFuerBlendrahmen(int n) { SwitchPart(blendrahmenNr_, n, blendrahmen_); }
    void SwitchDrawingFuerFluegel(int n) { SwitchPart(fluegelNr_, n, fluegel_); }
    void SwitchDrawingFuerBeschlag(int n) { SwitchPart(beschlagNr_, n, beschlag_); }

  private:
    W_Drawing* PartDrawing(std::unique_ptr<W_DrawingList>& list, int n, bool owner);
    void SwitchPart(int& current, int n, std::unique_ptr<W_DrawingList>& list);
    bool AttachPicture(int pictureNumber, bool jpeg);
    // A picture that the input holds but the heap could not take fails the run: it is remembered here and
    // reported into the run's error object when the run ends.
    bool LosePicture(const W_LStringW& name);
    bool NoPictureLost(W_Error& error);
    // Ends a glass drawing left active by a run that stopped early.
    void RestoreMainDrawing();

    W_Drawing* main_ = nullptr;
    std::unique_ptr<W_Drawing> ownDrawing_;
    W_Drawing scratch_;
    W_Drawing* part_ = nullptr;
    std::unique_ptr<W_DrawingList> glas_, blendrahmen_, fluegel_, beschlag_;
    W_Drawing* savedMain_ = nullptr;
    std::weak_ptr<W_DrawingGroupBase> pictureGroup_;
    W_LStringW lostPicture_;
    int glasNr_ = 0, blendrahmenNr_ = 0, fluegelNr_ = 0, beschlagNr_ = 0;
};
