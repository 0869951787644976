/*
 * Wraps a chmlib handle. Open takes the handle and at once reads the #SYSTEM record into three
 * cached texts, and Close releases the handle and clears them. The accessors fall back to a scan
 * of the file list or a fixed page when the record gave nothing. Read resolves a path and copies
 * the whole object out in one retrieve.
 */
#include "help/ChmArchive.h"

#include <chm_lib.h>

#include <cstdint>

namespace trawlet {

namespace {

std::string Rooted(const std::string& path)
{
    // For example, "index.html" becomes "/index.html".
    return !path.empty() && path[0] == '/' ? path : "/" + path;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = text[text.size() - end.size() + i];
        // Only the text's letters are lowered, so `end` must be given in lower case; "/TOC.HHC"
        // then matches ".hhc".
        if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != end[i])
            return false;
    }
    return true;
}

int CollectFile(chmFile*, chmUnitInfo* unit, void* context)
{
    auto* files = static_cast<std::vector<std::string>*>(context);
    const std::string path = unit->path;
    // Directories end with a slash; the rest are pages, images and the
    // contents file.
    if (!path.empty() && path.back() != '/')
        files->push_back(path);
    return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

ChmArchive::~ChmArchive()
{
    Close();
}

bool ChmArchive::Open(const std::string& path)
{
    // Closing first releases any archive already open and clears its record texts, so a failed
    // Open leaves the object closed.
    Close();
    file = chm_open(path.c_str());
    if (file == nullptr)
        return false;
    ReadSystemRecord();
    return true;
}

void ChmArchive::Close()
{
    if (file != nullptr)
        chm_close(file);
    file = nullptr;
    contentsPath.clear();
    defaultPage.clear();
    title.clear();
}

std::optional<std::string> ChmArchive::Read(const std::string& path) const
{
    if (file == nullptr || path.empty())
        return std::nullopt;
    chmUnitInfo unit{};
    if (chm_resolve_object(file, Rooted(path).c_str(), &unit) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(unit.length), '\0');
    // An empty object needs no retrieve: the empty string is the answer.
    if (unit.length == 0)
        return bytes;
    const LONGINT64 got = chm_retrieve_object(file, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                              static_cast<LONGINT64>(unit.length));
    // A short read counts as a missing object rather than giving truncated bytes.
    if (got != static_cast<LONGINT64>(unit.length))
        return std::nullopt;
    return bytes;
}

std::vector<std::string> ChmArchive::Files() const
{
    std::vector<std::string> files;
    if (file != nullptr)
        chm_enumerate(file, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectFile, &files);
    return files;
}

void ChmArchive::ReadSystemRecord()
{
    // #SYSTEM: a 4-byte version, then records of a 2-byte code, a 2-byte
    // length and that many bytes (a text ending in NUL for these three).
    const std::optional<std::string> system = Read("/#SYSTEM");
    if (!system)
        return;
    const std::string& s = *system;
    std::size_t at = 4;
    while (at + 4 <= s.size()) {
        const auto byte = [&s](std::size_t i) { return static_cast<unsigned>(static_cast<std::uint8_t>(s[i])); };
        // Both fields are little-endian: the bytes 02 00 0B 00 give code 2 and length 11.
        const unsigned code = byte(at) | byte(at + 1) << 8;
        const std::size_t length = byte(at + 2) | byte(at + 3) << 8;
        at += 4;
        // A record running past the end stops the walk and keeps what earlier records gave.
        if (at + length > s.size())
            break;
        std::string text = s.substr(at, length);
        text = text.substr(0, text.find('\0'));
        if (code == 0)
            contentsPath = Rooted(text);
        else if (code == 2)
            defaultPage = Rooted(text);
        else if (code == 3)
            title = text;
        at += length;
    }
}

std::string ChmArchive::ContentsPath() const
{
    if (!contentsPath.empty() || file == nullptr)
        return contentsPath;
    // The result is not cached, so each call on an archive without a #SYSTEM entry lists the whole
    // archive again.
    for (const std::string& path : Files())
        if (EndsWith(path, ".hhc"))
            return path;
    return {};
}

std::string ChmArchive::DefaultPage() const
{
    // A closed archive gives "" rather than the fallback.
    if (!defaultPage.empty() || file == nullptr)
        return defaultPage;
    return "/index.html";
}

std::string ChmArchive::Title() const
{
    return title;
}

}  // namespace trawlet
