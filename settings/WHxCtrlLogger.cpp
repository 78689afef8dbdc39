#include "settings/WHxCtrlLogger.h"

#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "settings/WFileNameCheck.h"
#include "waf/WSettings.h"
#include "wrl/WExchangeXml.h"

namespace {

constexpr int kAppendToFile = W_File::modeAppend | W_File::modeOpenAlways;     // 0x204

// A duration as the logs write it: three decimals, with '.' whatever locale the host has set.
W_LStringW Milliseconds(double value) {
    char text[400];  // the largest double has 309 digits before the point
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    if (ec != std::errc()) return W_LStringW("0.000");
    return W_LStringW::FromUtf8(std::string_view(text, static_cast<size_t>(end - text)));
}

// Reports a log file that could not be written, with the reason, to the active error handler.
void ReportUnwritten(const W_FileName& file, const W_Error& reason) {
    W_Error error;
    error.AddTailError(
        W_LStringW(u"W_HxCtrlLogger - the log file \"") + file.GetFileName() + u"\" could not be written", 0);
    error.Append(reason);
    WGetActiveErrorHandler().ReportError(error);
}

// Writes a whole log file beside the old one and renames it over it: a failed write leaves the old file.
void WriteWholeFile(const W_FileName& file, const std::string& text) {
    W_Error error;
    if (W_WriteFileAtomically(file, text.data(), text.size(), error) != W_SUCCESS)
        ReportUnwritten(file, error);
}

// Appends to a log file in one write: a failed append leaves the file as it was.
void AppendToFile(const W_FileName& file, const W_LStringW& text) {
    W_Error error;
    W_TextFile out;
    const bool ok = out.Open(W_FSPathName(file), kAppendToFile, W_File::shareReadWrite, error) == W_SUCCESS &&
                    out.WriteString(text, error) == W_SUCCESS && out.Close(error) == W_SUCCESS;
    if (!ok) ReportUnwritten(file, error);
}

}  // namespace

W_HxCtrlLogger* W_HxCtrlLogger::instance_ = nullptr;

W_HxCtrlLogger::W_HxCtrlLogger(const W_LStringW& loggerName)
    : name(loggerName), tree(new W_ExchangeItemClass("hxctrl_log")) {}

W_HxCtrlLogger::~W_HxCtrlLogger() = default;

bool W_HxCtrlLogger::InitInstance(const W_LStringW& loggerName) {
    if (!instance_) {
        // The name becomes the XML file's name.
        if (!WCheckFileNameComponent(loggerName, "W_HxCtrlLogger - logger name")) return false;
        instance_ = new W_HxCtrlLogger(loggerName);
        if (!instance_) return false;
    }
    return instance_->name.EqualsNoCase(loggerName);
}

void W_HxCtrlLogger::ReleaseInstance() {
    if (!instance_) return;
    instance_->Release();
    delete instance_;
    instance_ = nullptr;
}

void W_HxCtrlLogger::Release() {
    tree.reset();
    nextCounters.clear();
    name.Empty();
    timeLines.clear();
    timeValues.clear();
}

W_LStringW W_HxCtrlLogger::ToXML(const W_ExchangeItem& item) {
    W_ExchangeItemXMLStringWriter writer(true);
    if (const W_ExchangeNode* node = item.GetExchangeNode()) node->AcceptForAllChildren(writer, W_LStringW());
    return writer.GetXML();
}

std::unique_ptr<W_ExchangeItem> W_HxCtrlLogger::FromXML(const W_LStringW& text) {
    W_Error dropped;
    W_XMLDOMDocument document;
    if (!document.CreateInstance(dropped) || !document.FromString(text, dropped)) return nullptr;
    return W_ExchangeItem_CreateFromXML(document, dropped, WGetLanguageSettings().GetComparator());
}

bool W_HxCtrlLogger::Add(const W_LStringW& itemName, const W_ExchangeItemClass& item) {
    if (!tree) return false;
    W_LStringW key = itemName;
    if (tree->GetItem(key)) {
        // Keys never leave the tree, so the first free counter of a name only grows: starting where the
        // last search ended keeps filing many items under one name linear.
        int& counter = nextCounters[itemName];
        if (counter < 1) counter = 1;
        while (tree->GetItem(key = itemName + "_" + MakeString(counter)))
            ++counter;
    }
    std::unique_ptr<W_ExchangeItem> copy = FromXML(ToXML(item));
    if (!copy) return false;
    std::unique_ptr<W_ExchangeItemClass> holder(new W_ExchangeItemClass(key));
    if (!holder) return false;
    holder->AddItem(std::move(copy));
    tree->AddItem(std::move(holder));
    return true;
}

