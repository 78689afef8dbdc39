// Reads back what an evaluator drew: the drawing of a result root's class "picture".
#pragma once

#include <memory>
#include <string>

#include "waf/WPictureHolder.h"
#include "wrl/WExchange.h"
#include "wui/WDrawing.h"
#include "wui/WDrawingObjects.h"

namespace hxtest {

// The drawing "technik" that the root's class "picture" holds, or null.
inline std::unique_ptr<W_Drawing> PictureDrawing(const W_ExchangeItemClass& root) {
    const W_ExchangeItemClass* picture = root.GetItemClass(u"picture");
    if (!picture) return nullptr;
    W_PictureHolder holder;
    if (!holder.FromExchangeItem(picture, nullptr) || holder.GetName() != W_LStringW(u"technik"))
        return nullptr;
    auto drawing = std::make_unique<W_Drawing>();
    holder.GetArchive()->Reset();
    if (!drawing->LoadFromArchive(NoError(), *holder.GetArchive())) return nullptr;
    return drawing;
}

// The text of the drawing's object at `index`, or "<no text>".
inline std::string TextAt(const W_Drawing& drawing, int index) {
    if (index >= drawing.GetCount()) return "<no text>";
    auto* text = dynamic_cast<const W_DrawingText*>(drawing.GetAt(index));
    return text ? text->GetText().ToUtf8() : "<no text>";
}

}  // namespace hxtest
