#include "testing/sweep/Roads.h"

#include <algorithm>
#include <filesystem>

#include "wrl/WExchangeXml.h"

namespace hxtest {

std::string CallLog(const FakeModule& module) {
    std::string log;
    for (const FakeCall& call : module.Calls())
        log += Utf8(call.service) + (call.throughBus ? " (bus)\n" : "\n") + Xml(call.argument.get()) + "\n";
    return log;
}

std::string Xml(const W_ExchangeItem* item) {
    return item != nullptr ? WExchangeItemToXMLUtf8(*item) : "<null>";
}

std::string Bytes(const W_Archive* archive) {
    if (archive == nullptr) return "<none>";
    return std::string(reinterpret_cast<const char*>(archive->pBuffer()), archive->Bufsize());
}

std::string Bytes(const W_RefBasis_SC<W_Archive>& archive) {
    return archive.IsNull() ? "<none>" : Bytes(archive.Get());
}

std::string Listing(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    // A folder that cannot be opened gives an empty listing, not an exception.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string line = std::filesystem::relative(it->path(), folder).string();
        if (it->is_regular_file()) line += " " + std::to_string(it->file_size());
        lines.push_back(line);
    }
    // Directory iteration has no specified order; sorting makes listings comparable.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

}  // namespace hxtest
