// Technik info types that describe a saved technical position to the host: its types (main type and single
// types with their window forms) and the geometry that foreign add-ons are fitted to (frame and add-on
// rectangles, posts and areas). Each writes itself into an exchange class.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "wrl/WExchange.h"

// The form of a window as its text ("FENSTERFORM_ECKIG", "FENSTERFORM_SCHRAEG", "FENSTERFORM_RUND" or empty).
class W_AtFensterForm {
  public:
    explicit W_AtFensterForm(const W_LStringW& text = W_LStringW()) : text_(text) {}
    const W_LStringW& GetText() const { return text_; }
    friend bool operator==(const W_AtFensterForm&, const W_AtFensterForm&) = default;

  private:
    W_LStringW text_;
};

// The material art of a technical module as its text.
class W_AtTechnikMaterialArt {
  public:
    explicit W_AtTechnikMaterialArt(const W_LStringW& text = W_LStringW()) : text_(text) {}
    const W_LStringW& GetText() const { return text_; }

  private:
    W_LStringW text_;
};

// One type of a position: number, E-Kennung and window form.
class W_TypInfo {
  public:
    W_TypInfo() = default;
    W_TypInfo(const W_LStringW& typNr, const W_LStringW& eKennung) : typNr_(typNr), eKennung_(eKennung) {}

    void SetTypNr(const W_LStringW& v) { typNr_ = v; }
    const W_LStringW& GetTypNr() const { return typNr_; }
    void SetEKennung(const W_LStringW& v) { eKennung_ = v; }
    const W_LStringW& GetEKennung() const { return eKennung_; }
    void SetFensterForm(const W_AtFensterForm& v) { form_ = v; }
    const W_AtFensterForm& GetFensterForm() const { return form_; }

    // "typnr", "ekennung", "fensterform" (strings).
    bool ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr) const;

  private:
    W_LStringW typNr_;
    W_LStringW eKennung_;
    W_AtFensterForm form_;
};

// The types of a position: the material section, the main type and the single types it is made of.
class W_TechnikTypenInfo {
  public:
    explicit W_TechnikTypenInfo(const W_LStringW& name) : name_(name) {}
    static const W_KeyName& StaticLowerClassName() { return WKey<u"w_techniktypeninfo">(); }

    void SetMatBereich(const W_LStringW& v) { matBereich_ = v; }
    const W_LStringW& GetMatBereich() const { return matBereich_; }
    void SetMainTypInfo(const W_TypInfo& v) { main_ = v; }
    const W_TypInfo& GetMainTypInfo() const { return main_; }
    void AddETypInfo(const W_TypInfo& v) { eTypen_.push_back(v); }
    const std::vector<W_TypInfo>& GetETypInfos() const { return eTypen_; }

    // "tecinfo_name" and "matbereich" (strings), the class "maintypinfo" and the sequence "etypinfos" of
    // classes "etypinfo" (each in the form of W_TypInfo). False when the heap fails part way.
    bool ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr) const;

  private:
    W_LStringW name_;
    W_LStringW matBereich_;
    W_TypInfo main_;
    std::vector<W_TypInfo> eTypen_;
};

// One post (mullion or transom) of the frame: its start and end point and its kind.
class W_PfostenInfo {
  public:
    double ax = 0.0;
    double ay = 0.0;
    double ex = 0.0;
    double ey = 0.0;
    W_LStringW typ;
};

// The posts of a position.
class W_PfostenInfoListe {
  public:
    // From a sequence of classes with the doubles "ax", "ay", "ex", "ey" and the string "typ" (missing ones
    // count 0 or empty); an entry that is no class is skipped; no sequence gives an empty list.
    static W_PfostenInfoListe FromExchangeItem(const W_ExchangeItemSequence* sequence,
                                               const W_ExchangeContainerInfo* info = nullptr);
    // The same sequence form, named "pfostenliste".
    std::unique_ptr<W_ExchangeItemSequence> ToExchangeItem(
        const W_ExchangeContainerInfo* info = nullptr) const;

    void AddTail(const W_PfostenInfo& v) { posts_.push_back(v); }
    int GetCount() const { return static_cast<int>(posts_.size()); }
    const W_PfostenInfo& GetAt(int index) const { return posts_.at(static_cast<size_t>(index)); }

  private:
    std::vector<W_PfostenInfo> posts_;
};

// A rectangle held in the order left, bottom, right, top (ax, ey, ex, ay).
using W_TechnikRechteck = std::array<double, 4>;

