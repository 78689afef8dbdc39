// The reader of Unicode SKO buffers (52-byte records, UTF-16 texts), twin of ISKODecoder, with pictures.
#pragma once

#include <cstdint>
#include <optional>

#include "sko/WSKORecords.h"
#include "wrl/WArchive.h"
#include "wrl/WError.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"
#include "wui/IWorkerThread.h"
#include "wui/WDrawingObjects.h"
#include "wui/WDrawingTypes.h"

class W_FileName;
class W_NumberFormat;
template <class Decoder, class Traits>
class W_SKODecodeEngine;

class ISKODecoder_Unicode : public IObject {
  public:
    class W_Options {
      public:
        enum AT_TargetMeasureSystem : int32_t { MS_METRIC = 0, MS_INCH = 1 };
        enum AT_VermassungStyle : int32_t {
            VS_KEINE = 0,
            VS_EBENE_1 = 1,
            VS_EBENE_2 = 2,
            VS_EBENE_3 = 3,
            VS_EBENE_4 = 4
        };
        W_Options(AT_TargetMeasureSystem measureSystem = MS_METRIC, AT_VermassungStyle style = VS_EBENE_1)
            : measureSystem_(measureSystem), style_(style) {}
        AT_TargetMeasureSystem GetMeasureSystem() const { return measureSystem_; }
        AT_VermassungStyle VermassungsStyle() const { return style_; }
        bool ShowFeldnummer() const { return style_ == VS_EBENE_3 || style_ == VS_EBENE_4; }
        const W_NumberFormat* GetNumberFormatW() const { return nullptr; }

      private:
        AT_TargetMeasureSystem measureSystem_;
        AT_VermassungStyle style_;
    };

    enum AT_VermassungsPos : int { VP_RECHTS = 0, VP_UNTEN = 1, VP_LINKS = 2, VP_OBEN = 3 };

    // The variant's record and text types.
    static constexpr bool kUnicode = true;
    using GroupRecord = TSKOSatzArtGruppe_U;
    using FillRecord = TSKOSatzArtProfilFuellung_U;
    using VermassungRecord = TSKOSatzArtVermassung_U;
    using TextType = W_LStringW;

    // `pictures` is borrowed and may be null: where the picture archives "KJ|1|<n>" are found.
    ISKODecoder_Unicode(const W_Options& options, const W_ArchiveContainer* pictures);
    ISKODecoder_Unicode(const ISKODecoder_Unicode&) = default;
    ISKODecoder_Unicode& operator=(const ISKODecoder_Unicode&) = default;
    ~ISKODecoder_Unicode() override = default;

    virtual bool Decode(const unsigned char* buffer, int length, W_Archive& output, W_Error& error,
                        IWorkerThread* worker) = 0;
    virtual bool Decode(const unsigned char* buffer, int length, const W_FileName& output, W_Error& error,
                        IWorkerThread* worker);
    virtual bool Decode(const W_Archive& input, const W_FileName& output, W_Error& error,
                        IWorkerThread* worker);
    virtual bool Decode(const W_FileName& input, const W_FileName& output, W_Error& error,
                        IWorkerThread* worker);
    virtual bool DoDecode(const unsigned char* buffer, int length, W_Error& error, IWorkerThread* worker);

    virtual bool DecodeStart() = 0;
    virtual bool DecodeFinish() = 0;
    virtual bool DecodeVermassung(int x1, int y1, int x2, int y2, const TSKOSatzArtVermassung_U* record) = 0;
    virtual bool DecodeFuellungStart(const W_ColorValue& fillColour, const W_ColorValue& lineColour,
                                     const W_LStringW& name, const TSKOSatzArtProfilFuellung_U* record) = 0;
    virtual bool DecodeFuellungEnd(const TSKOSatzArtProfilFuellung_U* record) = 0;
    virtual bool DecodeGroupStart(const W_ColorValue& colour, const W_LStringW& name,
                                  const TSKOSatzArtGruppe_U* record) = 0;
    virtual bool DecodeGroupEnd(const TSKOSatzArtGruppe_U* record) = 0;
    virtual bool DecodeDrawActionBogen(int cx, int cy, int radius, double startDegrees, double endDegrees,
                                       AT_ArcDirection direction, const W_Point& first, const W_Point& second,
                                       double arcParameter, const W_PointArray& polygon,
                                       const W_DrawingPen& pen, bool inFill) = 0;
    virtual bool DecodeDrawActionKreis(int cx, int cy, int radius, AT_ArcDirection direction,
                                       const W_DrawingPen& pen, bool inFill) = 0;
    virtual bool DecodeDrawActionDreieck(int x1, int y1, int x2, int y2, int x3, int y3,
                                         const W_DrawingPen& pen, bool inFill) = 0;
    virtual bool DecodeDrawActionLine(int x1, int y1, int x2, int y2, const W_DrawingPen& pen,
                                      bool inFill) = 0;
    virtual bool DecodeDrawActionRect(int x, int y, int width, int height, const W_DrawingPen& pen,
                                      bool inFill) = 0;
    virtual bool DecodeDrawingDimensioning(AT_VermassungsPos position, int start, int length, int level,
                                           int variant, const W_LStringW& text) = 0;
    virtual bool DecodeText(int x, int y, const W_LStringW& text) = 0;
    // Pictures by number; the run does not look at the answers.
    virtual bool DecodeJPG(int pictureNumber) = 0;
    virtual bool DecodeEMF(int pictureNumber) = 0;
    virtual bool DecodeSchraffurStart(const TSKOSatzArtProfilFuellung_U* fill) = 0;
    virtual bool DecodeSchraffurEnd(const TSKOSatzArtProfilFuellung_U* fill) = 0;

    virtual int ToClient(double millimetres);
    virtual int ToClient(float millimetres);
    // Inch system: millimetres as inches with three decimals. Otherwise a text that looks like an inch text
    // (a blank or a slash after its first character) is re-formatted in 1/64 inch when it parses.
    virtual W_LStringW GetMeasureText(const W_LStringW& text);
    virtual void RegisterPoint(int x, int y);
    virtual void RegisterPoint(const W_Point& point) { RegisterPoint(point.X(), point.Y()); }
    virtual bool DetermineNbrOfEbenen(const unsigned char* buffer, int recordCount, W_Rect& levels,
                                      W_Error& error);
    virtual double GetMMToTargetConversionFactor() = 0;

    AT_ArcDirection DetermineArcDirection(int cx, int cy, int radius, const W_Point& first,
                                          const W_Point& second, double& startAngle, double& endAngle,
                                          bool bit2, bool bit5) const;
    int GetSKOSatzNr() const { return currentIndex_ + 1; }
    const W_Options& GetOptions() const { return options_; }
    const W_Rect& GetBoundingRect() const { return bounds_; }
    bool IsReversed() const { return reversal_; }
    bool IsVisible() const { return visible_; }
    bool IsSplit() const { return split_; }

    static void DoDump(const W_FileName& input, const W_FileName& output);
    static void DoDump(const unsigned char* buffer, int length, const W_FileName& output);

  protected:
    int32_t currentIndex_ = -1;
    bool visible_ = true;
    bool split_ = false;
    W_Options options_;
    W_Rect bounds_;
    bool reversal_ = false;
    // The conversion factor, asked once per run (options never change) and held while it lasts.
    std::optional<double> runFactor_;
    const W_ArchiveContainer* pictures_ = nullptr;

    template <class Decoder, class Traits>
    friend class W_SKODecodeEngine;
};