bool W_HxCtrlLogger::AddTime(const W_LStringW& stepName, double milliseconds) {
    timeValues.push_back(milliseconds);
    timeLines.push_back(W_LStringW("TimeLog: ") + stepName + " - " + Milliseconds(milliseconds) + " ms");
    return true;
}

W_HxCtrlLogger::W_UniversalEntry* W_HxCtrlLogger::GetUniLogEntry(const W_LStringW& entryName) {
    W_LStringW folded = entryName.FoldCase();
    if (auto found = entryIndex.find(folded); found != entryIndex.end()) return found->second;
    // The name becomes a file name in the log folder.
    if (!WCheckFileNameComponent(entryName, "W_HxCtrlLogger - log entry name")) return nullptr;
    std::unique_ptr<W_UniversalEntry> entry(new W_UniversalEntry);
    if (!entry) return nullptr;
    entry->name = entryName;
    W_UniversalEntry* added = entry.get();
    entryIndex.emplace(std::move(folded), added);
    entries.AddTail(entry.release());
    return added;
}

bool W_HxCtrlLogger::AddUniLine(const W_LStringW& entryName, const W_LStringW& first,
                                const W_LStringW& second, const char* type, const W_LStringW& value) {
    W_UniversalEntry* entry = GetUniLogEntry(entryName);
    if (!entry) return false;
    entry->lines.push_back(first + u'\t' + second + u'\t' + type + u'\t' + value);
    return true;
}

bool W_HxCtrlLogger::AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                               const W_LStringW& value) {
    return AddUniLine(entryName, first, second, "s", value);
}

bool W_HxCtrlLogger::AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                               int value) {
    return AddUniLine(entryName, first, second, "i", MakeString(value));
}

bool W_HxCtrlLogger::AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                               double value) {
    return AddUniLine(entryName, first, second, "d", Milliseconds(value));
}

bool W_HxCtrlLogger::AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                               bool value) {
    return AddUniLine(entryName, first, second, "b", value ? "True" : "False");
}

W_FileName W_HxCtrlLogger::GetLogPath() const {
    W_LStringW base = WGetSettings().GetSystemSetting().GetLogBaseFolder();
    // Without a base the folder would be "logs" below whatever the current folder is.
    if (base.IsEmpty()) return W_FileName();
    W_FileName folder(base, true);
    folder.ChangeDir(folder.GetDir() + "logs");
    return folder;
}

void W_HxCtrlLogger::AddTimeLogSequence() {
    // The sequence goes into the tree whole or not at all.
    std::unique_ptr<W_ExchangeItemSequence> sequence(new W_ExchangeItemSequence("timelog"));
    bool whole = sequence != nullptr;
    for (size_t i = 0; whole && i < timeLines.size(); ++i) {
        std::unique_ptr<W_ExchangeValue> value(new W_ExchangeValue("timetrace", X_String(timeLines[i])));
        whole = value != nullptr;
        if (whole) sequence->AddItem(std::move(value));
    }
    if (whole) {
        tree->AddItem(std::move(sequence));
        return;
    }
    W_Error error;
    error.AddTailError(u"W_HxCtrlLogger - no memory for the time log of the log tree", 0);
    WGetActiveErrorHandler().ReportError(error);
}

bool W_HxCtrlLogger::Save(bool release) {
    try {
        const W_FileName folder = GetLogPath();
        // Without the log folder nothing is written, and that is no failure: logging is off.
        const bool writing = !folder.IsEmpty() && W_FS_Session::IsDirectory(W_FSPathName(folder));
        if (writing) {
            const W_LStringW dir = folder.GetDir();
            for (int i = 0; i < entries.GetCount(); ++i) {
                const W_UniversalEntry& entry = *entries.GetAt(i);
                std::string text;
                for (const W_LStringW& line : entry.lines)
                    text += line.ToUtf8() + '\n';
                WriteWholeFile(W_FileName(dir, entry.name, "dat"), text);
            }

            if (!timeLines.empty() && timeLines.size() == timeValues.size()) {
                W_LStringW text;
                for (size_t i = 0; i < timeLines.size(); ++i)
                    text += timeLines[i] + ";" + Milliseconds(timeValues[i]) + "\n";
                AppendToFile(W_FileName(dir, "TimeLog", "dat"), text);
            }
        }

        if (!timeLines.empty() && tree) AddTimeLogSequence();

        if (tree && writing && !name.IsEmpty())
            WriteWholeFile(W_FileName(folder.GetDir(), name, "xml"), ToXML(*tree).ToUtf8());
    } catch (...) {
        // Writing ends; the release below still runs.
    }
    if (release) Release();
    return false;
}