// One area of the frame: its frame rectangle and its add-on rectangle.
class W_BereichInfo {
  public:
    W_BereichInfo(const W_TechnikRechteck& bld, const W_TechnikRechteck& aufd) : bld_(bld), aufd_(aufd) {}
    const W_TechnikRechteck& GetBld() const { return bld_; }
    const W_TechnikRechteck& GetAufd() const { return aufd_; }

  private:
    W_TechnikRechteck bld_;
    W_TechnikRechteck aufd_;
};

class W_BereichInfoListe {
  public:
    void AddTail(const W_BereichInfo& v) { areas_.push_back(v); }
    int GetCount() const { return static_cast<int>(areas_.size()); }
    const W_BereichInfo& GetAt(int index) const { return areas_.at(static_cast<size_t>(index)); }

  private:
    std::vector<W_BereichInfo> areas_;
};

// What a foreign add-on needs to know of the position it is fitted to.
class W_GeomInfoForFremdAnbauten {
  public:
    explicit W_GeomInfoForFremdAnbauten(const W_AtTechnikMaterialArt& materialArt)
        : materialArt_(materialArt) {}

    const W_AtTechnikMaterialArt& GetMaterialArt() const { return materialArt_; }
    // The profile depth; null when unknown.
    void SetProfilTiefe(const X_Double& v) { profilTiefe_ = v; }
    const X_Double& GetProfilTiefe() const { return profilTiefe_; }
    void SetProfil(const W_LStringW& v) { profil_ = v; }
    const W_LStringW& GetProfil() const { return profil_; }
    void SetHersteller(const W_LStringW& v) { hersteller_ = v; }
    const W_LStringW& GetHersteller() const { return hersteller_; }
    // The frame rectangle (ax, ey, ex, ay), the frame widths (left, top, right, bottom), the add-on rectangle
    // (ax, ey, ex, ay) and the add-on rectangle's offsets from the frame rectangle (same order).
    void SetBld(const W_TechnikRechteck& v) { bld_ = v; }
    const W_TechnikRechteck& GetBld() const { return bld_; }
    void SetBldBreiten(const W_TechnikRechteck& v) { bldBreiten_ = v; }
    const W_TechnikRechteck& GetBldBreiten() const { return bldBreiten_; }
    void SetAufd(const W_TechnikRechteck& v) { aufd_ = v; }
    const W_TechnikRechteck& GetAufd() const { return aufd_; }
    void SetAufdOffsets(const W_TechnikRechteck& v) { aufdOffsets_ = v; }
    const W_TechnikRechteck& GetAufdOffsets() const { return aufdOffsets_; }
    void SetPfostenListe(const W_PfostenInfoListe& v) { pfosten_ = v; }
    const W_PfostenInfoListe& GetPfostenListe() const { return pfosten_; }
    void SetBereichListe(const W_BereichInfoListe& v) { bereiche_ = v; }
    const W_BereichInfoListe& GetBereichListe() const { return bereiche_; }

  private:
    W_AtTechnikMaterialArt materialArt_;
    X_Double profilTiefe_;
    W_LStringW profil_;
    W_LStringW hersteller_;
    W_TechnikRechteck bld_{};
    W_TechnikRechteck bldBreiten_{};
    W_TechnikRechteck aufd_{};
    W_TechnikRechteck aufdOffsets_{};
    W_PfostenInfoListe pfosten_;
    W_BereichInfoListe bereiche_;
};

// The geometry of a position for foreign add-ons.
class W_TechnikGeometrieInfo {
  public:
    explicit W_TechnikGeometrieInfo(const W_LStringW& name) : name_(name), geom_(W_AtTechnikMaterialArt()) {}
    static const W_KeyName& StaticLowerClassName() { return WKey<u"w_technikgeometrieinfo">(); }

    void SetInfoForFremdAnbauten(const W_GeomInfoForFremdAnbauten& v) { geom_ = v; }
    const W_GeomInfoForFremdAnbauten& GetInfoForFremdAnbauten() const { return geom_; }

    // "tecinfo_name", "materialart", "profiltiefe" (double, null when unknown), "profil", "hersteller"; the
    // rectangles as doubles "bldax", "bldey", "bldex", "blday", "bldbrl", "bldbro", "bldbrr", "bldbru",
    // "aufdax", "aufdey", "aufdex", "aufday", "offsetax", "offsetey", "offsetex", "offsetay"; the sequences
    // "pfostenliste" and "bereichliste" (classes "bereich" with the eight rectangle values). False when the
    // heap fails part way.
    bool ToExchangeItem(W_ExchangeItemClass* item, const W_ExchangeContainerInfo* info = nullptr) const;

  private:
    W_LStringW name_;
    W_GeomInfoForFremdAnbauten geom_;
};
