#include "settings/WHxCtrlLogger.h"

#include <charconv>
#include <string_view>

#include "settings/WFileNameCheck.h"
#include "waf/WSettings.h"
#include "wrl/WExchangeXml.h"

namespace {

constexpr int kWriteWholeFile = W_File::modeWrite | W_File::modeCreateAlways;  // 0x402
constexpr int kAppendToFile = W_File::modeAppend | W_File::modeOpenAlways;     // 0x204

// A duration as the logs write it: three decimals, with '.' whatever locale the host has set.
W_LStringW Milliseconds(double value) {
    char text[400];  // the largest double has 309 digits before the point
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    if (ec != std::errc()) return W_LStringW("0.000");
    return W_LStringW::FromUtf8(std::string_view(text, static_cast<size_t>(end - text)));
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
    for (int i = 0; i < entries.GetCount(); ++i)
        if (entries.GetAt(i)->name.EqualsNoCase(entryName)) return entries.GetAt(i);
    // The name becomes a file name in the log folder.
    if (!WCheckFileNameComponent(entryName, "W_HxCtrlLogger - log entry name")) return nullptr;
    W_UniversalEntry* entry = new W_UniversalEntry;
    if (!entry) return nullptr;
    entry->name = entryName;
    entries.AddTail(entry);
    return entry;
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

bool W_HxCtrlLogger::Save(bool release) {
    try {
        const W_FileName folder = GetLogPath();
        if (!folder.IsEmpty()) {
            const W_LStringW dir = folder.GetDir();
            for (int i = 0; i < entries.GetCount(); ++i) {
                const W_UniversalEntry& entry = *entries.GetAt(i);
                W_TextFile file;
                if (file.Open(W_FSPathName(W_FileName(dir, entry.name, "dat")), kWriteWholeFile,
                              W_File::shareReadWrite, NoError()) != W_SUCCESS)
                    continue;
                for (const W_LStringW& line : entry.lines)
                    file.WriteLine(line, NoError());
                file.Close();
            }

            if (!timeLines.empty() && timeLines.size() == timeValues.size()) {
                W_TextFile file;
                if (file.Open(W_FSPathName(W_FileName(dir, "TimeLog", "dat")), kAppendToFile,
                              W_File::shareReadWrite, NoError()) == W_SUCCESS) {
                    for (size_t i = 0; i < timeLines.size(); ++i)
                        file.WriteLine(timeLines[i] + ";" + Milliseconds(timeValues[i]), NoError());
                    file.Close();
                }
            }
        }

        if (!timeLines.empty() && tree) {
            std::unique_ptr<W_ExchangeItemSequence> sequence(new W_ExchangeItemSequence("timelog"));
            if (sequence) {
                for (const W_LStringW& line : timeLines)
                    sequence->AddItem(
                        std::unique_ptr<W_ExchangeValue>(new W_ExchangeValue("timetrace", X_String(line))));
                tree->AddItem(std::move(sequence));
            }
        }

        if (tree && !folder.IsEmpty() && !name.IsEmpty()) {
            W_TextFile file;
            if (file.Open(W_FSPathName(W_FileName(folder.GetDir(), name, "xml")), kWriteWholeFile,
                          W_File::shareReadWrite, NoError()) == W_SUCCESS) {
                file.WriteString(ToXML(*tree), NoError());
                file.Close();
            }
        }
    } catch (...) {
        // Writing ends; the release below still runs.
    }
    if (release) Release();
    return false;
}
