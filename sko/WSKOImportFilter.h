// Import filters that open ".sko" files as drawings: the 8-bit and the Unicode variant.
#pragma once

#include "wui/WDrawingImportFilter.h"

class W_SKOImportFilter : public W_DrawingImportFilter {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_SKOImportFilter)
    W_SKOImportFilter() = default;
    W_SKOImportFilter(const W_SKOImportFilter&) = default;
    W_SKOImportFilter& operator=(const W_SKOImportFilter&) { return *this; }

    void GetFileExtensions(W_String_Set& extensions) const override;
    void GetFileFilter(W_FileFilter&) const override {}
    W_LStringW GetKey() const override;
    W_LStringW GetNameTranslated() const override;

  protected:
    // Empties the drawing, then reads the buffer with a metric builder of dimensioning style 1.
    bool ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length, W_Error& error,
                     IWorkerThread* worker) override;
};

class W_SKOImportFilter_Unicode : public W_DrawingImportFilter {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_SKOImportFilter_Unicode)
    W_SKOImportFilter_Unicode() = default;
    W_SKOImportFilter_Unicode(const W_SKOImportFilter_Unicode&) = default;
    W_SKOImportFilter_Unicode& operator=(const W_SKOImportFilter_Unicode&) { return *this; }

    void GetFileExtensions(W_String_Set& extensions) const override;
    void GetFileFilter(W_FileFilter&) const override {}
    W_LStringW GetKey() const override;
    W_LStringW GetNameTranslated() const override;

  protected:
    // As the 8-bit filter, with no pictures and no part drawings.
    bool ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length, W_Error& error,
                     IWorkerThread* worker) override;
};
