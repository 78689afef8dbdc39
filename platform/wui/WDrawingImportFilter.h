// Drawing import filters: readers that turn a file, an archive or a buffer of a foreign format into a
// W_Drawing. A host offers the filters it knows by key and file extension.
#pragma once

#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WContainers.h"
#include "wrl/WError.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"
#include "wui/IWorkerThread.h"
#include "wui/WDrawing.h"

class W_FileName;

// What a file dialog offers for a file type: a description and the name patterns.
class W_FileFilter {
  public:
    W_LStringW description;
    W_String_Set patterns;
};

class IDrawingImportFilter {
  public:
    virtual ~IDrawingImportFilter() = default;
    virtual bool ToDrawing(W_Drawing& drawing, const unsigned char* buffer, int length, W_Error& error,
                           IWorkerThread* worker) = 0;
    virtual bool ToDrawing(W_Drawing& drawing, W_Archive& archive, W_Error& error, IWorkerThread* worker) = 0;
    virtual bool ToDrawing(W_Drawing& drawing, const W_FileName& file, W_Error& error,
                           IWorkerThread* worker) = 0;
    virtual void GetFileExtensions(W_String_Set& extensions) const = 0;
    virtual void GetFileFilter(W_FileFilter& filter) const = 0;
    virtual W_LStringW GetKey() const = 0;
    virtual W_LStringW GetNameTranslated() const = 0;
};

// The common part of filters: the three ToDrawing forms all end in ReadDrawing with the bytes.
class W_DrawingImportFilter : public IDrawingImportFilter, public IObject {
  public:
    W_DrawingImportFilter() = default;
    W_DrawingImportFilter(const W_DrawingImportFilter&) = default;
    W_DrawingImportFilter& operator=(const W_DrawingImportFilter&) { return *this; }

    // The buffer as it is.
    bool ToDrawing(W_Drawing& drawing, const unsigned char* buffer, int length, W_Error& error,
                   IWorkerThread* worker) override;
    // The archive's bytes; an archive too large for an int length is refused with a report.
    bool ToDrawing(W_Drawing& drawing, W_Archive& archive, W_Error& error, IWorkerThread* worker) override;
    // The whole file's bytes; a file that cannot be read gives false with the reader's report.
    bool ToDrawing(W_Drawing& drawing, const W_FileName& file, W_Error& error,
                   IWorkerThread* worker) override;

  protected:
    virtual bool ReadDrawing(W_Drawing& drawing, const unsigned char* buffer, int length, W_Error& error,
                             IWorkerThread* worker) = 0;
};
