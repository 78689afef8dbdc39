// The 8-bit SKO drawing builder: one decoding run fills a vector drawing.
#pragma once

#include <memory>

#include "sko/WSKODecoder.h"
#include "sko/WSKODrawingBuilder.h"
#include "wui/WDrawing.h"

class W_SKO_To_Drawing_Decoder : public W_SKODrawingBuilder<ISKODecoder> {
  public:
    W_DECLARE_HEAP
    explicit W_SKO_To_Drawing_Decoder(const ISKODecoder::W_Options& options);
    ~W_SKO_To_Drawing_Decoder() override;
    W_SKO_To_Drawing_Decoder(const W_SKO_To_Drawing_Decoder&) = delete;
    W_SKO_To_Drawing_Decoder& operator=(const W_SKO_To_Drawing_Decoder&) = delete;

    using ISKODecoder::Decode;
    // Decodes into the decoder's own drawing (created on first use, kept for later runs) and stores it.
    bool Decode(const unsigned char* buffer, int length, W_Archive& output, W_Error& error,
                IWorkerThread* worker) override;
    // Decodes into the caller's drawing, appending to what it holds.
    virtual bool ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length, W_Error& error,
                             IWorkerThread* worker);
    // The drawing being filled: the decoder's own one between runs, null when there is none.
    W_Drawing* GetDrawing() const { return drawing_; }

    bool DecodeStart() override;
    bool DecodeFinish() override;

  protected:
    // Outside a run there is no drawing and the element is dropped.
    void AddOutsideGroups(W_DrawingObjectPtr&& element, Placement& placement) override {
        if (!drawing_) return;
        drawing_->AddTail(std::move(element));
        placement.Add(drawing_->GetObjects());
    }

  private:
    W_Drawing* drawing_ = nullptr;
    std::unique_ptr<W_Drawing> ownDrawing_;
};
