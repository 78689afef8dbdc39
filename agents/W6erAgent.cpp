/*
 * Manages the ownership of an agent's result item and maps material names to their one-letter
 * codes.
 */
#include "agents/W6erAgent.h"

void W_6erAgent::ResetResult() {
    delete result_;
    result_ = nullptr;
}

void W_6erAgent::SetResult(W_ExchangeItemClass* result) {
    // Handing back the item already held must not delete it, or result_ would point at freed
    // memory.
    if (result == result_) return;
    delete result_;
    result_ = result;
}

bool W_6erAgent::GetSD0MatArtKennung(const W_LStringW& material, uint8_t& letter) const {
    struct Material {
        const char16_t* name;
        uint8_t letter;
    };
    static constexpr Material kMaterials[] = {
        {u"holz", 'H'}, {u"holzalu", 'U'}, {u"alu", 'A'}, {u"kunststoff", 'K'}, {u"aluplus", 'P'},
    };
    for (const Material& m : kMaterials) {
        if (material.CompareNoCase(W_LStringW(m.name)) == 0) {
            letter = m.letter;
            return true;
        }
    }
    return false;
}
