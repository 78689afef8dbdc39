// Scripts a construction-reference module's list of references: each under its short name, with the text
// "Bezug", the unit 10101 and whether it is occupied.
#pragma once

#include <utility>
#include <vector>

#include "testing/FakeModules.h"
#include "wrl/WExchange.h"

namespace hxtest {

using ConstructionReference = std::pair<const char16_t*, bool>;  // short name, occupied

inline void AnswerConstructionReferences(FakeModule& module,
                                         const std::vector<ConstructionReference>& references) {
    auto* list = new W_ExchangeStringKeySequence(u"liste_konstruktionsbezuege");
    for (const auto& [name, occupied] : references) {
        auto* element = new W_ExchangeItemClass(W_LStringW(name));
        element->AddValue(u"kurzbezeichnung", X_String(W_LStringW(name)));
        element->AddValue(u"bezeichnung", X_String(W_LStringW(u"Bezug")));
        element->AddValue(u"einheit_id", X_Id(W_ID(10101)));
        element->AddValue(u"belegt", X_Bool(occupied));
        list->AddItem(element);
    }
    module.Answer(u"liste_KonsBezug").SetItem(list);
}

}  // namespace hxtest
