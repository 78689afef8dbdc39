// Renders a drawing as SVG for a person to look at: y grows downward and drawing units become the viewBox.
// Fills are painted from their group's clipping path, hatchings are clipped to it, pictures are embedded as
// data URIs, and dimensionings are laid out beside the outline, level 1 nearest. Dimensioning groups whose
// mask exceeds the drawing's dimensioning level are left out.
#pragma once

#include <string>

#include "wrl/WError.h"
#include "wui/WDrawing.h"

class W_FileName;

class W_SvgWriter {
  public:
    static std::string ToSvg(const W_Drawing& drawing);
    static bool WriteToFile(const W_Drawing& drawing, const W_FileName& file, W_Error& error);
};
