// The named getters of W_WexlaHXXMLParser and their keys. Included (several times, with different
// definitions of the HX_XML_* macros, which it undefines at its end) by WWexlaHXXMLParser.h and
// WWexlaHXXMLParser.cpp only.

HX_XML_TEXT(GetAnbauGrunddatenKurzbezeichnung, "anbaugrunddaten_kurzbez")
HX_XML_TEXT(GetAnbautenTypes, "anbau_types")
HX_XML_TEXT(GetAusführung, "key_ausfuehrung")
HX_XML_TEXT(GetAusführungDesc, "desc_ausfuehrung")
HX_XML_TEXT(GetBelegArt, "belegart")
HX_XML_TEXT(GetBelegArtText, "translated_belegart")
HX_XML_TEXT(GetBelegArt_K, "key_belegart")
HX_XML_TEXT(GetBelegGrunddatenKurzbezeichnung, "beleggrunddaten_kurzbez")
HX_XML_TEXT(GetBelegNr, "belegnr")
HX_XML_TEXT(GetBelegNummer, "belegnummer")
HX_XML_TEXT(GetCallerType, "callertype")
HX_XML_TEXT(GetCallerTypeName, "callertypename")
HX_XML_TEXT(GetEKennung, "ekennung")
HX_XML_TEXT(GetHXVersion, "hxversion")
HX_XML_TEXT(GetFTypKurzbezeichnung, "nr")
HX_XML_TEXT(GetFertigungsNummer, "fertigungsnummer")
HX_XML_TEXT(GetGPSrachCode, "gp_sprachcode")
HX_XML_TEXT(GetGrunddatenBemerkung, "grunddaten_bemerkung")
HX_XML_TEXT(GetGrunddatenKurzbezeichnung, "grunddaten_kurzbez")
HX_XML_TEXT(GetKey, "key")
HX_XML_TEXT(GetLosNummer, "losnummer")
HX_XML_TEXT(GetMandantenSprachCode, "sprachcode")
HX_XML_TEXT(GetModulClass, "modulclass")
HX_XML_TEXT(GetModulName, "modulname")
HX_XML_TEXT(GetNewGrunddatenKurzbezeichnung, "new_grunddaten_kurzbez")
HX_XML_TEXT(GetPosNr, "positionsnr")
HX_XML_TEXT(GetPreistabellenbezeichnung, "preistabelle")
HX_XML_TEXT(GetSection, "modulsektion")
HX_XML_TEXT(GetSourceFolder, "sourcefolder")
HX_XML_TEXT(GetUNECIDataFileName, "uneci_file")
HX_XML_TEXT(GetVorgangNr, "vorgangnr")

HX_XML_INT(GetAnzahl, "anzahl")
HX_XML_INT(GetAssembleMode, "assemblemode")
HX_XML_INT(GetGrunddatenWindlast, "grunddaten_windlast")
HX_XML_INT(GetIndex, "index")
HX_XML_INT(GetJobHandel, "JobHandle")
HX_XML_INT(GetLaengenBerechnungSprossen, "laengenberech_sprossen")
HX_XML_INT(GetLaufendeNummer, "lfdnr")
HX_XML_INT(GetLfdnr, "lfdnr")
HX_XML_INT(GetPreistabellenkennung, "preistabellenkennung")
HX_XML_INT(GetStueckBis, "stueckbis")
HX_XML_INT(GetStueckVon, "stueckvon")
HX_XML_INT(GetStueckzahl, "stueck")
HX_XML_INT(GetVirtCommandID, "virtcmdid")

HX_XML_FLAG(GetAccess, "access")
HX_XML_FLAG(GetAnbauFromBelegGrunddaten, "anbau_from_beleggrunddaten")
HX_XML_FLAG(GetByFPlanung, "byfplanung")
HX_XML_FLAG(GetFirstBeleg, "firstbeleg")
HX_XML_FLAG(GetFolgePos, "isfolgepos")
HX_XML_FLAG(GetInclAlternativPosition, "inclalternativpositionen")
HX_XML_FLAG(GetIsServiceBased, "service_obj")
HX_XML_FLAG(GetKantelKalkulation, "kantelkalkulation")
HX_XML_FLAG(GetKonstruktionAussen, "konstr_aussen")
HX_XML_FLAG(GetMengenliste, "mengenliste")
HX_XML_FLAG(GetOnlineDurchlauftest, "onlinedurchlauftest")
HX_XML_FLAG(GetVisible, "visible")
HX_XML_FLAG(GetWithKonstruktionEinsprung, "with_konstruktion_einsprung")
HX_XML_FLAG(GetWithRolladen, "with_rolladen")

HX_XML_DOUBLE(GetAnzahlDim, "anzahl")
HX_XML_DOUBLE(GetBreite, "breite")
HX_XML_DOUBLE(GetHoehe, "hoehe")
HX_XML_DOUBLE(GetTiefe, "tiefe")

HX_XML_BLOB(GetAnbauGrunddaten, "anbaugrunddaten")
HX_XML_BLOB(GetBelegGrunddaten, "beleggrunddaten")
HX_XML_BLOB(GetChangeScript, "change_skript")
HX_XML_BLOB(GetGrunddaten, "grunddaten")
HX_XML_BLOB(GetKonstruktionsdaten, "technikdaten")
HX_XML_BLOB(GetTechnikArtikeldaten, "technikdaten")
HX_XML_BLOB(GetTypGrunddatenOriginal, "typgrunddaten")
HX_XML_BLOB(GetVorschaudaten, "vorschaudaten")

HX_XML_ID(GetBelegID, "belegid")
HX_XML_ID(GetPosID, "posid")
HX_XML_ID(GetVorgangID, "vorgangid")

HX_XML_CLASS(GetAnbau_Massvorgabe, "anbau_massvorgaben")
HX_XML_CLASS(GetDateiActiveClass, "auswertungsschalter")

HX_XML_SEQUENCE(GetAnbautenSequence, "anbauten")
HX_XML_SEQUENCE(GetBelegGDSequence, "belegeinstellungen")
HX_XML_SEQUENCE(GetBeschlagartikelUsedFieldsSequence, "usedfields")
HX_XML_SEQUENCE(GetLosDefSequence, "fertigungspositionen")
HX_XML_SEQUENCE(GetTechnikSatzKeySequence, "techniksatzliste")

HX_XML_SEQUENCE_ALIVE(GetAnbautenSequence, "anbauten")
HX_XML_SEQUENCE_ALIVE(GetTecMerkmaleSequence, "tec_merkmale")

#undef HX_XML_TEXT
#undef HX_XML_INT
#undef HX_XML_FLAG
#undef HX_XML_DOUBLE
#undef HX_XML_BLOB
#undef HX_XML_ID
#undef HX_XML_CLASS
#undef HX_XML_SEQUENCE
#undef HX_XML_SEQUENCE_ALIVE
