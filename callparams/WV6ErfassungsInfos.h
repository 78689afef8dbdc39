// Small structures of the capture module's answer: axis dimensions of the add-ons, single-type infos and the
// Uw value of the window.
#pragma once

#include "wrl/WContainers.h"
#include "wrl/WString.h"

// One axis dimension: width and height.
class W_Achsmass {
  public:
    W_Achsmass(double breite = 0.0, double hoehe = 0.0) : breite_(breite), hoehe_(hoehe) {}
    virtual ~W_Achsmass() = default;
    W_Achsmass(const W_Achsmass&) = default;
    W_Achsmass& operator=(const W_Achsmass&) = default;

    double GetBreite() const { return breite_; }
    double GetHoehe() const { return hoehe_; }

  private:
    double breite_;
    double hoehe_;
};

// One single type of the position: number, form and E-Kennung.
struct W_TecInfo {
    W_LStringW nummer;
    W_LStringW form;
    W_LStringW eKennung;
};

// The Uw value of the window and the window area it refers to.
class W_UWWertInfo {
  public:
    W_UWWertInfo(double uwWert = 0.0, double fensterflaeche = 0.0)
        : uwWert_(uwWert), flaeche_(fensterflaeche) {}
    W_UWWertInfo(const W_UWWertInfo&) = default;
    W_UWWertInfo& operator=(const W_UWWertInfo&) = default;
    W_UWWertInfo& operator=(W_UWWertInfo&&) = default;

    double GetUWWert() const { return uwWert_; }
    double GetFensterfläche() const { return flaeche_; }

  private:
    double uwWert_;
    double flaeche_;
};

// The axis dimensions of one add-on kind; owns its entries.
class W_AchsmassListe : public W_DList<W_Achsmass, W_ListGrundTyp> {
  public:
    W_AchsmassListe() { SetMultiTyp(false); }
    W_AchsmassListe(const W_AchsmassListe&) = default;
    W_AchsmassListe& operator=(const W_AchsmassListe&) = default;
    ~W_AchsmassListe() override = default;
};

class W_PanzerAchsmassListe : public W_AchsmassListe {};
class W_JalousieAchsmassListe : public W_AchsmassListe {};
class W_FliegengitterAchsmassListe : public W_AchsmassListe {};

// The single types of the position; owns its entries.
class W_TecInfoListe : public W_PtrArray<W_TecInfo, W_ListGrundTyp> {
  public:
    W_TecInfoListe() { SetMultiTyp(false); }
    W_TecInfoListe(const W_TecInfoListe&) = default;
    W_TecInfoListe& operator=(const W_TecInfoListe&) = default;
    ~W_TecInfoListe() override = default;
};
