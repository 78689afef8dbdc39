/*
 * Turns the binary records of an ERR file into messages for one of two receivers: an error object
 * that takes the lines of kind 1 only, or a log that sorts each line of a known kind into errors,
 * warnings and infos. The overloads without a file name ask the settings for the current file on
 * each call and forward to those with one. Record order matters for the log, because a
 * continuation line gets its kind from an earlier record. What the caller's object already holds
 * is kept; new lines are added to it.
 */
#include "agents/W6erErrErrorDatenAufbereiter.h"

#include "settings/W6erSettings.h"
#include "wrl/WArchive.h"

std::optional<W_ERRRecord> W_ERRRecord::FromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() != kRecordSize) return std::nullopt;
    W_ERRRecord record;
    record.kind_ = W_LE::I16(bytes.data());
    std::u16string text;
    for (int i = 0; i < kMaxTextLength; ++i) {
        // The size check above covers all these reads: the last of the 250 characters starts at 68
        // + 2 * 249 = 566 and ends before byte 568, inside the 608 bytes.
        char16_t unit =
            static_cast<char16_t>(W_LE::U16(bytes.data() + kTextOffset + 2 * static_cast<size_t>(i)));
        if (unit == 0) break;
        text.push_back(unit);
    }
    record.text_ = W_LStringW(std::move(text));
    return record;
}

W_FileName W_6erErrErrorDatenAufbereiter::CurrentErrFile() {
    return W_V6Settings::Instance().GetTempERRFileName();
}

bool W_6erErrErrorDatenAufbereiter::GetAufbereiteteDaten(W_Error& error) const {
    return GetAufbereiteteDaten(CurrentErrFile(), error);
}

bool W_6erErrErrorDatenAufbereiter::GetAufbereiteteDaten(W_ErrorLog& log) const {
    return GetAufbereiteteDaten(CurrentErrFile(), log);
}

bool W_6erErrErrorDatenAufbereiter::GetAufbereiteteDaten(const W_FileName& errFile, W_Error& error) const {
    if (!errFile.Exists()) return true;
    W_TypedRandomFileReader<W_ERRRecord> reader(W_ERRRecord::kRecordSize);
    W_Error readError;
    if (!reader.Read(errFile, readError, true)) {
        // The callers of this variant often ignore the result: the failure also goes to the handler so
        // that it is not lost with this object.
        ErrorSink().Append(readError);
        WGetActiveErrorHandler().ReportError(readError);
        return false;
    }
    for (int i = 0; i < reader.GetRecordCount(); ++i) {
        std::optional<W_ERRRecord> record = reader.GetTypedRecord(i);
        // Continuations have kind 4 and are not taken here, even when they follow an error line;
        // only the log variant carries them.
        if (record && record->IsErrorLine()) error.AddTailError(record->GetText(), 0);
    }
    return true;
}

bool W_6erErrErrorDatenAufbereiter::GetAufbereiteteDaten(const W_FileName& errFile, W_ErrorLog& log) const {
    if (!errFile.Exists()) return true;
    W_TypedRandomFileReader<W_ERRRecord> reader(W_ERRRecord::kRecordSize);
    W_Error readError;
    readError.SetSammelModus(true);
    if (!reader.Read(errFile, readError, true)) {
        WGetActiveErrorHandler().ReportError(readError);
        return false;
    }
    int lastKind = 0;  // kind of the last line of kind 1, 2 or 3; none yet
    for (int i = 0; i < reader.GetRecordCount(); ++i) {
        std::optional<W_ERRRecord> record = reader.GetTypedRecord(i);
        if (!record) continue;
        int kind = record->GetKind();
        if (record->IsContinuation()) {
            // A continuation before any line of kind 1 to 3 counts as an error. It leaves lastKind
            // alone, and so does an unknown record: the kinds 4, 2, 9, 4 give an error, a warning,
            // a report and another warning.
            kind = lastKind != 0 ? lastKind : 1;
        } else if (kind >= 1 && kind <= 3) {
            lastKind = kind;
        } else {
            // Each unknown record is reported by itself, once.
            W_Error unknown;
            unknown.AddTailErrKey(u"HXCTRL_ERR_UNKNOWNSET");
            unknown.AddTailDetailError(W_LStringW(u"unbekannter Fehlersatzart ") + MakeString(kind), 0);
            WGetActiveErrorHandler().ReportError(unknown);
            continue;
        }
        // Only 1, 2 or 3 arrive here, so the default branch stands for kind 3.
        switch (kind) {
            case 1:
                log.AddErrorText(record->GetText());
                break;
            case 2:
                log.AddWarningText(record->GetText());
                break;
            default:
                log.AddInfoText(record->GetText());
                break;
        }
    }
    return true;
}
